// Every write road on the local services, with the table behind a proxy that
// lets the table carry out the request of the write and then loses its answer:
// the connection closed without an answer or a 500 answer (the HTTP client
// sends the request again and meets what its first send stored), the answer
// held past the call's end (the write is read back), or the request itself
// held until the call gave up (its outcome is unknown). What the caller is
// told, what the table holds and what went to the queue (the e-mails, on a
// queue of this test's own) must all say what the table holds. Writes of which
// nothing left are not stored and not read back.

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <map>
#include <set>
#include <thread>
#include <memory>
#include <string>
#include <vector>

#include "internal/application/charge/charge.hpp"
#include "internal/application/communication/template_crud.hpp"
#include "internal/application/finance/transactions.hpp"
#include "internal/application/invitation/invitation.hpp"
#include "internal/application/payment/register_payment.hpp"
#include "internal/application/payment/revert_payment.hpp"
#include "internal/application/payment/settle_month.hpp"
#include "internal/application/residence/residence.hpp"
#include "internal/application/staff/staff.hpp"
#include "internal/base/env.hpp"
#include "internal/base/json.hpp"
#include "internal/base/text.hpp"
#include "internal/cloud/attr.hpp"
#include "internal/cloud/config.hpp"
#include "internal/cloud/sqs.hpp"
#include "internal/domain/entity/communication_template.hpp"
#include "internal/domain/entity/invitation.hpp"
#include "internal/domain/entity/payment.hpp"
#include "internal/domain/entity/residence.hpp"
#include "internal/domain/entity/staff.hpp"
#include "internal/domain/entity/submission.hpp"
#include "internal/domain/entity/tenant.hpp"
#include "internal/domain/entity/transaction.hpp"
#include "internal/domain/vo/email.hpp"
#include "internal/domain/repository/write_outcome.hpp"
#include "internal/domain/vo/money.hpp"
#include "internal/infrastructure/cognito/client.hpp"
#include "internal/infrastructure/cognito/user_pool_accounts.hpp"
#include "internal/infrastructure/dynamodb/charge_repo.hpp"
#include "internal/infrastructure/dynamodb/invitation_repo.hpp"
#include "internal/infrastructure/dynamodb/keys.hpp"
#include "internal/infrastructure/dynamodb/payment_repo.hpp"
#include "internal/infrastructure/dynamodb/residence_repo.hpp"
#include "internal/infrastructure/dynamodb/staff_repo.hpp"
#include "internal/infrastructure/dynamodb/submission_repo.hpp"
#include "internal/testsupport/table.hpp"
#include "internal/infrastructure/dynamodb/template_repo.hpp"
#include "internal/infrastructure/dynamodb/tenant_repo.hpp"
#include "internal/infrastructure/dynamodb/transaction_repo.hpp"
#include "internal/testsupport/answer_proxy.hpp"
#include "internal/testsupport/queue_mail.hpp"
#include "internal/testsupport/services.hpp"
#include "internal/testsupport/services_fixture.hpp"
#include "main/staff_wiring.hpp"

namespace tolvia::main {
namespace {

namespace attr = cloud::attr;
namespace entity = domain::entity;
namespace store = infrastructure::dynamodb;
using base::Json;
using namespace std::chrono_literals;

class WriteResendTest : public ::testing::Test {
 protected:
  void SetUp() override {
    TOLVIA_REQUIRE_SERVICES();
    auto config = testsupport::ServicesConfig();
    ASSERT_TRUE(config);
    table_ = testsupport::ConnectTableBehindProxy();

    queue_ = std::make_unique<testsupport::TestQueue>(*config, "write-resend");
    ASSERT_FALSE(queue_->url().empty());
    sender_ = queue_->sender().email;

    auto pool_config = infrastructure::cognito::LoadConfigFromEnv();
    ASSERT_FALSE(pool_config.user_pool_id.empty());
    user_pool_ = infrastructure::cognito::NewClient(*config, pool_config);
    accounts_ = std::make_shared<infrastructure::cognito::UserPoolAccounts>(user_pool_);

    tenant_ = testsupport::AddCommunity(*store::NewTenantRepo(table_.direct.client, table_.direct.table), "resend",
                                        "Las Lomas", 5, 2);
    ASSERT_FALSE(tenant_.empty());
    payments_ = store::NewPaymentRepo(table_.through.client, table_.through.table);
    residences_ = store::NewResidenceRepo(table_.through.client, table_.through.table);
    tenants_ = store::NewTenantRepo(table_.through.client, table_.through.table);
    charges_ = store::NewChargeRepo(table_.through.client, table_.through.table);
    transactions_ = store::NewTransactionRepo(table_.through.client, table_.through.table);
    templates_ = store::NewCommunicationTemplateRepo(table_.through.client, table_.through.table);
    staff_ = store::NewStaffRepo(table_.through.client, table_.through.table);
    invitations_ = store::NewInvitationRepo(table_.through.client, table_.through.table, nullptr);
  }

  // The item under the key, read directly from the table.
  std::optional<Json> Stored(std::string_view pk, std::string_view sk) const {
    return testsupport::RawGet(table_.direct, pk, sk);
  }
  std::string StoredText(std::string_view pk, std::string_view sk, const char* name) const {
    auto item = Stored(pk, sk);
    return item ? attr::GetS(*item, name).value_or("") : "";
  }

