/*
 * Turns one community's ledger into per-house and per-month payment figures for a year.
 * GetAnnualOverview::Execute checks the year, then LoadTogether reads the ledger and the tenant's
 * threshold on separate threads into a shared Loads; once they have joined, the rest runs on the
 * calling thread. Payments are reduced to paid-month flags per house, and the active houses are
 * sorted. HouseRecord has to run for each of them before TwelveMonths and the year's totals,
 * because it fills the Tally they read. SeparateListsLedger provides the ledger from two
 * repositories, and with neither of them it serves as the failing ledger.
 */
#include "internal/application/payment/annual_overview.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <mutex>
#include <functional>
#include <thread>

#include "internal/base/thread_group.hpp"
#include "internal/base/time.hpp"
#include "internal/domain/clock/clock.hpp"
#include "internal/domain/entity/payment.hpp"
#include "internal/domain/entity/residence.hpp"
#include "internal/domain/entity/tenant.hpp"
#include "internal/domain/repository/community_ledger_reader.hpp"
#include "internal/domain/repository/payment_repository.hpp"
#include "internal/domain/repository/residence_repository.hpp"
#include "internal/domain/repository/tenant_repository.hpp"
#include "internal/xsort/natural.hpp"

namespace tolvia::application::payment {

namespace entity = domain::entity;

namespace {

constexpr int kMinYear = 1000;
constexpr int kMaxYear = 9999;

TOLVIA_DEFINE_ERROR(ErrNoResidenceRepo, "residence repository not configured")
TOLVIA_DEFINE_ERROR(ErrNoPaymentRepo, "payment repository not configured")

// What the three concurrent loads leave behind; one lock guards it all.
struct Loads {
  std::mutex mu;
  // Empty until a load fails. A later error is dropped, so the caller gets the one recorded first.
  base::Error first_error;
  std::vector<entity::Residence> residences;
  std::vector<entity::Payment> payments;
  int threshold = entity::kDefaultDelinquencyMonths;

  // Takes the lock itself, so a task must not call it while holding `mu`: std::mutex is not
  // recursive.
  void RecordError(base::Error err) {
    std::lock_guard lock(mu);
    if (!first_error) first_error = std::move(err);
  }
};

// Runs `work` on its own thread; a fault inside it is recorded as an error
// with `fault_prefix`, or ignored when the prefix is empty.
std::jthread Spawn(std::shared_ptr<Loads> loads, std::function<void(Loads&)> work,
                   std::string fault_prefix) {
  // The thread's function owns its captures, so Loads lives as long as the work does. The jthread
  // joins when destroyed, so whoever holds it decides by when the work must be over.
  return std::jthread([loads = std::move(loads), work = std::move(work),
                       prefix = std::move(fault_prefix)] {
    // An exception that left the thread's function would end the program through std::terminate,
    // so it is turned into a value here.
    auto fault = base::CatchAll([&] { work(*loads); }, "unknown fault");
    if (fault && !prefix.empty()) loads->RecordError(base::Error::New(prefix + *fault));
  });
}

// Whether each month 1..12 is paid (index 0 unused).
using PaidSet = std::array<bool, 13>;

// The ledger of the year and the delinquency threshold, read at the same time;
// a failed half of the ledger fails the whole, the residences first.
base::Result<std::shared_ptr<Loads>> LoadTogether(
    const base::Context& ctx, const std::string& tenant_id, int year,
    std::shared_ptr<domain::repository::CommunityLedgerReader> ledger,
    std::shared_ptr<domain::repository::TenantRepository> tenant_repo) {
  auto loads = std::make_shared<Loads>();
  {
    std::vector<std::jthread> tasks;
    tasks.push_back(Spawn(
        loads,
        [ctx, tenant_id, year, ledger](Loads& l) {
          domain::repository::CommunityLedger got =
              ledger->ReadLedger(ctx, tenant_id, domain::repository::PaymentMonths::Year(year));
          // When both halves failed, returning here keeps the payments' error from being recorded,
          // so which one is reported does not depend on timing.
          if (!got.residences) {
            l.RecordError(base::Wrap(got.residences.error(), "get annual overview: residences"));
            return;
          }
          if (!got.payments) {
            l.RecordError(base::Wrap(got.payments.error(), "get annual overview: payments"));
            return;
          }
          // Locked only once the read is over, so the other task never waits for the ledger's
          // read.
          std::lock_guard lock(l.mu);
          l.residences = std::move(*got.residences);
          l.payments = std::move(*got.payments);
        },
        "get annual overview: residences: "));
    tasks.push_back(Spawn(
        loads,
        [ctx, tenant_id, tenant_repo](Loads& l) {
          if (!tenant_repo) return;
          auto got = tenant_repo->FindByID(ctx, tenant_id);
          // A failed read and a tenant that was not found both end here without an error, leaving
          // the default threshold in place.
          if (!got || !got->has_value()) return;
          std::lock_guard lock(l.mu);
          l.threshold = (*got)->DelinquencyMonths();
        },
        /*fault_prefix=*/""));  // the threshold stays 3
  }  // the jthreads join here
  if (loads->first_error) return base::Fail(loads->first_error);
  return loads;
}

// Two lists, one per repository, read at the same time.
class SeparateListsLedger final : public domain::repository::CommunityLedgerReader {
 public:
  // Either repository may be null; ReadLedger then leaves that half at its initial error.
  SeparateListsLedger(std::shared_ptr<domain::repository::ResidenceRepository> residence_repo,
                      std::shared_ptr<domain::repository::PaymentRepository> payment_repo)
      : residence_repo_(std::move(residence_repo)), payment_repo_(std::move(payment_repo)) {}

