/*
 * Gives the contracts their destructors and the bulk lookups their default form, built on the
 * single reads that a store implements. Each bulk call walks its keys in order, makes one virtual
 * read per key and appends one answer, so answer i belongs to key i. A failed read fills its own
 * answer and the loop goes on.
 */
#include "internal/domain/repository/repository.hpp"

namespace tolvia::domain::repository {

// Out-of-line destructors anchor each contract's virtual table here.
TenantRepository::~TenantRepository() = default;
ResidenceRepository::~ResidenceRepository() = default;
PaymentRepository::~PaymentRepository() = default;
ChargeRepository::~ChargeRepository() = default;
TransactionRepository::~TransactionRepository() = default;
StaffRepository::~StaffRepository() = default;
InvitationRepository::~InvitationRepository() = default;
NotificationRepository::~NotificationRepository() = default;
CommunicationTemplateRepository::~CommunicationTemplateRepository() = default;
CommunityLedgerReader::~CommunityLedgerReader() = default;
SubmissionRepository::~SubmissionRepository() = default;

std::vector<PaymentLookup> PaymentRepository::FindByResidencesAndMonths(const base::Context& ctx,
                                                                       std::string_view tenant_id,
                                                                       const std::vector<HouseMonth>& keys) {
  std::vector<PaymentLookup> out;
  out.reserve(keys.size());
  for (const HouseMonth& key : keys) {
    auto found = FindByResidenceAndMonth(ctx, tenant_id, key.house_id, key.month);
    // found tests the read, not the optional inside it: a month without a payment gives an empty
    // error and nullopt. With three keys and the second read failing, out still has three entries
    // and only out[1] carries an error.
    out.push_back(found ? PaymentLookup{{}, std::move(*found)} : PaymentLookup{found.error(), std::nullopt});
  }
  return out;
}

std::vector<HousePayments> PaymentRepository::FindByResidencesAndDateRange(const base::Context& ctx,
                                                                         std::string_view tenant_id,
                                                                         const std::vector<std::string>& house_ids,
                                                                         std::string_view first_month,
                                                                         std::string_view last_month) {
  std::vector<HousePayments> out;
  out.reserve(house_ids.size());
  for (const std::string& house : house_ids) {
    auto found = FindByResidenceAndDateRange(ctx, tenant_id, house, first_month, last_month);
    // A failed read leaves the list empty, just as a house without payments does, so only error
    // tells the two apart.
    out.push_back(found ? HousePayments{{}, std::move(*found)} : HousePayments{found.error(), {}});
  }
  return out;
}

std::vector<ResidenceLookup> ResidenceRepository::FindByIDs(const base::Context& ctx, std::string_view tenant_id,
                                                            const std::vector<std::string>& house_ids) {
  std::vector<ResidenceLookup> out;
  out.reserve(house_ids.size());
  for (const std::string& house : house_ids) {
    // The one ctx serves the whole loop: its deadline is shared by all the houses, not started
    // anew for each.
    auto found = FindByID(ctx, tenant_id, house);
    out.push_back(found ? ResidenceLookup{{}, std::move(*found)} : ResidenceLookup{found.error(), std::nullopt});
  }
  return out;
}

}  // namespace tolvia::domain::repository
