// The communications road on the local services: the wiring of the composition
// root over the real table and a queue of this test's own, the real renderer
// and queue sender. An administrator seeds and edits templates and sends to 25
// houses; the e-mails are read back from the queue and their HTML parsed.

#include <gtest/gtest.h>

#include <mutex>
#include <optional>

#include <gumbo.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <set>
#include <thread>

#include "internal/testsupport/refusal.hpp"
#include "internal/testsupport/signin.hpp"
#include "internal/application/communication/batch_manager.hpp"
#include "internal/application/ports/sender.hpp"
#include "internal/base/env.hpp"
#include "internal/base/json.hpp"
#include "internal/cloud/config.hpp"
#include "internal/cloud/sqs.hpp"
#include "internal/domain/clock/clock.hpp"
#include "internal/domain/entity/residence.hpp"
#include "internal/domain/entity/staff.hpp"
#include "internal/domain/entity/tenant.hpp"
#include "internal/domain/vo/email.hpp"
#include "internal/infrastructure/cognito/context_keys.hpp"
#include "internal/infrastructure/dynamodb/client.hpp"
#include "internal/infrastructure/dynamodb/residence_repo.hpp"
#include "internal/infrastructure/dynamodb/tenant_repo.hpp"
#include "internal/shell/runtime.hpp"
#include "internal/testsupport/services.hpp"
#include "internal/testsupport/services_fixture.hpp"
#include "internal/testsupport/fake/member_wrapper.hpp"
#include "internal/testsupport/fake/sender.hpp"
#include "internal/testsupport/fake/runtime.hpp"
#include "main/communication_wiring.hpp"

namespace tolvia::main {
namespace {

namespace entity = domain::entity;
namespace dynamodb = infrastructure::dynamodb;
using base::Json;
using namespace std::chrono_literals;

// Gives each test a community in the table, a queue and a sender that can be held back.
// Controllers made here share the store, the sender and events_, the fake runtime that collects
// progress events. A test calls a controller with JSON text, waits for the batch's end with
// WaitFor and reads the e-mails with Mails.
class CommunicationRoadTest : public ::testing::Test {
 protected:
  void SetUp() override {
    TOLVIA_REQUIRE_SERVICES();
    auto config = testsupport::ServicesConfig();
    ASSERT_TRUE(config);
    table_ = base::GetenvOr("DYNAMODB_TOLVIA_TABLE", "tolvia");
    auto store = dynamodb::NewClient(ctx_, table_, *config);
    ASSERT_TRUE(store) << store.error().Text();
    store_ = store->SDK();
    queue_ = std::make_unique<testsupport::TestQueue>(*config, "comm-road");
    ASSERT_FALSE(queue_->url().empty());
    // The real sender behind a gate: while `slow` is set, each send waits until
    // the batch's context ends (the seam for aborting a slow send).
    sender_ = std::make_shared<testsupport::fake::Sender>();
    // Sends go on to the real queue through this fake, which also keeps what the tests ask of it
    // later: how many sends have started, their tokens and whether their context has ended.
    sender_->forward_to = queue_->sender().channel;
    sender_->hold_for = 30s;

    tenants_ = dynamodb::NewTenantRepo(store_, table_);
    residences_ = dynamodb::NewResidenceRepo(store_, table_);
    tenant_ = testsupport::AddCommunity(*tenants_, "t-comm", "Villa Brisas", 10, 3);
    ASSERT_FALSE(tenant_.empty());
    admin_ = Member("admin@example.com", entity::kStaffRoleAdmin);
    treasurer_ = Member("tesorera@example.com", entity::kStaffRoleTreasurer);
    clock_ = domain::clock::NewFromSetting("America/Panama");
  }

  entity::Staff Member(const std::string& email, const entity::StaffRole& role) {
    return entity::ReconstructStaff(tenant_, "Staff", *domain::vo::NewEmail(email), role, entity::kStaffStatusActive);
  }

