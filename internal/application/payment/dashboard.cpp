/*
 * Computes a community's payment figures for the current year: this month's collection, the
 * monthly trend, outstanding fees, the largest debtors and a health index. Execute reads the clock
 * once, derives the month range from it and starts three reads at the same time, each filling its
 * own part of a shared result under one lock. Once the threads have joined, that result is read
 * without the lock: it is folded into totals per month and paid months per house, from which the
 * figures are taken. The first recorded read error fails the whole call.
 */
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
    // An exception that left the thread function would end the process through std::terminate, so
    // it is turned into a status here.
    try {
      done = load(*loads);
    } catch (const std::exception& e) {
      done = base::Fail(std::string("dashboard load failed: ") + e.what());
    } catch (...) {
      done = base::Fail("dashboard load failed: unknown fault");
    }
    if (done) return;
    // The load has let go of this mutex by the time it returns, which matters because one thread
    // must not lock a std::mutex twice. If two loads fail, timing decides whose error is kept.
    std::lock_guard lock(loads->mu);
    if (!loads->first_error) loads->first_error = done.error();
  });
}

// A payment in another status, such as pending, adds nothing to the totals and leaves its month
// unpaid.
bool CountsAsCollected(const entity::Payment& p) {
  return p.Status() == entity::kPaymentStatusConfirmed || p.Status() == entity::kPaymentStatusSettled;
}

// The ledger of the months first..last, the community's threshold and the
// charges of those months, read at the same time (all joined on return).
std::shared_ptr<DashboardLoads> LoadDashboard(const base::Context& ctx, const std::string& tenant_id,
                                              std::shared_ptr<domain::repository::CommunityLedgerReader> ledger,
                                              std::shared_ptr<domain::repository::TenantRepository> tenant_repo,
                                              std::shared_ptr<domain::repository::ChargeRepository> charge_repo,
                                              const std::string& first, const std::string& last) {
  auto loads = std::make_shared<DashboardLoads>();
  const auto months = domain::repository::PaymentMonths::Range(first, last);
  // Destroying this array joins all three threads, so the wait is about that of the slowest read.
  std::array<std::jthread, 3> tasks{
      StartLoad(loads,
                [ctx, tenant_id, ledger, months](DashboardLoads& l) -> base::Status {
                  domain::repository::CommunityLedger got = ledger->ReadLedger(ctx, tenant_id, months);
                  // Both halves are checked before either is stored, so residences never arrive
                  // without their payments. The lock is taken only after the read, so the loads do
                  // not hold each other up.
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
        // Without a charge store the dashboard counts payments alone; a store that fails makes the
        // whole call fail.
        if (!charge_repo) return base::Ok();
        auto got = charge_repo->FindConfirmedChargesByMonthRange(ctx, tenant_id, first, last);
        if (!got) return base::Fail(got.error());
        std::lock_guard lock(l.mu);
        l.charges = std::move(*got);
        return base::Ok();
      })};
  return loads;  // the jthreads join before the caller reads it
}

// Months 1..12 of the current year (index 0 unused) a house has paid.
using PaidMonths = std::array<bool, 13>;

// What was collected: per month (month -> cents), and the months of the year
// each house paid.
struct Collection {
  std::map<std::string, std::int64_t> by_month;
  std::map<std::string, PaidMonths> paid;
};

// Payments count in the month they pay for, charges in the month they were logged, and a charge
// never marks a month as paid.
Collection Collect(const DashboardLoads& loads, int year) {
  Collection c;
  for (const auto& p : loads.payments) {
    if (!CountsAsCollected(p)) continue;
    auto& month_total = c.by_month[p.MonthPaid()];
    month_total = domain::vo::AddCents(month_total, p.Amount().Cents());
    auto ym = base::ParseMonthKey(p.MonthPaid());
    // A payment for another year, or with a month key that cannot be parsed, is in its month total
    // by now but marks no month here. For 2024, "2024-03" sets index 3 and "2023-12" sets nothing.
    if (ym && ym->year == year) c.paid[p.HouseID()][ym->month] = true;
  }
  for (const auto& ch : loads.charges) {
    // The month of the charge's date, as stored (UTC).
    auto& month_total = c.by_month[base::MonthKeyOf(ch.DateLogged())];
    month_total = domain::vo::AddCents(month_total, ch.Amount().Cents());
  }
  return c;
}

// January to December of `year`, each with what was collected.
std::vector<MonthItem> Trend(const std::map<std::string, std::int64_t>& collected, int year) {
  std::vector<MonthItem> trend;
  trend.reserve(12);
  for (int m = 1; m <= 12; ++m) {
    const std::string key = base::MonthKey(year, m);
    auto it = collected.find(key);
    trend.push_back(MonthItem{key, it == collected.end() ? 0 : it->second});
  }
  return trend;
}

// Delinquent with months 1..`current` due and `unpaid` of them unpaid: some
// is unpaid and either fewer months than the threshold are due or a month at
// least `threshold` months old is unpaid.
bool Delinquent(const PaidMonths& months, int unpaid, int current, int threshold) {
  if (unpaid < 1) return false;
  if (current < threshold) return true;
  // With 5 months due and a threshold of 3 the loop covers months 1 to 3: an unpaid March makes
  // the house delinquent, while unpaid April and May alone do not. The threshold must be at least
  // 1, since 0 in December would read index 13 of a 13-slot array.
  for (int m = 1; m <= current - threshold + 1; ++m) {
    if (!months[m]) return true;
  }
  return false;
}

