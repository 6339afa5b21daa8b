// The three reports through the controller on the real local store and queue:
// events in order with their percentages, cancellation within the caller's
// community, and the e-mailed report with its workbook attached.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "internal/testsupport/mail.hpp"
#include "internal/adapters/controller/report_controller.hpp"
#include "internal/testsupport/signin.hpp"
#include "internal/testsupport/fake/seam_payment_repo.hpp"
#include "internal/testsupport/ledger_store.hpp"
#include "internal/application/finance/period_summary.hpp"
#include "internal/application/report/account_statement.hpp"
#include "internal/application/report/delinquency_report.hpp"
#include "internal/application/report/income_statement.hpp"
#include "internal/base/env.hpp"
#include "internal/base/text.hpp"
#include "internal/cloud/config.hpp"
#include "internal/cloud/sqs.hpp"
#include "internal/domain/entity/payment.hpp"
#include "internal/domain/entity/residence.hpp"
#include "internal/domain/entity/staff.hpp"
#include "internal/domain/entity/tenant.hpp"
#include "internal/domain/vo/email.hpp"
#include "internal/infrastructure/dynamodb/charge_repo.hpp"
#include "internal/infrastructure/dynamodb/client.hpp"
#include "internal/infrastructure/dynamodb/payment_repo.hpp"
#include "internal/infrastructure/dynamodb/residence_repo.hpp"
#include "internal/infrastructure/dynamodb/tenant_repo.hpp"
#include "internal/infrastructure/dynamodb/transaction_repo.hpp"
#include "internal/infrastructure/sqs/cloud_api.hpp"
#include "internal/infrastructure/sqs/config.hpp"
#include "internal/infrastructure/sqs/factory.hpp"
#include "internal/shell/runtime.hpp"
#include "internal/testsupport/fake/email_sender.hpp"
#include "internal/testsupport/fake/fixed_clock.hpp"
#include "internal/testsupport/fake/member_wrapper.hpp"
#include "internal/testsupport/fake/runtime.hpp"
#include "internal/testsupport/services.hpp"

namespace tolvia::adapters::controller {
namespace {

namespace dynamodb = infrastructure::dynamodb;
namespace entity = domain::entity;
namespace vo = domain::vo;
using base::Json;

// Each test gets its own community on the local store: houses A12 and B3 at 50.00 a month, and one
// confirmed payment of 50.00 by A12 for January 2025. B3 never pays. The expected figures, file
// names and texts in the tests follow from these rows, so a change to the seed changes them too.
class ReportRoadTest : public ::testing::Test {
 protected:
  void SetUp() override {
    TOLVIA_REQUIRE_SERVICES();
    auto local = testsupport::OpenLocalStore(ctx_);
    ASSERT_TRUE(local);
    const cloud::Config& config = local->config;
    config_ = config;
    auto residences = local->residences;
    payments_ = local->payments;
    auto charges = local->charges;
    auto tenants = local->tenants;
    sqs_ = std::make_shared<cloud::SQSClient>(config);
    // The order matters: the queue is created and named in the settings first, because the two
    // FromEnv calls below take the queue from those settings.
    own_queue_ = std::make_unique<testsupport::OwnQueue>("mail", sqs_);
    own_queue_->NameInSettings();
    ASSERT_FALSE(own_queue_->url().empty());
    auto sender = infrastructure::sqs::NewEmailSenderFromEnv(config, nullptr);
    ASSERT_TRUE(sender) << "the services settings name a queue";
    queue_url_ = infrastructure::sqs::LoadConfigFromEnv();
    // The queue sender behind one that notes the identity token each report's
    // context carries: the cloud credentials of a signed-in session are renewed with it.
    noting_ = std::make_shared<testsupport::fake::EmailSender>();
    // Forwarding through the same client and queue lets one test check both the token noted here
    // and the message that really arrives.
    noting_->forward_to = std::make_shared<infrastructure::sqs::EmailSender>(
        std::make_shared<const infrastructure::sqs::Client>(
            std::make_shared<infrastructure::sqs::CloudSQSAPI>(sqs_), infrastructure::sqs::Config{queue_url_}),
        nullptr, "");

    // The unique id keeps the rows of one test apart from those of others in the same store. The
    // mail subjects end with it as well, so a test looks only for its own message.
    tenant_id_ = testsupport::UniqueName("t-reports");
    // The "&" in the name is deliberate: the tests look for "Villa &amp; Sol", which appears only
    // if the name is escaped in the HTML.
    ASSERT_TRUE(tenants->Create(ctx_, entity::ReconstructTenant(tenant_id_, "Villa & Sol", 31, 3, "", "")));
    for (const char* h : {"A12", "B3"}) {
      auto mail = vo::NewEmail("dueno@example.com");
      ASSERT_TRUE(residences->Create(ctx_, entity::ReconstructResidence(tenant_id_, h, std::string("Dueño ") + h, *mail,
                                                                        {}, vo::MoneyFromCents(5000),
                                                                        entity::kResidenceStatusActive, "")));
    }
    // The only payment seeded for every test. It puts PAY-A12-01 into the account statement of A12
    // and is the whole income of 2025, 5000 cents shown as "B/. 50.00".
    ASSERT_TRUE(payments_->Create(ctx_, entity::ReconstructPayment("PAY-A12-01", tenant_id_, "A12", vo::MoneyFromCents(5000),
                                                                   "2025-01", base::FromCivil(2025, 1, 10),
                                                                   entity::kPaymentStatusConfirmed, "", "")));
    auto email = vo::NewEmail("tesorera@example.com");
    ASSERT_TRUE(email);
    // The wrapper admits every call as the member it holds. Tests that need to change the caller
    // build their own wrapper and leave this one alone.
    auth_ = testsupport::fake::AdmitAs(entity::ReconstructStaff(tenant_id_, "Tesorera", *email, entity::kStaffRoleTreasurer,
                                                      entity::kStaffStatusActive));
    // The reports that depend on the current date see 15 March 2025, whatever day the tests run.
    auto clock = testsupport::fake::NewFixedClock(2025, 3, 15);
    account_ = std::make_shared<application::report::GenerateAccountStatement>(residences, payments_, tenants, charges, clock);
    // Its reads wait until the generation is cancelled: a slow report.
    slow_ = std::make_shared<testsupport::fake::SeamPaymentRepo>(payments_);
    // Only the payments go through the stalling repository; the slow report still reads houses and
    // community from the real one.
    slow_->stall_range_reads = true;
    delinquency_ = std::make_shared<application::report::GenerateDelinquencyReport>(residences, payments_, tenants, clock);
    slow_delinquency_ = std::make_shared<application::report::GenerateDelinquencyReport>(residences, slow_, tenants, clock);
    income_ = std::make_shared<application::report::GenerateIncomeStatement>(
        tenants, application::finance::NewCalculatePeriodSummary(local->transactions, payments_,
                                                                 charges));
    // Comes last because Make copies account_ and income_ into the controller's functions, so both
    // must be set by then.
    controller_ = Make(auth_, sender, delinquency_);
  }

