// End-to-end timing of a communication batch: 500 personalised e-mails (each
// house's values read from the table, the Markdown rendered and sanitised, the
// message put on a queue of its own) through the batch sending with 5 workers,
// against the local services, on two roads: the messages handed to the queue
// ten per request, and one per request. Prints each road's wall time and its
// table and queue requests, and the ratio. Skips with a message when the local
// services are not running.
//
//   communication_bench [houses] [round trip ms]     (default 500, 0)
//
// With a round trip every table and queue request is held that long first.

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "bench/counting_client.hpp"
#include "internal/application/communication/batch_manager.hpp"
#include "internal/application/communication/send_communication.hpp"
#include "internal/application/communication/variable_resolver.hpp"
#include "internal/application/ports/sender_registry.hpp"
#include "internal/base/env.hpp"
#include "internal/base/json.hpp"
#include "internal/base/random.hpp"
#include "internal/cloud/config.hpp"
#include "internal/cloud/sqs.hpp"
#include "internal/domain/clock/clock.hpp"
#include "internal/domain/entity/residence.hpp"
#include "internal/domain/entity/tenant.hpp"
#include "internal/domain/vo/email.hpp"
#include "internal/infrastructure/dynamodb/client.hpp"
#include "internal/infrastructure/dynamodb/payment_repo.hpp"
#include "internal/infrastructure/dynamodb/residence_repo.hpp"
#include "internal/infrastructure/dynamodb/tenant_repo.hpp"
#include "internal/infrastructure/sqs/client.hpp"
#include "internal/infrastructure/sqs/cloud_api.hpp"
#include "internal/infrastructure/sqs/email_sender.hpp"
#include "internal/infrastructure/templates/email_renderer.hpp"

using namespace tolvia;
namespace comm = application::communication;
namespace dynamodb = infrastructure::dynamodb;

namespace {

// Subject and body reach the batch with their placeholders still in double braces; the input
// carries one such pair for the whole run, and the variable resolver supplies the values house by
// house.
const char* kSubject = "Recordatorio de {{month}} para {{houseID}}";
const char* kBody =
    "# Hola, {{ownerName}}\n\n"
    "Te recordamos que la cuota de **{{month}}** por un monto de **{{amount}}** debe ser pagada antes del "
    "**{{dueDate}}**. Consulta el [reglamento](https://example.com/reglamento).\n\n"
    "- Piscina cerrada el sábado.\n- Nuevas tarjetas de acceso.\n\n"
    "Saludos,\n{{tenantName}}";

// Runs one batch to its end; answers the wall time in seconds and the final record.
std::pair<double, comm::SendProgress> RunBatch(comm::SendCommunication& send, const comm::SendCommInput& input) {
  // The clock starts before Execute, so whatever Execute does before it hands back the progress
  // queue counts towards the road's time.
  const auto start = std::chrono::steady_clock::now();
  // One deadline of ten minutes covers the whole batch, so a stuck send cannot hold the bench open
  // without limit.
  auto [ctx, cancel] = base::WithTimeout(base::Background(), std::chrono::minutes(10));
  auto queue = send.Execute(ctx, input);
  // Each progress record replaces the one before, so after the loop this holds the last one
  // received; if none arrives it stays as default-constructed.
  comm::SendProgress last;
  if (!queue) {
    std::fprintf(stderr, "communication_bench: %s\n", queue.error().Text().c_str());
    std::exit(1);
  }
  while (auto p = (*queue)->Receive()) last = *p;
  // Cancelling waits until Receive has run dry, because the batch works under this context and an
  // earlier cancel could cut off sends still under way.
  cancel();
  const double secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  return {secs, last};
}

// The queue sender seen only through Send: every message is a request of its own.
class OneByOne final : public application::ports::Sender {
 public:
  // Shares ownership of the wrapped sender, which lets both roads use the same queue client and
  // the same request counter.
  explicit OneByOne(std::shared_ptr<application::ports::Sender> inner) : inner_(std::move(inner)) {}
  std::string Channel() const override { return inner_->Channel(); }
  // Only Channel and Send are forwarded. Anything further the wrapped sender offers, such as
  // handing over several messages at once, cannot be reached through this type.
  base::Status Send(const base::Context& ctx, const application::ports::RecipientData& to,
                    const application::ports::Content& content) override {
    return inner_->Send(ctx, to, content);
  }

 private:
  std::shared_ptr<application::ports::Sender> inner_;
};

}  // namespace

