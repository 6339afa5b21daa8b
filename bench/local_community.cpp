/*
 * Gives benchmarks their ground on the local services: it finds the settings, fills the table with
 * a made-up community and deletes records by key. Seeding builds all houses and payments in memory
 * first, then writes the community record, the houses and the payments in that order, stopping at
 * the first failure. Beside them it gathers the primary key of each record, and that list is what
 * a caller hands to the removal, which knows nothing else about a community. Removal spreads its
 * batches over several threads sharing one client.
 */
#include "bench/local_community.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <thread>

#include "internal/base/env.hpp"
#include "internal/base/time.hpp"
#include "internal/cloud/attr.hpp"
#include "internal/domain/entity/residence.hpp"
#include "internal/domain/entity/tenant.hpp"
#include "internal/infrastructure/dynamodb/import_writer.hpp"
#include "internal/infrastructure/dynamodb/keys.hpp"
#include "internal/infrastructure/dynamodb/payment_repo.hpp"
#include "internal/infrastructure/dynamodb/tenant_repo.hpp"

namespace tolvia::bench {

namespace entity = domain::entity;
namespace store = infrastructure::dynamodb;

std::optional<LocalServices> ConnectLocalServices(std::string_view bench, const char* default_env) {
  std::string env_file = base::Getenv("TOLVIA_SERVICES_ENV");
  if (env_file.empty()) env_file = default_env;
  // An empty AWS_ENDPOINT_URL counts as not running even when the file loaded or
  // AWS_ENDPOINT_URL_DYNAMODB is set. It is read after the load, so a value from the file can
  // count.
  if (!base::LoadDotEnv(env_file) || base::Getenv("AWS_ENDPOINT_URL").empty()) {
    std::printf("%.*s: skipped: local cloud services are not running (scripts/services up)\n",
                static_cast<int>(bench.size()), bench.data());
    return std::nullopt;
  }
  auto config = cloud::LoadDefaultConfig();
  if (!config) {
    std::printf("%.*s: skipped: %s\n", static_cast<int>(bench.size()), bench.data(), config.error().Text().c_str());
    return std::nullopt;
  }
  // The table's own endpoint wins over the general one, which the check above proved non-empty, so
  // the endpoint answered is never empty.
  std::string endpoint = base::Getenv("AWS_ENDPOINT_URL_DYNAMODB");
  if (endpoint.empty()) endpoint = base::Getenv("AWS_ENDPOINT_URL");
  return LocalServices{std::move(*config), base::GetenvOr("DYNAMODB_TOLVIA_TABLE", "tolvia"), std::move(endpoint)};
}

base::Result<SeededCommunity> SeedCommunity(const std::shared_ptr<store::TableClient>& client,
                                            const std::string& table, const std::string& tenant,
                                            const CommunityPlan& plan) {
  const base::Context ctx = base::Background();
  SeededCommunity out;
  out.tenant = tenant;
  auto fail = [&](std::string_view what, const std::string& why) {
    return base::Fail(base::Error::New(fmt::format("seeding {}: {}: {}", tenant, what, why)));
  };

  if (auto made = store::NewTenantRepo(client, table)->Create(
          ctx, entity::ReconstructTenant(tenant, "Bench " + tenant, 5, 3, "", ""));
      !made) {
    return fail("community", made.error().Text());
  }
  out.keys.emplace_back(store::TenantPK(tenant), std::string(store::kMetadataSK));

  const auto fee = domain::vo::MoneyFromCents(plan.fee_cents);
  std::vector<entity::Residence> homes;
  std::vector<entity::Payment> payments;
  for (int h = 0; h < plan.houses; ++h) {
    const std::string house = "H" + std::to_string(h + 1);
    homes.push_back(entity::ReconstructResidence(tenant, house, "Dueño " + house, {}, {}, fee,
                                                 entity::kResidenceStatusActive, "bench"));
    out.keys.emplace_back(store::ResidencePK(tenant, house), std::string(store::kMetadataSK));
    // Counts up to the plan's last year: year 2025 with years 3 gives 2023, 2024 and 2025. Zero or
    // a negative count is taken as one year.
    for (int year = plan.year - std::max(plan.years, 1) + 1; year <= plan.year; ++year) {
      for (int m = 1; m <= 12; ++m) {
        // The plan is asked by house and month alone, so each year repeats the same pattern.
        const std::optional<entity::PaymentStatus> status =
            plan.payments ? plan.payments(h, m) : std::optional(entity::kPaymentStatusConfirmed);
        if (!status) continue;
        const std::string month = base::MonthKey(year, m);
        const bool settled = *status == entity::kPaymentStatusSettled;
        payments.push_back(entity::ReconstructPaymentWithDescription(
            fmt::format("PAY-{}-{}{:02d}-B", house, year, m), tenant, house,
            settled ? domain::vo::MoneyFromCents(0) : fee, month, base::FromCivil(year, m, 3), *status,
            "PAGO-UNICO", "bench", settled ? "Condonado" : "Pago de mensualidad"));
        // One key per house and month, built from the same month text as the payment; the two must
        // stay in step or removal would miss the record.
        out.keys.emplace_back(store::ResidencePK(tenant, house), store::PaymentSK(month));
      }
    }
  }

  auto written = store::ImportRecordWriter(client, table).WriteImportBatch(ctx, tenant, homes, {});
  if (!written) return fail("houses", written.error().Text());
  if (written->Failed > 0) return fail("houses", fmt::format("{} not written", written->Failed));
  out.residences = written->Succeeded;

  auto failed = store::NewPaymentRepo(client, table)->BatchCreate(ctx, payments);
  if (!failed) return fail("payments", failed.error().Text());
  // A successful answer can still list payments left unwritten, so both checks must pass before
  // the planned count is reported as written.
  if (!failed->empty()) return fail("payments", fmt::format("{} not written", failed->size()));
  out.payments = static_cast<long>(payments.size());
  return out;
}

void RemoveRecords(store::TableClient& client, const std::string& table,
                   const std::vector<std::pair<std::string, std::string>>& keys) {
  constexpr std::size_t kChunk = 25;
  // Rounds up: 60 keys make 3 chunks, the last holding 10; no keys make none, and the workers end
  // at once.
  const std::size_t chunks = (keys.size() + kChunk - 1) / kChunk;
  std::atomic<std::size_t> next{0};
  auto worker = [&] {
    // The atomic counter hands each chunk to exactly one worker, so no lock is needed; the keys
    // are only read.
    for (std::size_t c = next.fetch_add(1); c < chunks; c = next.fetch_add(1)) {
      store::Json requests = store::Json::array();
      for (std::size_t i = c * kChunk; i < std::min(keys.size(), (c + 1) * kChunk); ++i) {
        requests.push_back({{"DeleteRequest", {{"Key", cloud::attr::Key(keys[i].first, keys[i].second)}}}});
      }
      for (int attempt = 0; attempt < 5 && !requests.empty(); ++attempt) {
        auto answer = client.BatchWriteItem(base::Background(), {{"RequestItems", {{table, requests}}}});
        // A failed request gives up this chunk only; the worker goes on to the next.
        if (!answer) break;
        auto left = answer->find("UnprocessedItems");
        requests = (left != answer->end() && left->contains(table)) ? (*left)[table] : store::Json::array();
      }
    }
  };
  std::vector<std::thread> workers;
  for (int i = 0; i < 8; ++i) workers.emplace_back(worker);
  // The workers hold references to this call's locals, so all must end before it returns.
  for (auto& w : workers) w.join();
}

}  // namespace tolvia::bench
