// Pressing a create form's button again on the local table: every press of one
// opened form carries the form's submission key, so a press after a failure
// whose outcome could not be told finds the record an earlier press stored and
// answers it as stored, instead of storing a second one. The controllers run
// over the real table; the access wrapper admits a fixed membership.

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "internal/adapters/controller/charge_controller.hpp"
#include "internal/adapters/controller/communication_controller.hpp"
#include "internal/adapters/controller/finance_controller.hpp"
#include "internal/adapters/controller/payment_controller.hpp"
#include "internal/application/charge/charge.hpp"
#include "internal/application/communication/template_crud.hpp"
#include "internal/application/communication/template_use_cases.hpp"
#include "internal/application/finance/period_summary.hpp"
#include "internal/application/finance/transactions.hpp"
#include "internal/application/payment/register_payment.hpp"
#include "internal/domain/entity/residence.hpp"
#include "internal/domain/entity/staff.hpp"
#include "internal/domain/entity/submission.hpp"
#include "internal/domain/entity/tenant.hpp"
#include "internal/domain/repository/charge_repository.hpp"
#include "internal/domain/repository/communication_template_repository.hpp"
#include "internal/domain/repository/payment_repository.hpp"
#include "internal/domain/repository/residence_repository.hpp"
#include "internal/domain/repository/tenant_repository.hpp"
#include "internal/domain/repository/transaction_repository.hpp"
#include "internal/domain/vo/email.hpp"
#include "internal/application/invitation/invitation.hpp"
#include "internal/testsupport/fake/email_sender.hpp"
#include "internal/testsupport/fake/fixed_clock.hpp"
#include "internal/testsupport/fake/member_wrapper.hpp"
#include "internal/testsupport/fake/user_pool.hpp"
#include "internal/testsupport/answer_proxy.hpp"
#include "internal/testsupport/repos.hpp"
#include "internal/testsupport/services.hpp"
#include "internal/testsupport/signin.hpp"
#include "internal/testsupport/table.hpp"

namespace tolvia::adapters::controller {
namespace {

namespace entity = domain::entity;
namespace vo = domain::vo;
using base::Json;

// Sends create forms through the controllers and counts records through the repositories, so an
// answer is checked against what the table holds. RoadsOn builds use cases and controllers on one
// store; SetUp calls it for the direct store, and the last test calls it again for a store behind
// a proxy while still counting on the direct one. Both sets share mail_ and pool_, so messages and
// accounts add up over both. Each test has its own tenant, which makes counts start at zero. These
// two keys stand for two opened forms.
constexpr const char* kKeyA = "00112233445566778899aabbccddeeff";
constexpr const char* kKeyB = "ffeeddccbbaa99887766554433221100";

// The controllers of the four create roads whose records have random
// identifiers, on one store (direct, or through a proxy).
struct Roads {
  std::shared_ptr<domain::repository::PaymentRepository> payments;
  std::shared_ptr<domain::repository::ChargeRepository> charges;
  std::shared_ptr<domain::repository::TransactionRepository> transactions;
  std::shared_ptr<domain::repository::CommunicationTemplateRepository> templates;
  // The use cases are kept as well because the late-answer test passes its own context, which it
  // cancels during the call.
  std::shared_ptr<application::payment::RegisterPayment> register_payment;
  std::shared_ptr<application::charge::RegisterCharge> register_charge;
  std::shared_ptr<application::invitation::CreateInvitation> create_invitation;
  std::shared_ptr<PaymentController> payment;
  std::shared_ptr<ChargeController> charge;
  std::shared_ptr<FinanceController> finance;
  std::shared_ptr<CommunicationController> communication;
};

// The counters are public because the lambdas of Road reach them through a SubmissionRoadTest
// pointer, and C++ refuses protected access through a base pointer even inside a derived test. A
// test works on roads_ after SetUp has stored the tenant and its house A1.
class SubmissionRoadTest : public ::testing::Test {
 public:
  std::size_t ChargesOfA1() {
    auto list = roads_.charges->FindByResidence(ctx_, tenant_id_, "A1");
    EXPECT_TRUE(list) << testsupport::ErrorText(list);
    // A failed read is reported above and then counts as 0; the function returns a value, so it
    // cannot use a fatal assertion.
    return list ? list->size() : 0;
  }
  std::size_t Transactions() {
    // The period runs from a default base::Time to 24 * 400 hours, or 400 days, from now, wide
    // enough for the dateLogged of 2025-03-10 that the forms send.
    auto list = roads_.transactions->FindByPeriod(ctx_, tenant_id_, base::Time{}, base::Now() + std::chrono::hours(24 * 400));
    EXPECT_TRUE(list) << testsupport::ErrorText(list);
    return list ? list->size() : 0;
  }
  std::size_t Templates() {
    auto list = roads_.templates->ListByTenant(ctx_, tenant_id_);
    EXPECT_TRUE(list) << testsupport::ErrorText(list);
    return list ? list->size() : 0;
  }