  // A residence stored directly; its owner's address gets the receipts.
  void AddHouse(const std::string& house) {
    auto home = entity::NewResidence(tenant_, house, "Dueño " + house, Owner(house), domain::vo::MoneyFromCents(3000), "");
    ASSERT_TRUE(home) << home.error().Text();
    ASSERT_TRUE(store::NewResidenceRepo(table_.direct.client, table_.direct.table)->Create(ctx_, *home));
  }
  std::string Owner(const std::string& house) const { return "owner-" + base::ToLower(house) + "@example.com"; }
  std::string Address(const std::string& who) const { return who + "-" + base::ToLower(tenant_) + "@example.com"; }

  // An invitation stored directly: pending, or accepted by someone whose
  // membership is gone since.
  void AddInvitation(const std::string& email, bool accepted = false) {
    auto inv = entity::NewInvitation("inv-" + email, tenant_, email, "Invitada", entity::kStaffRoleTreasurer,
                                     Address("admin"), base::Now() + std::chrono::hours(72));
    ASSERT_TRUE(inv) << inv.error().Text();
    if (accepted) {
      ASSERT_TRUE(inv->Accept());
    }
    ASSERT_TRUE(store::NewInvitationRepo(table_.direct.client, table_.direct.table, nullptr)->Create(ctx_, *inv));
  }

  // A member stored directly, with an account in the user pool.
  void AddMember(const std::string& email, const entity::StaffRole& role) {
    auto member = entity::NewStaff(tenant_, "Miembro", email, role);
    ASSERT_TRUE(member) << member.error().Text();
    ASSERT_TRUE(store::NewStaffRepo(table_.direct.client, table_.direct.table)->Create(ctx_, *member));
    ASSERT_TRUE(accounts_->CreateUser(ctx_, email, "Temporal-123456", role.String(), tenant_));
  }

  // Every message on the queue (it is this test's own), counted by recipient.
  std::map<std::string, int> MailsByRecipient() { return queue_->CountByRecipient(); }

  // One write road: what it needs stored first, the call (through the proxy,
  // on the given context; what the caller is told, empty for done), what the
  // table and the user pool hold once it is done, and the one address that
  // then has exactly one e-mail ("" when none).
  struct Road {
    const char* name;
    const char* operation;  // the request of its write
    std::function<void()> setup;
    std::function<base::Error(const base::Context&)> run;
    std::function<void()> check;
    std::string mail_to;
  };
  std::vector<Road> Roads();
  // Every road with the answer of its write lost as `loss` once (see below).
  void RunResent(testsupport::AnswerLosingProxy::Loss loss);
  // The roads whose write is the last call they make on the caller's context.
  static bool WritesLast(const Road& road) {
    static const std::set<std::string> kMore = {"CreateInvitation", "AcceptInvitation", "DeleteStaff of a treasurer",
                                                "CreateInvitation again for someone whose membership was removed",
                                                "CreateStaff"};
    return !kMore.contains(road.name);
  }
  std::string id_;  // the record a road's run reports or its setup stored, for its check
  // The stores (through the proxy) and the queue of the payment roads.
  application::payment::ReceiptDeps Receipts() const {
    return {.payments = payments_, .residences = residences_, .tenants = tenants_, .sender = sender_};
  }