int main(int argc, char** argv) {
  // atol gives 0 for text that is not a number, so "abc", "0" and "-5" all end up as 500 houses.
  long n = argc > 1 ? std::atol(argv[1]) : 500;
  if (n <= 0) n = 500;
  const auto rtt = std::chrono::milliseconds(argc > 2 ? std::atol(argv[2]) : 0);
  std::string env_file = base::Getenv("TOLVIA_SERVICES_ENV");
  if (env_file.empty()) env_file = TOLVIA_DEFAULT_SERVICES_ENV;
  // An env file that loads but sets no endpoint also counts as a skip, since there is then no
  // local address to talk to. The exit status is 0, so a machine without the services does not
  // report a failure.
  if (!base::LoadDotEnv(env_file) || base::Getenv("AWS_ENDPOINT_URL").empty()) {
    std::printf("communication_bench: skipped: local cloud services are not running (scripts/services up)\n");
    return 0;
  }
  auto config = cloud::LoadDefaultConfig();
  if (!config) {
    std::fprintf(stderr, "communication_bench: %s\n", config.error().Text().c_str());
    return 1;
  }
  const base::Context ctx = base::Background();
  const std::string table = base::GetenvOr("DYNAMODB_TOLVIA_TABLE", "tolvia");
  auto store = dynamodb::NewClient(ctx, table, *config);
  if (!store) {
    std::fprintf(stderr, "communication_bench: %s\n", store.error().Text().c_str());
    return 1;
  }
  // All three repositories share this one counting client, so the table figure covers reads of
  // residences, tenants and payments together. The seeding below passes through it too, which is
  // why the counts are reset before each road.
  auto sdk = std::make_shared<bench::CountingClient>(store->SDK());
  auto residences = dynamodb::NewResidenceRepo(sdk, table);
  auto tenants = dynamodb::NewTenantRepo(sdk, table);
  auto payments = dynamodb::NewPaymentRepo(sdk, table);

  // The random suffix keeps the tenant, and the queue named after it, apart from those of other
  // runs; "x" stands in only when no random value could be had.
  auto suffix = base::RandomHex(4);
  const std::string tenant = "bench-comm-" + (suffix ? *suffix : std::string("x"));
  (void)tenants->Create(ctx, domain::entity::ReconstructTenant(tenant, "Villa Bench", 5, 3, "", ""));
  comm::SendCommInput input;
  input.TenantID = tenant;
  input.Channel = "email";
  input.Subject = kSubject;
  input.BodyMD = kBody;
  for (long i = 0; i < n; ++i) {
    const std::string house = "B" + std::to_string(i + 1);
    const std::string email = "b" + std::to_string(i + 1) + "@bench.example.com";
    auto status = residences->Create(
        ctx, domain::entity::ReconstructResidence(tenant, house, "Dueño " + std::to_string(i + 1),
                                                  *domain::vo::NewEmail(email), {}, domain::vo::MoneyFromCents(7500),
                                                  domain::entity::kResidenceStatusActive, "bench"));
    if (!status) {
      std::fprintf(stderr, "communication_bench: %s\n", status.error().Text().c_str());
      return 1;
    }
    input.Recipients.push_back({static_cast<int>(i), house, email, "Dueño " + std::to_string(i + 1)});
  }

  auto sqs = std::make_shared<cloud::SQSClient>(*config);
  auto queue = sqs->CreateQueue(ctx, {{"QueueName", tenant}});
  if (!queue) {
    std::fprintf(stderr, "communication_bench: %s\n", queue.error().Text().c_str());
    return 1;
  }
  const std::string queue_url = base::JsonString(*queue, "QueueUrl");
  // The counter sits below the e-mail sender and its client, right above the real queue calls, so
  // it sees requests rather than messages: 500 e-mails in full batches of ten count as 50, sent
  // singly as 500.
  auto counting_queue = std::make_shared<bench::CountingQueue>(std::make_shared<infrastructure::sqs::CloudSQSAPI>(sqs));
  auto client = std::make_shared<infrastructure::sqs::Client>(counting_queue, infrastructure::sqs::Config{queue_url});
  std::shared_ptr<application::ports::Sender> batched = infrastructure::sqs::NewEmailSender(client, nullptr, "");
  const char* names[2] = {"ten messages per queue request", "one message per queue request"};
  // The order must match the names above: index 0 is the batched road, index 1 the same sender
  // behind the wrapper.
  std::shared_ptr<application::ports::Sender> senders[2] = {batched, std::make_shared<OneByOne>(batched)};

  std::printf("communication_bench: %ld e-mails, 5 workers, round trip %ld ms\n", n, static_cast<long>(rtt.count()));
  double times[2] = {0, 0};
  for (int k = 0; k < 2; ++k) {
    // Each road gets a registry of its own because both senders answer to the same channel, and
    // this way only the road's own sender is registered.
    auto registry = application::ports::NewSenderRegistry();
    registry->Register(senders[k]);
    comm::SendCommunication send({registry, infrastructure::templates::NewEmailRenderer(), comm::NewBatchManager(),
                                  comm::NewVariableResolver(residences, tenants, payments,
                                                            domain::clock::NewFromSetting("America/Panama")),
                                  nullptr});
    input.BatchID = "BENCH-" + std::to_string(k);
    input.WorkerCount = 5;
    // Counts are cleared and the delay switched on only now, after the seeding. At 50 ms, creating
    // 500 houses one after another would otherwise add at least 25 seconds of waiting.
    sdk->Reset();
    counting_queue->Reset();
    sdk->SetRoundTrip(rtt);
    counting_queue->SetRoundTrip(rtt);
    auto [secs, last] = RunBatch(send, input);
    sdk->SetRoundTrip(std::chrono::milliseconds(0));
    counting_queue->SetRoundTrip(std::chrono::milliseconds(0));
    times[k] = secs;
    std::printf("  %-32s %8.2f s %6ld table requests %6ld queue requests (%s, sent %d, failed %d)\n", names[k], secs,
                sdk->Requests(), counting_queue->Requests(), std::string(SendStatusText(last.status)).c_str(), last.sent, last.failed);
    // A road that left messages unsent did less work, so its time would spoil the ratio; the run
    // ends with status 1 instead.
    if (last.sent != n) {
      std::fprintf(stderr, "communication_bench: not every e-mail was sent\n");
      return 1;
    }
  }
  // Above 1 means batching was faster: 12 s singly against 3 s in tens prints 4.00x.
  std::printf("  ratio one per request / ten per request: %.2fx\n", times[1] / times[0]);
  (void)sqs->DeleteQueue(ctx, {{"QueueUrl", queue_url}});
  return 0;
}
