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
#include <string>
#include <vector>

#include "internal/application/payment/annual_overview.hpp"
#include "internal/application/payment/dashboard.hpp"
#include "internal/base/env.hpp"
#include "internal/base/random.hpp"
#include "internal/cloud/config.hpp"
#include "internal/cloud/dynamodb.hpp"
#include "internal/domain/clock/clock.hpp"
#include "internal/domain/entity/payment.hpp"
#include "internal/domain/entity/residence.hpp"
#include "internal/domain/entity/tenant.hpp"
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

// A community of `houses` active houses, each with a payment for every month of
// `year`: mostly confirmed, some settled, pending or cancelled. Answers the
// number of payments written, or -1.
long Seed(const Stores& s, const std::string& tenant, int houses, int year) {
  const base::Context ctx = base::Background();
  if (!s.tenants->Create(ctx, entity::ReconstructTenant(tenant, "Bench " + tenant, 5, 3, "", ""))) return -1;
  std::vector<entity::Payment> payments;
  for (int h = 0; h < houses; ++h) {
    const std::string house = "H" + std::to_string(h + 1);
    auto r = entity::ReconstructResidence(tenant, house, "Owner " + house, {}, {}, domain::vo::MoneyFromCents(5000),
                                          entity::kResidenceStatusActive, "");
    if (!s.residences->Create(ctx, r)) return -1;
    for (int m = 1; m <= 12; ++m) {
      const int pick = (h + m) % 10;
      const entity::PaymentStatus& status = pick == 0   ? entity::kPaymentStatusPending
                                            : pick == 1 ? entity::kPaymentStatusCancelled
                                            : pick == 2 ? entity::kPaymentStatusSettled
                                                        : entity::kPaymentStatusConfirmed;
      payments.push_back(entity::ReconstructPayment(
          fmt::format("PAY-{}-{}{:02d}-B", house, year, m), tenant, house,
          domain::vo::MoneyFromCents(status == entity::kPaymentStatusSettled ? 0 : 5000), base::MonthKey(year, m),
          base::FromCivil(year, m, 3), status, "PAGO-UNICO", ""));
    }
  }
  auto failed = s.payments->BatchCreate(ctx, payments);
  if (!failed || !failed->empty()) return -1;
  return static_cast<long>(payments.size());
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
  std::string env_file = base::Getenv("TOLVIA_SERVICES_ENV");
  if (env_file.empty()) env_file = TOLVIA_DEFAULT_SERVICES_ENV;
  if (!base::LoadDotEnv(env_file) || base::Getenv("AWS_ENDPOINT_URL").empty()) {
    std::printf("ledger_bench: skipped: local cloud services are not running (scripts/services up)\n");
    return 0;
  }
  auto config = cloud::LoadDefaultConfig();
  if (!config) {
    std::printf("ledger_bench: skipped: %s\n", config.error().Text().c_str());
    return 0;
  }
  std::string table = base::Getenv("DYNAMODB_TOLVIA_TABLE");
  if (table.empty()) table = "tolvia";
  auto client = std::make_shared<store::ServiceClient>(std::make_shared<cloud::DynamoDBClient>(*config));
  Stores s{store::NewResidenceRepo(client, table), store::NewPaymentRepo(client, table),
           store::NewTenantRepo(client, table), store::NewChargeRepo(client, table)};
  auto clock = domain::clock::NewFromSetting("America/Panama");
  const int year = base::ToCivil(clock->Now(), clock->Location()).year;
  auto dashboard = application::payment::NewGetDashboardKPIs(s.residences, s.payments, s.tenants, s.charges, clock);
  auto overview = application::payment::NewGetAnnualOverview(s.residences, s.payments, s.tenants, clock);

  std::printf("ledger_bench: %d runs per figure (median), table %s at %s, year %d\n\n", runs, table.c_str(),
              base::Getenv("AWS_ENDPOINT_URL").c_str(), year);
  std::printf("%8s %10s %16s %16s\n", "houses", "payments", "dashboard (ms)", "overview (ms)");
  struct Row {
    int houses;
    long payments;
    double dashboard_ms, overview_ms;
  };
  std::vector<Row> rows;
  for (int houses : {50, 500}) {
    const std::string tenant = fmt::format("bench-ledger-{}-{}-{}", houses, ::getpid(), base::RandomHex(3).value_or("x"));
    const long payments = Seed(s, tenant, houses, year);
    if (payments < 0) {
      std::printf("ledger_bench: seeding %d houses failed\n", houses);
      return 1;
    }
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
