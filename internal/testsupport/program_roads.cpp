/*
 * Seeds a community straight into the services, starts the program with its endpoints turned to
 * recording proxies, and drives it through its bindings. Start seeds before the proxies exist,
 * which keeps that traffic out of the record, and changes the environment just before NewApp reads
 * it. SignIn stores the token that Call adds to each request, so it comes before the payment and
 * settlement calls. BulkSettle goes on after its call has returned and waits for the completion
 * event, the queue and the proxy's record in turn.
 */
#include "internal/testsupport/program_roads.hpp"

#include <fmt/format.h>
#include <stdlib.h>

#include <thread>
#include <utility>

#include "internal/base/env.hpp"
#include "internal/base/time.hpp"
#include "internal/cloud/config.hpp"
#include "internal/cloud/sqs.hpp"
#include "internal/domain/entity/payment.hpp"
#include "internal/domain/entity/residence.hpp"
#include "internal/domain/entity/staff.hpp"
#include "internal/domain/entity/tenant.hpp"
#include "internal/domain/vo/email.hpp"
#include "internal/infrastructure/cognito/client.hpp"
#include "internal/infrastructure/dynamodb/client.hpp"
#include "internal/infrastructure/dynamodb/payment_repo.hpp"
#include "internal/infrastructure/dynamodb/residence_repo.hpp"
#include "internal/infrastructure/dynamodb/staff_repo.hpp"
#include "internal/infrastructure/dynamodb/tenant_repo.hpp"
#include "internal/shell/runtime.hpp"
#include "internal/testsupport/fake/runtime.hpp"
#include "internal/testsupport/services.hpp"
#include "main/composition.hpp"

