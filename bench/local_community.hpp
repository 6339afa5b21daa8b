#pragma once
// What the benchmarks that run on the local services share: connecting to them
// (the services.env that scripts/services writes) and a community of houses with
// a year of payments written into the local table, taken away again afterwards.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "internal/base/error.hpp"
#include "internal/cloud/config.hpp"
#include "internal/domain/entity/payment.hpp"
#include "internal/infrastructure/dynamodb/client.hpp"

namespace tolvia::bench {

struct LocalServices {
  cloud::Config config;
  std::string table;     // DYNAMODB_TOLVIA_TABLE, default "tolvia"
  std::string endpoint;  // where the table answers
};

// Loads TOLVIA_SERVICES_ENV (or `default_env`) and the cloud settings. When the
// services are not running, prints "<bench>: skipped: ..." and answers nullopt.
std::optional<LocalServices> ConnectLocalServices(std::string_view bench, const char* default_env);

// The payment a house (0-based) holds for a month (1..12); nullopt writes none.
using PaymentPlan =
    std::function<std::optional<domain::entity::PaymentStatus>(int house, int month)>;

struct CommunityPlan {
  int houses = 0;
  int year = 0;  // the last year of payments
  std::int64_t fee_cents = 5000;
  PaymentPlan payments;  // every month confirmed when empty
  int years = 1;         // how many years of payments, up to `year`
};

// A community written into the table: its record, houses "H1".."Hn" (owner "Dueño Hn",
// the plan's fee, active) and the planned payments of each of its years (dated the
// 3rd of their month; a settled one is B/. 0.00, the others the fee). Keeps every
// key it wrote.
struct SeededCommunity {
  std::string tenant;
  long residences = 0;
  long payments = 0;
  std::vector<std::pair<std::string, std::string>> keys;  // PK, SK
};

// Writes the community in batches (the houses through the import writer, the
// payments through the payment store's batch create).
base::Result<SeededCommunity> SeedCommunity(const std::shared_ptr<infrastructure::dynamodb::TableClient>& client,
                                            const std::string& table, const std::string& tenant,
                                            const CommunityPlan& plan);

// Deletes the records by key, 25 a request (a few requests at once), sending again
// what the table leaves unprocessed (a few times). Best effort: a benchmark's
// figures stand without it.
void RemoveRecords(infrastructure::dynamodb::TableClient& client, const std::string& table,
                   const std::vector<std::pair<std::string, std::string>>& keys);

}  // namespace tolvia::bench
