#pragma once
// The dashboard figures of a community for the current month of the clock:
// the month's collection, the outstanding fees of the year so far, the share
// of active houses that are not delinquent, the fifteen largest debtors and
// the collection of each month of the current year.
//
// Collection figures (the month's and the trend's) sum confirmed payments and
// settled ones (which carry 0) plus confirmed charges; pending and cancelled
// payments count nowhere, as in the period summary.

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "internal/base/context.hpp"
#include "internal/base/error.hpp"
#include "internal/base/time.hpp"

namespace tolvia::domain::repository {
class ChargeRepository;
class CommunityLedgerReader;
class TenantRepository;
}  // namespace tolvia::domain::repository

namespace tolvia::domain::clock {
class Clock;
}

namespace tolvia::application::payment {

inline constexpr std::size_t kTopDelinquentLimit = 15;

struct DashboardInput {
  std::string tenant_id;
};

struct DelinquentItem {
  std::string house_id;
  std::string owner_name;
  std::int64_t monthly_fee = 0;  // cents
  std::int64_t total_debt = 0;   // cents
};

struct MonthItem {
  std::string month;  // "YYYY-MM"
  std::int64_t total = 0;  // cents
};

struct DashboardOutput {
  std::int64_t monthly_collection = 0;
  std::int64_t total_outstanding = 0;
  double health_index = 0;                   // percent, one decimal
  std::vector<DelinquentItem> top_delinquent;  // at most 15, largest debt first
  std::vector<MonthItem> historical_trend;     // always 12: January to December
};

class GetDashboardKPIsUseCase {
 public:
  virtual ~GetDashboardKPIsUseCase();
  virtual base::Result<DashboardOutput> Execute(const base::Context& ctx, const DashboardInput& in) = 0;
};

class GetDashboardKPIs final : public GetDashboardKPIsUseCase {
 public:
  // The residences and the payments of the loaded month range come from
  // `ledger` in one read (as two lists: NewSeparateListsLedger of
  // annual_overview.hpp); without it the call fails as without repositories.
  // The community and charge repositories may be absent (threshold 3, no
  // charges). Without a clock the machine's clock in its local zone is used.
  GetDashboardKPIs(std::shared_ptr<domain::repository::CommunityLedgerReader> ledger,
                   std::shared_ptr<domain::repository::TenantRepository> tenant_repo,
                   std::shared_ptr<domain::repository::ChargeRepository> charge_repo,
                   std::shared_ptr<const domain::clock::Clock> clock);

  // The ledger (the residences and the payments of the loaded month range), the
  // charges of that range and the community's delinquency threshold are read
  // at the same time; the first failure of the ledger or the charges (in the
  // order the reads finish; of the ledger's halves the residences first) fails
  // the call with that read's error, unchanged.
  base::Result<DashboardOutput> Execute(const base::Context& ctx, const DashboardInput& in) override;

 private:
  std::shared_ptr<domain::repository::CommunityLedgerReader> ledger_;
  std::shared_ptr<domain::repository::TenantRepository> tenant_repo_;
  std::shared_ptr<domain::repository::ChargeRepository> charge_repo_;
  std::shared_ptr<const domain::clock::Clock> clock_;
};

std::shared_ptr<GetDashboardKPIs> NewGetDashboardKPIs(
    std::shared_ptr<domain::repository::CommunityLedgerReader> ledger,
    std::shared_ptr<domain::repository::TenantRepository> tenant_repo,
    std::shared_ptr<domain::repository::ChargeRepository> charge_repo,
    std::shared_ptr<const domain::clock::Clock> clock);

// The months the dashboard loads for a local time: January to December of its
// year, except in January and February, where the range starts in November or
// December of the year before.
std::pair<std::string, std::string> DashboardMonthRange(const base::CivilTime& now);

}  // namespace tolvia::application::payment
