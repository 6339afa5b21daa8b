#include "internal/application/payment/dashboard.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <exception>
#include <functional>
#include <map>
#include <mutex>
#include <thread>

#include "internal/application/payment/annual_overview.hpp"
#include "internal/domain/clock/clock.hpp"
#include "internal/domain/entity/charge.hpp"
#include "internal/domain/entity/payment.hpp"
#include "internal/domain/entity/residence.hpp"
#include "internal/domain/entity/tenant.hpp"
#include "internal/domain/repository/charge_repository.hpp"
#include "internal/domain/repository/community_ledger_reader.hpp"
#include "internal/domain/repository/payment_repository.hpp"
#include "internal/domain/repository/residence_repository.hpp"
#include "internal/domain/repository/tenant_repository.hpp"
#include "internal/xsort/natural.hpp"

namespace tolvia::application::payment {

namespace entity = domain::entity;

GetDashboardKPIsUseCase::~GetDashboardKPIsUseCase() = default;

namespace {

// The loads' results. One lock guards the first-error slot, the threshold and
// the three result slots.
struct DashboardLoads {
  std::mutex mu;
  base::Error first_error;
  std::vector<entity::Residence> residences;
  std::vector<entity::Payment> payments;
  std::vector<entity::Charge> charges;
  int threshold = entity::kDefaultDelinquencyMonths;
};

// One load on its own thread. A failing load records its error unless an
// earlier one has; a fault inside it counts as a failure of that load.
std::jthread StartLoad(std::shared_ptr<DashboardLoads> loads, std::function<base::Status(DashboardLoads&)> load) {
  return std::jthread([loads = std::move(loads), load = std::move(load)] {
    base::Status done;
    try {
      done = load(*loads);
    } catch (const std::exception& e) {
      done = base::Fail(std::string("dashboard load failed: ") + e.what());
    } catch (...) {
      done = base::Fail("dashboard load failed: unknown fault");
    }
    if (done) return;
    std::lock_guard lock(loads->mu);
    if (!loads->first_error) loads->first_error = done.error();
  });
}

bool CountsAsCollected(const entity::Payment& p) {
  return p.Status() == entity::kPaymentStatusConfirmed || p.Status() == entity::kPaymentStatusSettled;
}

}  // namespace

std::pair<std::string, std::string> DashboardMonthRange(const base::CivilTime& now) {
  std::string last = fmt::format("{}-12", now.year);
  if (now.month <= 2) return {fmt::format("{}-{:02d}", now.year - 1, now.month + 10), last};
  return {fmt::format("{}-01", now.year), last};
}

GetDashboardKPIs::GetDashboardKPIs(std::shared_ptr<domain::repository::CommunityLedgerReader> ledger,
                                   std::shared_ptr<domain::repository::TenantRepository> tenant_repo,
                                   std::shared_ptr<domain::repository::ChargeRepository> charge_repo,
                                   std::shared_ptr<const domain::clock::Clock> clock)
    : ledger_(ledger ? std::move(ledger) : NewSeparateListsLedger(nullptr, nullptr)),
      tenant_repo_(std::move(tenant_repo)),
      charge_repo_(std::move(charge_repo)),
      clock_(std::move(clock)) {}

GetDashboardKPIs::GetDashboardKPIs(std::shared_ptr<domain::repository::ResidenceRepository> residence_repo,
                                   std::shared_ptr<domain::repository::PaymentRepository> payment_repo,
                                   std::shared_ptr<domain::repository::TenantRepository> tenant_repo,
                                   std::shared_ptr<domain::repository::ChargeRepository> charge_repo,
                                   std::shared_ptr<const domain::clock::Clock> clock)
    : GetDashboardKPIs(NewSeparateListsLedger(std::move(residence_repo), std::move(payment_repo)),
                       std::move(tenant_repo), std::move(charge_repo), std::move(clock)) {}

base::Result<DashboardOutput> GetDashboardKPIs::Execute(const base::Context& ctx, const DashboardInput& in) {
  const base::Time now = clock_ ? clock_->Now() : base::Now();
  const base::Zone zone = clock_ ? clock_->Location() : base::LocalZone();
  const base::CivilTime today = base::ToCivil(now, zone);
  const int c = today.month;
  const std::string current_month = base::MonthKey(today.year, today.month);
  const auto [first, last] = DashboardMonthRange(today);

  // ---- The three loads, at the same time ----
  auto loads = std::make_shared<DashboardLoads>();
  {
    const std::string tenant_id = in.tenant_id;
    auto ledger = ledger_;
    auto tenant_repo = tenant_repo_;
    auto charge_repo = charge_repo_;
    const auto months = domain::repository::PaymentMonths::Range(first, last);
    std::array<std::jthread, 3> tasks{
        StartLoad(loads,
                  [ctx, tenant_id, ledger, months](DashboardLoads& l) -> base::Status {
                    domain::repository::CommunityLedger got = ledger->ReadLedger(ctx, tenant_id, months);
                    if (!got.residences) return base::Fail(got.residences.error());
                    if (!got.payments) return base::Fail(got.payments.error());
                    std::lock_guard lock(l.mu);
                    l.residences = std::move(*got.residences);
                    l.payments = std::move(*got.payments);
                    return base::Ok();
                  }),
        StartLoad(loads,
                  [ctx, tenant_id, tenant_repo](DashboardLoads& l) -> base::Status {
                    // Never fails the call: a missing or unreadable community keeps 3.
                    if (!tenant_repo) return base::Ok();
                    auto got = tenant_repo->FindByID(ctx, tenant_id);
                    if (!got || !got->has_value()) return base::Ok();
                    std::lock_guard lock(l.mu);
                    l.threshold = (*got)->DelinquencyMonths();
                    return base::Ok();
                  }),
        StartLoad(loads, [ctx, tenant_id, charge_repo, first, last](DashboardLoads& l) -> base::Status {
          if (!charge_repo) return base::Ok();
          auto got = charge_repo->FindConfirmedChargesByMonthRange(ctx, tenant_id, first, last);
          if (!got) return base::Fail(got.error());
          std::lock_guard lock(l.mu);
          l.charges = std::move(*got);
          return base::Ok();
        })};
    // The jthreads join here.
  }
  if (loads->first_error) return base::Fail(loads->first_error);
  const int threshold = loads->threshold > 0 ? loads->threshold : entity::kDefaultDelinquencyMonths;

  // ---- Collection per month of this year, and the paid months of each house ----
  std::map<std::string, std::int64_t> collected;  // month -> cents
  std::map<std::string, std::array<bool, 13>> paid;
  for (const auto& p : loads->payments) {
    if (!CountsAsCollected(p)) continue;
    auto& month_total = collected[p.MonthPaid()];
    month_total = domain::vo::AddCents(month_total, p.Amount().Cents());
    auto ym = base::ParseMonthKey(p.MonthPaid());
    if (ym && ym->year == today.year) paid[p.HouseID()][ym->month] = true;
  }
  for (const auto& ch : loads->charges) {
    // The month of the charge's date, as stored (UTC).
    auto& month_total = collected[base::MonthKeyOf(ch.DateLogged())];
    month_total = domain::vo::AddCents(month_total, ch.Amount().Cents());
  }

  DashboardOutput out;
  out.monthly_collection = collected[current_month];
  out.historical_trend.reserve(12);
  for (int m = 1; m <= 12; ++m) {
    const std::string key = base::MonthKey(today.year, m);
    auto it = collected.find(key);
    out.historical_trend.push_back(MonthItem{key, it == collected.end() ? 0 : it->second});
  }

  // ---- Debt, delinquency and health of the active residences ----
  struct Debtor {
    const entity::Residence* residence;
    std::int64_t debt;
  };
  std::vector<Debtor> debtors;
  int active = 0;
  int healthy = 0;
  static const std::array<bool, 13> kNone{};
  for (const auto& r : loads->residences) {
    if (r.Status() != entity::kResidenceStatusActive) continue;
    ++active;
    auto it = paid.find(r.ResidenceID());
    const auto& months = it == paid.end() ? kNone : it->second;
    int unpaid = 0;
    for (int m = 1; m <= c; ++m) {
      if (!months[m]) ++unpaid;
    }
    const std::int64_t debt = domain::vo::MulCents(unpaid, r.MonthlyFee().Cents());
    out.total_outstanding = domain::vo::AddCents(out.total_outstanding, debt);
    bool delinquent = false;
    if (unpaid >= 1) {
      if (c < threshold) {
        delinquent = true;
      } else {
        for (int m = 1; m <= c - threshold + 1 && !delinquent; ++m) delinquent = !months[m];
      }
    }
    if (delinquent) {
      debtors.push_back(Debtor{&r, debt});
    } else {
      ++healthy;
    }
  }
  std::sort(debtors.begin(), debtors.end(), [](const Debtor& a, const Debtor& b) {
    if (a.debt != b.debt) return a.debt > b.debt;
    return xsort::NaturalLess(a.residence->ResidenceID(), b.residence->ResidenceID());
  });
  if (debtors.size() > kTopDelinquentLimit) debtors.resize(kTopDelinquentLimit);
  for (const auto& d : debtors) {
    out.top_delinquent.push_back(DelinquentItem{d.residence->ResidenceID(), d.residence->OwnerName(),
                                                d.residence->MonthlyFee().Cents(), d.debt});
  }
  out.health_index = active == 0 ? 0.0 : PercentOneDecimal(static_cast<double>(healthy) / active);
  return out;
}

std::shared_ptr<GetDashboardKPIs> NewGetDashboardKPIs(
    std::shared_ptr<domain::repository::CommunityLedgerReader> ledger,
    std::shared_ptr<domain::repository::TenantRepository> tenant_repo,
    std::shared_ptr<domain::repository::ChargeRepository> charge_repo,
    std::shared_ptr<const domain::clock::Clock> clock) {
  return std::make_shared<GetDashboardKPIs>(std::move(ledger), std::move(tenant_repo), std::move(charge_repo),
                                            std::move(clock));
}

std::shared_ptr<GetDashboardKPIs> NewGetDashboardKPIs(
    std::shared_ptr<domain::repository::ResidenceRepository> residence_repo,
    std::shared_ptr<domain::repository::PaymentRepository> payment_repo,
    std::shared_ptr<domain::repository::TenantRepository> tenant_repo,
    std::shared_ptr<domain::repository::ChargeRepository> charge_repo,
    std::shared_ptr<const domain::clock::Clock> clock) {
  return std::make_shared<GetDashboardKPIs>(std::move(residence_repo), std::move(payment_repo), std::move(tenant_repo),
                                            std::move(charge_repo), std::move(clock));
}

}  // namespace tolvia::application::payment
