// Bulk registration against one registration per payment, end to end on the
// local services: N houses x 1 month through the background bulk road
// (BulkRegisterPaymentsAsync, receipts included) and the same N payments with
// one RegisterPayment call each. Prints wall time and the requests to the
// table and to the queue of each road, and the ratio.
//
//   build/<dir>/bench/bulk_bench [houses] [round trip ms]   (default 500, 0)
//
// With a round trip every table and queue request is held that long before it
// is sent, so the figures show each road at that distance with its own
// concurrency. Receipts go to a queue made for the run and deleted after it;
// the records written are removed. Skips when the services are not running.
// Queue requests are the send requests made (one message each, or a batch of
// up to ten).

#include <fmt/format.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>
#include <variant>
#include <vector>

#include "bench/counting_client.hpp"
#include "bench/local_community.hpp"
#include "internal/application/payment/bulk_register_payments.hpp"
#include "internal/application/payment/register_payment.hpp"
#include "internal/base/env.hpp"
#include "internal/base/random.hpp"
#include "internal/cloud/config.hpp"
#include "internal/cloud/dynamodb.hpp"
#include "internal/cloud/sqs.hpp"
#include "internal/domain/entity/residence.hpp"
#include "internal/domain/entity/tenant.hpp"
#include "internal/infrastructure/dynamodb/keys.hpp"
#include "internal/infrastructure/dynamodb/notification_repo.hpp"
#include "internal/infrastructure/dynamodb/payment_repo.hpp"
#include "internal/infrastructure/dynamodb/residence_repo.hpp"
#include "internal/infrastructure/dynamodb/tenant_repo.hpp"
#include "internal/infrastructure/sqs/cloud_api.hpp"
#include "internal/infrastructure/sqs/email_sender.hpp"