namespace tolvia::testsupport {

namespace entity = domain::entity;
namespace vo = domain::vo;
using base::Json;

namespace {

constexpr const char* kPassword = "Roads-Pass1!";
// Bounds each of BulkSettle's two waits separately, so a broken run can take up to about four
// minutes.
constexpr auto kGuard = std::chrono::minutes(2);

}  // namespace

// Defined here, like the destructor, because the header only declares Composition and SQSClient,
// and their unique_ptr members need the complete types to be destroyed.
ProgramRoads::ProgramRoads() = default;

// Every early return destroys the half-built object. The destructor copes with that: it skips a
// program that was not built, restores only the variables already saved, and deletes the queue
// only once its URL is known. The seeded rows and the account stay.
base::Result<std::unique_ptr<ProgramRoads>> ProgramRoads::Start(const Options& options) {
  std::unique_ptr<ProgramRoads> p(new ProgramRoads());
  const base::Context ctx = base::Background();
  p->fee_cents_ = options.fee_cents;

  // The community, its houses and its administrator, with the services' own keys.
  auto pool = infrastructure::cognito::LoadConfigFromEnv();
  auto seeding = cloud::LoadDefaultConfig({.region = pool.region, .credentials = nullptr, .http = nullptr});
  if (!seeding) return base::Fail(seeding.error());
  const std::string table = base::GetenvOr("DYNAMODB_TOLVIA_TABLE", "tolvia");
  auto store = infrastructure::dynamodb::NewClient(ctx, table, *seeding);
  if (!store) return base::Fail(store.error());
  auto sdk = store->SDK();
  p->tenant_ = UniqueName("t-roads");
  TOLVIA_TRY(infrastructure::dynamodb::NewTenantRepo(sdk, table)
                 ->Create(ctx, entity::ReconstructTenant(p->tenant_, "Villa Caminos", 5, 3, "", "")));
  auto residences = infrastructure::dynamodb::NewResidenceRepo(sdk, table);
  for (int i = 1; i <= options.houses; ++i) {
    auto owner = vo::NewEmail(fmt::format("dueno{}@example.com", i));
    if (!owner) return base::Fail(owner.error());
    TOLVIA_TRY(residences->Create(ctx, entity::ReconstructResidence(p->tenant_, p->House(i), fmt::format("Dueño {}", i),
                                                                     *owner, {}, vo::MoneyFromCents(options.fee_cents),
                                                                     entity::kResidenceStatusActive, "")));
  }
  std::vector<entity::Payment> paid;
  const base::CivilTime now = base::ToCivil(base::Now());
  for (int i = 1; i <= options.houses; ++i) {
    for (int back = options.paid_months - 1; back >= 0; --back) {
      // Counts months from zero so that going back crosses the year's end. In March of year Y with
      // back = 3 the index is 12Y + 2 - 3 = 12(Y - 1) + 11, which gives year Y - 1 and month 12.
      const int index = now.year * 12 + (now.month - 1) - back;
      const int year = index / 12, month = index % 12 + 1;
      // The id is made of house, year and two-digit month, so it is unique within the community as
      // long as a house has one payment a month.
      paid.push_back(entity::ReconstructPaymentWithDescription(
          fmt::format("PAY-{}-{}{:02d}", p->House(i), year, month), p->tenant_, p->House(i),
          vo::MoneyFromCents(options.fee_cents), base::MonthKey(year, month), base::FromCivil(year, month, 3),
          entity::kPaymentStatusConfirmed, "LOTE", "", "Pago de mensualidad"));
    }
  }
  // With paid_months at 0 nothing is collected and no batch is sent.
  if (!paid.empty()) {
    TOLVIA_TRY_ASSIGN(auto refused, infrastructure::dynamodb::NewPaymentRepo(sdk, table)->BatchCreate(ctx, paid));
    // A partly written batch ends the start, since later measurements count on every house having
    // its full history.
    if (!refused.empty()) return base::Fail(fmt::format("{} payments not written", refused.size()));
  }
  p->email_ = UniqueName("roads-admin") + "@example.com";
  auto address = vo::NewEmail(p->email_);
  if (!address) return base::Fail(address.error());
  TOLVIA_TRY(infrastructure::dynamodb::NewStaffRepo(sdk, table)
                 ->Create(ctx, entity::ReconstructStaff(p->tenant_, "Administradora", *address, entity::kStaffRoleAdmin,
                                                        entity::kStaffStatusActive)));
  auto accounts = infrastructure::cognito::NewClient(*seeding, pool);
  // The account carries the address and community of the staff row above. The second call makes
  // the password permanent, so that Login answers tokens and not a demand for a new password.
  TOLVIA_TRY(accounts->CreateUser(ctx, p->email_, "Temp-Pass1!", "admin", p->tenant_));
  TOLVIA_TRY(accounts->SetUserPassword(ctx, p->email_, kPassword, true));

  // A queue of its own for the receipts.
  const std::string queue_endpoint = cloud::ResolveEndpoint(cloud::Service::kSQS, pool.region);
  // Given the service's own endpoint, so the polling in QueuedMessages and the final deletion go
  // past the queue's proxy and stay out of the record.
  p->sqs_ = std::make_unique<cloud::SQSClient>(*seeding, queue_endpoint);
  auto queue = p->sqs_->CreateQueue(ctx, {{"QueueName", UniqueName("roads")}});
  if (!queue) return base::Fail(queue.error());
  p->queue_url_ = (*queue)["QueueUrl"].get<std::string>();

  // The table and the queue behind the proxies while the program is built.
  p->table_proxy_ = std::make_unique<AnswerLosingProxy>(cloud::ResolveEndpoint(cloud::Service::kDynamoDB, pool.region));
  p->queue_proxy_ = std::make_unique<AnswerLosingProxy>(queue_endpoint);
  p->pool_proxy_ =
      std::make_unique<AnswerLosingProxy>(cloud::ResolveEndpoint(cloud::Service::kCognitoIdentityProvider, pool.region));
  // One recorder serves all three proxies, so requests to different services that wait on each
  // other fall into the same chain.
  p->trips_->AnswerInRounds();
  p->table_proxy_->RecordInto(p->trips_);
  p->queue_proxy_->RecordInto(p->trips_);
  p->pool_proxy_->RecordInto(p->trips_);
  if (options.page_bytes > 0) p->table_proxy_->PageAsDynamoDB(options.page_bytes);
  for (const auto& [name, value] : std::vector<std::pair<std::string, std::string>>{
           {"AWS_ENDPOINT_URL_DYNAMODB", p->table_proxy_->Url()},
           {"AWS_ENDPOINT_URL_SQS", p->queue_proxy_->Url()},
           {"AWS_ENDPOINT_URL_COGNITO_IDENTITY_PROVIDER", p->pool_proxy_->Url()},
           {"AWS_ENDPOINT_URL_COGNITO_IDENTITY", p->pool_proxy_->Url()},
           {"SQS_NOTIFICATION_QUEUE_URL", p->queue_url_}}) {
    // Saved before it is overwritten, and empty when the variable was not set, so that the
    // destructor can tell an unset variable from an empty one.
    p->saved_env_[name] = base::LookupEnv(name);
    ::setenv(name.c_str(), value.c_str(), 1);
  }
  p->program_ = std::make_unique<main::Composition>(main::NewApp());
  p->events_ = std::make_shared<fake::Runtime>();
  // The fake runtime has to be in the context before Startup, so that events emitted from then on
  // reach events_, where BulkSettle waits for them.
  p->shell_ctx_ = shell::WithRuntime(ctx, p->events_);
  p->program_->app->Startup(p->shell_ctx_);
  // The program fetches the pool's key set as it starts; a person takes longer
  // to type a password than that fetch takes.
  if (p->pool_proxy_->WaitForForwarded(kKeySetRequest, 1) < 1) return base::Fail("the key set was never fetched");
  return p;
}

ProgramRoads::~ProgramRoads() {
  // The program goes first, while its settings are still in place and the proxies still answer:
  // they are members and are destroyed only after this body.
  if (program_ && program_->app) program_->app->Shutdown(shell_ctx_);
  program_.reset();
  for (const auto& [name, value] : saved_env_) {
    if (value) {
      ::setenv(name.c_str(), value->c_str(), 1);
    } else {
      ::unsetenv(name.c_str());
    }
  }
  // Last, when the program can no longer send to it. The result is dropped because a destructor
  // has no way to report it.
  if (sqs_ && !queue_url_.empty()) (void)sqs_->DeleteQueue(base::Background(), {{"QueueUrl", queue_url_}});
}

void ProgramRoads::HoldEach(std::chrono::milliseconds round_trip) {
  table_proxy_->HoldEach(round_trip);
  queue_proxy_->HoldEach(round_trip);
  // The pool's proxy is held as well, so the requests of a sign-in cost a round trip like the
  // others.
  pool_proxy_->HoldEach(round_trip);
}

// Pads to two digits and does not cut: 7 gives "C07", 100 gives "C100".
std::string ProgramRoads::House(int i) const { return fmt::format("C{:02}", i); }

base::Result<Json> ProgramRoads::Call(const std::string& object, const std::string& method, Json request) {
  // Empty until SignIn has stored a token. Login does not come through here, as it takes two plain
  // arguments and no token.
  request["token"] = token_;
  return program_->bindings->Call(object, method, Json::array({std::move(request)}));
}

base::Status ProgramRoads::SignIn(const std::function<base::Status()>& after_login) {
  TOLVIA_TRY_ASSIGN(auto login, program_->bindings->Call("AuthController", "Login", Json::array({email_, kPassword})));
  token_ = login.value("idToken", "");
  if (token_.empty()) return base::Fail("sign-in answered no token: " + login.dump());
  // The token is already stored at this point, so the hook can use Call.
  if (after_login) TOLVIA_TRY(after_login());
  TOLVIA_TRY_ASSIGN(auto profile, Call("AuthController", "GetProfile", Json::object()));
  if (profile.value("activeTenantId", "") != tenant_) return base::Fail("profile of another community: " + profile.dump());
  // The dashboard asks for its figures and the year's overview at once.
  const int year = base::ToCivil(base::Now()).year;
  // Holds a failure until the thread has assigned its answer; it is read only after the join.
  base::Result<Json> overview = base::Fail("not asked");
  std::thread annual([&] { overview = Call("PaymentController", "GetAnnualOverview", Json{{"year", year}}); });
  auto figures = Call("DashboardController", "GetDashboardKPIs", Json::object());
  // Joined before either result is checked: returning with the thread still joinable would end the
  // process, and the thread writes to a local of this function.
  annual.join();
  if (!figures) return base::Fail(figures.error());
  if (!overview) return base::Fail(overview.error());
  return base::Ok();
}

base::Result<Json> ProgramRoads::RegisterPayment(const std::string& house, const std::string& month) {
  // Pays exactly the fee that Start gave each house.
  return Call("PaymentController", "RegisterPayment",
              Json{{"houseId", house}, {"amountCents", fee_cents_}, {"monthPaid", month}});
}

base::Result<Json> ProgramRoads::SettleMonth(const std::string& house, const std::string& month) {
  return Call("PaymentController", "SettleMonth",
              Json{{"houseId", house}, {"monthPaid", month}, {"description", "Condonado por la junta"}});
}

base::Result<Json> ProgramRoads::MonthRange(int houses, const std::string& from, const std::string& to) {
  Json list = Json::array();
  // Start seeded only the houses up to Options::houses; a larger count names residences it did not
  // write.
  for (int i = 1; i <= houses; ++i) list.push_back(House(i));
  return Call("PaymentController", "RegisterExtraordinaryPayments",
              Json{{"residences", list}, {"fromMonth", from}, {"toMonth", to}});
}

base::Result<Json> ProgramRoads::BulkSettle(int houses, const std::vector<std::string>& months, int receipts) {
  // Taken before the call, because the queue may still hold receipts of earlier calls and only the
  // increase counts.
  TOLVIA_TRY_ASSIGN(const int before, QueuedMessages());
  // One counts the sends that have reached the proxy, the other those already recorded; single and
  // batch sends are added up, so either way of queueing will do.
  auto sends = [&] { return queue_proxy_->Arrived("SendMessageBatch") + queue_proxy_->Arrived("SendMessage"); };
  auto recorded = [&] { return trips_->Count("SendMessageBatch") + trips_->Count("SendMessage"); };
  // Both are starting points for differences, so trips() must not be reset while this runs.
  const int sends_before = sends(), recorded_before = recorded();
  Json list = Json::array();
  for (int i = 1; i <= houses; ++i) list.push_back(Json{{"houseId", House(i)}, {"months", months}});
  TOLVIA_TRY_ASSIGN(auto started, Call("SettlementController", "BulkSettle",
                                       Json{{"residences", list}, {"description", "Condonado por la junta"}}));
  const std::string batch = started.value("batchId", "");
  auto completed = events_->WaitFor("settle:completed", "batchId", batch, kGuard);
  if (!completed) return base::Fail("no completion of " + batch);
  const auto give_up = std::chrono::steady_clock::now() + kGuard;
  for (;;) {
    // With 5 messages before and 20 receipts expected, the queue must show at least 25. If 3 sends
    // have arrived by then and 2 are recorded, the loop goes round again.
    TOLVIA_TRY_ASSIGN(const int now, QueuedMessages());
    // The messages are on the queue once the service took them, a moment
    // before the proxy has passed its answer on and recorded the request: the
    // last call is waited for from when it reached the proxy, before the
    // service had it, so that no call that queued a receipt is left out.
    if (now - before >= receipts && recorded() - recorded_before >= sends() - sends_before) break;
    // Checked after the success test, so a run that is complete in its last round still passes.
    if (std::chrono::steady_clock::now() > give_up) {
      return base::Fail(fmt::format("{} receipts queued of {}", now - before, receipts));
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return *completed;
}

base::Result<int> ProgramRoads::QueuedMessages() const {
  TOLVIA_TRY_ASSIGN(auto got, sqs_->Call(base::Background(), "GetQueueAttributes",
                                         {{"QueueUrl", queue_url_},
                                          {"AttributeNames", Json::array({"ApproximateNumberOfMessages"})}}));
  // SQS gives attribute values as strings, hence the conversion; an absent one counts as 0.
  const std::string count = got.value("/Attributes/ApproximateNumberOfMessages"_json_pointer, std::string("0"));
  return std::stoi(count);
}

}  // namespace tolvia::testsupport