  // Builds a controller with the given sign-in, sender and delinquency report, the three parts
  // that tests vary. The account and income reports are the fixture's own. The functions hold the
  // use cases by shared pointer, so these live as long as the controller does.
  std::shared_ptr<ReportController> Make(base::HandlerWrapperPtr auth,
                                         std::shared_ptr<application::ports::EmailSender> sender,
                                         std::shared_ptr<application::report::GenerateDelinquencyReport> rep) {
    ReportControllerDeps deps;
    deps.account = [a = account_](const base::Context& c, application::report::AccountStatementInput in) {
      return a->Execute(c, std::move(in));
    };
    deps.delinquency = [rep](const base::Context& c, application::report::DelinquencyReportInput in) {
      return rep->Execute(c, std::move(in));
    };
    deps.income = [i = income_](const base::Context& c, application::report::IncomeStatementInput in) {
      return i->Execute(c, std::move(in));
    };
    deps.staff_auth = std::move(auth);
    deps.email_sender = std::move(sender);
    auto c = std::make_shared<ReportController>(std::move(deps));
    // The controller's events reach runtime_ through this context, which is where Of looks for
    // them. Without it a test would wait for events that never come, so it is set before any
    // generation starts.
    c->SetShellContext(shell::WithRuntime(base::Background(), runtime_));
    return c;
  }

  // Adds the identity token to the fields and returns the request as JSON text. Taking the fields
  // by value leaves the caller's object unchanged, so it can be used again. The last test expects
  // this same "id-token" at the e-mail sender.
  static std::string Req(Json fields) {
    fields["token"] = "id-token";
    return fields.dump();
  }
  // January to December 2025, which gives the "2025-01_2025-12" in the file names. Tests change
  // their copy, for instance endYear to 2024 for a period out of order.
  static Json Year() { return {{"startMonth", 1}, {"startYear", 2025}, {"endMonth", 12}, {"endYear", 2025}}; }

