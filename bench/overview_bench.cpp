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
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "internal/application/payment/annual_overview.hpp"
#include "internal/application/residence/residence.hpp"
#include "internal/base/env.hpp"
#include "internal/base/random.hpp"
#include "internal/cloud/attr.hpp"
#include "internal/cloud/config.hpp"
#include "internal/cloud/dynamodb.hpp"
#include "internal/domain/entity/payment.hpp"
#include "internal/domain/entity/residence.hpp"
#include "internal/infrastructure/dynamodb/client.hpp"
#include "bench/counting_client.hpp"
#include "internal/infrastructure/dynamodb/import_writer.hpp"
#include "internal/infrastructure/dynamodb/keys.hpp"
#include "internal/infrastructure/dynamodb/payment_repo.hpp"
#include "internal/infrastructure/dynamodb/residence_repo.hpp"
#include "internal/infrastructure/dynamodb/tenant_repo.hpp"

namespace {

using namespace tolvia;
namespace store = infrastructure::dynamodb;
namespace entity = domain::entity;
using store::Json;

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
  std::string env_file = base::Getenv("TOLVIA_SERVICES_ENV");
  if (env_file.empty()) env_file = TOLVIA_DEFAULT_SERVICES_ENV;
  if (!base::LoadDotEnv(env_file) || base::Getenv("AWS_ENDPOINT_URL").empty()) {
    std::printf("overview_bench: skipped: local cloud services are not running (scripts/services up)\n");
    return 0;
  }
  auto config = cloud::LoadDefaultConfig();
  if (!config) {
    std::printf("overview_bench: skipped: %s\n", config.error().Text().c_str());
    return 0;
  }
  std::string table = base::GetenvOr("DYNAMODB_TOLVIA_TABLE", "tolvia");
  auto service = std::make_shared<cloud::DynamoDBClient>(*config);
  auto counting =
      std::make_shared<CountingClient>(std::make_shared<store::ServiceClient>(service));
  std::string endpoint = base::Getenv("AWS_ENDPOINT_URL_DYNAMODB");
  if (endpoint.empty()) endpoint = base::Getenv("AWS_ENDPOINT_URL");
  std::printf("overview_bench: table %s at %s, %d runs each\n", table.c_str(), endpoint.c_str(),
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
    std::vector<entity::Residence> homes;
    std::vector<entity::Payment> paid;
    std::vector<std::pair<std::string, std::string>> keys;
    for (int h = 1; h <= houses; ++h) {
      const std::string house = std::to_string(h);
      homes.push_back(*entity::NewResidence(tenant, house, "Dueño " + house, "",
                                            domain::vo::MoneyFromCents(2500), ""));
      keys.emplace_back(store::ResidencePK(tenant, house), std::string(store::kMetadataSK));
      for (int m = 1; m <= 12; ++m) {
        const std::string month = fmt::format("2024-{:02d}", m);
        auto p = entity::NewPaymentWithDate(tenant, house, domain::vo::MoneyFromCents(2500), month,
                                            base::FromCivil(2024, m, 5));
        (void)p->Confirm();
        paid.push_back(std::move(*p));
        keys.emplace_back(store::ResidencePK(tenant, house), store::PaymentSK(month));
      }
    }
    store::ImportPaymentWriter writer(counting, table);
    auto seeded = writer.WriteImportBatch(base::Background(), tenant, homes, {});
    auto created = payments->BatchCreate(base::Background(), paid);
    if (!seeded || seeded->Failed > 0 || !created || !created->empty()) {
      std::printf("overview_bench: seeding %d houses failed\n", houses);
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

    for (std::size_t start = 0; start < keys.size(); start += 25) {
      Json deletes = Json::array();
      for (std::size_t i = start; i < std::min(keys.size(), start + 25); ++i) {
        deletes.push_back({{"DeleteRequest", {{"Key", cloud::attr::Key(keys[i].first, keys[i].second)}}}});
      }
      (void)service->BatchWriteItem(base::Background(), {{"RequestItems", {{table, deletes}}}});
    }
  }
  return failed ? 1 : 0;
}
