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
#include "internal/application/ports/email_sender.hpp"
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
#include "internal/infrastructure/sqs/factory.hpp"

namespace {

using namespace tolvia;
using bench::CountingClient;
namespace payment = application::payment;
namespace ports = application::ports;
namespace store = infrastructure::dynamodb;
namespace entity = domain::entity;

// The e-mail port with a count of the messages handed to the queue and the
// same round trip as the table's.
class CountingSender final : public ports::EmailSender {
 public:
  CountingSender(std::shared_ptr<ports::EmailSender> inner, std::chrono::milliseconds rtt)
      : inner_(std::move(inner)), rtt_(rtt) {}
  long Requests() const { return count_.load(); }
  void Reset() { count_ = 0; }

  base::Status SendReceipt(const base::Context& c, std::string_view to, const ports::ReceiptData& d) override {
    Hold();
    return inner_->SendReceipt(c, to, d);
  }
  base::Status SendConsolidatedReceipt(const base::Context& c, std::string_view to,
                                       const ports::ConsolidatedReceiptData& d) override {
    Hold();
    return inner_->SendConsolidatedReceipt(c, to, d);
  }
  base::Status SendDelinquencyNotice(const base::Context& c, std::string_view to,
                                     const ports::DelinquencyData& d) override {
    Hold();
    return inner_->SendDelinquencyNotice(c, to, d);
  }
  base::Status SendInvitation(const base::Context& c, std::string_view to, std::string_view n, std::string_view t,
                              std::string_view by, std::string_view p) override {
    Hold();
    return inner_->SendInvitation(c, to, n, t, by, p);
  }
  base::Status SendInvitationToExistingUser(const base::Context& c, std::string_view to, std::string_view n,
                                            std::string_view t, std::string_view by) override {
    Hold();
    return inner_->SendInvitationToExistingUser(c, to, n, t, by);
  }
  base::Status SendPasswordReset(const base::Context& c, std::string_view to, std::string_view n, std::string_view t,
                                 std::string_view p) override {
    Hold();
    return inner_->SendPasswordReset(c, to, n, t, p);
  }
  base::Status SendReminder(const base::Context& c, std::string_view to, const ports::ReminderData& d) override {
    Hold();
    return inner_->SendReminder(c, to, d);
  }
  base::Status SendReport(const base::Context& c, std::string_view to, std::string_view s, std::string_view b,
                          const std::vector<ports::Attachment>& a) override {
    Hold();
    return inner_->SendReport(c, to, s, b, a);
  }
  base::Status SendWelcome(const base::Context& c, std::string_view to, std::string_view n, std::string_view t,
                           std::string_view p) override {
    Hold();
    return inner_->SendWelcome(c, to, n, t, p);
  }

 private:
  void Hold() {
    ++count_;
    if (rtt_.count() > 0) std::this_thread::sleep_for(rtt_);
  }
  std::shared_ptr<ports::EmailSender> inner_;
  std::chrono::milliseconds rtt_;
  std::atomic<long> count_{0};
};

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
};

void Print(const Figure& f) {
  std::printf("  %-38s %8.2f s (%8.2f s with receipts) %6ld table requests %6ld queue requests %5ld written\n",
              f.road.c_str(), f.seconds, f.with_receipts, f.table, f.queue, f.written);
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

  // A queue of the run's own, so that its receipts stay off the shared one.
  const std::string run = fmt::format("bench-{}-{}", ::getpid(), base::RandomHex(3).value_or("x"));
  cloud::SQSClient sqs(*config);
  auto queue = sqs.CreateQueue(base::Background(), {{"QueueName", run}});
  if (!queue) {
    std::printf("bulk_bench: skipped: cannot make a queue: %s\n", queue.error().Text().c_str());
    return 0;
  }
  const std::string queue_url = (*queue)["QueueUrl"].get<std::string>();
  ::setenv("SQS_NOTIFICATION_QUEUE_URL", queue_url.c_str(), 1);
  auto sender = std::make_shared<CountingSender>(infrastructure::sqs::NewEmailSenderFromEnv(*config, nullptr), rtt);

  auto payments = store::NewPaymentRepo(counting, table);
  auto residences = store::NewResidenceRepo(counting, table);
  auto tenants = store::NewTenantRepo(counting, table);
  auto notifications = store::NewNotificationRepo(counting, table);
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
              static_cast<long>(rtt.count()), table.c_str(), base::Getenv("AWS_ENDPOINT_URL").c_str());

  // One RegisterPayment call per payment, one after the other (the receipt is
  // sent inside each call).
  Figure single{"one RegisterPayment call per payment"};
  {
    const std::string tenant = run + "-single";
    community(tenant);
    auto uc = payment::NewRegisterPayment(payments, residences, tenants, sender, notifications);
    counting->Reset();
    sender->Reset();
    counting->SetRoundTrip(rtt);
    auto start = std::chrono::steady_clock::now();
    for (long i = 0; i < n; ++i) {
      payment::RegisterPaymentInput in{tenant, "H" + std::to_string(i), 5000, "2024-09", {}, "bench@example.com", ""};
      if (uc->Execute(base::Background(), in)) ++single.written;
    }
    single.seconds = single.with_receipts = Since(start);
    counting->SetRoundTrip(std::chrono::milliseconds(0));
    single.table = counting->Requests();
    single.queue = sender->Requests();
  }

  // The background bulk road: one batch of N items.
  Figure bulk{"background bulk (BulkRegisterPaymentsAsync)"};
  {
    const std::string tenant = run + "-bulk";
    community(tenant);
    auto sync = payment::NewBulkRegisterPayments(payments, residences, tenants, sender, notifications);
    auto uc = payment::NewBulkRegisterPaymentsAsync(sync, payments, residences);
    std::vector<payment::BulkPaymentInput> items;
    for (long i = 0; i < n; ++i) items.push_back({tenant, "H" + std::to_string(i), 5000, "2024-09", "bench@example.com"});
    counting->Reset();
    sender->Reset();
    counting->SetRoundTrip(rtt);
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
    while (sender->Requests() < bulk.written) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    uc->Stop();
    bulk.with_receipts = Since(start);
    counting->SetRoundTrip(std::chrono::milliseconds(0));
    bulk.table = counting->Requests();
    bulk.queue = sender->Requests();
  }

  Print(single);
  Print(bulk);
  std::printf("  ratio single / bulk: time %.2fx (%.2fx with receipts), table requests %.2fx\n",
              bulk.seconds > 0 ? single.seconds / bulk.seconds : 0.0,
              bulk.with_receipts > 0 ? single.with_receipts / bulk.with_receipts : 0.0,
              bulk.table > 0 ? static_cast<double>(single.table) / bulk.table : 0.0);

  // Clean up: the records written, then the run's queue.
  bench::RemoveRecords(*counting, table, keys);
  (void)sqs.DeleteQueue(base::Background(), {{"QueueUrl", queue_url}});
  return single.written == n && bulk.written == n ? 0 : 1;
}