namespace {

using namespace tolvia;
using bench::CountingClient;
namespace payment = application::payment;
namespace ports = application::ports;
namespace store = infrastructure::dynamodb;
namespace entity = domain::entity;

double Since(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

struct Figure {
  std::string road;
  double seconds = 0;           // until the answer (single) or the completion event (bulk)
  double with_receipts = 0;     // until every receipt is on the queue
  long table = 0;
  long queue = 0;
  long written = 0;
  long receipts = 0;            // messages the queue took
};

void Print(const Figure& f) {
  std::printf("  %-38s %8.2f s (%8.2f s with receipts) %6ld table requests %6ld queue requests %5ld written %5ld receipts\n",
              f.road.c_str(), f.seconds, f.with_receipts, f.table, f.queue, f.written, f.receipts);
}

}  // namespace

int main(int argc, char** argv) {
  long n = argc > 1 ? std::atol(argv[1]) : 500;
  if (n <= 0) n = 500;
  const auto rtt = std::chrono::milliseconds(argc > 2 ? std::atol(argv[2]) : 0);
  auto services = bench::ConnectLocalServices("bulk_bench", TOLVIA_DEFAULT_SERVICES_ENV);
  if (!services) return 0;
  const cloud::Config* config = &services->config;
  const std::string table = services->table;
  auto service = std::make_shared<cloud::DynamoDBClient>(*config);
  auto counting = std::make_shared<CountingClient>(std::make_shared<store::ServiceClient>(service));

  // Queues of the run's own, one per road, so that the receipts stay off the
  // shared queue and each road starts on an empty one (the local queue service
  // slows down as a queue fills).
  const std::string run = fmt::format("bench-{}-{}", ::getpid(), base::RandomHex(3).value_or("x"));
  cloud::SQSClient sqs(*config);
  std::vector<std::string> queue_urls;
  for (const char* road : {"single", "bulk"}) {
    auto queue = sqs.CreateQueue(base::Background(), {{"QueueName", run + "-" + road}});
    if (!queue) {
      std::printf("bulk_bench: skipped: cannot make a queue: %s\n", queue.error().Text().c_str());
      for (const auto& url : queue_urls) (void)sqs.DeleteQueue(base::Background(), {{"QueueUrl", url}});
      return 0;
    }
    queue_urls.push_back((*queue)["QueueUrl"].get<std::string>());
  }
  auto counting_queue = std::make_shared<bench::CountingQueue>(
      std::make_shared<infrastructure::sqs::CloudSQSAPI>(std::make_shared<const cloud::SQSClient>(*config)));
  auto sender_on = [&](const std::string& url) {
    return infrastructure::sqs::NewEmailSender(
        std::make_shared<const infrastructure::sqs::Client>(counting_queue, infrastructure::sqs::Config{url}), nullptr,
        "");
  };

  auto payments = store::NewPaymentRepo(counting, table);
  auto residences = store::NewResidenceRepo(counting, table);
  auto tenants = store::NewTenantRepo(counting, table);
  auto notifications = store::NewNotificationRepo(counting, table);
  // The stores of every road, with the sender on the road's own queue.
  auto receipts_on = [&](const std::string& url) {
    return payment::ReceiptDeps{payments, residences, tenants, sender_on(url), notifications};
  };
  std::vector<std::pair<std::string, std::string>> keys;

  auto community = [&](const std::string& tenant) {
    (void)tenants->Create(base::Background(), entity::ReconstructTenant(tenant, "Bench " + tenant, 5, 3, "", ""));
    keys.emplace_back("TENANT#" + tenant, "METADATA");
    for (long i = 0; i < n; ++i) {
      const std::string house = "H" + std::to_string(i);
      auto r = entity::NewResidence(tenant, house, "Dueño " + house, "h" + std::to_string(i) + "@example.com",
                                    domain::vo::MoneyFromCents(5000), "");
      (void)residences->Create(base::Background(), *r);
      keys.emplace_back(store::ResidencePK(tenant, house), std::string(store::kMetadataSK));
      keys.emplace_back(store::ResidencePK(tenant, house), store::PaymentSK("2024-09"));
    }
  };
  std::printf("bulk_bench: %ld houses x 1 month per road, round trip %ld ms, table %s at %s\n\n", n,
              static_cast<long>(rtt.count()), table.c_str(), services->endpoint.c_str());

  // One RegisterPayment call per payment, one after the other (the receipt is
  // sent inside each call).
  Figure single{"one RegisterPayment call per payment"};
  {
    const std::string tenant = run + "-single";
    community(tenant);
    auto uc = payment::NewRegisterPayment(receipts_on(queue_urls[0]));
    counting->Reset();
    counting_queue->Reset();
    counting->SetRoundTrip(rtt);
    counting_queue->SetRoundTrip(rtt);
    auto start = std::chrono::steady_clock::now();
    for (long i = 0; i < n; ++i) {
      payment::RegisterPaymentInput in{tenant, "H" + std::to_string(i), 5000, "2024-09", {}, "bench@example.com", ""};
      if (uc->Execute(base::Background(), in)) ++single.written;
    }
    single.seconds = single.with_receipts = Since(start);
    counting->SetRoundTrip(std::chrono::milliseconds(0));
    counting_queue->SetRoundTrip(std::chrono::milliseconds(0));
    single.table = counting->Requests();
    single.queue = counting_queue->Requests();
    single.receipts = counting_queue->Messages();
  }

  // The background bulk road: one batch of N items.
  Figure bulk{"background bulk (BulkRegisterPaymentsAsync)"};
  {
    const std::string tenant = run + "-bulk";
    community(tenant);
    auto sync = payment::NewBulkRegisterPayments(receipts_on(queue_urls[1]));
    auto uc = payment::NewBulkRegisterPaymentsAsync(sync, payments, residences);
    std::vector<payment::BulkPaymentInput> items;
    for (long i = 0; i < n; ++i) items.push_back({tenant, "H" + std::to_string(i), 5000, "2024-09", "bench@example.com"});
    counting->Reset();
    counting_queue->Reset();
    counting->SetRoundTrip(rtt);
    counting_queue->SetRoundTrip(rtt);
    auto start = std::chrono::steady_clock::now();
    auto started = uc->Execute(base::Background(), tenant, items, "PAY-bench");
    if (started) {
      while (auto e = started->events->Receive()) {
        if (const auto* done = std::get_if<payment::BulkPaymentCompletedEvent>(&*e)) {
          bulk.seconds = Since(start);
          bulk.written = done->succeeded;
        }
      }
      started->cancel();
    }
    // The receipts run on after the completion: wait for every one.
    uc->WaitIdle();
    bulk.with_receipts = Since(start);
    uc->Stop();
    counting->SetRoundTrip(std::chrono::milliseconds(0));
    counting_queue->SetRoundTrip(std::chrono::milliseconds(0));
    bulk.table = counting->Requests();
    bulk.queue = counting_queue->Requests();
    bulk.receipts = counting_queue->Messages();
  }

  Print(single);
  Print(bulk);
  std::printf("  ratio single / bulk: time %.2fx (%.2fx with receipts), table requests %.2fx, queue requests %.2fx\n",
              bulk.seconds > 0 ? single.seconds / bulk.seconds : 0.0,
              bulk.with_receipts > 0 ? single.with_receipts / bulk.with_receipts : 0.0,
              bulk.table > 0 ? static_cast<double>(single.table) / bulk.table : 0.0,
              bulk.queue > 0 ? static_cast<double>(single.queue) / bulk.queue : 0.0);

  // Clean up: the records written, then the run's queues.
  bench::RemoveRecords(*counting, table, keys);
  for (const auto& url : queue_urls) (void)sqs.DeleteQueue(base::Background(), {{"QueueUrl", url}});
  return single.written == n && bulk.written == n && bulk.receipts == n ? 0 : 1;
}
