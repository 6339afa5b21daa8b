#pragma once
// The contract through which the ledger's summaries (the annual overview, the
// dashboard) read a community's houses and their payments together (rules
// common to all contracts: tenant_repository.hpp). A store that keeps both in
// one place can answer them from one read; each half still carries its own
// outcome, so a caller words a failure exactly as for two separate lists.

#include <string>
#include <string_view>
#include <vector>

#include "internal/base/context.hpp"
#include "internal/base/error.hpp"
#include "internal/domain/entity/payment.hpp"
#include "internal/domain/entity/residence.hpp"

namespace tolvia::domain::repository {

// Which payments a ledger read selects by their month key (compared as text):
// those of one year ("YYYY-" prefix) or those of a range of months (both ends
// included).
struct PaymentMonths {
  enum class Kind { kYear, kRange };
  Kind kind = Kind::kRange;
  int year = 0;
  std::string first_month;
  std::string last_month;

  static PaymentMonths Year(int year) { return {Kind::kYear, year, {}, {}}; }
  static PaymentMonths Range(std::string_view first, std::string_view last) {
    return {Kind::kRange, 0, std::string(first), std::string(last)};
  }
};

// The two halves of a ledger read. A failed read fails both halves; one record
// that cannot be decoded fails only its own half.
struct CommunityLedger {
  // Every residence of the community, active and inactive, in no fixed order;
  // failures read as those of ResidenceRepository::FindByTenant.
  base::Result<std::vector<entity::Residence>> residences;
  // Its payments of every status selected by the months; failures read as those
  // of PaymentRepository::FindByTenantAndYear (a year) or FindByMonthRange (a
  // range).
  base::Result<std::vector<entity::Payment>> payments;
};

class CommunityLedgerReader {
 public:
  virtual ~CommunityLedgerReader();

  virtual CommunityLedger ReadLedger(const base::Context& ctx, std::string_view tenant_id,
                                     const PaymentMonths& months) = 0;
};

}  // namespace tolvia::domain::repository