  base::Context ctx_ = base::Background();
  testsupport::TableBehindProxy table_;
  std::unique_ptr<testsupport::TestQueue> queue_;
  std::shared_ptr<application::ports::EmailSender> sender_;
  std::shared_ptr<infrastructure::cognito::Client> user_pool_;
  std::shared_ptr<infrastructure::cognito::UserPoolAccounts> accounts_;
  std::string tenant_;
  std::shared_ptr<store::PaymentRepo> payments_;
  std::shared_ptr<store::ResidenceRepo> residences_;
  std::shared_ptr<store::TenantRepo> tenants_;
  std::shared_ptr<store::ChargeRepo> charges_;
  std::shared_ptr<store::TransactionRepo> transactions_;
  std::shared_ptr<store::CommunicationTemplateRepo> templates_;
  std::shared_ptr<store::StaffRepo> staff_;
  std::shared_ptr<store::InvitationRepo> invitations_;
};

template <class T>
base::Error Told(const base::Result<T>& r) {
  return r ? base::Error() : r.error();
}

std::vector<WriteResendTest::Road> WriteResendTest::Roads() {
  const std::string& t = tenant_;  // the runs outlive this call: they use the fixture's own
  return {
      {"RegisterPayment", "PutItem", [&] { AddHouse("P1"); },
       [&](const base::Context& ctx) {
         auto got = application::payment::NewRegisterPayment(Receipts())
                        ->Execute(ctx, {t, "P1", 3000, "2025-03", {}, "t@example.com", ""});
         if (got) id_ = got->PaymentID();
         return Told(got);
       },
       [&] { EXPECT_EQ(StoredText(store::ResidencePK(t, "P1"), store::PaymentSK("2025-03"), "paymentID"), id_); },
       Owner("P1")},
      {"SettleMonth", "PutItem", [&] { AddHouse("S1"); },
       [&](const base::Context& ctx) {
         auto got = application::payment::NewSettlePayment(Receipts())
                        ->Execute(ctx, {t, "S1", "2025-04", "Condonación", "t@example.com"});
         if (got) id_ = got->PaymentID();
         return Told(got);
       },
       [&] {
         EXPECT_EQ(StoredText(store::ResidencePK(t, "S1"), store::PaymentSK("2025-04"), "paymentID"), id_);
         EXPECT_EQ(StoredText(store::ResidencePK(t, "S1"), store::PaymentSK("2025-04"), "status"), "settled");
       },
       Owner("S1")},
      {"CreateResidence", "PutItem", [] {},
       [&](const base::Context& ctx) {
         return Told(application::residence::NewCreateResidence(residences_)->Execute(
             ctx, {t, "C1", "Dueña C1", Owner("C1"), "", 4500, "t@example.com"}));
       },
       [&] { EXPECT_EQ(StoredText(store::ResidencePK(t, "C1"), store::kMetadataSK, "ownerName"), "Dueña C1"); }, ""},
      {"RecordTransaction", "PutItem", [] {},
       [&](const base::Context& ctx) {
         auto got = application::finance::NewRecordTransaction(transactions_)->Execute(
             ctx, {t, domain::vo::kTransactionTypeExpense, 5000, "Luz", "servicios", base::Now(), "t@example.com"});
         if (got) id_ = got->TransactionID();
         return Told(got);
       },
       [&] { EXPECT_EQ(StoredText(store::TenantPK(t), store::TransactionSK(id_), "description"), "Luz"); }, ""},
      {"RegisterCharge", "PutItem", [&] { AddHouse("G1"); },
       [&](const base::Context& ctx) {
         auto got = application::charge::NewRegisterCharge(charges_, residences_, tenants_, sender_, nullptr,
                                                            [](const application::ports::ChargeReceiptData&) {
                                                              return std::string("recibo");
                                                            })
                        ->Execute(ctx, {t, "G1", 2500, "Multa", {}, "t@example.com"});
         if (got) id_ = got->ChargeID();
         return Told(got);
       },
       [&] { EXPECT_EQ(StoredText(store::ResidencePK(t, "G1"), store::ChargeSK(id_), "concept"), "Multa"); },
       Owner("G1")},
      {"CreateInvitation", "PutItem", [] {},
       [&](const base::Context& ctx) {
         return Told(application::invitation::NewCreateInvitation(invitations_, staff_, tenants_, accounts_, accounts_,
                                                                 sender_, nullptr)
                         ->Execute(ctx, {t, Address("invited"), "Invitada", "treasurer", Address("admin")}));
       },
       [&] {
         EXPECT_EQ(StoredText(store::TenantPK(t), store::InviteSK(Address("invited")), "status"), "pending");
         auto waiting = accounts_->ReadAccount(ctx_, Address("invited"));
         EXPECT_TRUE(waiting && *waiting == application::ports::AccountState::kAwaitingFirstSignIn) << Told(waiting).Text();
       },
       Address("invited")},
      {"AcceptInvitation", "TransactWriteItems", [&] { AddInvitation(Address("accepting")); },
       [&](const base::Context& ctx) {
         return Told(application::invitation::AcceptInvitation(invitations_, staff_, nullptr)
                         .Execute(ctx, {t, Address("accepting")}));
       },
       [&] {
         EXPECT_EQ(StoredText(store::TenantPK(t), store::InviteSK(Address("accepting")), "status"), "accepted");
         EXPECT_TRUE(Stored(store::TenantPK(t), store::StaffUserSK(Address("accepting"))));
       },
       ""},
      {"RevertPaymentToPending", "UpdateItem",
       [&] {
         AddHouse("V1");
         auto p = entity::NewPayment(t, "V1", domain::vo::MoneyFromCents(3000), "2025-05", "t@example.com");
         ASSERT_TRUE(p) << p.error().Text();
         ASSERT_TRUE(p->Confirm());
         ASSERT_TRUE(store::NewPaymentRepo(table_.direct.client, table_.direct.table)->Create(ctx_, *p));
         id_ = p->PaymentID();
       },
       [&](const base::Context& ctx) {
         return Told(application::payment::NewRevertPaymentToPending(payments_)->Execute(ctx, {t, id_}));
       },
       [&] { EXPECT_EQ(StoredText(store::ResidencePK(t, "V1"), store::PaymentSK("2025-05"), "status"), "pending"); },
       ""},
      {"RevokeInvitation (DeclineInvitation's road too)", "UpdateItem", [&] { AddInvitation(Address("revoked")); },
       [&](const base::Context& ctx) {
         return Told(application::invitation::RevokeInvitation(invitations_).Execute(ctx, {t, Address("revoked")}));
       },
       [&] { EXPECT_EQ(StoredText(store::TenantPK(t), store::InviteSK(Address("revoked")), "status"), "revoked"); },
       ""},
      {"DeleteResidence", "DeleteItem", [&] { AddHouse("D1"); },
       [&](const base::Context& ctx) { return Told(application::residence::NewDeleteResidence(residences_)->Execute(ctx, {t, "D1"})); },
       [&] { EXPECT_FALSE(Stored(store::ResidencePK(t, "D1"), store::kMetadataSK)); }, ""},
      {"DeleteTransaction", "DeleteItem",
       [&] {
         auto tx = entity::NewTransaction(t, domain::vo::kTransactionTypeIncome, domain::vo::MoneyFromCents(100),
                                          "Donación", "", base::Now(), "t@example.com");
         ASSERT_TRUE(tx) << tx.error().Text();
         ASSERT_TRUE(store::NewTransactionRepo(table_.direct.client, table_.direct.table)->Save(ctx_, *tx));
         id_ = tx->TransactionID();
       },
       [&](const base::Context& ctx) { return Told(application::finance::NewDeleteTransaction(transactions_)->Execute(ctx, {t, id_})); },
       [&] { EXPECT_FALSE(Stored(store::TenantPK(t), store::TransactionSK(id_))); }, ""},
      {"DeleteTemplate", "DeleteItem",
       [&] {
         auto tmpl = entity::NewCommunicationTemplate(t, "Aviso", "Asunto", "Cuerpo", entity::kTemplateCategoryGeneral,
                                                      "t@example.com");
         ASSERT_TRUE(tmpl) << tmpl.error().Text();
         ASSERT_TRUE(
             store::NewCommunicationTemplateRepo(table_.direct.client, table_.direct.table)->Create(ctx_, *tmpl));
         id_ = tmpl->ID();
       },
       [&](const base::Context& ctx) { return Told(application::communication::NewTemplateCRUD(templates_)->DeleteTemplate(ctx, t, id_)); },
       [&] { EXPECT_FALSE(Stored(store::TenantPK(t), store::TemplateSK(id_))); }, ""},
      {"DeleteStaff of a treasurer", "DeleteItem", [&] { AddMember(Address("treasurer"), entity::kStaffRoleTreasurer); },
       [&](const base::Context& ctx) {
         return Told(InitStaff(staff_, tenants_, user_pool_, sender_, nullptr)
                         .use_cases.delete_staff->Execute(ctx, {Address("treasurer"), t}));
       },
       [&] { EXPECT_FALSE(Stored(store::TenantPK(t), store::StaffUserSK(Address("treasurer")))); }, ""},
      {"CreateInvitation again for someone whose membership was removed", "TransactWriteItems",
       [&] { AddInvitation(Address("back"), /*accepted=*/true); },
       [&](const base::Context& ctx) {
         return Told(application::invitation::NewCreateInvitation(invitations_, staff_, tenants_, accounts_, accounts_,
                                                                 sender_, nullptr)
                         ->Execute(ctx, {t, Address("back"), "De vuelta", "treasurer", Address("admin")}));
       },
       [&] {
         EXPECT_EQ(StoredText(store::TenantPK(t), store::InviteSK(Address("back")), "status"), "pending");
         EXPECT_EQ(StoredText(store::TenantPK(t), store::InviteSK(Address("back")), "name"), "De vuelta");
       },
       Address("back")},
      {"CreateStaff", "PutItem", [] {},
       [&](const base::Context& ctx) {
         return Told(InitStaff(staff_, tenants_, user_pool_, sender_, nullptr)
                         .use_cases.create_staff->Execute(ctx, {t, "Nueva", Address("new"), "treasurer"}));
       },
       [&] {
         EXPECT_EQ(StoredText(store::TenantPK(t), store::StaffUserSK(Address("new")), "role"), "treasurer");
         auto waiting = accounts_->ReadAccount(ctx_, Address("new"));  // the account stands too
         EXPECT_TRUE(waiting && *waiting == application::ports::AccountState::kAwaitingFirstSignIn) << Told(waiting).Text();
       },
       Address("new")},
  };
}

// Each road with the answer of its write lost as `loss` once, on a context of
// the call's own: the caller is told it is done, the request went again, the
// table holds it and its e-mail went once.
void WriteResendTest::RunResent(testsupport::AnswerLosingProxy::Loss loss) {
  std::map<std::string, int> expected_mails;
  for (const auto& road : Roads()) {
    SCOPED_TRACE(road.name);
    id_.clear();
    road.setup();
    if (::testing::Test::HasFatalFailure()) return;
    const int forwarded = table_.proxy->Forwarded(road.operation);
    const int lost = table_.proxy->Lost();
    table_.proxy->LoseAnswers(road.operation, loss, 0, 1);
    base::Error told = road.run(base::Background());
    EXPECT_FALSE(told) << told.Text();
    table_.proxy->PassAll();
    EXPECT_EQ(table_.proxy->Lost(), lost + 1);                          // the first send went unanswered
    EXPECT_GE(table_.proxy->Forwarded(road.operation), forwarded + 2);  // and was sent again
    road.check();
    if (!road.mail_to.empty()) expected_mails[road.mail_to] = 1;
  }
  std::map<std::string, int> mails = MailsByRecipient();
  for (const auto& [to, n] : expected_mails) EXPECT_EQ(mails[to], n) << to;
}

TEST_F(WriteResendTest, AWriteWhoseFirstSendStoredItIsReportedDone) {
  RunResent(testsupport::AnswerLosingProxy::Loss::kDrop);
}

TEST_F(WriteResendTest, AWriteAnswered500AfterStoringIsReportedDone) {
  RunResent(testsupport::AnswerLosingProxy::Loss::kServerError);
}

// The call's time runs out while the table's answer is on its way (held by
// the proxy; the call's context ends once it is held, as its deadline would):
// the write is read back, found stored, and the caller is told it is done.
TEST_F(WriteResendTest, AWriteAnsweredAfterTheCallsEndIsReadBackAsDone) {
  std::map<std::string, int> expected_mails;
  for (const auto& road : Roads()) {
    if (!WritesLast(road)) continue;
    SCOPED_TRACE(road.name);
    id_.clear();
    road.setup();
    if (::testing::Test::HasFatalFailure()) return;
    table_.proxy->LoseAnswers(road.operation, testsupport::AnswerLosingProxy::Loss::kWithhold, 0, 1);
    base::Error told;
    {
      testsupport::CancelOnLoss call(*table_.proxy, table_.proxy->Lost() + 1);
      told = road.run(call.ctx());
    }
    table_.proxy->PassAll();
    EXPECT_FALSE(told) << told.Text();
    road.check();
    if (!road.mail_to.empty()) expected_mails[road.mail_to] = 1;
  }
  std::map<std::string, int> mails = MailsByRecipient();
  for (const auto& [to, n] : expected_mails) EXPECT_EQ(mails[to], n) << to;
}

// The write's request reaches the table only after the call gave up (held by
// the proxy until then): its read-back finds nothing yet, and the caller is
// told the outcome is unknown, never that it failed; the table then carries
// it out.
TEST_F(WriteResendTest, AWriteCarriedOutAfterTheCallGaveUpIsOfUnknownOutcome) {
  for (const auto& road : Roads()) {
    if (!WritesLast(road)) continue;
    SCOPED_TRACE(road.name);
    id_.clear();
    road.setup();
    if (::testing::Test::HasFatalFailure()) return;
    const int forwarded = table_.proxy->Forwarded(road.operation);
    const int held = table_.proxy->WaitForHeld(0);
    table_.proxy->HoldRequests(road.operation);
    auto [ctx, cancel] = base::WithCancel(base::Background());
    base::Error told;
    {
      std::jthread ender([this, held, cancel = cancel] {
        table_.proxy->WaitForHeld(held + 1);
        cancel();
      });
      told = road.run(ctx);
    }
    ASSERT_TRUE(told);
    EXPECT_TRUE(domain::repository::IsOutcomeUnknown(told)) << told.Text();
    table_.proxy->Release();
    table_.proxy->WaitForForwarded(road.operation, forwarded + 1);
    // Carried out after all (a create's check needs the identifier that only
    // its success tells).
    if (!id_.empty() || std::string_view(road.operation) != "PutItem") road.check();
  }
}

// A stalled answer of the invitation's write (half of it, then silence) until
// the call's time is up: the invitation is read back as stored, so the call
// goes on to its end on a context of its own (the account and the e-mail) and
// the caller is told it is done; inviting again stores nothing more and sends
// no second e-mail.
TEST_F(WriteResendTest, AnInvitationWhoseAnswerStalledIsCompletedAsStored) {
  const std::string t = tenant_;
  auto invite = [&](const base::Context& ctx) {
    return application::invitation::NewCreateInvitation(invitations_, staff_, tenants_, accounts_, accounts_, sender_,
                                                        nullptr)
        ->Execute(ctx, {t, Address("stalled"), "Invitada", "treasurer", Address("admin")});
  };
  table_.proxy->LoseAnswers("PutItem", testsupport::AnswerLosingProxy::Loss::kHalf, 0, 1);
  base::Error told;
  {
    testsupport::CancelOnLoss call(*table_.proxy, table_.proxy->Lost() + 1);
    told = Told(invite(call.ctx()));
  }
  table_.proxy->PassAll();
  EXPECT_FALSE(told) << told.Text();
  EXPECT_EQ(StoredText(store::TenantPK(t), store::InviteSK(Address("stalled")), "status"), "pending");
  auto waiting = accounts_->ReadAccount(ctx_, Address("stalled"));
  EXPECT_TRUE(waiting && *waiting == application::ports::AccountState::kAwaitingFirstSignIn) << Told(waiting).Text();
  EXPECT_EQ(MailsByRecipient()[Address("stalled")], 1);

  auto again = invite(base::Background());
  EXPECT_FALSE(again) << "a second invitation of a pending one is refused";
  EXPECT_EQ(StoredText(store::TenantPK(t), store::InviteSK(Address("stalled")), "status"), "pending");
  EXPECT_EQ(MailsByRecipient()[Address("stalled")], 0) << "no second e-mail (the queue was read empty above)";
}

// A write of which nothing left (the table's connection refused, or the call's
// context ended before the first send) is not stored and not read back: its
// failure is no unknown outcome.
TEST_F(WriteResendTest, AWriteThatNeverLeftIsNotStoredAndNotReadBack) {
  AddHouse("N1");
  AddInvitation(Address("never"));
  auto payment = entity::NewPayment(tenant_, "N1", domain::vo::MoneyFromCents(3000), "2025-06", "t@example.com");
  ASSERT_TRUE(payment) << payment.error().Text();
  struct Write {
    const char* name;
    std::function<base::Status(const base::Context&)> write;
    std::function<void()> unchanged;
  };
  const std::vector<Write> writes = {
      {"a put", [&](const base::Context& ctx) { return payments_->Create(ctx, *payment); },
       [&] { EXPECT_FALSE(Stored(store::ResidencePK(tenant_, "N1"), store::PaymentSK("2025-06"))); }},
      {"an update", [&](const base::Context& ctx) { return invitations_->Revoke(ctx, tenant_, Address("never")); },
       [&] { EXPECT_EQ(StoredText(store::TenantPK(tenant_), store::InviteSK(Address("never")), "status"), "pending"); }},
      {"a delete", [&](const base::Context& ctx) { return residences_->Delete(ctx, tenant_, "N1"); },
       [&] { EXPECT_TRUE(Stored(store::ResidencePK(tenant_, "N1"), store::kMetadataSK)); }},
  };
  for (bool refused : {true, false}) {
    for (const auto& w : writes) {
      SCOPED_TRACE(std::string(w.name) + (refused ? ", connection refused" : ", context ended first"));
      const int reads = table_.proxy->Forwarded("BatchGetItem");
      auto [ctx, cancel] = base::WithCancel(base::Background());
      if (refused) {
        table_.proxy->RefuseConnections();
      } else {
        cancel();
      }
      auto got = w.write(ctx);
      table_.proxy->AcceptConnections();
      ASSERT_FALSE(got);
      EXPECT_FALSE(domain::repository::IsOutcomeUnknown(got.error())) << got.error().Text();
      EXPECT_EQ(got.error().Text().find("read-back"), std::string::npos) << got.error().Text();
      EXPECT_EQ(table_.proxy->Forwarded("BatchGetItem"), reads);
      w.unchanged();
    }
  }
}

// A charge or a payment pressed again with its form's submission key, in every
// way a press can meet its earlier one on the local table and queue: the
// record is stored once, every press is told that record, and its receipt
// reaches the queue once, whichever press stored it; never for a record that
// was reverted meanwhile.
class KeyedPressTest : public WriteResendTest {
 protected:
  void SetUp() override {
    WriteResendTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    submissions_ = store::NewSubmissionRepo(table_.through.client, table_.through.table);
  }