  // The controller as the composition root builds it; `admin` and `staff` are
  // the members its two wrappers admit (none: refused).
  std::shared_ptr<adapters::controller::CommunicationController> Controller(
      std::optional<entity::Staff> admin, std::optional<entity::Staff> staff) {
    auto admin_auth = admin ? testsupport::fake::AdmitAs(*admin) : testsupport::fake::Refusing();
    auto staff_auth = staff ? testsupport::fake::AdmitAs(*staff) : testsupport::fake::Refusing();
    auto parts = InitCommunicationController({store_, table_, sender_, admin_auth, nullptr, staff_auth, clock_});
    // Progress events reach events_ through this context; without it WaitFor would find nothing.
    // Every controller built here reports to the same events_, and WaitFor tells the batches apart
    // by their id.
    parts.controller->SetShellContext(shell::WithRuntime(ctx_, events_));
    return parts.controller;
  }

  void House(const std::string& id, const std::string& owner, const std::string& email, long long fee = 7500) {
    domain::vo::Email address;
    // An empty text leaves the address unset, which is how a test makes a house that cannot be
    // mailed. The default fee of 7500 cents is the $75.00 looked for in the reminder.
    if (!email.empty()) address = *domain::vo::NewEmail(email);
    ASSERT_TRUE(residences_->Create(ctx_, entity::ReconstructResidence(tenant_, id, owner, address, {},
                                                                       domain::vo::MoneyFromCents(fee),
                                                                       entity::kResidenceStatusActive, "x")));
  }

  // EXPECT and not ASSERT, since gtest's fatal checks need a function that returns void. A failed
  // call is reported here and yields a null Json, so the test runs on with that value.
  Json Ok(const base::Result<Json>& r) {
    EXPECT_TRUE(r) << (r ? "" : r.error().Text());
    return r ? *r : Json();
  }

  // Every message on the queue (it is this test's own), by recipient.
  std::map<std::string, Json> Mails(std::size_t expected) {
    // Filed by recipient, so two e-mails to one address would leave a single entry: a map as large
    // as `expected` also shows that the addresses differ.
    std::map<std::string, Json> out;
    for (const auto& body : queue_->Receive(expected, 30s)) out[base::JsonString(body, "recipient")] = body;
    return out;
  }

  std::string Err(const base::Result<Json>& r) {
    EXPECT_FALSE(r) << (r ? r->dump() : "");
    return r ? "" : r.error().Text();
  }

  // Takes the fields by value, so the caller's object stays without the token. The seeding test
  // later looks for this same "id-token" in the context of the sends.
  Json Request(Json fields = Json::object()) {
    fields["token"] = "id-token";
    return fields;
  }