 protected:
  void SetUp() override {
    TOLVIA_REQUIRE_SERVICES();
    store_ = testsupport::ConnectStore();
    // A tenant id of its own keeps records of other tests and runs out of the counts.
    tenant_id_ = testsupport::UniqueName("t-submit");
    auto tenants = testsupport::NewTenantRepo(store_.client, store_.table);
    ASSERT_TRUE(tenants->Create(ctx_, entity::ReconstructTenant(tenant_id_, "Villa Clave", 5, 3, "", "")));
    auto residences = testsupport::NewResidenceRepo(store_.client, store_.table);
    auto mail = vo::NewEmail("casa@example.com");
    ASSERT_TRUE(mail);
    ASSERT_TRUE(residences->Create(ctx_, entity::ReconstructResidence(tenant_id_, "A1", "Ana", *mail, {},
                                                                      vo::MoneyFromCents(5000),
                                                                      entity::kResidenceStatusActive, "")));
    auto email = vo::NewEmail("admin@example.com");
    ASSERT_TRUE(email);
    // Must be set before RoadsOn, which hands auth_ to every controller it builds.
    auth_ = testsupport::fake::AdmitAs(
        entity::ReconstructStaff(tenant_id_, "Admin", *email, entity::kStaffRoleAdmin, entity::kStaffStatusActive));
    roads_ = RoadsOn(store_);
  }

  // Builds repositories, use cases and controllers on the given store alone, so the key
  // reservations and the records land in one table. Wrapper, sender and pool come from the fixture
  // and are shared by each set of roads.
  Roads RoadsOn(const testsupport::Store& store) {
    Roads r;
    auto residences = testsupport::NewResidenceRepo(store.client, store.table);
    auto tenants = testsupport::NewTenantRepo(store.client, store.table);
    r.payments = testsupport::NewPaymentRepo(store.client, store.table);
    r.charges = testsupport::NewChargeRepo(store.client, store.table);
    r.transactions = testsupport::NewTransactionRepo(store.client, store.table);
    r.templates = testsupport::NewCommunicationTemplateRepo(store.client, store.table);
    // Payments and charges are given this repository; transactions and templates are built without
    // it, yet the same key must lead them back to the stored record too.
    auto submissions = testsupport::NewSubmissionRepo(store.client, store.table);
    r.register_payment = application::payment::NewRegisterPayment(
        {.payments = r.payments, .residences = residences, .tenants = tenants, .sender = mail_,
         .submissions = submissions});
    r.register_charge = application::charge::NewRegisterCharge(
        r.charges, residences, tenants, mail_, nullptr,
        [](const application::ports::ChargeReceiptData& d) { return "<p>" + d.charge_id + "</p>"; }, submissions);
    auto clock = testsupport::fake::NewFixedClock(2025, 3, 15);
    r.create_invitation = application::invitation::NewCreateInvitation(
        testsupport::NewInvitationRepo(store.client, store.table, clock),
        testsupport::NewStaffRepo(store.client, store.table), tenants, pool_, pool_, mail_, clock);
    PaymentUseCases uc;
    uc.register_payment = r.register_payment;
    r.payment = NewPaymentController(uc, auth_);
    r.charge = NewChargeController({r.register_charge, nullptr, nullptr}, auth_);
    r.finance = NewFinanceController({application::finance::NewRecordTransaction(r.transactions), nullptr, nullptr,
                                      nullptr, nullptr},
                                     auth_);
    CommunicationControllerDeps deps;
    deps.templates = application::communication::NewTemplateUseCases(
        application::communication::NewTemplateCRUD(r.templates));
    deps.admin_auth = auth_;
    deps.staff_auth = auth_;
    r.communication = NewCommunicationController(std::move(deps));
    return r;
  }