  struct Answer {
    std::string id;
    std::string status;
  };
  // A keyed road: the press of house `house` with `key` through the proxy on
  // `ctx` (the receipt by `sender`), the revert of its record, and how many
  // records the house holds.
  struct Keyed {
    const char* name;
    std::function<base::Result<Answer>(const base::Context&, const std::string&, const std::string&,
                                       std::shared_ptr<application::ports::EmailSender>)>
        press;
    std::function<base::Status(const std::string&)> revert;
    std::function<std::size_t(const std::string&)> stored;
    const char* reverted;  // the status a reverted record is answered with
  };
  std::vector<Keyed> KeyedRoads() {
    const std::string t = tenant_;
    return {
        {"RegisterCharge",
         [this, t](const base::Context& ctx, const std::string& house, const std::string& key,
                   std::shared_ptr<application::ports::EmailSender> sender) -> base::Result<Answer> {
           TOLVIA_TRY_ASSIGN(auto k, entity::SubmissionKey::Parse(key));
           auto charge = application::charge::NewRegisterCharge(
               charges_, residences_, tenants_, std::move(sender), nullptr,
               [](const application::ports::ChargeReceiptData& d) { return "recibo " + d.charge_id; }, submissions_);
           TOLVIA_TRY_ASSIGN(auto got, charge->Execute(ctx, {t, house, 2500, "Multa", {}, "t@example.com", k}));
           return Answer{got.ChargeID(), got.Status().String()};
         },
         [this, t](const std::string& id) { return application::charge::NewRevertCharge(charges_)->Execute(ctx_, {t, id}); },
         [this, t](const std::string& house) {
           auto list = charges_->FindByResidence(ctx_, t, house);
           EXPECT_TRUE(list) << Told(list).Text();
           return list ? list->size() : 0;
         },
         "reverted"},
        {"RegisterPayment",
         [this, t](const base::Context& ctx, const std::string& house, const std::string& key,
                   std::shared_ptr<application::ports::EmailSender> sender) -> base::Result<Answer> {
           TOLVIA_TRY_ASSIGN(auto k, entity::SubmissionKey::Parse(key));
           application::payment::ReceiptDeps deps = Receipts();
           deps.sender = std::move(sender);
           deps.submissions = submissions_;
           TOLVIA_TRY_ASSIGN(auto got, application::payment::NewRegisterPayment(deps)->Execute(
                                           ctx, {t, house, 3000, "2025-03", {}, "t@example.com", "", k}));
           return Answer{got.PaymentID(), got.Status().String()};
         },
         [this, t](const std::string& id) {
           return application::payment::NewRevertPaymentToPending(payments_)->Execute(ctx_, {t, id});
         },
         [this, t](const std::string& house) {
           auto list = payments_->FindByResidence(ctx_, t, house);
           EXPECT_TRUE(list) << Told(list).Text();
           return list ? list->size() : 0;
         },
         "pending"},
    };
  }
  // A fresh key and house of each case.
  std::string NextHouse() { return "K" + std::to_string(++houses_); }
  std::string NextKey() {
    char key[33];
    std::snprintf(key, sizeof key, "%032x", ++keys_);
    return key;
  }
  // The first press, whose record's write (after the key's reservation) is
  // held until the call gave up: told the outcome is unknown; the write then
  // lands.
  void PressGivingUp(const Keyed& road, const std::string& house, const std::string& key) {
    const int forwarded = table_.proxy->WaitForForwarded("PutItem", 0) + 2;
    const int held = table_.proxy->WaitForHeld(0);
    table_.proxy->HoldRequests("PutItem", 1);
    auto [ctx, cancel] = base::WithCancel(base::Background());
    {
      std::jthread ender([this, held, cancel = cancel] {
        table_.proxy->WaitForHeld(held + 1);
        cancel();
      });
      auto first = road.press(ctx, house, key, sender_);
      ASSERT_FALSE(first);
      EXPECT_TRUE(domain::repository::IsOutcomeUnknown(first.error())) << first.error().Text();
    }
    table_.proxy->Release();
    ASSERT_GE(table_.proxy->WaitForForwarded("PutItem", forwarded), forwarded);
    ASSERT_EQ(road.stored(house), 1u) << "the late write is stored";
  }