  base::Context ctx_ = base::Background();
  std::string table_, tenant_;
  std::shared_ptr<infrastructure::dynamodb::TableClient> store_;
  std::unique_ptr<testsupport::TestQueue> queue_;
  std::shared_ptr<testsupport::fake::Sender> sender_;
  std::shared_ptr<dynamodb::TenantRepo> tenants_;
  std::shared_ptr<dynamodb::ResidenceRepo> residences_;
  std::shared_ptr<testsupport::fake::Runtime> events_ = std::make_shared<testsupport::fake::Runtime>();
  // Waits for a record of the batch with that status; the records so far.
  std::vector<Json> WaitFor(const std::string& batch_id, const std::string& status) {
    // A record lacking either key reads as an empty text and does not match. If the status never
    // comes, the records are returned all the same, so a test that depends on it checks the last
    // record.
    events_->WaitUntil(
        [&](const testsupport::fake::Runtime::Events& events) {
          for (const auto& [n, p] : events) {
            if (p.value("batchId", "") == batch_id && p.value("status", "") == status) return true;
          }
          return false;
        },
        60s);
    std::vector<Json> out;
    for (const auto& [n, p] : events_->All()) {
      EXPECT_EQ(n, "communication:progress");
      if (p.value("batchId", "") == batch_id) out.push_back(p);
    }
    return out;
  }
  std::shared_ptr<domain::clock::Clock> clock_;
  std::optional<entity::Staff> admin_, treasurer_;
};

// Text content and attributes of every element, walking gumbo's tree.
void Walk(const GumboNode* node, const std::function<void(const GumboElement&)>& visit) {
  // Text and other node types end the walk here. The node's contents are a union, so the type must
  // be known before v.element or v.document is read; the document node is walked but not visited,
  // having no tag or attributes.
  if (node->type != GUMBO_NODE_ELEMENT && node->type != GUMBO_NODE_DOCUMENT) return;
  if (node->type == GUMBO_NODE_ELEMENT) visit(node->v.element);
  const GumboVector& children =
      node->type == GUMBO_NODE_ELEMENT ? node->v.element.children : node->v.document.children;
  for (unsigned i = 0; i < children.length; ++i) Walk(static_cast<const GumboNode*>(children.data[i]), visit);
}

// Edits a seeded template and sends it to 25 houses, one of them without an address, then compares
// three views of the same batch: the progress events, the polled progress and the e-mails on the
// queue. Each must account for 24 sent, and the first two also for the one failure.
TEST_F(CommunicationRoadTest, SeedEditAndSendToTwentyFiveHouses) {
  auto admin = Controller(admin_, admin_);
  EXPECT_EQ(Ok(admin->SeedBuiltInTemplates(Request().dump())), (Json{{"created", 3}}));
  EXPECT_EQ(Ok(admin->SeedBuiltInTemplates(Request().dump())), (Json{{"created", 0}}));
  Json list = Ok(admin->ListTemplates(Request().dump()));
  ASSERT_EQ(list["templates"].size(), 3u);
  Json reminder;
  for (const auto& t : list["templates"]) {
    if (t["name"] == "Recordatorio de cuota") reminder = t;
  }
  ASSERT_TRUE(reminder.is_object());
  EXPECT_EQ(reminder["isBuiltIn"], true);
  EXPECT_EQ(reminder["category"], "reminder");
  EXPECT_EQ(reminder["createdAt"].get<std::string>().back(), 'Z');
  EXPECT_EQ(Ok(admin->ListTemplates(Request({{"category", "receipt"}}).dump())), (Json{{"templates", Json::array()}}));

  // The new text brings in the placeholders the e-mail is later checked for, and one that no value
  // exists for. A built-in template may be edited and keeps its mark, but deleting it is refused.
  Json edited = Ok(admin->UpdateTemplate(
      Request({{"id", reminder["id"]},
               {"name", "Recordatorio de cuota"},
               {"category", "reminder"},
               {"subject", "Cuota de {{houseID}} - {{month}}"},
               {"body", "# Hola, {{ownerName}}\n\nDebes **{{amount}}** antes del {{dueDate}}. {{noSuchName}}"}})
          .dump()));
  EXPECT_EQ(edited["isBuiltIn"], true);
  EXPECT_EQ(Err(admin->DeleteTemplate(Request({{"id", reminder["id"]}}).dump())), "cannot delete built-in template");
  // Reading an unknown id succeeds with empty fields, whereas updating or deleting one is refused
  // as not found, as the next test shows.
  EXPECT_EQ(Ok(admin->GetTemplate(Request({{"id", "no-such"}}).dump())),
            (Json{{"id", ""}, {"name", ""}, {"category", ""}, {"subject", ""}, {"body", ""}, {"isBuiltIn", false},
                  {"createdAt", ""}, {"updatedAt", ""}}));

  Json recipients = Json::array();
  for (int i = 1; i <= 25; ++i) {
    const std::string house = "C" + std::to_string(i);
    // House 13 gets no address. The loop counts from 1 and the batch's index from 0, so C13 is
    // reported with index 12.
    House(house, "Dueño " + std::to_string(i), i == 13 ? "" : "c" + std::to_string(i) + "@example.com");
    recipients.push_back({{"houseId", house}});
  }
  // The template's subject and body take the place of those typed here: the e-mail's subject is
  // later compared with the template's and not with "ignorado".
  Json reply = Ok(admin->SendCommunication(
      Request({{"channel", "email"}, {"subject", "ignorado"}, {"bodyMd", "ignorado"},
               {"templateId", reminder["id"]}, {"recipients", recipients}})
          .dump()));
  const std::string batch = reply["batchId"];
  EXPECT_EQ(batch.rfind("COMM-", 0), 0u);
  EXPECT_EQ(reply, (Json{{"batchId", batch}, {"status", "accepted"}, {"total", 25}}));

  auto records = WaitFor(batch, "completed");
  ASSERT_FALSE(records.empty());
  EXPECT_EQ(records.front()["status"], "accepted");
  EXPECT_EQ(records.front()["total"], 25);
  const Json& last = records.back();
  EXPECT_EQ(last["status"], "completed");
  EXPECT_EQ(last["sent"], 24);
  EXPECT_EQ(last["failed"], 1);
  EXPECT_EQ(last["errors"], (Json::array({{{"index", 12}, {"houseId", "C13"}, {"error", "no contact email for residence"}}})));

  Json progress = Ok(admin->GetSendProgress(Request({{"batchId", batch}}).dump()));
  EXPECT_EQ(progress, (Json{{"batchId", batch}, {"sent", 24}, {"failed", 1}, {"unconfirmed", 0}, {"completed", true}}));

  auto mails = Mails(24);
  ASSERT_EQ(mails.size(), 24u);
  EXPECT_FALSE(mails.contains(""));
  // The month is taken from the clock the controller was built with, in that clock's zone, so both
  // sides name the same month. civil.month counts from 1: 1 gives kMonths[0], enero.
  const auto civil = base::ToCivil(clock_->Now(), clock_->Location());
  static const char* kMonths[] = {"enero", "febrero", "marzo", "abril", "mayo", "junio", "julio", "agosto",
                                  "septiembre", "octubre", "noviembre", "diciembre"};
  const std::string month = std::string(kMonths[civil.month - 1]) + " " + std::to_string(civil.year);
  const Json& c7 = mails["c7@example.com"];
  EXPECT_EQ(c7["subject"], "Cuota de C7 - " + month);
  const std::string html = c7["message"];
  EXPECT_NE(html.find("Hola, Dueño 7"), std::string::npos);
  EXPECT_NE(html.find("<strong>$75.00</strong>"), std::string::npos);
  EXPECT_NE(html.find("10 de " + std::string(kMonths[civil.month - 1])), std::string::npos);
  EXPECT_NE(html.find("{{noSuchName}}"), std::string::npos) << "an unknown placeholder stays as written";
  {
    // The batch's context carries the caller's token (the credentials provider renews with it).
    std::lock_guard lock(sender_->mu);
    EXPECT_EQ(std::count_if(sender_->tokens.begin(), sender_->tokens.end(),
                            [](const std::string& t) { return t != "id-token"; }),
              0)
        << "every send ran with the caller's token in its context";
  }
}

// Each refusal the request causes answers its kind and the request key to blame.
TEST_F(CommunicationRoadTest, RefusalsCarryTheirKindAndTheRequestsField) {
  auto admin = Controller(admin_, admin_);
  EXPECT_EQ(Ok(admin->SeedBuiltInTemplates(Request().dump())), (Json{{"created", 3}}));
  const Json seeded = Ok(admin->ListTemplates(Request().dump()));
  ASSERT_FALSE(seeded["templates"].empty());
  const std::string built_in = seeded["templates"][0]["id"];
  const Json own = Ok(admin->CreateTemplate(
      Request({{"name", "Aviso propio"}, {"category", "general"}, {"subject", "Hola"}, {"body", "Texto"}}).dump()));
  // Starts from a template that would be accepted and replaces or adds just the keys given, so
  // each refusal has one cause: an empty name leaves category, subject and body valid.
  auto tmpl = [&](Json more) {
    Json t{{"name", "Otro aviso"}, {"category", "general"}, {"subject", "Hola"}, {"body", "Texto"}};
    t.update(more);
    return Request(t).dump();
  };
  const auto kValidation = base::ErrorCode::kValidation;
  const auto kConflict = base::ErrorCode::kConflict;
  // The calls run while this list is built, in its order, and ExpectRefusals then compares the
  // stored answers. The last text of a case is the request key to blame, empty where no field is
  // named. "AVISO PROPIO" clashes with the "Aviso propio" created above, so names are compared
  // without regard to case.
  const std::vector<adapters::controller::RefusalCase> cases = {
      {"no name", admin->CreateTemplate(tmpl({{"name", ""}})), kValidation, "name"},
      {"no subject", admin->CreateTemplate(tmpl({{"subject", ""}})), kValidation, "subject"},
      {"no body", admin->CreateTemplate(tmpl({{"body", ""}})), kValidation, "body"},
      {"unknown category", admin->CreateTemplate(tmpl({{"category", "otra"}})), kValidation, "category"},
      {"long subject", admin->CreateTemplate(tmpl({{"subject", std::string(11 * 1024, 's')}})), kValidation,
       "subject"},
      {"long body", admin->CreateTemplate(tmpl({{"body", std::string(101 * 1024, 'b')}})), kValidation, "body"},
      {"a name in use", admin->CreateTemplate(tmpl({{"name", "AVISO PROPIO"}})), kConflict, "name"},
      {"edit an unknown template", admin->UpdateTemplate(tmpl({{"id", "no-such"}})), base::ErrorCode::kNotFound, ""},
      {"edit with no name", admin->UpdateTemplate(tmpl({{"id", own["id"]}, {"name", ""}})), kValidation, "name"},
      {"delete an unknown template", admin->DeleteTemplate(Request({{"id", "no-such"}}).dump()),
       base::ErrorCode::kNotFound, ""},
      {"delete a built-in template", admin->DeleteTemplate(Request({{"id", built_in}}).dump()), kConflict, ""},
      {"send to nobody",
       admin->SendCommunication(
           Request({{"channel", "email"}, {"subject", "Hola"}, {"bodyMd", "x"}, {"recipients", Json::array()}}).dump()),
       kValidation, "recipients"},
  };
  adapters::controller::ExpectRefusals(cases);
  EXPECT_EQ(Ok(admin->ListTemplates(Request().dump()))["templates"].size(), 4u) << "nothing refused was stored";
}

// Puts markup into the owner's name, the typed body and a free-form value, then reads the queued
// HTML as a parser sees it. A plain search of the text would not do: escaped markup still holds
// words such as onerror, though it makes no element.
TEST_F(CommunicationRoadTest, HostileMarkdownAndValuesAreInertInTheQueuedHTML) {
  auto admin = Controller(admin_, admin_);
  // The placeholder inside the name would turn into "Villa Brisas" if filled values were scanned
  // again, which is what the last check looks for.
  House("X1", "<img src=x onerror=alert(1)>{{tenantName}}", "x1@example.com");
  const std::string body =
      "Hola {{ownerName}}\n\n<script>alert('md')</script>\n\n<a href=\"javascript:alert(2)\" onclick=\"x()\">a</a>\n\n"
      "[enlace](javascript:alert(3)) [bien](https://example.com/p) {{title}}";
  // No templateId this time, so the subject and body typed here are the ones sent, with title
  // filled from freeFormVars.
  Json reply = Ok(admin->SendCommunication(
      Request({{"channel", "email"}, {"subject", "Aviso {{title}}"}, {"bodyMd", body},
               {"freeFormVars", {{"title", "<b onmouseover=\"y()\">T</b> [x](javascript:alert(4))"}}},
               {"recipients", Json::array({{{"houseId", "X1"}}})}})
          .dump()));
  WaitFor(reply["batchId"], "completed");
  auto mails = Mails(1);
  ASSERT_EQ(mails.size(), 1u);
  const Json& mail = mails["x1@example.com"];
  EXPECT_EQ(mail["subject"], "Aviso <b onmouseover=\"y()\">T</b> [x](javascript:alert(4))")
      << "a subject is plain text, sent as typed";
  const std::string html = mail["message"];

  // The tree points into the parsed text, so html must outlive it, and the test owns the tree
  // until gumbo_destroy_output.
  GumboOutput* out = gumbo_parse(html.c_str());
  int anchors = 0;
  Walk(out->root, [&](const GumboElement& e) {
    EXPECT_NE(e.tag, GUMBO_TAG_SCRIPT);
    EXPECT_NE(e.tag, GUMBO_TAG_IMG) << "the owner's markup is text";
    EXPECT_NE(e.tag, GUMBO_TAG_B) << "the free-form value's markup is text";
    for (unsigned i = 0; i < e.attributes.length; ++i) {
      const auto* a = static_cast<const GumboAttribute*>(e.attributes.data[i]);
      const std::string name = a->name;
      const std::string value = a->value;
      // rfind from position 0 tests only the start of the name: onclick gives 0 and fails, href
      // does not.
      EXPECT_NE(name.rfind("on", 0), 0u) << "event attribute " << name;
      EXPECT_EQ(value.find("javascript:"), std::string::npos) << name << "=" << value;
    }
    if (e.tag == GUMBO_TAG_A) {
      ++anchors;
      // Null for an anchor left without an address, so it is tested before use. On the ordinary
      // link the rel keeps the opened page from reaching its opener and from receiving the
      // referrer.
      const GumboAttribute* href = gumbo_get_attribute(&e.attributes, "href");
      if (href && std::string(href->value) == "https://example.com/p") {
        const GumboAttribute* rel = gumbo_get_attribute(&e.attributes, "rel");
        // A failed ASSERT leaves just this lambda, so the walk goes on and the tree is still
        // released below.
        ASSERT_NE(rel, nullptr);
        EXPECT_STREQ(rel->value, "noopener noreferrer");
      }
    }
  });
  gumbo_destroy_output(&kGumboDefaultOptions, out);
  EXPECT_GE(anchors, 1);
  EXPECT_NE(html.find("&lt;img src=x onerror=alert(1)&gt;{{tenantName}}"), std::string::npos)
      << "a value holding a placeholder is not filled again";
  EXPECT_EQ(html.find("Villa Brisas"), std::string::npos);
}

// Stops a batch of eight while its workers are held and checks the counts: what was being sent
// fails, what had not begun is in neither count, and an earlier batch keeps its result.
TEST_F(CommunicationRoadTest, AbortDuringASlowSendKeepsTheSentCount) {
  // The staff wrapper admits the treasurer, so sending and aborting through `admin` are the
  // treasurer's acts.
  auto admin = Controller(admin_, treasurer_);
  Json recipients = Json::array();
  for (int i = 1; i <= 8; ++i) {
    House("S" + std::to_string(i), "Dueño", "s" + std::to_string(i) + "@example.com");
    recipients.push_back({{"houseId", "S" + std::to_string(i)}});
  }
  // The first batch goes out at full speed and stays in the manager for polling.
  Json first = Ok(admin->SendCommunication(
      Request({{"channel", "email"}, {"subject", "Uno"}, {"bodyMd", "Hola"}, {"recipients", Json::array({recipients[0]})}})
          .dump()));
  WaitFor(first["batchId"], "completed");
  sender_->slow = true;
  Json reply = Ok(admin->SendCommunication(
      Request({{"channel", "email"}, {"subject", "Lento"}, {"bodyMd", "Hola"}, {"recipients", recipients}}).dump()));
  const std::string batch = reply["batchId"];
  EXPECT_NE(batch, first["batchId"]);
  // Polls for at most 3000 x 10 ms = 30 seconds. The abort must wait until all five workers hold a
  // send, or fewer than 5 would end as failed.
  for (int i = 0; i < 3000 && sender_->started.load() < 5; ++i) std::this_thread::sleep_for(10ms);
  ASSERT_EQ(sender_->started.load(), 5) << "five workers, each holding one e-mail";

  // Another community's staff cannot see or stop the batch.
  auto other = Controller(std::nullopt, entity::ReconstructStaff("otra-comunidad", "X", *domain::vo::NewEmail("o@example.com"),
                                                                 entity::kStaffRoleAdmin, entity::kStaffStatusActive));
  // The abort answers success although it stops nothing, so the reply does not tell whether such a
  // batch exists.
  EXPECT_EQ(Ok(other->AbortSend(Request({{"batchId", batch}}).dump())), (Json{{"success", true}}));
  EXPECT_EQ(Ok(other->GetSendProgress(Request({{"batchId", batch}}).dump())),
            (Json{{"batchId", batch}, {"sent", 0}, {"failed", 0}, {"unconfirmed", 0}, {"completed", false}}));
  EXPECT_EQ(Ok(other->GetSendProgress(Request({{"batchId", first["batchId"]}}).dump()))["sent"], 0);

  // A treasurer of the community aborts it.
  EXPECT_EQ(Ok(admin->AbortSend(Request({{"batchId", batch}}).dump())), (Json{{"success", true}}));
  auto records = WaitFor(batch, "aborted");
  const Json& last = records.back();
  EXPECT_EQ(last["status"], "aborted");
  // The five held sends end as failed and the three still waiting are not counted, so the sum is 0
  // + 5 = 5, below the 8 recipients.
  EXPECT_EQ(last["sent"], 0);
  EXPECT_EQ(last["failed"], 5);
  EXPECT_LT(last["sent"].get<int>() + last["failed"].get<int>(), 8);
  EXPECT_EQ(Ok(admin->GetSendProgress(Request({{"batchId", first["batchId"]}}).dump())),
            (Json{{"batchId", first["batchId"]}, {"sent", 1}, {"failed", 0}, {"unconfirmed", 0}, {"completed", true}}));
  EXPECT_EQ(Ok(admin->AbortSend(Request({{"batchId", "COMM-0"}}).dump())), (Json{{"success", true}}));
}

// A batch answers to the staff member and community that started it: through
// the same controller, anyone else's abort leaves it running and anyone else's
// progress query reads it as unknown; its starter sees and stops it.
TEST_F(CommunicationRoadTest, ABatchAnswersOnlyTheStaffMemberAndCommunityThatStartedIt) {
  // The test changes the member inside this wrapper to speak as someone else through the same
  // controller, and so to the same running batch.
  auto caller = testsupport::fake::AdmitAs(*treasurer_);
  auto parts = InitCommunicationController({store_, table_, sender_, testsupport::fake::Refusing(), nullptr, caller, clock_});
  parts.controller->SetShellContext(shell::WithRuntime(ctx_, events_));
  auto controller = parts.controller;
  Json recipients = Json::array();
  for (int i = 1; i <= 3; ++i) {
    House("W" + std::to_string(i), "Dueño", "w" + std::to_string(i) + "@example.com");
    recipients.push_back({{"houseId", "W" + std::to_string(i)}});
  }
  sender_->slow = true;
  Json reply = Ok(controller->SendCommunication(
      Request({{"channel", "email"}, {"subject", "Aviso"}, {"bodyMd", "Hola"}, {"recipients", recipients}}).dump()));
  const std::string batch = reply["batchId"];
  // Three recipients are fewer than the five workers, so all the sends are held at once and none
  // waits its turn.
  for (int i = 0; i < 3000 && sender_->started.load() < 3; ++i) std::this_thread::sleep_for(10ms);
  ASSERT_EQ(sender_->started.load(), 3);

  // The first shares the community but not the address, the second neither, the third the address
  // but not the community: a check of just one of the two would let one of them through.
  const std::pair<const char*, entity::Staff> others[] = {
      {"another staff member of the community", *admin_},
      {"another community's administrator",
       entity::ReconstructStaff("otra-comunidad", "X", *domain::vo::NewEmail("o@example.com"), entity::kStaffRoleAdmin,
                                entity::kStaffStatusActive)},
      {"the starter's address in another community",
       entity::ReconstructStaff("otra-comunidad", "Tesorera", *domain::vo::NewEmail("tesorera@example.com"),
                                entity::kStaffRoleTreasurer, entity::kStaffStatusActive)},
  };
  const Json unknown{{"batchId", batch}, {"sent", 0}, {"failed", 0}, {"unconfirmed", 0}, {"completed", false}};
  for (const auto& [name, member] : others) {
    SCOPED_TRACE(name);
    caller->member = member;
    EXPECT_EQ(Ok(controller->AbortSend(Request({{"batchId", batch}}).dump())), (Json{{"success", true}}))
        << "answered as for an unknown batch";
    EXPECT_EQ(Ok(controller->GetSendProgress(Request({{"batchId", batch}}).dump())), unknown);
  }
  EXPECT_FALSE(sender_->HeldContextEnded()) << "nobody else's abort reached the batch";
  caller->member = *treasurer_;
  EXPECT_EQ(Ok(controller->GetSendProgress(Request({{"batchId", batch}}).dump()))["completed"], false);
  EXPECT_EQ(Ok(controller->AbortSend(Request({{"batchId", batch}}).dump())), (Json{{"success", true}}));
  EXPECT_TRUE(sender_->HeldContextEnded());
  auto records = WaitFor(batch, "aborted");
  ASSERT_FALSE(records.empty());
  EXPECT_EQ(records.back()["status"], "aborted");
  // An aborted batch counts as completed. An unknown one answers false, so this also shows that
  // the starter can still find it.
  EXPECT_EQ(Ok(controller->GetSendProgress(Request({{"batchId", batch}}).dump()))["completed"], true);
}

// With the administrator's wrapper refusing and the staff one admitting a treasurer, the four
// methods that change templates must answer "forbidden", while listing and sending get past the
// wrapper.
TEST_F(CommunicationRoadTest, TreasurersReadAndSendButNeverChangeTemplates) {
  auto treasurer = Controller(std::nullopt, treasurer_);
  for (const char* method : {"CreateTemplate", "UpdateTemplate", "DeleteTemplate", "SeedBuiltInTemplates"}) {
    auto object = adapters::controller::BindCommunicationController(treasurer);
    // The requests carry no template fields, yet the answer is "forbidden" and not a missing name:
    // the role is judged before the content.
    EXPECT_EQ(testsupport::ErrorText(testsupport::CallBound(object, method, Json::array({Request()}))), "forbidden") << method;
  }
  EXPECT_EQ(Ok(treasurer->ListTemplates(Request().dump())), (Json{{"templates", Json::array()}}));
  EXPECT_EQ(Err(treasurer->SendCommunication(
                Request({{"channel", "email"}, {"subject", "s"}, {"bodyMd", "b"}, {"recipients", Json::array()}}).dump())),
            "send communication: at least one recipient is required");
  EXPECT_EQ(Err(treasurer->SendCommunication(Request({{"recipients", "no"}}).dump())).empty(), false);
}

}  // namespace
}  // namespace tolvia::main
