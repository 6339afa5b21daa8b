// End-to-end timing of the dashboard figures and the annual overview against the
// local services, for a community of 50 and one of 500 houses with twelve months
// of payments each (mixed statuses), on the real store, on two roads: the
// residences and the payments as two lists, and the one-pass ledger read.
// Prints the median time and the table requests of each use case per size and
// road, and how the times grow from the small community to the large one, next
// to how the number of payments read grows.
//
//   build/<dir>/bench/ledger_bench [runs]     (default 5 runs per figure)
//
// Skips with a message when the local services are not running. The communities
// it writes have unique names and stay in the local table.

#include <fmt/format.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "bench/counting_client.hpp"
#include "bench/local_community.hpp"
#include "internal/application/payment/annual_overview.hpp"
#include "internal/application/payment/dashboard.hpp"
#include "internal/base/random.hpp"
#include "internal/cloud/dynamodb.hpp"
#include "internal/domain/clock/clock.hpp"
#include "internal/domain/entity/payment.hpp"
#include "internal/infrastructure/dynamodb/charge_repo.hpp"
#include "internal/infrastructure/dynamodb/client.hpp"
#include "internal/infrastructure/dynamodb/payment_repo.hpp"
#include "internal/infrastructure/dynamodb/payment_repo_ledger.hpp"
#include "internal/infrastructure/dynamodb/residence_repo.hpp"
#include "internal/infrastructure/dynamodb/tenant_repo.hpp"

namespace {

using namespace tolvia;
namespace entity = domain::entity;
namespace store = infrastructure::dynamodb;

struct Stores {
  std::shared_ptr<store::ResidenceRepo> residences;
  std::shared_ptr<store::PaymentRepo> payments;
  std::shared_ptr<store::TenantRepo> tenants;
  std::shared_ptr<store::ChargeRepo> charges;
};

// Every month of the year paid by every house: mostly confirmed, some settled,
// pending or cancelled.
std::optional<entity::PaymentStatus> MixedStatuses(int house, int month) {
  const int pick = (house + month) % 10;
  return pick == 0   ? entity::kPaymentStatusPending
         : pick == 1 ? entity::kPaymentStatusCancelled
         : pick == 2 ? entity::kPaymentStatusSettled
                     : entity::kPaymentStatusConfirmed;
}

struct Figure {
  double ms = -1;  // median wall time; -1 when a call failed
  long requests = 0;  // table requests of the last call
};

// The median wall time of `runs` calls and the requests of one.
Figure Median(int runs, bench::CountingClient& counting, const std::function<bool()>& call) {
  std::vector<double> ms;
  Figure f;
  for (int i = 0; i < runs; ++i) {
    counting.Reset();
    auto start = std::chrono::steady_clock::now();
    if (!call()) return f;
    ms.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    f.requests = counting.Requests();
  }
  std::sort(ms.begin(), ms.end());
  f.ms = ms[ms.size() / 2];
  return f;
}

}  // namespace

int main(int argc, char** argv) {
  int runs = argc > 1 ? std::atoi(argv[1]) : 5;
  if (runs <= 0) runs = 5;
  auto services = bench::ConnectLocalServices("ledger_bench", TOLVIA_DEFAULT_SERVICES_ENV);
  if (!services) return 0;
  const std::string& table = services->table;
  auto client = std::make_shared<bench::CountingClient>(
      std::make_shared<store::ServiceClient>(std::make_shared<cloud::DynamoDBClient>(services->config)));
  Stores s{store::NewResidenceRepo(client, table), store::NewPaymentRepo(client, table),
           store::NewTenantRepo(client, table), store::NewChargeRepo(client, table)};
  auto ledger = store::NewCommunityLedgerRepo(client, table);
  auto clock = domain::clock::NewFromSetting("America/Panama");
  const int year = base::ToCivil(clock->Now(), clock->Location()).year;
  using application::payment::NewGetAnnualOverview;
  using application::payment::NewGetDashboardKPIs;
  auto separate_lists = application::payment::NewSeparateListsLedger(s.residences, s.payments);
  auto dashboard_two_lists = NewGetDashboardKPIs(separate_lists, s.tenants, s.charges, clock);
  auto overview_two_lists = NewGetAnnualOverview(separate_lists, s.tenants, clock);
  auto dashboard_one_pass = NewGetDashboardKPIs(ledger, s.tenants, s.charges, clock);
  auto overview_one_pass = NewGetAnnualOverview(ledger, s.tenants, clock);

  std::printf("ledger_bench: %d runs per figure (median), table %s at %s, year %d\n\n", runs, table.c_str(),
              services->endpoint.c_str(), year);
  std::printf("%8s %10s  %-10s %16s %9s %16s %9s\n", "houses", "payments", "road", "dashboard (ms)", "requests",
              "overview (ms)", "requests");
  struct Row {
    long payments;
    Figure dashboard, overview;
  };
  std::vector<Row> two_lists, one_pass;
  for (int houses : {50, 500}) {
    const std::string tenant = fmt::format("bench-ledger-{}-{}-{}", houses, ::getpid(), base::RandomHex(3).value_or("x"));
    auto seeded = bench::SeedCommunity(client, table, tenant, {houses, year, 5000, MixedStatuses});
    if (!seeded) {
      std::printf("ledger_bench: %s\n", seeded.error().Text().c_str());
      return 1;
    }
    const long payments = seeded->payments;
    const base::Context ctx = base::Background();
    for (bool pass : {false, true}) {
      const auto& dashboard = pass ? dashboard_one_pass : dashboard_two_lists;
      const auto& overview = pass ? overview_one_pass : overview_two_lists;
      Row row{payments, Median(runs, *client, [&] { return dashboard->Execute(ctx, {tenant}).has_value(); }),
              Median(runs, *client, [&] { return overview->Execute(ctx, {tenant, year}).has_value(); })};
      if (row.dashboard.ms < 0 || row.overview.ms < 0) {
        std::printf("ledger_bench: a figure failed for %d houses\n", houses);
        return 1;
      }
      std::printf("%8d %10ld  %-10s %16.1f %9ld %16.1f %9ld\n", houses, payments, pass ? "one pass" : "two lists",
                  row.dashboard.ms, row.dashboard.requests, row.overview.ms, row.overview.requests);
      (pass ? one_pass : two_lists).push_back(row);
    }
  }
  std::printf("\n");
  for (bool pass : {false, true}) {
    const auto& rows = pass ? one_pass : two_lists;
    const Row& small = rows[0];
    const Row& large = rows[1];
    std::printf("growth 50 -> 500 houses, %-9s: payments x%.1f, dashboard x%.2f, overview x%.2f\n",
                pass ? "one pass" : "two lists", static_cast<double>(large.payments) / small.payments,
                large.dashboard.ms / small.dashboard.ms, large.overview.ms / small.overview.ms);
  }
  std::printf("one pass against two lists at 500 houses: dashboard x%.2f, overview x%.2f faster\n",
              two_lists[1].dashboard.ms / one_pass[1].dashboard.ms, two_lists[1].overview.ms / one_pass[1].overview.ms);
  return 0;
}