  std::shared_ptr<store::SubmissionRepo> submissions_;
  unsigned keys_ = 0;
  int houses_ = 0;
};

TEST_F(KeyedPressTest, PressedTwiceWithOneKeyIsOneRecordWithOneReceipt) {
  struct Timing {
    const char* name;
    // Both presses of house and key; their answers.
    std::function<std::pair<base::Result<Answer>, base::Result<Answer>>(const Keyed&, const std::string&,
                                                                        const std::string&)>
        presses;
  };
  const std::vector<Timing> timings = {
      {"after the first succeeded",
       [&](const Keyed& road, const std::string& house, const std::string& key) {
         auto first = road.press(ctx_, house, key, sender_);
         return std::pair(first, road.press(ctx_, house, key, sender_));
       }},
      {"at the same moment, the first write held until the second's came",
       [&](const Keyed& road, const std::string& house, const std::string& key) {
         const int held = table_.proxy->WaitForHeld(0);
         table_.proxy->HoldRequests("PutItem");
         base::Result<Answer> first = base::Fail("not run"), second = base::Fail("not run");
         {
           std::jthread a([&] { first = road.press(ctx_, house, key, sender_); });
           table_.proxy->WaitForHeld(held + 1);
           std::jthread b([&] { second = road.press(ctx_, house, key, sender_); });
           table_.proxy->WaitForHeld(held + 2);
           table_.proxy->Release();
         }
         return std::pair(first, second);
       }},
      {"the first write's answer a 500 after it was stored",
       [&](const Keyed& road, const std::string& house, const std::string& key) {
         table_.proxy->LoseAnswers("PutItem", testsupport::AnswerLosingProxy::Loss::kServerError, 1, 1);
         auto first = road.press(ctx_, house, key, sender_);
         table_.proxy->PassAll();
         return std::pair(first, road.press(ctx_, house, key, sender_));
       }},
      {"the first write's answer held until its call gave up (read back as stored)",
       [&](const Keyed& road, const std::string& house, const std::string& key) {
         table_.proxy->LoseAnswers("PutItem", testsupport::AnswerLosingProxy::Loss::kWithhold, 1, 1);
         base::Result<Answer> first = base::Fail("not run");
         {
           testsupport::CancelOnLoss call(*table_.proxy, table_.proxy->Lost() + 1);
           first = road.press(call.ctx(), house, key, sender_);
         }
         table_.proxy->PassAll();
         return std::pair(first, road.press(ctx_, house, key, sender_));
       }},
      {"the first write carried out after its call gave up",
       [&](const Keyed& road, const std::string& house, const std::string& key) {
         PressGivingUp(road, house, key);
         auto again = road.press(ctx_, house, key, sender_);
         return std::pair(again, road.press(ctx_, house, key, sender_));
       }},
  };
  std::map<std::string, int> expected;
  for (const Keyed& road : KeyedRoads()) {
    for (const Timing& timing : timings) {
      SCOPED_TRACE(std::string(road.name) + ", " + timing.name);
      const std::string house = NextHouse();
      AddHouse(house);
      auto [first, second] = timing.presses(road, house, NextKey());
      if (HasFatalFailure()) return;
      ASSERT_TRUE(first) << first.error().Text();
      ASSERT_TRUE(second) << second.error().Text();
      EXPECT_EQ(second->id, first->id) << "both presses are told the same record";
      EXPECT_EQ(first->status, "confirmed");
      EXPECT_EQ(road.stored(house), 1u);
      expected[Owner(house)] = 1;
    }
  }
  EXPECT_EQ(MailsByRecipient(), expected) << "one receipt per record";
}

// A press again after the record was reverted (its first press answered, or
// given up on while its write landed late): told what is stored, the reverted
// record, and no receipt for it.
TEST_F(KeyedPressTest, APressAgainAfterARevertAnswersTheRevertedRecordAndSendsNoReceipt) {
  std::map<std::string, int> expected;
  for (const Keyed& road : KeyedRoads()) {
    for (bool first_answered : {true, false}) {
      SCOPED_TRACE(std::string(road.name) + (first_answered ? ", first press answered" : ", first press gave up"));
      const std::string house = NextHouse();
      const std::string key = NextKey();
      AddHouse(house);
      std::string id;
      if (first_answered) {
        auto first = road.press(ctx_, house, key, sender_);
        ASSERT_TRUE(first) << first.error().Text();
        id = first->id;
        expected[Owner(house)] = 1;
      } else {
        PressGivingUp(road, house, key);
        if (HasFatalFailure()) return;
        id = road.name == std::string("RegisterCharge")
                 ? [&] {
                     auto list = charges_->FindByResidence(ctx_, tenant_, house);
                     return list && !list->empty() ? list->front().ChargeID() : std::string();
                   }()
                 : StoredText(store::ResidencePK(tenant_, house), store::PaymentSK("2025-03"), "paymentID");
      }
      ASSERT_FALSE(id.empty());
      ASSERT_TRUE(road.revert(id));
      auto again = road.press(ctx_, house, key, sender_);
      ASSERT_TRUE(again) << again.error().Text();
      EXPECT_EQ(again->id, id);
      EXPECT_EQ(again->status, road.reverted) << "the answer says what is stored";
      EXPECT_EQ(road.stored(house), 1u);
    }
  }
  EXPECT_EQ(MailsByRecipient(), expected) << "no receipt for a reverted record";
}

// The first press's call ends while its key's reservation is out (held, its
// outcome unknown, then landing) or after the reservation was made while a
// read beside it was still out: the press is told a failure, nothing of it
// stands in the way, and the presses again store the record once and send its
// receipt once.
TEST_F(KeyedPressTest, AFirstPressEndedBesideItsReservationLeavesTheReceiptToThePressAgain) {
  struct Cut {
    const char* name;
    const char* held;  // the operation held until the call ended
    int reserved;      // reservations forwarded before the call ends
  };
  const std::vector<Cut> cuts = {{"the reservation carried out after the call gave up", "PutItem", 0},
                                 {"a read cut short after the reservation was made", "GetItem", 1}};
  std::map<std::string, int> expected;
  for (const Keyed& road : KeyedRoads()) {
    for (const Cut& cut : cuts) {
      SCOPED_TRACE(std::string(road.name) + ", " + cut.name);
      const std::string house = NextHouse();
      const std::string key = NextKey();
      AddHouse(house);
      const int puts = table_.proxy->WaitForForwarded("PutItem", 0);
      const int held = table_.proxy->WaitForHeld(0);
      table_.proxy->HoldRequests(cut.held);
      auto [ctx, cancel] = base::WithCancel(base::Background());
      {
        std::jthread ender([this, held, puts, cut, cancel = cancel] {
          table_.proxy->WaitForHeld(held + 1);
          table_.proxy->WaitForForwarded("PutItem", puts + cut.reserved);
          cancel();
        });
        // Told a failure: the reservation's unknown outcome, or the read the
        // call's end cut short.
        ASSERT_FALSE(road.press(ctx, house, key, sender_));
      }
      table_.proxy->Release();
      ASSERT_GE(table_.proxy->WaitForForwarded("PutItem", puts + 1), puts + 1) << "the reservation went";
      EXPECT_EQ(road.stored(house), 0u);
      auto again = road.press(ctx_, house, key, sender_);
      ASSERT_TRUE(again) << again.error().Text();
      auto third = road.press(ctx_, house, key, sender_);
      ASSERT_TRUE(third) << third.error().Text();
      EXPECT_EQ(third->id, again->id);
      EXPECT_EQ(road.stored(house), 1u);
      expected[Owner(house)] = 1;
    }
  }
  EXPECT_EQ(MailsByRecipient(), expected) << "one receipt per record";
}

// The receipt's send meets the queue behind a proxy (its answer late, lost,
// a 500 after the queue took it, or the queue refusing the connection): the
// caller is told the record, the table holds it, the queue holds the receipt
// once when it took it, and a press again sends no second one.
TEST_F(KeyedPressTest, AReceiptWhoseSendFaultedIsNotSentAgainByAPressAgain) {
  using Loss = testsupport::AnswerLosingProxy::Loss;
  testsupport::AnswerLosingProxy queue_proxy(queue_->endpoint());
  auto proxied = testsupport::NewQueueEmailSender(testsupport::LocalQueueClient(queue_proxy.Url()), queue_->url()).email;
  struct Fault {
    const char* name;
    std::function<void()> arm;
    bool queued;  // the queue took the receipt
  };
  const std::vector<Fault> faults = {
      {"late answer", [&] { queue_proxy.LoseAnswers("SendMessage", Loss::kWithhold, 0, 1); }, true},
      {"lost answer", [&] { queue_proxy.LoseAnswers("SendMessage", Loss::kDrop, 0, 1); }, true},
      {"500 after the queue took it", [&] { queue_proxy.LoseAnswers("SendMessage", Loss::kServerError, 0, 1); }, true},
      {"refused before sending", [&] { queue_proxy.RefuseConnections(); }, false},
  };
  std::map<std::string, int> expected;
  for (const Keyed& road : KeyedRoads()) {
    for (const Fault& fault : faults) {
      SCOPED_TRACE(std::string(road.name) + ", " + fault.name);
      const std::string house = NextHouse();
      const std::string key = NextKey();
      AddHouse(house);
      fault.arm();
      base::Result<Answer> first = base::Fail("not run");
      {
        // A late answer holds the send until the call's time is up.
        testsupport::CancelOnLoss call(queue_proxy, queue_proxy.Lost() + 1);
        first = road.press(call.ctx(), house, key, proxied);
      }
      queue_proxy.PassAll();
      queue_proxy.AcceptConnections();
      ASSERT_TRUE(first) << first.error().Text();
      EXPECT_EQ(road.stored(house), 1u);
      auto again = road.press(ctx_, house, key, proxied);
      ASSERT_TRUE(again) << again.error().Text();
      EXPECT_EQ(again->id, first->id);
      EXPECT_EQ(road.stored(house), 1u);
      if (fault.queued) expected[Owner(house)] = 1;
    }
  }
  EXPECT_EQ(MailsByRecipient(), expected);
}

}  // namespace
}  // namespace tolvia::main