  domain::repository::CommunityLedger ReadLedger(const base::Context& ctx, std::string_view tenant_id,
                                                 const domain::repository::PaymentMonths& months) override {
    using domain::repository::PaymentMonths;
    // Both halves start as failures and are replaced by a repository's answer or by a fault, so a
    // missing repository needs no further handling.
    domain::repository::CommunityLedger ledger{base::Fail(ErrNoResidenceRepo()), base::Fail(ErrNoPaymentRepo())};
    {
      // The thread borrows `ledger` and the arguments by reference, so it must end before
      // ReadLedger returns. It writes only `payments` while the calling thread writes only
      // `residences`, which is why no lock is used.
      std::jthread payments([&] {
        if (!payment_repo_) return;
        auto fault = base::CatchAll([&] {
          ledger.payments = months.kind == PaymentMonths::Kind::kYear
                                ? payment_repo_->FindByTenantAndYear(ctx, tenant_id, months.year)
                                : payment_repo_->FindByMonthRange(ctx, tenant_id, months.first_month,
                                                                  months.last_month);
        });
        if (fault) ledger.payments = base::Fail(*fault);
      });
      if (residence_repo_) {
        // Catching the fault here makes it this half's failure and leaves the payments' answer
        // intact.
        auto fault = base::CatchAll([&] { ledger.residences = residence_repo_->FindByTenant(ctx, tenant_id); });
        if (fault) ledger.residences = base::Fail(*fault);
      }
    }  // the payments' thread joins here
    return ledger;
  }

