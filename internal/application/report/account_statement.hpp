#pragma once
// The account statement of one house: its payments for the months of a period, the
// totals against the monthly fee for the months already due (up to the clock's current
// month), and the confirmed charges logged in the period.

#include <memory>
#include <string>
#include <vector>

#include "internal/application/report/generation.hpp"
#include "internal/base/time.hpp"
#include "internal/domain/clock/clock.hpp"
#include "internal/domain/entity/charge.hpp"
#include "internal/domain/entity/payment.hpp"
#include "internal/domain/entity/residence.hpp"
#include "internal/domain/repository/charge_repository.hpp"
#include "internal/domain/repository/payment_repository.hpp"
#include "internal/domain/repository/residence_repository.hpp"
#include "internal/domain/repository/tenant_repository.hpp"

namespace tolvia::application::report {

struct AccountStatementData {
  domain::entity::Residence residence;
  std::vector<domain::entity::Payment> payments;
  std::vector<domain::entity::Charge> charges;
  std::string community;
  std::int64_t start_month = 0, start_year = 0, end_month = 0, end_year = 0;
  base::Zone zone = nullptr;  // the zone dates are written in
  // "YYYY-MM", the current month: the months after it are not due yet and owe
  // nothing. Empty: every month of the period is due.
  std::string current_month;
};

// "2025-03" gives "Marzo 2025"; anything else is answered unchanged.
std::string FormatMonthPaid(std::string_view text);
std::vector<domain::entity::Charge> FilterConfirmedChargesInRange(const std::vector<domain::entity::Charge>& charges,
                                                                  std::string_view start_key,
                                                                  std::string_view end_key, base::Zone zone);
base::Result<std::string> BuildAccountExcel(const AccountStatementData& data);
std::string BuildAccountHTML(const AccountStatementData& data);

// "residencia no encontrada" (not found).
const base::Error& ErrStatementHouseNotFound();

class GenerateAccountStatement {
 public:
  GenerateAccountStatement(std::shared_ptr<domain::repository::ResidenceRepository> residences,
                           std::shared_ptr<domain::repository::PaymentRepository> payments,
                           std::shared_ptr<domain::repository::TenantRepository> tenants,
                           std::shared_ptr<domain::repository::ChargeRepository> charges,
                           std::shared_ptr<const domain::clock::Clock> clock)
      : residences_(std::move(residences)),
        payments_(std::move(payments)),
        tenants_(std::move(tenants)),
        charges_(std::move(charges)),
        clock_(clock ? std::move(clock) : domain::clock::New(base::Zone(nullptr))) {}

  // Reads the house first: one that does not exist is refused (ErrStatementHouseNotFound)
  // and no generation starts.
  base::Result<Generation> Execute(const base::Context& ctx, AccountStatementInput input);

 private:
  std::shared_ptr<domain::repository::ResidenceRepository> residences_;
  std::shared_ptr<domain::repository::PaymentRepository> payments_;
  std::shared_ptr<domain::repository::TenantRepository> tenants_;
  std::shared_ptr<domain::repository::ChargeRepository> charges_;
  std::shared_ptr<const domain::clock::Clock> clock_;  // its zone writes the dates; its month is the last due
  GenerationRunner runner_;  // last: its threads end before the repositories go
};

// The community's name, "Urbanización" when there is none.
base::Result<std::string> CommunityName(const base::Context& ctx, domain::repository::TenantRepository* tenants,
                                        const std::string& tenant_id);
// "YYYY-MM" of the clock's current month in its zone: the last month due.
std::string CurrentMonthKey(const domain::clock::Clock& clock);
// DD/MM/YYYY: an entered day as itself, a moment in the zone.
std::string FormatDay(base::Time t, base::Zone zone);

}  // namespace tolvia::application::report