  // Takes the form by value, because it adds the token; the caller's Json stays as it was and can
  // be pressed again.
  static base::Request Req(Json fields) {
    fields["token"] = "id-token";
    return base::Request(fields);
  }

  // Sent receipts and invitations of one kind.
  std::size_t Sent(std::string_view kind) const {
    std::size_t n = 0;
    for (const auto& m : mail_->sent) n += m.kind == kind ? 1 : 0;
    return n;
  }

  base::Context ctx_ = base::Background();
  std::shared_ptr<testsupport::fake::EmailSender> mail_ = std::make_shared<testsupport::fake::EmailSender>();
  std::shared_ptr<testsupport::fake::UserPool> pool_ = std::make_shared<testsupport::fake::UserPool>();
  testsupport::Store store_;
  std::string tenant_id_;
  std::shared_ptr<testsupport::fake::MemberWrapper> auth_;
  Roads roads_;
};

// Each road: the form as the interface sends it, the key of its identifier in
// the answer, and how many of its records the community holds.
struct Road {
  const char* name;
  std::function<base::Result<Json>(const Roads&, const Json&)> call;
  Json form;
  const char* id_key;
  std::function<std::size_t(SubmissionRoadTest*)> stored;
};

TEST_F(SubmissionRoadTest, PressingAgainWithTheSameKeyAnswersTheStoredRecordAndStoresNoSecond) {
  // The order is used again below: index 0 is the charge and index 1 the transaction. Payments
  // have a test of their own, since a second form for the same month is refused there instead of
  // stored.
  const std::vector<Road> roads = {
      {"charge", [](const Roads& r, const Json& j) { return r.charge->RegisterCharge(Req(j)); },
       Json{{"houseId", "A1"}, {"amountCents", 1500}, {"concept", "Multa por ruido"}}, "chargeId",
       [](SubmissionRoadTest* t) { return t->ChargesOfA1(); }},
      {"transaction", [](const Roads& r, const Json& j) { return r.finance->RecordTransaction(Req(j)); },
       Json{{"type", "EXPENSE"}, {"amountCents", 2500}, {"description", "Jardinería"}, {"dateLogged", "2025-03-10"}},
       "transactionId", [](SubmissionRoadTest* t) { return t->Transactions(); }},
      {"template", [](const Roads& r, const Json& j) { return r.communication->CreateTemplate(Req(j)); },
       Json{{"name", "Aviso de agua"}, {"category", "general"}, {"subject", "Corte"}, {"body", "Mañana"}}, "id",
       [](SubmissionRoadTest* t) { return t->Templates(); }},
  };
  for (const Road& road : roads) {
    SCOPED_TRACE(road.name);
    Json keyed = road.form;
    // All three roads get the same key, and each must still store its own record: a key used for a
    // charge does not block a transaction.
    keyed["submissionKey"] = kKeyA;
    auto first = road.call(roads_, keyed);
    ASSERT_TRUE(first) << first.error().Text();
    auto again = road.call(roads_, keyed);
    ASSERT_TRUE(again) << again.error().Text();
    // Identifiers are random, so equal ones mean that the second press answered the first record.
    EXPECT_EQ((*again)[road.id_key], (*first)[road.id_key]);
    EXPECT_EQ(road.stored(this), 1u);
  }
  // A form opened again (another key) is another record, where the road allows two.
  Json charge = roads[0].form;
  // The data equals the first charge's, so the key alone makes it a second record: 1 + 1 = 2.
  charge["submissionKey"] = kKeyB;
  ASSERT_TRUE(roads_.charge->RegisterCharge(Req(charge)));
  EXPECT_EQ(ChargesOfA1(), 2u);
  Json tx = roads[1].form;
  tx["submissionKey"] = kKeyB;
  ASSERT_TRUE(roads_.finance->RecordTransaction(Req(tx)));
  EXPECT_EQ(Transactions(), 2u);
  // Without a key (an older caller) each press is a new record, as before.
  ASSERT_TRUE(roads_.finance->RecordTransaction(Req(roads[1].form)));
  // Two equal forms without a key come on top of the two keyed ones: 2 + 2 = 4.
  ASSERT_TRUE(roads_.finance->RecordTransaction(Req(roads[1].form)));
  EXPECT_EQ(Transactions(), 4u);
}

TEST_F(SubmissionRoadTest, APaymentPressedAgainIsAnsweredAsStoredWhileAnotherFormMeetsTheTakenMonth) {
  const Json form{{"houseId", "A1"}, {"amountCents", 5000}, {"monthPaid", "2025-03"}, {"submissionKey", kKeyA}};
  auto first = roads_.payment->RegisterPayment(Req(form));
  ASSERT_TRUE(first) << first.error().Text();
  auto again = roads_.payment->RegisterPayment(Req(form));
  ASSERT_TRUE(again) << again.error().Text();
  EXPECT_EQ((*again)["paymentId"], (*first)["paymentId"]);
  // House A1 and month 2025-03 give the prefix PAY-A1-2503-, and four more characters follow, of
  // which just the number is checked.
  EXPECT_TRUE((*first)["paymentId"].get<std::string>().starts_with("PAY-A1-2503-"));
  EXPECT_EQ((*first)["paymentId"].get<std::string>().size(), std::string("PAY-A1-2503-XXXX").size());

  // The same month from another opened form is the month another
  // registration took.
  Json other = form;
  other["submissionKey"] = kKeyB;
  Json unkeyed = form;
  unkeyed.erase("submissionKey");
  // One form has another key and one has none. Both send the stored payment's exact data, so being
  // refused shows that equal data alone does not count as a repeated press.
  for (const Json& j : {other, unkeyed}) {
    auto taken = roads_.payment->RegisterPayment(Req(j));
    ASSERT_FALSE(taken);
    EXPECT_EQ(taken.error().Code(), base::ErrorCode::kConflict);
    EXPECT_EQ(taken.error().Text(), "month already has a registered payment");
  }
  auto stored = roads_.payments->FindByResidenceAndMonth(ctx_, tenant_id_, "A1", "2025-03");
  ASSERT_TRUE(stored && stored->has_value());
  EXPECT_EQ((*stored)->PaymentID(), (*first)["paymentId"]);
}

TEST_F(SubmissionRoadTest, AMalformedKeyIsRefusedOnItsFieldAndNothingIsStored) {
  // A good key is 32 lower-case hexadecimal digits, and each value departs from that in its own
  // way: upper-case letters in the right length, 4 digits, 33 characters, dashes, 4096 characters,
  // and a number where text is expected.
  const std::vector<Json> keys = {"ABCDEF00112233445566778899aabbcc", "0011", std::string(33, 'a'),
                                  "00112233-4455-6677-8899-aabbccddeeff", std::string(4096, 'f'), 42};
  for (const Json& key : keys) {
    SCOPED_TRACE(key.dump().substr(0, 40));
    // Apart from the key the forms are valid, so the key is the one thing to refuse, and all four
    // roads must refuse it alike.
    std::vector<base::Result<Json>> answers;
    answers.push_back(roads_.charge->RegisterCharge(
        Req({{"houseId", "A1"}, {"amountCents", 1500}, {"concept", "Multa"}, {"submissionKey", key}})));
    answers.push_back(roads_.finance->RecordTransaction(Req(
        {{"type", "INCOME"}, {"amountCents", 100}, {"description", "Cuota"}, {"dateLogged", "2025-03-10"},
         {"submissionKey", key}})));
    answers.push_back(roads_.communication->CreateTemplate(
        Req({{"name", "Aviso"}, {"category", "general"}, {"subject", "S"}, {"body", "B"}, {"submissionKey", key}})));
    answers.push_back(roads_.payment->RegisterPayment(
        Req({{"houseId", "A1"}, {"amountCents", 5000}, {"monthPaid", "2025-04"}, {"submissionKey", key}})));
    for (const auto& answer : answers) {
      ASSERT_FALSE(answer);
      EXPECT_EQ(answer.error().Code(), base::ErrorCode::kValidation);
      EXPECT_EQ(answer.error().Field(), "submissionKey");
    }
  }
  // Six keys on four roads make 24 refused presses, and none may leave a record.
  EXPECT_EQ(ChargesOfA1(), 0u);
  EXPECT_EQ(Transactions(), 0u);
  EXPECT_EQ(Templates(), 0u);
  auto april = roads_.payments->FindByResidenceAndMonth(ctx_, tenant_id_, "A1", "2025-04");
  ASSERT_TRUE(april);
  EXPECT_FALSE(april->has_value());
}

// A key names one submission: the same key with other data (the amount edited
// after an unconfirmed save, another house or month, another text) is refused
// in Spanish, and the community holds the first record only.
TEST_F(SubmissionRoadTest, TheSameKeyWithOtherDataIsRefusedAndStoresNoSecondRecord) {
  // House B2 must exist, or the cases that change the house could be refused for an unknown house
  // instead of the reused key.
  auto mail = vo::NewEmail("b2@example.com");
  ASSERT_TRUE(mail);
  ASSERT_TRUE(testsupport::NewResidenceRepo(store_.client, store_.table)
                  ->Create(ctx_, entity::ReconstructResidence(tenant_id_, "B2", "Berta", *mail, {},
                                                              vo::MoneyFromCents(5000), entity::kResidenceStatusActive,
                                                              "")));
  auto payments_of = [this](const char* house) {
    auto list = roads_.payments->FindByResidence(ctx_, tenant_id_, house);
    EXPECT_TRUE(list) << testsupport::ErrorText(list);
    return list ? list->size() : 0;
  };
  struct Case {
    const char* name;
    std::function<base::Result<Json>(const Json&)> call;
    Json form;
    Json changes;  // what the second press changes
    std::function<std::size_t()> stored;
  };
  // The loop replaces this month, so that the three payment cases do not meet in one month.
  const Json payment{{"houseId", "A1"}, {"amountCents", 5000}, {"monthPaid", "2025-06"}};
  const Json charge{{"houseId", "A1"}, {"amountCents", 1500}, {"concept", "Multa por ruido"}};
  const Json tx{{"type", "EXPENSE"}, {"amountCents", 2500}, {"description", "Jardinería"}, {"dateLogged", "2025-03-10"}};
  const Json tmpl{{"name", "Aviso de agua"}, {"category", "general"}, {"subject", "Corte"}, {"body", "Mañana"}};
  auto pay = [this](const Json& j) { return roads_.payment->RegisterPayment(Req(j)); };
  auto charge_call = [this](const Json& j) { return roads_.charge->RegisterCharge(Req(j)); };
  // The order carries meaning: keys are paired by index, and the payment cases stand first because
  // their months are made from the index.
  const std::vector<Case> cases = {
      {"payment, amount", pay, payment, {{"amountCents", 6000}}, [&] { return payments_of("A1"); }},
      {"payment, month", pay, payment, {{"monthPaid", "2025-07"}}, [&] { return payments_of("A1"); }},
      {"payment, house", pay, payment, {{"houseId", "B2"}}, [&] { return payments_of("A1") + payments_of("B2"); }},
      {"charge, amount", charge_call, charge, {{"amountCents", 1600}}, [&] { return ChargesOfA1(); }},
      {"charge, house", charge_call, charge, {{"houseId", "B2"}},
       [&] {
         auto b2 = roads_.charges->FindByResidence(ctx_, tenant_id_, "B2");
         return ChargesOfA1() + (b2 ? b2->size() : 99);
       }},
      {"transaction, amount", [this](const Json& j) { return roads_.finance->RecordTransaction(Req(j)); }, tx,
       {{"amountCents", 2600}}, [&] { return Transactions(); }},
      {"template, body", [this](const Json& j) { return roads_.communication->CreateTemplate(Req(j)); }, tmpl,
       {{"body", "Pasado mañana"}}, [&] { return Templates(); }},
  };
  // One key for each of the seven cases; sharing one within a road would refuse the later case's
  // first press.
  const std::vector<std::string> keys = {"0102030405060708090a0b0c0d0e0f10", "1112131415161718191a1b1c1d1e1f20",
                                         "2122232425262728292a2b2c2d2e2f30", "3132333435363738393a3b3c3d3e3f40",
                                         "4142434445464748494a4b4c4d4e4f50", "5152535455565758595a5b5c5d5e5f60",
                                         "6162636465666768696a6b6c6d6e6f70"};
  for (std::size_t k = 0; k < cases.size(); ++k) {
    const Case& c = cases[k];
    SCOPED_TRACE(c.name);
    Json first = c.form;
    first["submissionKey"] = keys[k];
    // A house's month takes one payment, so index 0, 1 and 2 pay 2025-01, 2025-02 and 2025-03.
    if (std::string(c.name).starts_with("payment")) first["monthPaid"] = "2025-0" + std::to_string(k + 1);
    // Records stay from case to case, so each case counts from where it starts: the third payment
    // case starts at 2.
    const std::size_t before = c.stored();
    auto stored = c.call(first);
    ASSERT_TRUE(stored) << stored.error().Text();
    ASSERT_EQ(c.stored(), before + 1);
    Json edited = first;
    edited.update(c.changes);
    // The month case has index 1 and so moves from 2025-02 to 2025-06, a month without a payment.
    // The refusal therefore comes from the key and not from a taken month.
    if (c.changes.contains("monthPaid")) edited["monthPaid"] = "2025-0" + std::to_string(k + 5);
    auto again = c.call(edited);
    ASSERT_FALSE(again) << "a second record under one key: " << again->dump();
    EXPECT_EQ(again.error().Text(),
              "Este formulario ya se envió con otros datos; revise la lista antes de enviarlo de nuevo.");
    // A taken month has this same code, so the text above is what tells the two refusals apart.
    EXPECT_EQ(again.error().Code(), base::ErrorCode::kConflict);
    EXPECT_EQ(c.stored(), before + 1);
    // The first data under the same key is still the stored record.
    auto same = c.call(first);
    ASSERT_TRUE(same) << same.error().Text();
    EXPECT_EQ(c.stored(), before + 1);
  }
  // Three payment cases make three presses each, nine in all, yet three receipts: neither the
  // refused press nor the repeated one sends mail.
  EXPECT_EQ(Sent("receipt"), 3u) << "one receipt per payment";
  EXPECT_EQ(Sent("report"), 2u) << "one receipt per charge";
}

// The write's answer comes only after the call gave up waiting for it: the
// item is stored later, whatever the call was told. The press again with the
// same key finds it and answers it as stored.
TEST_F(SubmissionRoadTest, APressAfterAnAnswerThatCameTooLateFindsTheLateRecord) {
  // Presses go through the proxy, while the stored counts read store_ directly, so holding a write
  // does not disturb the counting.
  testsupport::AnswerLosingProxy proxy(testsupport::TableEndpoint());
  testsupport::Store through = testsupport::ConnectStoreThrough(proxy.Url());
  Roads late = RoadsOn(through);
  // The use cases take a parsed key where the controllers took text; parsing gives a result that
  // holds an optional, hence the two checks.
  auto key = entity::SubmissionKey::Parse(kKeyA);
  ASSERT_TRUE(key && key->has_value());

  struct Case {
    const char* name;
    // The context is a parameter because the first press gets one that is cancelled and the second
    // press gets ctx_.
    std::function<base::Result<std::string>(const base::Context&)> press;
    std::function<std::size_t()> stored;
    const char* mail_kind;  // what goes out once the record is answered as stored
    // Charge and payment first reserve the key with a put of their own; the invitation's record is
    // its first put, so it has 0.
    int reservations;       // puts of the press before its record's (the key's reservation)
  };
  const std::string invitee = testsupport::UniqueName("nueva") + "@example.com";
  const std::vector<Case> cases = {
      {"charge",
       [&](const base::Context& ctx) -> base::Result<std::string> {
         application::charge::RegisterChargeInput in{tenant_id_, "A1", 1500, "Multa", {}, "admin@example.com", *key};
         TOLVIA_TRY_ASSIGN(auto c, late.register_charge->Execute(ctx, in));
         return c.ChargeID();
       },
       [&] { return ChargesOfA1(); }, "report", 1},
      {"payment",
       [&](const base::Context& ctx) -> base::Result<std::string> {
         application::payment::RegisterPaymentInput in{tenant_id_, "A1", 5000, "2025-05", {}, "admin@example.com", "",
                                                       *key};
         TOLVIA_TRY_ASSIGN(auto p, late.register_payment->Execute(ctx, in));
         return p.PaymentID();
       },
       [&] {
         auto p = roads_.payments->FindByResidenceAndMonth(ctx_, tenant_id_, "A1", "2025-05");
         return p && p->has_value() ? std::size_t{1} : std::size_t{0};
       },
       "receipt", 1},
      // A new person: the pending invitation is stored late; pressing again
      // goes on from it (the account and the e-mail with its password).
      {"invitation",
       [&](const base::Context& ctx) -> base::Result<std::string> {
         application::invitation::CreateInvitationInput in{tenant_id_, invitee, "Nueva", "treasurer",
                                                           "admin@example.com", *key};
         TOLVIA_TRY_ASSIGN(auto made, late.create_invitation->Execute(ctx, in));
         return made.invitation.ID();
       },
       [&] {
         auto list = testsupport::NewInvitationRepo(store_.client, store_.table, testsupport::fake::NewFixedClock(2025, 3, 15))
                         ->ListByTenant(ctx_, tenant_id_);
         EXPECT_TRUE(list) << testsupport::ErrorText(list);
         return list ? list->size() : 0;
       },
       "invitation", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Counted from here on (a send the client repeats counts twice).
    const int held = proxy.WaitForHeld(0) + 1;
    // The total to wait for is the puts so far, plus the record's, plus its reservations. With n
    // puts before it, a charge waits for n + 1 + 1 = n + 2 and the invitation for n + 1.
    const int forwarded = proxy.WaitForForwarded("PutItem", 0) + 1 + c.reservations;
    // The reservations are let through, so that the put held back is the record's own.
    proxy.HoldRequests("PutItem", c.reservations);
    auto [call, end_call] = base::WithCancel(ctx_);
    // Runs beside the press, which keeps this thread busy while its write is held. It refers to
    // the proxy and is joined within the same round, so the proxy outlives it.
    std::jthread deadline([&proxy, held, end_call = end_call] {
      // If no write gets held, the context is left alone and the press ends by itself.
      if (proxy.WaitForHeld(held) < held) return;
      end_call();  // as the call's deadline would, with the write out
    });
    auto first = c.press(call);
    // Joined before Release, so the cancellation has surely happened while the write was still
    // out.
    deadline.join();
    EXPECT_FALSE(first) << "the call ended before its write was answered";
    proxy.Release();
    // The write now goes on without the press, so the count must wait until the proxy has passed
    // it on.
    ASSERT_GE(proxy.WaitForForwarded("PutItem", forwarded), forwarded);
    ASSERT_EQ(c.stored(), 1u) << "the late write is stored";
    // The first press ended before it could send; each case has its own kind of mail, so earlier
    // cases do not add to this.
    EXPECT_EQ(Sent(c.mail_kind), 0u);

    auto again = c.press(ctx_);
    ASSERT_TRUE(again) << again.error().Text();
    EXPECT_EQ(c.stored(), 1u);
    EXPECT_EQ(Sent(c.mail_kind), 1u) << "what the first press never got to send goes once";
  }
  // One call over all presses: the first press ended before it reached the pool, the second
  // created the account, and charges and payments did not use it.
  EXPECT_EQ(pool_->calls, (std::vector<std::string>{"create:" + invitee}));
}

}  // namespace
}  // namespace tolvia::adapters::controller