  base::Context ctx_ = base::Background();
  // Created with the fixture object, of which there is a new one for each test, so no events are
  // left over from an earlier test.
  std::shared_ptr<testsupport::fake::Runtime> runtime_ = std::make_shared<testsupport::fake::Runtime>();
  // The events of one generation, once its terminal event has arrived (or 30 s).
  testsupport::fake::Runtime::Events Of(const std::string& id) {
    // Several generations of one test share runtime_, so events are picked by generation id, in
    // order of arrival. An event without an id reads as an empty one and is passed over.
    auto of = [&id](const testsupport::fake::Runtime::Events& events) {
      testsupport::fake::Runtime::Events out;
      for (const auto& e : events) {
        if (e.second.value("generationId", "") == id) out.push_back(e);
      }
      return out;
    };
    // The result of the wait is not checked: after 30 seconds the events so far are returned, and
    // there may be none. Callers therefore check the name of the last event themselves.
    runtime_->WaitUntil(
        [&](const auto& events) {
          const auto mine = of(events);
          // Any name that does not end in ":progress" counts as terminal, so "report:ready" and
          // "report:error" both end the wait. Only the last event is examined, which relies on
          // nothing following the terminal one.
          return !mine.empty() && !mine.back().first.ends_with(":progress");
        },
        std::chrono::seconds(30));
    return of(runtime_->All());
  }
  // Kept for the test that builds its own e-mail sender after SetUp.
  cloud::Config config_;
  std::shared_ptr<dynamodb::PaymentRepo> payments_;
  std::shared_ptr<testsupport::fake::SeamPaymentRepo> slow_;
  std::shared_ptr<application::report::GenerateAccountStatement> account_;
  std::shared_ptr<application::report::GenerateDelinquencyReport> delinquency_, slow_delinquency_;
  std::shared_ptr<application::report::GenerateIncomeStatement> income_;
  base::HandlerWrapperPtr auth_;
  std::shared_ptr<ReportController> controller_;
  std::shared_ptr<cloud::SQSClient> sqs_;
  std::unique_ptr<testsupport::OwnQueue> own_queue_;
  std::shared_ptr<testsupport::fake::EmailSender> noting_;
  std::string queue_url_, tenant_id_;
};

// Runs the three kinds one after the other on the same controller and compares each event's name
// and percentage, so an event that is missing, added or out of order fails the comparison.
TEST_F(ReportRoadTest, EachReportsEventsArriveInOrderWithTheSeededFigures) {
  Json acc = Year();
  acc["houseId"] = "A12";
  // The call answers with the generation's id, and the outcome arrives later as events carrying
  // that id.
  auto started = controller_->GenerateAccountStatement(Req(acc));
  ASSERT_TRUE(started) << started.error().Text();
  const std::string id = (*started)["generationId"];
  EXPECT_TRUE(id.starts_with("ACC-"));
  auto events = Of(id);
  std::vector<std::string> seen;
  // -1 marks an event without a percentage. The expected "account:ready -1" thus also states that
  // the ready event has no such field.
  for (const auto& [name, p] : events) seen.push_back(name + " " + std::to_string(p.value("percentage", -1)));
  EXPECT_EQ(seen, (std::vector<std::string>{"account:progress 0", "account:progress 20", "account:progress 60",
                                            "account:ready -1"}));
  const Json& ready = events.back().second;
  // The name is made of the house and the first and last month of the period.
  EXPECT_EQ(ready["fileName"], "estado_cuenta_A12_2025-01_2025-12.xlsx");
  EXPECT_NE(ready["emailHTML"].get<std::string>().find("PAY-A12-01"), std::string::npos);
  EXPECT_NE(ready["emailHTML"].get<std::string>().find("Villa &amp; Sol"), std::string::npos);

  auto rep = controller_->GenerateDelinquencyReport(Req(Year()));
  ASSERT_TRUE(rep);
  // The account statement's events are still in runtime_; filtering by the new id keeps them out
  // of this list.
  events = Of((*rep)["generationId"]);
  seen.clear();
  for (const auto& [name, p] : events) seen.push_back(name + " " + std::to_string(p.value("percentage", -1)));
  EXPECT_EQ(seen, (std::vector<std::string>{"report:progress 0", "report:progress 5", "report:progress 10",
                                            "report:progress 15", "report:progress 50", "report:progress 85",
                                            "report:ready -1"}));

  auto inc = controller_->GenerateIncomeStatement(Req(Year()));
  ASSERT_TRUE(inc);
  events = Of((*inc)["generationId"]);
  // Three events before the terminal one; for this report their percentages are not compared.
  ASSERT_EQ(events.size(), 4u);
  EXPECT_EQ(events.back().first, "income:ready");
  EXPECT_NE(events.back().second["emailHTML"].get<std::string>().find("B/. 50.00"), std::string::npos);

  Json bad = Year();
  // January 2025 to December 2024: only the year is changed, and the end now lies before the
  // start.
  bad["endYear"] = 2024;
  auto refused = controller_->GenerateIncomeStatement(Req(bad));
  ASSERT_FALSE(refused) << "a period that ends before it starts is refused by the call, before any generation";
  EXPECT_EQ(refused.error().Text(), "la fecha de inicio debe ser anterior a la fecha final");
  // The field tells the form which input to mark, here the end of the period, although the text
  // speaks of the start date.
  EXPECT_EQ(refused.error().Field(), "endYear");
}

// The generation is held in its payment read while other callers try to cancel it. Changing
// caller->member between calls makes the same controller see a different signed-in person each
// time.
TEST_F(ReportRoadTest, CancelStopsASlowGenerationOnlyForTheStaffMemberWhoStartedIt) {
  // One controller; the wrapper admits whoever the case names.
  auto caller = testsupport::fake::AdmitAs(entity::ReconstructStaff(tenant_id_, "Tesorera", *vo::NewEmail("tesorera@example.com"),
                                                          entity::kStaffRoleTreasurer, entity::kStaffStatusActive));
  // A copy, not a reference: the loop below overwrites caller->member, and the starter has to be
  // put back afterwards.
  const entity::Staff starter = *caller->member;
  // No sender is given because this test sends no mail.
  auto slow = Make(caller, nullptr, slow_delinquency_);
  auto started = slow->GenerateDelinquencyReport(Req(Year()));
  ASSERT_TRUE(started);
  const std::string id = (*started)["generationId"];
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  // Cancelling starts only once the read is blocked, so the generation is certain to be running
  // still. The limit of 30 seconds turns a generation that never gets there into a failed
  // assertion instead of an endless loop.
  while (!slow_->stalled && std::chrono::steady_clock::now() < give_up) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  ASSERT_TRUE(slow_->stalled) << "the generation never reached its payment read";

  // Another community's administrator, and another staff member of the same
  // community: both read the generation as unknown and leave it running.
  const std::pair<const char*, entity::Staff> others[] = {
      {"another community", entity::ReconstructStaff("another-community", "Otro", *vo::NewEmail("o@example.com"),
                                                     entity::kStaffRoleAdmin, entity::kStaffStatusActive)},
      {"another staff member", entity::ReconstructStaff(tenant_id_, "Admin", *vo::NewEmail("admin@example.com"),
                                                        entity::kStaffRoleAdmin, entity::kStaffStatusActive)},
      {"the starter's address in another community",
       entity::ReconstructStaff("another-community", "Tesorera", *vo::NewEmail("tesorera@example.com"),
                                entity::kStaffRoleTreasurer, entity::kStaffStatusActive)},
  };
  // The three differ from the starter in community and address, in address alone, and in community
  // alone. A check on only one of the two would let one of them through.
  for (const auto& [name, member] : others) {
    SCOPED_TRACE(name);
    caller->member = member;
    auto foreign = slow->CancelGeneration(Req({{"generationId", id}}));
    // The same text and code as for a generation that has already ended, as the second
    // cancellation below shows, so the answer does not reveal that somebody else's is running.
    EXPECT_EQ(testsupport::ErrorText(foreign), "generación no encontrada o ya finalizada");
    EXPECT_EQ(foreign.error().Code(), base::ErrorCode::kNotFound);
  }
  // That the starter can still cancel shows that the refused attempts left the generation running.
  caller->member = starter;
  auto cancelled = slow->CancelGeneration(Req({{"generationId", id}}));
  ASSERT_TRUE(cancelled) << cancelled.error().Text();
  EXPECT_EQ((*cancelled)["success"], true);
  // Waiting for the terminal event also makes sure that the generation has ended before the second
  // cancellation is tried.
  auto events = Of(id);
  ASSERT_FALSE(events.empty());
  EXPECT_EQ(events.back().first, "report:error");
  // The residences, the community and the payments are read side by side: the cancellation
  // ends whichever read is still running, and the error names it.
  const std::string error = events.back().second["error"].get<std::string>();
  // find(...) == 0 requires the error to begin with the text, not merely to contain it.
  EXPECT_TRUE(error.find("error al obtener pagos de A12: ") == 0 || error.find("error al obtener residencias: ") == 0 ||
              error.find("error al obtener información de la barriada: ") == 0)
      << error;
  EXPECT_NE(error.find("context canceled"), std::string::npos) << error;
  auto again = slow->CancelGeneration(Req({{"generationId", id}}));
  EXPECT_EQ(testsupport::ErrorText(again), "generación no encontrada o ya finalizada");
  EXPECT_EQ(again.error().Code(), base::ErrorCode::kNotFound);
}

TEST_F(ReportRoadTest, TheEmailedReportIsTheGenerationsOwnWithItsWorkbook) {
  Json acc = Year();
  acc["houseId"] = "A12";
  // The report is made once and then used by the refused and the successful calls alike, so a
  // refusal must not use it up.
  const std::string id = (*controller_->GenerateAccountStatement(Req(acc)))["generationId"];
  auto events = Of(id);
  ASSERT_EQ(events.back().first, "account:ready");
  const std::string subject = "Estado de cuenta " + tenant_id_;

  // One refused call with the error expected of it. The calls run while the list is being built,
  // so every result is already there when the loop starts.
  struct Case {
    std::string name;
    base::Result<Json> got;
    std::string text;  // empty: the address check's own text
    base::ErrorCode code;
    std::string field;
  };
  // The first two cases share one text, and only the field tells which value is missing. "ACC-1"
  // has the form of an account statement's id but belongs to no generation.
  const std::vector<Case> cases = {
      {"no subject", controller_->SendReportByEmail(Req({{"generationId", id}, {"email", "a@example.com"}})),
       "email, subject y body son requeridos", base::ErrorCode::kValidation, "subject"},
      {"no address", controller_->SendReportByEmail(Req({{"generationId", id}, {"subject", subject}})),
       "email, subject y body son requeridos", base::ErrorCode::kValidation, "email"},
      {"unknown generation",
       controller_->SendReportByEmail(Req({{"generationId", "ACC-1"}, {"email", "a@example.com"}, {"subject", subject}})),
       "el reporte ya no está disponible: genérelo de nuevo", base::ErrorCode::kNotFound, ""},
      {"malformed address",
       controller_->SendReportByEmail(Req({{"generationId", id}, {"email", "no es correo"}, {"subject", subject}})), "",
       base::ErrorCode::kValidation, "email"},
      {"download of an unknown generation", controller_->DownloadReport(Req({{"generationId", "ACC-1"}})),
       "el reporte ya no está disponible: genérelo de nuevo", base::ErrorCode::kNotFound, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Stops before error() is read on a call that unexpectedly succeeded.
    ASSERT_FALSE(c.got);
    if (!c.text.empty()) {
      EXPECT_EQ(c.got.error().Text(), c.text);
    }
    EXPECT_EQ(c.got.error().Code(), c.code);
    EXPECT_EQ(c.got.error().Field(), c.field);
  }

  auto sent = controller_->SendReportByEmail(
      Req({{"generationId", id}, {"email", "dueno@example.com"}, {"subject", subject}}));
  ASSERT_TRUE(sent) << sent.error().Text();
  EXPECT_EQ((*sent)["hasAttachment"], true);
  // The message is found by address and subject. The subject contains the unique community id, so
  // mail of another test cannot be taken for this one.
  Json mail = testsupport::ReceiveMail(*sqs_, queue_url_, "dueno@example.com", subject);
  ASSERT_TRUE(mail.is_object()) << "the report reached the queue";
  EXPECT_EQ(mail.dump().find("Villa &amp; Sol") != std::string::npos, true) << mail.dump().substr(0, 400);
  EXPECT_NE(mail.dump().find("estado_cuenta_A12_2025-01_2025-12.xlsx"), std::string::npos) << mail.dump().substr(0, 600);
  auto file = controller_->DownloadReport(Req({{"generationId", id}}));
  ASSERT_TRUE(file) << file.error().Text();
  // 40 characters of Base64 stand for the first 30 bytes of the workbook. Base64 needs no escaping
  // in JSON, so the piece can be searched for in the dumped message as it is.
  EXPECT_NE(mail.dump().find((*file)["fileBase64"].get<std::string>().substr(0, 40)), std::string::npos);
}

// The workbook reaches only the community and staff member whose generation made it: it is
// not in the ready event, and a download by whoever signs in next on the same window (the
// same controller) is refused like an e-mail, until the maker is back.
TEST_F(ReportRoadTest, AReadyWorkbookIsDownloadedOnlyByTheStaffMemberAndCommunityThatMadeIt) {
  // Everyone gets the same name, so people differ only in community, address and role.
  auto staff = [](const std::string& tenant, const char* email, const entity::StaffRole& role) {
    return entity::ReconstructStaff(tenant, "Persona", *vo::NewEmail(email), role, entity::kStaffStatusActive);
  };
  const entity::Staff maker = staff(tenant_id_, "tesorera@example.com", entity::kStaffRoleTreasurer);
  auto session = testsupport::fake::AdmitAs(maker);
  // No sender is needed: every e-mail attempted in this test is expected to be refused because the
  // report is not held for the caller.
  auto controller = Make(session, nullptr, delinquency_);
  const std::string id = (*controller->GenerateIncomeStatement(Req(Year())))["generationId"];
  auto events = Of(id);
  ASSERT_EQ(events.back().first, "income:ready");
  EXPECT_FALSE(events.back().second.contains("fileBase64")) << "the ready event carries no workbook";

  const std::string not_held = "el reporte ya no está disponible: genérelo de nuevo";
  const std::string other_tenant = testsupport::UniqueName("t-other");
  struct Case {
    const char* name;
    entity::Staff who;
  };
  // Each case changes community, address or both. The third keeps the maker's address and changes
  // the community, so an address alone must not open the report.
  const std::vector<Case> others = {
      {"the administrator of another community", staff(other_tenant, "admin@otra.example.com", entity::kStaffRoleAdmin)},
      {"the administrator of the same community", staff(tenant_id_, "admin@example.com", entity::kStaffRoleAdmin)},
      {"the same e-mail in another community", staff(other_tenant, "tesorera@example.com", entity::kStaffRoleAdmin)},
  };
  for (const auto& c : others) {
    SCOPED_TRACE(c.name);
    // Signs the next person in on the same controller, which still holds the maker's report.
    session->member = c.who;
    EXPECT_EQ(testsupport::ErrorText(controller->DownloadReport(Req({{"generationId", id}}))), not_held);
    EXPECT_EQ(testsupport::ErrorText(controller->SendReportByEmail(
                  Req({{"generationId", id}, {"email", "x@example.com"}, {"subject", "Estado de Resultados"}}))),
              not_held);
  }

  session->member = maker;
  // An unknown id gets the maker the same text that the others got for a real one, so the refusal
  // does not tell the two apart.
  EXPECT_EQ(testsupport::ErrorText(controller->DownloadReport(Req({{"generationId", "INC-1"}}))), not_held);
  auto own = controller->DownloadReport(Req({{"generationId", id}}));
  ASSERT_TRUE(own) << own.error().Text();
  EXPECT_EQ((*own)["fileName"], "estado_resultados_2025-01_2025-12.xlsx");
  auto bytes = base::Base64Decode((*own)["fileBase64"].get<std::string>());
  ASSERT_TRUE(bytes);
  // An .xlsx workbook is a ZIP archive, and those begin with the letters "PK".
  EXPECT_EQ(bytes->substr(0, 2), "PK") << "the workbook itself";
}

// A ready report stays sendable while its card can show it: generations of the other kinds,
// finished or refused, leave it; the next generation of its own kind takes its place.
TEST_F(ReportRoadTest, AReadyReportIsHeldUntilTheNextGenerationOfItsKind) {
  // Waits for a generation to end, checks its terminal event and returns its id. It uses EXPECT
  // because gtest's ASSERT macros work only in functions that return void, and this one returns a
  // string.
  auto ready = [&](const base::Result<Json>& started, const char* terminal) {
    EXPECT_TRUE(started);
    const std::string id = (*started)["generationId"];
    EXPECT_EQ(Of(id).back().first, terminal);
    return id;
  };
  const std::string subject = "Cobranza " + tenant_id_;
  auto send = [&](const std::shared_ptr<ReportController>& c, const std::string& id, const std::string& to) {
    return c->SendReportByEmail(Req({{"generationId", id}, {"email", to}, {"subject", subject}}));
  };
  // The delinquency report comes first, so the account and income generations below finish while
  // it is held.
  const std::string first = ready(controller_->GenerateDelinquencyReport(Req(Year())), "report:ready");
  Json acc = Year();
  acc["houseId"] = "A12";
  ready(controller_->GenerateAccountStatement(Req(acc)), "account:ready");
  ready(controller_->GenerateIncomeStatement(Req(Year())), "income:ready");
  Json bad = Year();
  bad["endYear"] = 2024;
  EXPECT_FALSE(controller_->GenerateIncomeStatement(Req(bad))) << "a period out of order is refused by the call";
  // Each send has its own address, so the message looked for below can only come from the second
  // one.
  ASSERT_TRUE(send(controller_, first, "uno@example.com"));
  ASSERT_TRUE(send(controller_, first, "dos@example.com")) << "a held report can be sent again";
  EXPECT_TRUE(testsupport::ReceiveMail(*sqs_, queue_url_, "dos@example.com", subject).is_object());

  const std::string not_held = "el reporte ya no está disponible: genérelo de nuevo";
  // A second generation of the same kind: from here on its id is the one that can be sent, and the
  // first is refused.
  const std::string second = ready(controller_->GenerateDelinquencyReport(Req(Year())), "report:ready");
  EXPECT_EQ(testsupport::ErrorText(send(controller_, first, "tres@example.com")), not_held);
  // The address is the one just refused for the first id, so that refusal was about the report and
  // not about the address.
  EXPECT_TRUE(send(controller_, second, "tres@example.com"));
}

// A house that does not exist is refused by the call, as not found: no generation starts.
TEST_F(ReportRoadTest, AnAccountStatementOfAHouseThatDoesNotExistIsRefusedBeforeAnyGeneration) {
  // SetUp creates only A12 and B3 in this community, so Z99 has no row.
  Json acc = Year();
  acc["houseId"] = "Z99";
  const std::size_t events = runtime_->All().size();
  auto refused = controller_->GenerateAccountStatement(Req(acc));
  ASSERT_FALSE(refused) << refused->dump();
  EXPECT_EQ(refused.error().Code(), base::ErrorCode::kNotFound);
  EXPECT_EQ(refused.error().Text(), "residencia no encontrada");
  // Events arrive from another thread. The pause gives a generation started by mistake time to
  // show itself before the count is compared.
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  EXPECT_EQ(runtime_->All().size(), events) << "no job, no events";
}

// A collection report of 500 houses over 24 months: its table is larger than one queue
// message, so the e-mail carries the report's totals and the workbook holds the detail; the
// message reaches the queue (which refuses anything over its limit).
TEST_F(ReportRoadTest, ALargeCollectionReportIsMailedAsItsTotalsWithTheWorkbookAttached) {
  // The fixture keeps only the payment repository, so the store is opened again to reach the
  // residences. The rows go under the same tenant_id_ and add to the seeded houses.
  auto local = testsupport::OpenLocalStore(ctx_);
  ASSERT_TRUE(local);
  constexpr int kHouses = 500;  // with A12 and B3
  {
    std::vector<std::jthread> writers;
    std::atomic<int> failed{0};
    // Eight threads share the 498 houses without overlap: writer w takes i = w, w + 8, w + 16 and
    // so on. Writer 0 creates C1, C9, up to C497, and writer 1 creates C2, C10, up to C498.
    for (int w = 0; w < 8; ++w) {
      writers.emplace_back([&, w] {
        for (int i = w; i < kHouses - 2; i += 8) {
          const std::string house = "C" + std::to_string(i + 1);
          if (!local->residences->Create(ctx_, entity::ReconstructResidence(
                                                   tenant_id_, house, "Propietario " + house,
                                                   *vo::NewEmail("dueno@example.com"), {}, vo::MoneyFromCents(8550),
                                                   entity::kResidenceStatusActive, ""))) {
            // Counted here and checked after the join: a fatal assertion inside a thread would
            // leave only that thread's function, and the test would go on.
            ++failed;
          }
        }
      });
    }
    // Destroying a jthread joins it, so all writes are finished before the count is read. It must
    // also happen inside this block, because the threads use `failed` by reference.
    writers.clear();
    ASSERT_EQ(failed, 0);
  }
  std::vector<entity::Payment> paid;
  // Every second house, C1, C3, up to C497, has paid January 2024 in full: 249 payments of 85.50.
  // The report therefore mixes houses with and without a payment.
  for (int i = 0; i < kHouses - 2; i += 2) {
    paid.push_back(entity::ReconstructPayment("PAY-C" + std::to_string(i + 1) + "-2401", tenant_id_,
                                              "C" + std::to_string(i + 1), vo::MoneyFromCents(8550), "2024-01",
                                              base::FromCivil(2024, 1, 5), entity::kPaymentStatusConfirmed, "", ""));
  }
  auto written = payments_->BatchCreate(ctx_, paid);
  // Success alone is not enough: the list that the batch write returns must be empty as well.
  ASSERT_TRUE(written && written->empty()) << testsupport::ErrorText(written);

  const Json range{{"startMonth", 1}, {"startYear", 2024}, {"endMonth", 12}, {"endYear", 2025}};
  auto started = controller_->GenerateDelinquencyReport(Req(range));
  ASSERT_TRUE(started) << started.error().Text();
  const std::string id = (*started)["generationId"];
  // This larger report gets 90 seconds in place of the 30 that Of allows. Once the wait has seen
  // the terminal event, the call to Of below returns without waiting again.
  runtime_->WaitUntil(
      [&](const auto& events) {
        for (const auto& e : events) {
          if (e.second.value("generationId", "") == id && !e.first.ends_with(":progress")) return true;
        }
        return false;
      },
      std::chrono::seconds(90));
  auto events = Of(id);
  ASSERT_EQ(events.back().first, "report:ready") << events.back().second.dump().substr(0, 300);
  // 1,048,576 bytes is 1024 times 1024. The check makes sure that the test really covers a table
  // too large to mail; with a smaller one the summary would prove nothing.
  ASSERT_GT(events.back().second["emailHTML"].get<std::string>().size(), 1048576u)
      << "the full table alone is larger than a queue message";

  const std::string subject = "Estado de Cobranza " + tenant_id_;
  auto sent = controller_->SendReportByEmail(
      Req({{"generationId", id}, {"email", "junta@example.com"}, {"subject", subject}}));
  ASSERT_TRUE(sent) << sent.error().Text();
  EXPECT_EQ((*sent)["hasAttachment"], true);
  Json mail = testsupport::ReceiveMail(*sqs_, queue_url_, "junta@example.com", subject);
  ASSERT_TRUE(mail.is_object()) << "the report reached the queue";
  // A message without this field reads as an empty body, so the searches below fail with the
  // missing text named.
  const std::string body = mail.value("message", "");
  // 500 is the 498 houses created here plus A12 and B3, and 24 is January 2024 to December 2025.
  for (const char* text : {"Estado de Cobranza", "Villa &amp; Sol", "Resumen de 500 residencias y 24 meses",
                           "estado_cobranza_2024-01_2025-12.xlsx", "Total Residencias", "Deuda Total",
                           "Residencias Morosas", "Tasa de Morosidad"}) {
    EXPECT_NE(body.find(text), std::string::npos) << text;
  }
  EXPECT_EQ(body.find("C499"), std::string::npos) << "the detail is in the workbook, not the body";
  ASSERT_EQ(mail["attachments"].size(), 1u);
  EXPECT_EQ(mail["attachments"][0]["fileName"], "estado_cobranza_2024-01_2025-12.xlsx");
  auto file = controller_->DownloadReport(Req({{"generationId", id}}));
  ASSERT_TRUE(file) << file.error().Text();
  // Compares the whole attachment with the download, so a workbook cut short on its way through
  // the queue would be noticed.
  EXPECT_EQ(mail["attachments"][0]["data"], (*file)["fileBase64"]) << "the workbook itself, whole";
}

// A report whose message does not fit even with its summary is refused before anything is
// sent: in Spanish, with its size and the limit, pointing to the download.
TEST_F(ReportRoadTest, AReportThatCannotFitOneMessageIsRefusedBeforeSending) {
  // A finished report whose workbook alone is larger than a queue message.
  std::string workbook(900 * 1024, '\0');
  // Fills the 921,600 bytes with a pattern that is the same on every run.
  for (std::size_t i = 0; i < workbook.size(); ++i) workbook[i] = static_cast<char>((i * 2654435761u) >> 13);
  // Takes the place of the delinquency use case: it reads nothing and returns a queue that already
  // holds its single ready event and is closed. The size of the workbook is thus fixed by the
  // test, not by stored rows.
  auto huge = [workbook](const base::Context&, application::report::DelinquencyReportInput in)
      -> base::Result<application::report::Generation> {
    auto queue = std::make_shared<application::report::EventQueue>(application::report::kEventQueueSize);
    auto ready = application::report::MakeEvent(in.generation_id, 100, application::report::kStatusReady);
    // Base64 turns every 3 bytes into 4 characters, so 921,600 bytes become 1,228,800. That is
    // about 1.17 MB and above the limit of 1,048,576 before any text is added.
    ready.file_base64 = base::Base64Encode(workbook);
    ready.file_name = "estado_cobranza_2015-01_2025-12.xlsx";
    ready.email_html = "<p>detalle</p>";
    // The summary is tiny, so putting it in place of the table cannot bring the message under the
    // limit.
    ready.email_summary_html = "<p>resumen</p>";
    (void)queue->TrySend(std::move(ready));
    queue->Close();
    return application::report::Generation{queue, [] {}};
  };
  // Built by hand because Make accepts only a real GenerateDelinquencyReport. The account and
  // income functions stay unset, as this test calls neither.
  ReportControllerDeps deps;
  deps.delinquency = huge;
  deps.staff_auth = auth_;
  // The sender for the real queue, so a message that got past the refusal would arrive there and
  // be found by the last check.
  deps.email_sender = infrastructure::sqs::NewEmailSenderFromEnv(config_, nullptr);
  ASSERT_TRUE(deps.email_sender);
  auto controller = std::make_shared<ReportController>(std::move(deps));
  controller->SetShellContext(shell::WithRuntime(base::Background(), runtime_));
  const std::string id = (*controller->GenerateDelinquencyReport(Req(Year())))["generationId"];
  ASSERT_EQ(Of(id).back().first, "report:ready");

  const std::string subject = "Cobranza grande " + tenant_id_;
  auto refused = controller->SendReportByEmail(
      Req({{"generationId", id}, {"email", "grande@example.com"}, {"subject", subject}}));
  ASSERT_FALSE(refused) << refused->dump();
  const std::string& text = refused.error().Text();
  EXPECT_EQ(refused.error().Code(), base::ErrorCode::kValidation);
  EXPECT_EQ(refused.error().Reason(), "too_large");
  // The text stops after "1." so that the exact decimals of the size are left open.
  EXPECT_TRUE(text.starts_with("El reporte es demasiado grande para enviarlo por correo: ocupa 1.")) << text;
  EXPECT_NE(text.find("y el correo admite hasta 1.00 MB (1,048,576 bytes)."), std::string::npos) << text;
  EXPECT_NE(text.find("Descárguelo con «Descargar»"), std::string::npos) << text;
  // Pieces of English technical messages, which must not show through in the text meant for the
  // user.
  for (const char* english : {"sqs", "bytes exceeds", "Message must"}) {
    EXPECT_EQ(text.find(english), std::string::npos) << text;
  }
  auto download = controller->DownloadReport(Req({{"generationId", id}}));
  EXPECT_TRUE(download) << "the report is still there to download";
  // Proving that nothing arrives means waiting out the whole time, so it is limited to 3 seconds.
  EXPECT_TRUE(
      testsupport::ReceiveMail(*sqs_, queue_url_, "grande@example.com", subject, std::chrono::seconds(3)).is_null())
      << "nothing was sent";
}

// Follows the token from the request to the sender: Req puts "id-token" into the call, and noting_
// records what the context carries when the report is sent.
TEST_F(ReportRoadTest, TheReportIsSentWithTheCallersIdentityToken) {
  auto controller = Make(auth_, noting_, delinquency_);
  const std::string id = (*controller->GenerateDelinquencyReport(Req(Year())))["generationId"];
  ASSERT_EQ(Of(id).back().first, "report:ready");
  const std::string subject = "Estado de Cobranza " + tenant_id_;
  auto sent = controller->SendReportByEmail(Req({{"generationId", id}, {"email", "junta@example.com"}, {"subject", subject}}));
  ASSERT_TRUE(sent) << sent.error().Text();
  // Exactly one entry, so a single request leads to a single send, and the token read next belongs
  // to it.
  ASSERT_EQ(noting_->sent.size(), 1u);
  EXPECT_EQ(noting_->sent[0].token, "id-token");
  // noting_ passes the report on to the real queue sender, so it must arrive as well as be noted.
  EXPECT_TRUE(testsupport::ReceiveMail(*sqs_, queue_url_, "junta@example.com", subject).is_object());
}

}  // namespace
}  // namespace tolvia::adapters::controller
