// The annual overview, the dashboard and the residence list of a community of
// 500 houses with 1 and with 10 years of payments, against the local services
// (as scripts/services starts them). The overview and the dashboard run on two
// roads: the residences and the payments as two lists (two walks over the
// community's GSI1 partition) and as one ledger read (one walk). Prints the
// median and slowest of a few runs, the client's own CPU time per call and the
// table requests each call makes.
// Seeds its own communities and removes them.
//
//   build/<dir>/bench/overview_bench [runs] [round trip ms]   (default 5, 0)
//
// With a round trip every table request of a timed call is held that long
// first, as against a distant service. Skips with a message when the local
// services are not running.

#include <fmt/format.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "bench/counting_client.hpp"
#include "bench/local_community.hpp"
#include "internal/application/payment/annual_overview.hpp"
#include "internal/application/payment/dashboard.hpp"
#include "internal/application/residence/residence.hpp"
#include "internal/base/random.hpp"
#include "internal/base/time.hpp"
#include "internal/cloud/dynamodb.hpp"
#include "internal/domain/clock/clock.hpp"
#include "internal/infrastructure/dynamodb/charge_repo.hpp"
#include "internal/infrastructure/dynamodb/client.hpp"
#include "internal/infrastructure/dynamodb/keys.hpp"
#include "internal/infrastructure/dynamodb/payment_repo.hpp"
#include "internal/infrastructure/dynamodb/payment_repo_ledger.hpp"
#include "internal/infrastructure/dynamodb/residence_repo.hpp"
#include "internal/infrastructure/dynamodb/tenant_repo.hpp"

