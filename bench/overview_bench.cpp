// The annual overview and the residence list of a community of 50 and of 500
// houses with 12 months of payments each, against the local services (as
// scripts/run starts them): median and slowest of a few runs, and the table
// requests each call makes. Seeds its own communities and removes them.
//
//   build/<dir>/bench/overview_bench [runs, default 5]
//
// Skips with a message when the local services are not running.

#include <fmt/format.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "bench/counting_client.hpp"
#include "bench/local_community.hpp"
#include "internal/application/payment/annual_overview.hpp"
#include "internal/application/residence/residence.hpp"
#include "internal/base/random.hpp"
#include "internal/cloud/dynamodb.hpp"
#include "internal/infrastructure/dynamodb/client.hpp"
#include "internal/infrastructure/dynamodb/payment_repo.hpp"
#include "internal/infrastructure/dynamodb/residence_repo.hpp"
#include "internal/infrastructure/dynamodb/tenant_repo.hpp"

namespace {

using namespace tolvia;
namespace store = infrastructure::dynamodb;

using bench::CountingClient;

double Since(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

struct Timing {
  double median = 0, slowest = 0;
  long requests = 0;
  bool failed = false;
};

template <typename Call>
Timing Time(int runs, CountingClient& counting, Call call) {
  std::vector<double> seconds;
  Timing t;
  for (int i = 0; i < runs; ++i) {
    counting.Reset();
    auto start = std::chrono::steady_clock::now();
    if (!call()) t.failed = true;
    seconds.push_back(Since(start));
    t.requests = counting.Requests();
  }
  std::sort(seconds.begin(), seconds.end());
  t.median = seconds[seconds.size() / 2];
  t.slowest = seconds.back();
  return t;
}

}  // namespace

int main(int argc, char** argv) {
  int runs = argc > 1 ? std::atoi(argv[1]) : 5;
  if (runs <= 0) runs = 5;
  auto services = bench::ConnectLocalServices("overview_bench", TOLVIA_DEFAULT_SERVICES_ENV);
  if (!services) return 0;
  const std::string& table = services->table;
  auto counting = std::make_shared<CountingClient>(
      std::make_shared<store::ServiceClient>(std::make_shared<cloud::DynamoDBClient>(services->config)));
  std::printf("overview_bench: table %s at %s, %d runs each\n", table.c_str(), services->endpoint.c_str(),
              runs);

  auto residences = store::NewResidenceRepo(counting, table);
  auto payments = store::NewPaymentRepo(counting, table);
  auto tenants = store::NewTenantRepo(counting, table);
  auto overview = application::payment::NewGetAnnualOverview(residences, payments, tenants, nullptr);
  auto list = application::residence::NewListResidencesByTenant(residences);
  const std::string run = fmt::format("bench-{}-{}", ::getpid(), base::RandomHex(3).value_or("x"));
  bool failed = false;

  for (int houses : {50, 500}) {
    const std::string tenant = fmt::format("{}-{}", run, houses);
    auto seeded = bench::SeedCommunity(counting, table, tenant, {houses, 2024, 2500, {}});
    if (!seeded) {
      std::printf("overview_bench: %s\n", seeded.error().Text().c_str());
      failed = true;
    }

    Timing annual = Time(runs, *counting, [&] {
      auto out = overview->Execute(base::Background(), {tenant, 2024});
      return out && out->total_residences == houses;
    });
    Timing listed = Time(runs, *counting, [&] {
      auto out = list->Execute(base::Background(), {tenant});
      return out && static_cast<int>(out->size()) == houses;
    });
    std::printf("  %3d houses x 12 months: annual overview median %.3f s (slowest %.3f s, %ld requests)%s\n",
                houses, annual.median, annual.slowest, annual.requests, annual.failed ? " FAILED" : "");
    std::printf("  %3d houses x 12 months: residence list  median %.3f s (slowest %.3f s, %ld requests)%s\n",
                houses, listed.median, listed.slowest, listed.requests, listed.failed ? " FAILED" : "");
    failed = failed || annual.failed || listed.failed;

    if (seeded) bench::RemoveRecords(*counting, table, seeded->keys);
  }
  return failed ? 1 : 0;
}
