// End-to-end timing of the store's bulk writers against the local services:
// payments through PaymentRepo::BatchCreate (conditional transactions of 100)
// against the conditional puts of 25 at a time, 8 in flight, that it replaced,
// and against one Create per payment; residences with their residents through
// the import writer against one put per item. Prints times, request counts,
// ratios and the time each road would take at a 50 ms round trip to the cloud
// (its requests in sequential rounds of its concurrency); removes what it wrote.
//
//   build/<dir>/bench/store_bench [records]     (default 2000)
//
// Skips with a message when the local services are not running.

#include <fmt/format.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "internal/base/env.hpp"
#include "internal/base/random.hpp"
#include "internal/cloud/attr.hpp"
#include "internal/cloud/config.hpp"
#include "internal/cloud/dynamodb.hpp"
#include "internal/domain/entity/payment.hpp"
#include "internal/domain/entity/residence.hpp"
#include "internal/domain/entity/resident.hpp"
#include "internal/infrastructure/dynamodb/batch_writer.hpp"
#include "internal/infrastructure/dynamodb/client.hpp"
#include "bench/counting_client.hpp"
#include "bench/local_community.hpp"
#include "internal/infrastructure/dynamodb/import_writer.hpp"
#include "internal/infrastructure/dynamodb/items.hpp"
#include "internal/infrastructure/dynamodb/keys.hpp"
#include "internal/infrastructure/dynamodb/payment_repo.hpp"
#include "internal/infrastructure/dynamodb/repo_util.hpp"
#include "internal/infrastructure/dynamodb/transact_writer.hpp"