 private:
  std::shared_ptr<domain::repository::ResidenceRepository> residence_repo_;
  std::shared_ptr<domain::repository::PaymentRepository> payment_repo_;
};

// The paid months of `year` per house (confirmed and settled payments only).
std::map<std::string, PaidSet> PaidMonthsByHouse(const std::vector<entity::Payment>& payments, int year) {
  std::map<std::string, PaidSet> paid;
  for (const auto& p : payments) {
    if (p.Status() != entity::kPaymentStatusConfirmed && p.Status() != entity::kPaymentStatusSettled) {
      continue;
    }
    // A month key that cannot be parsed is skipped and does not fail the overview; so is a month
    // of another year.
    auto ym = base::ParseMonthKey(p.MonthPaid());
    if (!ym || ym->year != year) continue;
    // The first counted payment of a house creates its set with all flags false, so a house
    // without one has no entry. Setting a flag twice changes nothing: two payments for the same
    // month count once.
    paid[p.HouseID()][ym->month] = true;
  }
  return paid;
}

// The active residences in natural order of their house identifiers.
std::vector<const entity::Residence*> ActiveInOrder(const std::vector<entity::Residence>& residences) {
  // The pointers refer into `residences`, which must outlive the result and not be resized
  // meanwhile. Execute keeps it alive through `loads`.
  std::vector<const entity::Residence*> active;
  for (const auto& r : residences) {
    if (r.Status() == entity::kResidenceStatusActive) active.push_back(&r);
  }
  // Natural order puts C2 before C10; plain string order would put C10 first.
  std::sort(active.begin(), active.end(), [](const entity::Residence* a, const entity::Residence* b) {
    return xsort::NaturalLess(a->ResidenceID(), b->ResidenceID());
  });
  return active;
}

// How many months of `year` are due today: months 1..due are counted.
int MonthsDue(int year, const domain::clock::Clock* clock) {
  const base::Time now = clock ? clock->Now() : base::Now();
  const base::Zone zone = clock ? clock->Location() : base::LocalZone();
  // The zone decides the month: around midnight at a month's end the same instant can belong to
  // different months in two zones.
  const base::CivilTime today = base::ToCivil(now, zone);
  // With today at 2025-02-10, the year 2024 gives 12, 2025 gives 2 and 2026 gives 0. The current
  // month counts from its first day.
  if (year < today.year) return 12;
  if (year == today.year) return today.month;
  return 0;
}

// Only the months that are due decide; a month paid in advance never makes up
// for one that is due and unpaid.
bool IsDelinquent(const PaidSet& months, int paid_due, int due, int threshold) {
  if (due < 1 || paid_due >= due) return false;
  // Some due month is unpaid at this point, and that is enough while fewer months are due than the
  // threshold: with 2 due and a threshold of 3, one gap makes the house delinquent.
  if (due < threshold) return true;
  // With 5 months due and a threshold of 3 this tests months 1 to 3, so unpaid April and May are
  // tolerated but an unpaid March is not. The index stays within 1..12 only because Execute passes
  // a threshold of at least 1.
  for (int m = 1; m <= due - threshold + 1; ++m) {
    if (!months[m]) return true;
  }
  return false;
}

// The running counts of the houses' records, for the month and year totals.
struct Tally {
  int fully_paid = 0;
  // Paid months among 1..due, summed over the houses: the numerator of the year's collection rate.
  long long paid_due_cells = 0;
  // Includes months paid in advance, unlike paid_due_cells; index 0 is unused.
  std::array<int, 13> paid_per_month{};
};

// The record of one active house; adds its paid months to `tally`.
ResidenceAnnualStatus HouseRecord(const entity::Residence& r, const PaidSet& months, int year, int due,
                                  int threshold, Tally& tally) {
  ResidenceAnnualStatus status;
  status.house_id = r.ResidenceID();
  status.owner_name = r.OwnerName();
  status.monthly_fee_cents = r.MonthlyFee().Cents();
  status.total_months = 12;
  int paid_due = 0;
  for (int m = 1; m <= 12; ++m) {
    if (!months[m]) continue;
    status.paid_months.push_back(base::MonthKey(year, m));
    ++tally.paid_per_month[m];
    // With 2 months due and January and March paid, total_paid is 2 but paid_due is 1, so the
    // house is not fully paid.
    if (m <= due) ++paid_due;
  }
  status.total_paid = static_cast<int>(status.paid_months.size());
  tally.paid_due_cells += paid_due;
  // Without the first test a year with nothing due would report every house as fully paid, since 0
  // >= 0 holds.
  if (due >= 1 && paid_due >= due) ++tally.fully_paid;
  status.is_delinquent = IsDelinquent(months, paid_due, due, threshold);
  return status;
}

// The twelve months of the year over `houses` active houses.
std::vector<MonthlyDelinquency> TwelveMonths(int year, int due, int houses, const Tally& tally) {
  std::vector<MonthlyDelinquency> months;
  months.reserve(12);
  for (int m = 1; m <= 12; ++m) {
    MonthlyDelinquency md;
    md.month = base::MonthKey(year, m);
    md.paid_count = tally.paid_per_month[m];
    // Each house adds at most one to a month's paid count, so the difference is the number of
    // unpaid houses and cannot fall below zero.
    md.delinquent_count = m <= due ? houses - tally.paid_per_month[m] : 0;
    md.total_residences = houses;
    // No houses give a rate of 0 instead of a division by zero. A month not yet due can still show
    // a rate above 0 when it was paid in advance.
    md.collection_rate =
        houses == 0 ? 0.0 : PercentOneDecimal(static_cast<double>(md.paid_count) / houses);
    months.push_back(std::move(md));
  }
  return months;
}

}  // namespace

// Two of three gives 666.67, rounded to 667, so 66.7.
double PercentOneDecimal(double quotient) { return std::round(quotient * 1000.0) / 10.0; }

GetAnnualOverviewUseCase::~GetAnnualOverviewUseCase() = default;

std::shared_ptr<domain::repository::CommunityLedgerReader> NewSeparateListsLedger(
    std::shared_ptr<domain::repository::ResidenceRepository> residence_repo,
    std::shared_ptr<domain::repository::PaymentRepository> payment_repo) {
  return std::make_shared<SeparateListsLedger>(std::move(residence_repo), std::move(payment_repo));
}

std::shared_ptr<domain::repository::CommunityLedgerReader> LedgerOrMissing(
    std::shared_ptr<domain::repository::CommunityLedgerReader> ledger) {
  // With two null repositories ReadLedger returns its initial errors, so Execute needs no null
  // check and reports the residences' one.
  return ledger ? std::move(ledger) : NewSeparateListsLedger(nullptr, nullptr);
}

// After construction `ledger_` is never null; the other two may be, and are tested where they are
// used.
GetAnnualOverview::GetAnnualOverview(std::shared_ptr<domain::repository::CommunityLedgerReader> ledger,
                                     std::shared_ptr<domain::repository::TenantRepository> tenant_repo,
                                     std::shared_ptr<const domain::clock::Clock> clock)
    : ledger_(LedgerOrMissing(std::move(ledger))),
      tenant_repo_(std::move(tenant_repo)),
      clock_(std::move(clock)) {}

base::Result<AnnualOverviewOutput> GetAnnualOverview::Execute(const base::Context& ctx,
                                                              const AnnualOverviewInput& in) {
  if (in.year < kMinYear || in.year > kMaxYear) {
    return base::Fail(base::Invalid("year"), fmt::format("get annual overview: year {} out of range [{}, {}]", in.year,
                                  kMinYear, kMaxYear));
  }
  TOLVIA_TRY_ASSIGN(auto loads, LoadTogether(ctx, in.tenant_id, in.year, ledger_, tenant_repo_));
  // A stored threshold of zero or less falls back as well. With 12 months due, a threshold of 0
  // would make IsDelinquent read index 13, past the end of a PaidSet.
  const int threshold = loads->threshold > 0 ? loads->threshold : entity::kDefaultDelinquencyMonths;
  const std::map<std::string, PaidSet> paid = PaidMonthsByHouse(loads->payments, in.year);
  const std::vector<const entity::Residence*> active = ActiveInOrder(loads->residences);
  // Taken once, so all houses and months are measured against the same date even if the call runs
  // across a month's end.
  const int due = MonthsDue(in.year, clock_.get());

  AnnualOverviewOutput out;
  out.year = in.year;
  out.total_residences = static_cast<int>(active.size());
  // Stands in for houses without a counted payment, so they go through HouseRecord like the
  // others.
  static const PaidSet kNone{};
  Tally tally;
  for (const entity::Residence* r : active) {
    // Only active houses are looked up, so payments of other houses stay in `paid` and reach no
    // count.
    auto it = paid.find(r->ResidenceID());
    ResidenceAnnualStatus status =
        HouseRecord(*r, it == paid.end() ? kNone : it->second, in.year, due, threshold, tally);
    out.residences.push_back(std::move(status));
  }
  out.fully_paid_count = tally.fully_paid;
  out.monthly_delinquency = TwelveMonths(in.year, due, out.total_residences, tally);

  // Ten houses with 2 months due make 20 cells; 15 of them paid give 75.0. The product is 0
  // without active houses or when nothing is due yet, and the rate is then 0.
  const long long due_cells = static_cast<long long>(due) * out.total_residences;
  out.collection_rate =
      due_cells == 0 ? 0.0 : PercentOneDecimal(static_cast<double>(tally.paid_due_cells) / due_cells);
  return out;
}

std::shared_ptr<GetAnnualOverview> NewGetAnnualOverview(
    std::shared_ptr<domain::repository::CommunityLedgerReader> ledger,
    std::shared_ptr<domain::repository::TenantRepository> tenant_repo,
    std::shared_ptr<const domain::clock::Clock> clock) {
  return std::make_shared<GetAnnualOverview>(std::move(ledger), std::move(tenant_repo), std::move(clock));
}

}  // namespace tolvia::application::payment