namespace {

using namespace tolvia;
namespace entity = domain::entity;
namespace store = infrastructure::dynamodb;

using bench::CountingClient;

constexpr int kHouses = 500;
constexpr std::int64_t kFee = 2500;

double Since(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// The CPU time this process has used so far (every thread), in seconds.
double ProcessCpuSeconds() {
  rusage use{};
  ::getrusage(RUSAGE_SELF, &use);
  auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + t.tv_usec / 1e6; };
  return seconds(use.ru_utime) + seconds(use.ru_stime);
}

struct Timing {
  double median = 0, slowest = 0;
  double cpu_median = 0;  // the client's own CPU time per call
  long requests = 0;
  bool failed = false;
};

template <typename Call>
Timing Time(int runs, CountingClient& counting, std::chrono::milliseconds round_trip, Call call) {
  std::vector<double> seconds;
  std::vector<double> cpu;
  Timing t;
  counting.SetRoundTrip(round_trip);
  for (int i = 0; i < runs; ++i) {
    counting.Reset();
    const double cpu_start = ProcessCpuSeconds();
    auto start = std::chrono::steady_clock::now();
    if (!call()) t.failed = true;
    seconds.push_back(Since(start));
    cpu.push_back(ProcessCpuSeconds() - cpu_start);
    t.requests = counting.Requests();
  }
  counting.SetRoundTrip(std::chrono::milliseconds(0));
  std::sort(seconds.begin(), seconds.end());
  std::sort(cpu.begin(), cpu.end());
  t.median = seconds[seconds.size() / 2];
  t.slowest = seconds.back();
  t.cpu_median = cpu[cpu.size() / 2];
  return t;
}

void Print(const char* what, const Timing& t) {
  std::printf("    %-34s median %6.3f s  slowest %6.3f s  client CPU %6.3f s  %5ld requests%s\n", what,
              t.median, t.slowest, t.cpu_median, t.requests, t.failed ? "  FAILED" : "");
}

// Mostly confirmed, some settled, pending or cancelled, a few months unpaid.
std::optional<entity::PaymentStatus> Mixed(int house, int month) {
  const int pick = (house * 7 + month) % 20;
  if (pick == 0) return std::nullopt;
  return pick == 1 ? entity::kPaymentStatusPending
         : pick == 2 ? entity::kPaymentStatusCancelled
         : pick == 3 ? entity::kPaymentStatusSettled
                     : entity::kPaymentStatusConfirmed;
}

// The payments of the houses of a seeded community for the years before
// `last_year`, as many as `years` in all, written through the payment store.
bool SeedEarlierYears(const std::shared_ptr<store::TableClient>& client, const std::string& table,
                      bench::SeededCommunity& seeded, int last_year, int years) {
  auto payments = store::NewPaymentRepo(client, table);
  for (int year = last_year - years + 1; year < last_year; ++year) {
    std::vector<entity::Payment> batch;
    for (int h = 0; h < kHouses; ++h) {
      const std::string house = "H" + std::to_string(h + 1);
      for (int m = 1; m <= 12; ++m) {
        const auto status = Mixed(h, m + year);
        if (!status) continue;
        const std::string month = base::MonthKey(year, m);
        const bool settled = *status == entity::kPaymentStatusSettled;
        batch.push_back(entity::ReconstructPaymentWithDescription(
            fmt::format("PAY-{}-{}{:02d}-B", house, year, m), seeded.tenant, house,
            domain::vo::MoneyFromCents(settled ? 0 : kFee), month, base::FromCivil(year, m, 3), *status,
            "PAGO-UNICO", "bench", settled ? "Condonado" : "Pago de mensualidad"));
        seeded.keys.emplace_back(store::ResidencePK(seeded.tenant, house), store::PaymentSK(month));
      }
    }
    auto failed = payments->BatchCreate(base::Background(), batch);
    if (!failed || !failed->empty()) {
      std::printf("overview_bench: seeding %d: %s\n", year,
                  failed ? fmt::format("{} not written", failed->size()).c_str() : failed.error().Text().c_str());
      return false;
    }
    seeded.payments += static_cast<long>(batch.size());
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  int runs = argc > 1 ? std::atoi(argv[1]) : 5;
  if (runs <= 0) runs = 5;
  const auto round_trip = std::chrono::milliseconds(argc > 2 ? std::atol(argv[2]) : 0);
  auto services = bench::ConnectLocalServices("overview_bench", TOLVIA_DEFAULT_SERVICES_ENV);
  if (!services) return 0;
  const std::string& table = services->table;
  auto counting = std::make_shared<CountingClient>(
      std::make_shared<store::ServiceClient>(std::make_shared<cloud::DynamoDBClient>(services->config)));
  auto clock = domain::clock::NewFromSetting("America/Panama");
  const int year = base::ToCivil(clock->Now(), clock->Location()).year;
  std::printf("overview_bench: table %s at %s, %d runs each, round trip %ld ms, year %d\n", table.c_str(),
              services->endpoint.c_str(), runs, static_cast<long>(round_trip.count()), year);

  auto residences = store::NewResidenceRepo(counting, table);
  auto payments = store::NewPaymentRepo(counting, table);
  auto tenants = store::NewTenantRepo(counting, table);
  auto charges = store::NewChargeRepo(counting, table);
  auto ledger = store::NewCommunityLedgerRepo(counting, table);
  using application::payment::NewGetAnnualOverview;
  using application::payment::NewGetDashboardKPIs;
  auto two_lists = application::payment::NewSeparateListsLedger(residences, payments);
  auto overview_two_lists = NewGetAnnualOverview(two_lists, tenants, clock);
  auto overview_one_read = NewGetAnnualOverview(ledger, tenants, clock);
  auto dashboard_two_lists = NewGetDashboardKPIs(two_lists, tenants, charges, clock);
  auto dashboard_one_read = NewGetDashboardKPIs(ledger, tenants, charges, clock);
  auto list = application::residence::NewListResidencesByTenant(residences);
  const std::string run = fmt::format("bench-{}-{}", ::getpid(), base::RandomHex(3).value_or("x"));
  bool failed = false;

  for (int years : {1, 10}) {
    const std::string tenant = fmt::format("{}-{}y", run, years);
    auto seeded = bench::SeedCommunity(counting, table, tenant, {kHouses, year, kFee, Mixed});
    if (!seeded) {
      std::printf("overview_bench: %s\n", seeded.error().Text().c_str());
      failed = true;
      continue;
    }
    if (!SeedEarlierYears(counting, table, *seeded, year, years)) failed = true;
    std::printf("\n  %d houses, %d year%s of history (%ld payments):\n", kHouses, years, years == 1 ? "" : "s",
                seeded->payments);

    const base::Context ctx = base::Background();
    auto overview_ok = [&](const auto& uc) {
      auto out = uc->Execute(ctx, {tenant, year});
      return out && out->total_residences == kHouses;
    };
    auto dashboard_ok = [&](const auto& uc) {
      auto out = uc->Execute(ctx, {tenant});
      return out && out->historical_trend.size() == 12;
    };
    const Timing o2 = Time(runs, *counting, round_trip, [&] { return overview_ok(overview_two_lists); });
    const Timing o1 = Time(runs, *counting, round_trip, [&] { return overview_ok(overview_one_read); });
    const Timing d2 = Time(runs, *counting, round_trip, [&] { return dashboard_ok(dashboard_two_lists); });
    const Timing d1 = Time(runs, *counting, round_trip, [&] { return dashboard_ok(dashboard_one_read); });
    const Timing listed = Time(runs, *counting, round_trip, [&] {
      auto out = list->Execute(ctx, {tenant});
      return out && static_cast<int>(out->size()) == kHouses;
    });
    Print("annual overview, two lists", o2);
    Print("annual overview, one ledger read", o1);
    Print("dashboard, two lists", d2);
    Print("dashboard, one ledger read", d1);
    Print("residence list", listed);
    std::printf("    one ledger read against two lists: overview x%.2f, dashboard x%.2f faster\n",
                o2.median / o1.median, d2.median / d1.median);
    failed = failed || o2.failed || o1.failed || d2.failed || d1.failed || listed.failed;

    bench::RemoveRecords(*counting, table, seeded->keys);
  }
  return failed ? 1 : 0;
}