namespace {

using namespace tolvia;
using infrastructure::dynamodb::TableClient;
using infrastructure::dynamodb::Json;
using bench::CountingClient;

// Times each way of writing the same kind of records and keeps the outcome of each in a Figure,
// which starts with only its path set and is filled in by its own block of main. Each block
// prepares its records first, resets the shared request counter, starts the clock, writes, then
// reads the clock and the counter. Builders also add the key of each record to one shared list,
// which is handed to Cleanup once the figures are printed. A figure whose rounds stay 0 gets no
// cloud estimate.
struct Figure {
  std::string path;
  long records = 0;
  long requests = 0;
  long failures = 0;
  double seconds = 0;
  // Round trips one after the other (requests over what runs at once).
  long rounds = 0;
  std::string concurrency{};
};

// In seconds. Print spells the same 50 ms as text in its format string, so the two have to change
// together.
constexpr double kCloudRoundTrip = 0.050;

// The steady clock never goes backwards, so a wall clock adjustment during a run cannot distort a
// timing.
double Since(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void Print(const Figure& f) {
  // The rate counts all records, failed ones included; a time of zero prints a rate of 0 instead
  // of dividing by it.
  std::printf("  %-44s %7ld records %7ld requests %9.2f s %9.0f records/s %5ld failed\n",
              f.path.c_str(), f.records, f.requests, f.seconds,
              f.seconds > 0 ? f.records / f.seconds : 0.0, f.failures);
  if (f.rounds > 0) {
    std::printf("  %-44s at a 50 ms round trip: %ld rounds (%s) = %.2f s\n", "", f.rounds,
                f.concurrency.c_str(), f.rounds * kCloudRoundTrip);
  }
}

void PrintRatio(const Figure& bulk, const Figure& single) {
  // Both ratios are the single road over the bulk one, so above 1 the bulk road wins: 10 s against
  // 2 s prints 5.00x. A zero divisor prints 0.00x.
  std::printf("  ratio %s / %s: time %.2fx, requests %.2fx\n\n", single.path.c_str(), bulk.path.c_str(),
              bulk.seconds > 0 ? single.seconds / bulk.seconds : 0.0,
              bulk.requests > 0 ? static_cast<double>(single.requests) / bulk.requests : 0.0);
}

// Deletes the given keys with batch deletes of 25, resending what is left unprocessed.
void Cleanup(const cloud::DynamoDBClient& service, const std::string& table,
             const std::vector<std::pair<std::string, std::string>>& keys) {
  // BatchWriteItem takes at most 25 requests a call, so 60 keys go out as 25, 25 and 10.
  for (std::size_t start = 0; start < keys.size(); start += 25) {
    Json requests = Json::array();
    for (std::size_t i = start; i < std::min(keys.size(), start + 25); ++i) {
      requests.push_back(
          {{"DeleteRequest", {{"Key", cloud::attr::Key(keys[i].first, keys[i].second)}}}});
    }
    // The first send counts as one of the five attempts. The loop ends early once nothing is left
    // over.
    for (int attempt = 0; attempt < 5 && !requests.empty(); ++attempt) {
      auto answer =
          service.BatchWriteItem(base::Background(), {{"RequestItems", {{table, requests}}}});
      // A failed call gives up on this chunk only; the outer loop goes on with the next one.
      if (!answer) break;
      auto left = answer->find("UnprocessedItems");
      // UnprocessedItems has the shape of RequestItems, a list of requests under the table's name,
      // so the rest can be sent again as it is. No entry for the table means all were taken, and
      // the empty array ends the loop.
      requests = (left != answer->end() && left->contains(table)) ? (*left)[table] : Json::array();
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  long n = argc > 1 ? std::atol(argv[1]) : 2000;
  // atol gives 0 for text that is not a number, so such an argument falls back to the default, as
  // zero and negative counts do.
  if (n <= 0) n = 2000;
  auto services = bench::ConnectLocalServices("store_bench", TOLVIA_DEFAULT_SERVICES_ENV);
  // A skip exits with 0, so a machine without the services does not count as a failed run.
  if (!services) return 0;
  const cloud::Config* config = &services->config;
  const std::string table = services->table;
  auto service = std::make_shared<cloud::DynamoDBClient>(*config);
  // Only whether the call succeeds matters here: GetItem on a key that does not exist still
  // succeeds, with no item in its answer.
  auto probe = service->GetItem(
      base::Background(), {{"TableName", table}, {"Key", cloud::attr::Key("BENCH#probe", "x")}});
  if (!probe) {
    std::printf("store_bench: skipped: local services do not answer: %s\n",
                probe.error().Text().c_str());
    return 0;
  }
  // Wraps the same service client that the probe and Cleanup use directly, so their calls stay out
  // of the counts.
  auto counting = std::make_shared<CountingClient>(
      std::make_shared<infrastructure::dynamodb::ServiceClient>(service));
  namespace store = infrastructure::dynamodb;
  namespace entity = domain::entity;

  // Becomes part of each tenant name and so of the keys. The process id and random part keep a run
  // clear of items left by another, which would make the conditional writes fail.
  std::string run = fmt::format("bench-{}-{}", ::getpid(), base::RandomHex(3).value_or("x"));
  // Filled while records are built, before any write, so it also holds the keys of writes that
  // fail; deleting a key that is not there is no error. Three payment sets and two household sets
  // of two items per house make 7n keys, 14000 for 2000. Keys must stay distinct, since
  // BatchWriteItem refuses a request that repeats one.
  std::vector<std::pair<std::string, std::string>> written;
  // The service's own variable wins over the general one. The value is used only in the heading
  // printed below.
  std::string endpoint = base::Getenv("AWS_ENDPOINT_URL_DYNAMODB");
  if (endpoint.empty()) endpoint = base::Getenv("AWS_ENDPOINT_URL");
  std::printf("store_bench: %ld records per path, table %s at %s\n\n", n, table.c_str(),
              endpoint.c_str());

  // Payments: BatchCreate against the previous road and against one conditional
  // Create per payment, on communities of equal content.
  auto ceil_div = [](long a, long b) { return (a + b - 1) / b; };
  auto payments_for = [&](const std::string& tenant) {
    std::vector<entity::Payment> list;
    list.reserve(n);
    for (long i = 0; i < n; ++i) {
      auto p = entity::NewPaymentWithDate(tenant, "H" + std::to_string(i),
                                          domain::vo::MoneyFromCents(2500), "2024-01",
                                          base::FromCivil(2024, 1, 5));
      (void)p->Confirm();
      // The house is read before the payment is moved into the list, and the month must match the
      // one given to the payment above, or Cleanup would look for another key.
      written.emplace_back(store::ResidencePK(tenant, p->HouseID()), store::PaymentSK("2024-01"));
      list.push_back(std::move(*p));
    }
    return list;
  };
  auto repo = store::NewPaymentRepo(counting, table);
  Figure batch_pay{"payments, BatchCreate"};
  {
    auto list = payments_for(run + "-pay-batch");
    counting->Reset();
    auto start = std::chrono::steady_clock::now();
    auto failures = repo->BatchCreate(base::Background(), list);
    batch_pay.seconds = Since(start);
    batch_pay.records = n;
    batch_pay.requests = counting->Requests();
    // An error of the whole call counts as all n records failed; otherwise the returned entries
    // are counted.
    batch_pay.failures = failures ? static_cast<long>(failures->size()) : n;
    // Rounds up, since a partly filled round still costs a round trip: 20 requests at 8 at once
    // would take 3 rounds.
    batch_pay.rounds = ceil_div(batch_pay.requests, store::kConcurrentTransactions);
    batch_pay.concurrency = fmt::format("{} transactions at once", store::kConcurrentTransactions);
  }
  Figure chunked_pay{"payments, conditional puts 25 a chunk, 8 at once"};
  {
    auto list = payments_for(run + "-pay-chunked");
    std::vector<Json> items;
    for (const auto& p : list) items.push_back(*store::PaymentToItem(p));
    counting->Reset();
    auto start = std::chrono::steady_clock::now();
    auto errors = store::PutItemsConcurrently(base::Background(), *counting, table, items,
                                              store::kCreateCondition);
    chunked_pay.seconds = Since(start);
    chunked_pay.records = n;
    chunked_pay.requests = counting->Requests();
    for (const auto& e : errors) chunked_pay.failures += e ? 1 : 0;
    // Each chunk of 25 waits for its slowest put before the next one starts.
    chunked_pay.rounds = (n / store::kBatchChunkSize) *
                             ceil_div(store::kBatchChunkSize, store::kConcurrentPuts) +
                         ceil_div(n % store::kBatchChunkSize, store::kConcurrentPuts);
    chunked_pay.concurrency = fmt::format("{} puts at once within chunks of {}",
                                          store::kConcurrentPuts, store::kBatchChunkSize);
  }
  Figure single_pay{"payments, one Create per payment"};
  {
    auto list = payments_for(run + "-pay-single");
    counting->Reset();
    auto start = std::chrono::steady_clock::now();
    for (const auto& p : list) {
      // A failed Create is counted and the loop goes on, so the time covers all n payments.
      if (!repo->Create(base::Background(), p)) ++single_pay.failures;
    }
    single_pay.seconds = Since(start);
    single_pay.records = n;
    single_pay.requests = counting->Requests();
    single_pay.rounds = single_pay.requests;
    single_pay.concurrency = "one at a time";
  }

  // Residences and residents: the import writer (BatchWriteItem of 25) against
  // one unconditional PutItem per item.
  auto households_for = [&](const std::string& tenant, std::vector<entity::Residence>& residences,
                            std::vector<entity::Resident>& residents) {
    for (long i = 0; i < n; ++i) {
      std::string house = "H" + std::to_string(i);
      residences.push_back(*entity::NewResidence(tenant, house, "Dueño " + house, "",
                                                 domain::vo::MoneyFromCents(2500), ""));
      std::string email = "r" + std::to_string(i) + "@example.com";
      residents.push_back(*entity::NewResident(tenant, house, "Residente " + house, email, ""));
      // Each house gives two items under one partition key, the residence and its resident, told
      // apart by the sort key. This is why the import figures count 2 * n records.
      written.emplace_back(store::ResidencePK(tenant, house), std::string(store::kMetadataSK));
      written.emplace_back(store::ResidencePK(tenant, house), store::ResidentSK(email));
    }
  };
  Figure batch_import{"residences+residents, import writer"};
  {
    std::vector<entity::Residence> residences;
    std::vector<entity::Resident> residents;
    households_for(run + "-imp-batch", residences, residents);
    store::ImportRecordWriter writer(counting, table);
    counting->Reset();
    auto start = std::chrono::steady_clock::now();
    auto result = writer.WriteImportBatch(base::Background(), run, residences, residents);
    batch_import.seconds = Since(start);
    batch_import.records = 2 * n;
    batch_import.requests = counting->Requests();
    batch_import.failures = result ? result->Failed : 2 * n;
  }
  Figure single_import{"residences+residents, one PutItem per item"};
  {
    std::vector<entity::Residence> residences;
    std::vector<entity::Resident> residents;
    households_for(run + "-imp-single", residences, residents);
    std::vector<Json> items;
    // Items are converted before the clock starts, so the loop below times the puts and not the
    // conversion.
    for (const auto& r : residences) items.push_back(*store::ResidenceToItem(r));
    for (const auto& r : residents) items.push_back(*store::ResidentToItem(r));
    counting->Reset();
    auto start = std::chrono::steady_clock::now();
    for (const Json& item : items) {
      if (!counting->PutItem(base::Background(), {{"TableName", table}, {"Item", item}}))
        ++single_import.failures;
    }
    single_import.seconds = Since(start);
    single_import.records = 2 * n;
    single_import.requests = counting->Requests();
  }

  Print(batch_pay);
  Print(chunked_pay);
  PrintRatio(batch_pay, chunked_pay);
  Print(single_pay);
  PrintRatio(batch_pay, single_pay);
  Print(batch_import);
  Print(single_import);
  PrintRatio(batch_import, single_import);

  auto start = std::chrono::steady_clock::now();
  Cleanup(*service, table, written);
  std::printf("store_bench: removed the %zu items written (%.1f s)\n", written.size(),
              Since(start));
  // One failed record on any road makes the exit status 1, after the figures are printed and the
  // cleanup has run.
  bool failed =
      batch_pay.failures || chunked_pay.failures || single_pay.failures || batch_import.failures ||
      single_import.failures;
  return failed ? 1 : 0;
}
