// End-to-end timing of the dashboard figures and the annual overview against the
// local services, for a community of 50 and one of 500 houses with twelve months
// of payments each (mixed statuses), on the real store. Prints the median time of
// each use case per size and how it grows from the small community to the large
// one, next to how the number of payments read grows.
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

// The median wall time of `runs` calls, in milliseconds; -1 when a call fails.
double MedianMs(int runs, const std::function<bool()>& call) {
  std::vector<double> ms;
  for (int i = 0; i < runs; ++i) {
    auto start = std::chrono::steady_clock::now();
    if (!call()) return -1;
    ms.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
  }
  std::sort(ms.begin(), ms.end());
  return ms[ms.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  int runs = argc > 1 ? std::atoi(argv[1]) : 5;
  if (runs <= 0) runs = 5;
  auto services = bench::ConnectLocalServices("ledger_bench", TOLVIA_DEFAULT_SERVICES_ENV);
  if (!services) return 0;
  const std::string& table = services->table;
  auto client = std::make_shared<store::ServiceClient>(std::make_shared<cloud::DynamoDBClient>(services->config));
  Stores s{store::NewResidenceRepo(client, table), store::NewPaymentRepo(client, table),
           store::NewTenantRepo(client, table), store::NewChargeRepo(client, table)};
  auto clock = domain::clock::NewFromSetting("America/Panama");
  const int year = base::ToCivil(clock->Now(), clock->Location()).year;
  auto dashboard = application::payment::NewGetDashboardKPIs(s.residences, s.payments, s.tenants, s.charges, clock);
  auto overview = application::payment::NewGetAnnualOverview(s.residences, s.payments, s.tenants, clock);

  std::printf("ledger_bench: %d runs per figure (median), table %s at %s, year %d\n\n", runs, table.c_str(),
              services->endpoint.c_str(), year);
  std::printf("%8s %10s %16s %16s\n", "houses", "payments", "dashboard (ms)", "overview (ms)");
  struct Row {
    int houses;
    long payments;
    double dashboard_ms, overview_ms;
  };
  std::vector<Row> rows;
  for (int houses : {50, 500}) {
    const std::string tenant = fmt::format("bench-ledger-{}-{}-{}", houses, ::getpid(), base::RandomHex(3).value_or("x"));
    auto seeded = bench::SeedCommunity(client, table, tenant, {houses, year, 5000, MixedStatuses});
    if (!seeded) {
      std::printf("ledger_bench: %s\n", seeded.error().Text().c_str());
      return 1;
    }
    const long payments = seeded->payments;
    const base::Context ctx = base::Background();
    double d = MedianMs(runs, [&] { return dashboard->Execute(ctx, {tenant}).has_value(); });
    double o = MedianMs(runs, [&] { return overview->Execute(ctx, {tenant, year}).has_value(); });
    if (d < 0 || o < 0) {
      std::printf("ledger_bench: a figure failed for %d houses\n", houses);
      return 1;
    }
    rows.push_back({houses, payments, d, o});
    std::printf("%8d %10ld %16.1f %16.1f\n", houses, payments, d, o);
  }
  const Row& small = rows[0];
  const Row& large = rows[1];
  std::printf("\ngrowth 50 -> 500 houses: payments x%.1f, dashboard x%.2f, overview x%.2f\n",
              static_cast<double>(large.payments) / small.payments, large.dashboard_ms / small.dashboard_ms,
              large.overview_ms / small.overview_ms);
  return 0;
}