// The outstanding fees, the largest debtors and the health index of the active
// residences, with months 1..`current` due.
void AddDebtAndHealth(const std::vector<entity::Residence>& residences, const std::map<std::string, PaidMonths>& paid,
                      int current, int threshold, DashboardOutput& out) {
  struct Debtor {
    // Points into the residences vector, which must stay unchanged until the output is filled.
    const entity::Residence* residence;
    std::int64_t debt;
  };
  std::vector<Debtor> debtors;
  int active = 0;
  int healthy = 0;
  // Used for a house without an entry: all false means every due month is unpaid.
  static const PaidMonths kNone{};
  for (const auto& r : residences) {
    if (r.Status() != entity::kResidenceStatusActive) continue;
    ++active;
    auto it = paid.find(r.ResidenceID());
    const auto& months = it == paid.end() ? kNone : it->second;
    int unpaid = 0;
    for (int m = 1; m <= current; ++m) {
      if (!months[m]) ++unpaid;
    }
    // With 5 months due, 2 of them paid and a fee of 5000 cents, the debt is 3 x 5000 = 15000. It
    // joins the total even when the house is not delinquent.
    const std::int64_t debt = domain::vo::MulCents(unpaid, r.MonthlyFee().Cents());
    out.total_outstanding = domain::vo::AddCents(out.total_outstanding, debt);
    if (Delinquent(months, unpaid, current, threshold)) {
      debtors.push_back(Debtor{&r, debt});
    } else {
      ++healthy;
    }
  }
  // Equal debts fall back to the natural order of house IDs, so the cut below does not depend on
  // the order of the read.
  std::sort(debtors.begin(), debtors.end(), [](const Debtor& a, const Debtor& b) {
    if (a.debt != b.debt) return a.debt > b.debt;
    return xsort::NaturalLess(a.residence->ResidenceID(), b.residence->ResidenceID());
  });
  if (debtors.size() > kTopDelinquentLimit) debtors.resize(kTopDelinquentLimit);
  for (const auto& d : debtors) {
    out.top_delinquent.push_back(DelinquentItem{d.residence->ResidenceID(), d.residence->OwnerName(),
                                                d.residence->MonthlyFee().Cents(), d.debt});
  }
  // Uses the counts of all active houses, not the shortened debtor list. The cast keeps 3 of 4 as
  // 0.75 where integer division would give 0; with no active house the division is skipped.
  out.health_index = active == 0 ? 0.0 : PercentOneDecimal(static_cast<double>(healthy) / active);
}

}  // namespace

// The range ends in December, so payments made ahead are read too. From March on it starts in
// January; before that it reaches two months back: January 2024 gives 2023-11 and February 2024
// gives 2023-12.
std::pair<std::string, std::string> DashboardMonthRange(const base::CivilTime& now) {
  std::string last = fmt::format("{}-12", now.year);
  if (now.month <= 2) return {fmt::format("{}-{:02d}", now.year - 1, now.month + 10), last};
  return {fmt::format("{}-01", now.year), last};
}

GetDashboardKPIs::GetDashboardKPIs(std::shared_ptr<domain::repository::CommunityLedgerReader> ledger,
                                   std::shared_ptr<domain::repository::TenantRepository> tenant_repo,
                                   std::shared_ptr<domain::repository::ChargeRepository> charge_repo,
                                   std::shared_ptr<const domain::clock::Clock> clock)
    : ledger_(LedgerOrMissing(std::move(ledger))),
      tenant_repo_(std::move(tenant_repo)),
      charge_repo_(std::move(charge_repo)),
      clock_(std::move(clock)) {}

base::Result<DashboardOutput> GetDashboardKPIs::Execute(const base::Context& ctx, const DashboardInput& in) {
  // One reading of the time serves the range, the year and the due months, so a run across
  // midnight stays consistent.
  const base::Time now = clock_ ? clock_->Now() : base::Now();
  const base::Zone zone = clock_ ? clock_->Location() : base::LocalZone();
  const base::CivilTime today = base::ToCivil(now, zone);
  const auto [first, last] = DashboardMonthRange(today);

  const auto loads = LoadDashboard(ctx, in.tenant_id, ledger_, tenant_repo_, charge_repo_, first, last);
  if (loads->first_error) return base::Fail(loads->first_error);
  // Replaces a zero or negative threshold, which Delinquent could not use for its index range.
  const int threshold = loads->threshold > 0 ? loads->threshold : entity::kDefaultDelinquencyMonths;

  Collection collected = Collect(*loads, today.year);
  DashboardOutput out;
  // operator[] adds a missing month as 0, which is why collected is not const; Trend reports the
  // same 0 for it.
  out.monthly_collection = collected.by_month[base::MonthKey(today.year, today.month)];
  out.historical_trend = Trend(collected.by_month, today.year);
  AddDebtAndHealth(loads->residences, collected.paid, today.month, threshold, out);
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

}  // namespace tolvia::application::payment
