// The ledger's books, figures and notices on the local services: the finance,
// dashboard and notification controllers over the real table and the real
// queue e-mail sender, whose messages are received back from the queue. The
// access wrapper admits a fixed membership (the real wrapper has its own
// services tests and runs in the browser tests).

#include <gtest/gtest.h>

#include <chrono>

#include "internal/testsupport/refusal.hpp"
#include "internal/testsupport/mail.hpp"
#include "internal/adapters/controller/dashboard_controller.hpp"
#include "internal/adapters/controller/finance_controller.hpp"
#include "internal/testsupport/signin.hpp"
#include "internal/application/finance/period_summary.hpp"
#include "internal/application/finance/transactions.hpp"
#include "internal/application/notification/notices.hpp"
#include "internal/application/payment/annual_overview.hpp"
#include "internal/application/payment/dashboard.hpp"
#include "internal/base/env.hpp"
#include "internal/cloud/config.hpp"
#include "internal/cloud/sqs.hpp"
#include "internal/domain/entity/charge.hpp"
#include "internal/domain/entity/payment.hpp"
#include "internal/domain/entity/residence.hpp"
#include "internal/domain/entity/staff.hpp"
#include "internal/domain/entity/tenant.hpp"
#include "internal/domain/vo/email.hpp"
#include "internal/infrastructure/dynamodb/charge_repo.hpp"
#include "internal/infrastructure/dynamodb/client.hpp"
#include "internal/infrastructure/dynamodb/notification_repo.hpp"
#include "internal/infrastructure/dynamodb/payment_repo.hpp"
#include "internal/infrastructure/dynamodb/residence_repo.hpp"
#include "internal/infrastructure/dynamodb/template_repo.hpp"
#include "internal/infrastructure/dynamodb/tenant_repo.hpp"
#include "internal/infrastructure/dynamodb/transaction_repo.hpp"
#include "internal/infrastructure/sqs/config.hpp"
#include "internal/infrastructure/sqs/factory.hpp"
#include "internal/testsupport/fake/fixed_clock.hpp"
#include "internal/testsupport/fake/member_wrapper.hpp"
#include "internal/testsupport/services.hpp"

namespace tolvia::adapters::controller {
namespace {

namespace dynamodb = infrastructure::dynamodb;
namespace entity = domain::entity;
namespace vo = domain::vo;
using base::Json;

// Each test runs on a fresh fixture: the three controllers over real repositories, one new
// community, and a clock fixed on 15 March 2025. House and Pay write test data straight through
// the repositories, and the tests then read the effect through the controllers.
class LedgerBooksRoadTest : public ::testing::Test {
 protected:
  void SetUp() override {
    TOLVIA_REQUIRE_SERVICES();
    auto config = cloud::LoadDefaultConfig({.region = base::GetenvOr("COGNITO_REGION", "us-east-1"),
                                            .credentials = nullptr, .http = nullptr});
    // A fatal assertion in SetUp keeps the test body from running, so the tests can use the
    // members set below without checking them.
    ASSERT_TRUE(config) << config.error().Text();
    const std::string table = base::GetenvOr("DYNAMODB_TOLVIA_TABLE", "tolvia");
    auto store = dynamodb::NewClient(ctx_, table, *config);
    ASSERT_TRUE(store) << store.error().Text();
    auto sdk = store->SDK();
    residences_ = dynamodb::NewResidenceRepo(sdk, table);
    payments_ = dynamodb::NewPaymentRepo(sdk, table);
    charges_ = dynamodb::NewChargeRepo(sdk, table);
    auto tenants = dynamodb::NewTenantRepo(sdk, table);
    auto transactions = dynamodb::NewTransactionRepo(sdk, table);
    sqs_ = std::make_shared<cloud::SQSClient>(*config);
    // The order matters: the queue is created and named in the settings first, because the sender
    // and queue_url_ below are both read from the environment. Reversed, they would not pick up
    // this fixture's queue.
    own_queue_ = std::make_unique<testsupport::OwnQueue>("mail", sqs_);
    own_queue_->NameInSettings();
    ASSERT_FALSE(own_queue_->url().empty());
    auto sender = infrastructure::sqs::NewEmailSenderFromEnv(*config, nullptr);
    ASSERT_TRUE(sender) << "the services settings name a queue";
    queue_url_ = infrastructure::sqs::LoadConfigFromEnv();

    // A unique tenant id keeps rows from other tests and earlier runs in the same table out of the
    // answers. The exact lists and totals expected below, and the empty community of the last
    // test, depend on it.
    tenant_id_ = testsupport::UniqueName("t-books");
    tenant_name_ = "Villa " + testsupport::UniqueName("Libro");
    // The due day is 31, which the reminder test turns into 2025-03-31.
    ASSERT_TRUE(tenants->Create(ctx_, entity::ReconstructTenant(tenant_id_, tenant_name_, 31, 3, "", "")));
    auto email = vo::NewEmail("tesorera@example.com");
    ASSERT_TRUE(email);
    // Requests are answered as this treasurer whatever token they carry, and the address comes
    // back as createdBy on recorded transactions.
    auto auth = testsupport::fake::AdmitAs(
        entity::ReconstructStaff(tenant_id_, "Tesorera", *email, entity::kStaffRoleTreasurer, entity::kStaffStatusActive));
    // Fixes the current month at 2025-03. The expected debts, the monthly collection and the month
    // in the reminder's subject all follow from this date, so changing it means recomputing them.
    auto clock = testsupport::fake::NewFixedClock(2025, 3, 15);

    // The reconciliation is computed from this summary, which draws on transactions, payments and
    // charges together; that is why the books test has to fill all three.
    auto summary = application::finance::NewCalculatePeriodSummary(transactions, payments_, charges_);
    finance_ = NewFinanceController({application::finance::NewRecordTransaction(transactions),
                                     application::finance::NewListTransactions(transactions),
                                     application::finance::NewUpdateTransaction(transactions),
                                     application::finance::NewDeleteTransaction(transactions),
                                     application::finance::NewCalculateReconciliation(summary)},
                                    auth);
    dashboard_ = NewDashboardController(
        application::payment::NewGetDashboardKPIs(application::payment::NewSeparateListsLedger(residences_, payments_),
                                                  tenants, charges_, clock),
        auth);
    // The members are filled by position, so their order has to match the struct; the last test
    // fills the same struct with nulls after the first two.
    application::notification::NoticeDeps deps{residences_,
                                               payments_,
                                               tenants,
                                               dynamodb::NewCommunicationTemplateRepo(sdk, table),
                                               dynamodb::NewNotificationRepo(sdk, table),
                                               sender,
                                               clock};
    notices_ = NewNotificationController(application::notification::NewSendPaymentReminder(deps),
                                         application::notification::NewSendDelinquencyNotice(deps), auth);
  }

  // The expectation is non-fatal: on a refusal the error text is reported, a null JSON value is
  // returned and the test goes on, so later expectations may fail as a consequence.
  Json Ok(const base::Result<Json>& r) {
    EXPECT_TRUE(r) << (r ? "" : r.error().Text());
    return r ? *r : Json();
  }
  // The reverse of Ok: an unexpected success is reported with its body and yields an empty text,
  // which matches none of the expected messages.
  std::string Err(const base::Result<Json>& r) {
    EXPECT_FALSE(r) << (r ? r->dump() : "");
    return r ? "" : r.error().Text();
  }
  // Takes the fields by value, adds the token and returns the serialized body. Tests of malformed
  // input pass their raw text directly instead.
  static std::string Req(Json fields = Json::object()) {
    fields["token"] = "id-token";
    return fields.dump();
  }

  // The fee is in cents. An ASSERT failing in here leaves this helper, not the calling test, which
  // carries on without the house.
  void House(const std::string& house, const std::string& email, std::int64_t fee = 5000) {
    auto mail = vo::NewEmail(email);
    ASSERT_TRUE(mail);
    ASSERT_TRUE(residences_->Create(ctx_, entity::ReconstructResidence(tenant_id_, house, "Dueño " + house, *mail, {},
                                                                       vo::MoneyFromCents(fee),
                                                                       entity::kResidenceStatusActive, "")));
  }
  // The id is made of house and month, so a test can hold one payment per house and month. The
  // payment date is 1 March 2025 whatever month is paid for, which lets the dashboard test tell
  // grouping by month from grouping by date.
  void Pay(const std::string& house, const std::string& month, std::int64_t cents,
           const entity::PaymentStatus& status = entity::kPaymentStatusConfirmed) {
    ASSERT_TRUE(payments_->Create(ctx_, entity::ReconstructPayment("PAY-" + house + "-" + month, tenant_id_, house,
                                                                   vo::MoneyFromCents(cents), month,
                                                                   base::FromCivil(2025, 3, 1), status, "", "")));
  }

  // Looks for a message by recipient and subject on this fixture's queue; the tests take a result
  // that is not an object to mean that none came.
  Json ReceiveMail(const std::string& recipient, const std::string& subject) {
    return testsupport::ReceiveMail(*sqs_, queue_url_, recipient, subject);
  }

  base::Context ctx_ = base::Background();
  std::shared_ptr<dynamodb::ResidenceRepo> residences_;
  std::shared_ptr<dynamodb::PaymentRepo> payments_;
  std::shared_ptr<dynamodb::ChargeRepo> charges_;
  std::shared_ptr<cloud::SQSClient> sqs_;
  // Members are destroyed in reverse order of declaration, so the queue holder goes before the
  // fixture's own reference to the SQS client declared above it.
  std::unique_ptr<testsupport::OwnQueue> own_queue_;
  std::string queue_url_, tenant_id_, tenant_name_;
  std::shared_ptr<FinanceController> finance_;
  std::shared_ptr<DashboardController> dashboard_;
  std::shared_ptr<NotificationController> notices_;
};

// Follows the books through recording, listing, editing and deleting, then reconciles what is
// left. The steps build on each other: the figures at the end hold only after the edit and the
// deletion in the middle.
TEST_F(LedgerBooksRoadTest, TransactionsAndReconciliation) {
  Json rent = Ok(finance_->RecordTransaction(Req({{"type", "INCOME"}, {"amountCents", 25000},
                                                  {"description", "Alquiler salón"}, {"category", "Alquiler"},
                                                  {"dateLogged", "2025-01-31"}})));
  EXPECT_EQ(rent["transactionId"].get<std::string>().size(), 32u);
  EXPECT_EQ(rent["dateLogged"], "2025-01-31");
  // The request names no author; the value comes from the member the wrapper admitted.
  EXPECT_EQ(rent["createdBy"], "tesorera@example.com");
  Json light = Ok(finance_->RecordTransaction(Req({{"type", "EXPENSE"}, {"amountCents", 4000},
                                                   {"description", "Luz"}, {"dateLogged", "2025-02-10"}})));
  EXPECT_FALSE(light.contains("category")) << "an empty category is left out";
  Json april = Ok(finance_->RecordTransaction(Req({{"type", "INCOME"}, {"amountCents", 999},
                                                   {"description", "Donación"}, {"dateLogged", "2025-04-01"}})));
  // A missing dateLogged is treated like an empty one, hence the gap after "parsing date" in the
  // message.
  EXPECT_EQ(Err(finance_->RecordTransaction(Req({{"type", "INCOME"}, {"amountCents", 1}, {"description", "x"}}))),
            "invalid dateLogged format (expected YYYY-MM-DD): parsing date : expected YYYY-MM-DD");
  // The type is case-sensitive: "income" is refused, not converted.
  EXPECT_EQ(Err(finance_->RecordTransaction(
                Req({{"type", "income"}, {"amountCents", 1}, {"description", "x"}, {"dateLogged", "2025-01-01"}}))),
            "invalid transaction type");
  // Valid JSON that is not an object is refused while decoding, before any field is looked at.
  EXPECT_EQ(Err(finance_->RecordTransaction("[1]")), "cannot decode request: expected an object, got array");

  // Returns the descriptions in the order the controller lists them, so the comparisons below
  // check order as well as content.
  auto ids = [&](Json filters) {
    std::vector<std::string> out;
    // The answer needs a name: before C++23, looping over a member of the temporary would leave
    // the loop with a dangling reference.
    const Json listed = Ok(finance_->ListTransactions(Req(std::move(filters))));
    for (const auto& t : listed["transactions"]) {
      out.push_back(t["description"]);
    }
    return out;
  };
  using V = std::vector<std::string>;
  EXPECT_EQ(ids(Json::object()), (V{"Alquiler salón", "Luz", "Donación"}));
  EXPECT_EQ(ids({{"type", "EXPENSE"}}), (V{"Luz"}));
  // As a filter, an unknown type is no error but matches nothing, unlike when recording.
  EXPECT_EQ(ids({{"type", "expense"}}), V{});
  // Both ends of the range are inclusive: the donation logged on 2025-04-01 is found with that day
  // as the end.
  EXPECT_EQ(ids({{"startDate", "2025-02-01"}, {"endDate", "2025-04-01"}}), (V{"Luz", "Donación"}));
  // A well-formed date can still be refused for its range, with a message different from the one
  // for a day that does not exist.
  EXPECT_EQ(Err(finance_->ListTransactions(Req({{"endDate", "9999-12-31"}}))),
            "invalid endDate format (expected YYYY-MM-DD): date 9999-12-31 is out of range");
  EXPECT_EQ(Err(finance_->ListTransactions(Req({{"startDate", "2025-02-30"}}))),
            "invalid startDate format (expected YYYY-MM-DD): parsing date 2025-02-30: expected YYYY-MM-DD");

  // The update sends the full set of fields and keeps the id. The amount goes from 4000 to 4500,
  // which is the expense the reconciliation counts later.
  Json edited = Ok(finance_->UpdateTransaction(Req({{"transactionId", light["transactionId"]}, {"type", "EXPENSE"},
                                                    {"amountCents", 4500}, {"description", "Luz febrero"},
                                                    {"category", "Servicios"}, {"dateLogged", "2025-02-11"}})));
  EXPECT_EQ(edited["transactionId"], light["transactionId"]);
  EXPECT_EQ(edited["category"], "Servicios");
  EXPECT_EQ(edited["createdBy"], "tesorera@example.com");
  // A range of one day finds the entry under its new date, so the edit moved it from 10 to 11
  // February.
  EXPECT_EQ(ids({{"startDate", "2025-02-11"}, {"endDate", "2025-02-11"}}), (V{"Luz febrero"}));

  Json deleted = Ok(finance_->DeleteTransaction(Req({{"transactionId", april["transactionId"]}})));
  EXPECT_EQ(deleted, (Json{{"success", true}}));
  // A second deletion answers not found, so deleting is not silently repeatable.
  EXPECT_EQ(Err(finance_->DeleteTransaction(Req({{"transactionId", april["transactionId"]}}))),
            "transaction not found");
  EXPECT_EQ(ids(Json::object()), (V{"Alquiler salón", "Luz febrero"}));

  // Fees, charges and a transaction on the 1st of April (after the range).
  House("A1", "a1@example.com");
  // Of these three payments just January's 5000 adds to the fee income: February is settled with
  // an amount of zero, and March is pending and left out.
  Pay("A1", "2025-01", 5000);
  Pay("A1", "2025-02", 0, entity::kPaymentStatusSettled);
  Pay("A1", "2025-03", 5000, entity::kPaymentStatusPending);
  // Dated 23:00 on the last day of the quarter, at the very edge of the first range below.
  ASSERT_TRUE(charges_->Save(ctx_, entity::ReconstructCharge("CHG-A1-" + testsupport::UniqueName("c"), tenant_id_, "A1",
                                                             vo::MoneyFromCents(1500), "Multa",
                                                             base::FromCivil(2025, 3, 31, 23), vo::kChargeStatusConfirmed, "")));
  Ok(finance_->RecordTransaction(Req({{"type", "INCOME"}, {"amountCents", 7777}, {"description", "Abril"},
                                      {"dateLogged", "2025-04-01"}})));

  // Income is 25000 rent plus 5000 fees, 30000 in all; less 4500 expenses this leaves 25500, equal
  // to the bank's figure, so the discrepancy is 0. The charge stays out because includeCharges is
  // not sent, and the 7777 of 1 April lies past the end.
  Json balanced = Ok(finance_->CalculateReconciliation(
      Req({{"startDate", "2025-01-01"}, {"endDate", "2025-03-31"}, {"bankBalanceCents", 25500}})));
  EXPECT_EQ(balanced, (Json{{"totalIncomesCents", 30000}, {"cuotasIncomeCents", 5000}, {"chargesIncomeCents", 0},
                            {"otherIncomeCents", 25000}, {"totalExpensesCents", 4500}, {"systemBalanceCents", 25500},
                            {"bankBalanceCents", 25500}, {"cashDiscrepancyCents", 0}}));
  // With charges the balance is 25000 + 5000 + 1500 - 4500 = 27000, and the discrepancy is bank
  // minus system: 30000 - 27000 = 3000. The charge of 31 March is expected in the sum although the
  // range ends on 2 March.
  Json with_charges = Ok(finance_->CalculateReconciliation(Req(
      {{"startDate", "2025-01-15"}, {"endDate", "2025-03-02"}, {"bankBalanceCents", 30000}, {"includeCharges", true}})));
  EXPECT_EQ(with_charges["chargesIncomeCents"], 1500);
  EXPECT_EQ(with_charges["systemBalanceCents"], 27000);
  EXPECT_EQ(with_charges["cashDiscrepancyCents"], 3000);
  EXPECT_EQ(Err(finance_->CalculateReconciliation(Req({{"startDate", "2025-01-01"}}))),
            "invalid endDate format (expected YYYY-MM-DD): parsing date : expected YYYY-MM-DD");
}

// Each refusal the request causes answers its kind and the request key to blame.
TEST_F(LedgerBooksRoadTest, RefusalsCarryTheirKindAndTheRequestsField) {
  // A request that would be accepted as it stands. The transaction cases below change or add one
  // field, so a refusal can be traced to that field.
  const Json tx{{"type", "INCOME"}, {"amountCents", 100}, {"description", "Cuota"}, {"dateLogged", "2025-01-31"}};
  // Works on a copy of the first argument: update overwrites keys that exist and adds those that
  // do not, leaving tx intact for the next case.
  auto with = [](Json base, const Json& more) {
    base.update(more);
    return Req(std::move(base));
  };
  // 11264 characters, enough to exceed the length limit of both the description and the category.
  const std::string long_text(11 * 1024, 'x');
  const auto kValidation = base::ErrorCode::kValidation;
  const auto kNotFound = base::ErrorCode::kNotFound;
  // The requests run while this list is being built, so all of them have been answered before the
  // first one is compared. Not-found cases carry an empty field name, because no single request
  // key is to blame.
  const std::vector<RefusalCase> cases = {
      {"no day", finance_->RecordTransaction(with(tx, {{"dateLogged", ""}})), kValidation, "dateLogged"},
      {"not a real day", finance_->RecordTransaction(with(tx, {{"dateLogged", "2026-02-30"}})), kValidation,
       "dateLogged"},
      {"unknown type", finance_->RecordTransaction(with(tx, {{"type", "income"}})), kValidation, "type"},
      {"zero amount", finance_->RecordTransaction(with(tx, {{"amountCents", 0}})), kValidation, "amountCents"},
      {"amount above the limit", finance_->RecordTransaction(with(tx, {{"amountCents", 100'000'000'001LL}})),
       kValidation, "amountCents"},
      {"no description", finance_->RecordTransaction(with(tx, {{"description", ""}})), kValidation, "description"},
      {"long description", finance_->RecordTransaction(with(tx, {{"description", long_text}})), kValidation,
       "description"},
      {"long category", finance_->RecordTransaction(with(tx, {{"category", long_text}})), kValidation, "category"},
      {"list from no real day", finance_->ListTransactions(Req({{"startDate", "2025-02-30"}})), kValidation,
       "startDate"},
      {"list to a day out of range", finance_->ListTransactions(Req({{"endDate", "9999-12-31"}})), kValidation,
       "endDate"},
      {"update an unknown transaction", finance_->UpdateTransaction(with(tx, {{"transactionId", "nope"}})),
       kNotFound, ""},
      {"delete an unknown transaction", finance_->DeleteTransaction(Req({{"transactionId", "nope"}})), kNotFound,
       ""},
      {"reconcile without an end", finance_->CalculateReconciliation(Req({{"startDate", "2025-01-01"}})),
       kValidation, "endDate"},
      {"remind an unknown house", notices_->SendReminder(Req({{"houseId", "Z9"}})), kNotFound, ""},
      {"notify an unknown house", notices_->SendDelinquencyNotice(Req({{"houseId", "Z9"}})), kNotFound, ""},
  };
  ExpectRefusals(cases);
  // Has to follow the cases: it shows that neither the refused records nor the update of an
  // unknown id left a row behind.
  EXPECT_EQ(Ok(finance_->ListTransactions(Req()))["transactions"], Json::array()) << "nothing refused was stored";
}

// Three houses in different states of payment drive both the dashboard figures and the mails.
// Nothing is paid in between, so the two halves can be checked against the same debts.
TEST_F(LedgerBooksRoadTest, DashboardAndNotices) {
  // Unique addresses let each expected mail be matched to its house by recipient.
  const std::string m1 = testsupport::UniqueName("a1") + "@example.com";
  const std::string m2 = testsupport::UniqueName("a2") + "@example.com";
  const std::string m3 = testsupport::UniqueName("a3") + "@example.com";
  House("A1", m1);          // paid January, settled February: March unpaid, not delinquent
  House("A2", m2);          // cancelled January, nothing else: delinquent, owes 3
  House("A10", m3, 8000);   // paid all three: healthy
  Pay("A1", "2025-01", 5000);
  Pay("A1", "2025-02", 0, entity::kPaymentStatusSettled);
  Pay("A2", "2025-01", 5000, entity::kPaymentStatusCancelled);
  Pay("A10", "2025-01", 8000);
  Pay("A10", "2025-02", 8000);
  Pay("A10", "2025-03", 8000);
  Pay("A2", "2025-03", 5000, entity::kPaymentStatusPending);

  // The unknown key "extra" is ignored, not refused.
  Json kpis = Ok(dashboard_->GetDashboardKPIs(Req({{"extra", 1}})));
  // The 8000 is A10's confirmed payment for March. Every payment here is dated 1 March, so
  // counting by date instead of by month paid would give a larger sum.
  EXPECT_EQ(kpis["monthlyCollection"], 8000) << "pending and cancelled payments count nowhere";
  // A1 owes March, 5000; A2 owes January to March, 15000, as its cancelled and pending payments
  // settle nothing; A10 owes nothing. Together 20000.
  EXPECT_EQ(kpis["totalOutstanding"], 5000 + 3 * 5000);
  // Two of three houses are not delinquent: 66.67 percent, rounded to one decimal. The comparison
  // tolerates just a few units in the last place, so the rounding has to be done by the code under
  // test.
  EXPECT_DOUBLE_EQ(kpis["healthIndex"].get<double>(), 66.7);
  // A1 is missing although it owes a month: one unpaid month adds to the outstanding total but
  // does not make a house delinquent.
  EXPECT_EQ(kpis["topDelinquent"],
            (Json::array({{{"houseId", "A2"}, {"ownerName", "Dueño A2"}, {"monthlyFee", 5000}, {"totalDebt", 15000}}})));
  // Fatal, because the lines below index into the list.
  ASSERT_EQ(kpis["historicalTrend"].size(), 12u);
  // January is A1's 5000 plus A10's 8000. February is A10's 8000 alone, since A1's settled payment
  // has an amount of zero.
  EXPECT_EQ(kpis["historicalTrend"][0], (Json{{"month", "2025-01"}, {"total", 13000}}));
  EXPECT_EQ(kpis["historicalTrend"][1], (Json{{"month", "2025-02"}, {"total", 8000}}));
  EXPECT_EQ(Err(dashboard_->GetDashboardKPIs("{")).empty(), false) << "invalid JSON fails before the use case";

  // The reminder for a house whose current month is unpaid; the due day 31 of
  // the community is the 31st of March.
  Json reminded = Ok(notices_->SendReminder(Req({{"houseId", "A1"}})));
  EXPECT_EQ(reminded, (Json{{"success", true}}));
  // The subject carries the current month from the fixed clock, and the community's unique name.
  Json reminder = ReceiveMail(m1, "Recordatorio de pago — " + tenant_name_ + " — 2025-03");
  ASSERT_TRUE(reminder.is_object()) << "no reminder on the queue";
  EXPECT_NE(base::JsonString(reminder, "message").find("2025-03-31"), std::string::npos);
  Ok(notices_->SendReminder(Req({{"houseId", "A10"}})));  // paid: nothing sent
  EXPECT_EQ(Err(notices_->SendReminder(Req({{"houseId", "Z9"}}))), "residence not found");

  // Notices for every house: A2 owes the window and the year; A1 owes March.
  Json counts = Ok(notices_->SendDelinquencyNotice(Req()));
  // A10 owes nothing and appears in none of the three counts. A1 is notified for its single unpaid
  // month, so the notice reaches further than the dashboard's delinquent list.
  EXPECT_EQ(counts, (Json{{"notified", 2}, {"failed", 0}, {"unconfirmed", 0}}));
  Json notice = ReceiveMail(m2, "Aviso de morosidad — " + tenant_name_);
  ASSERT_TRUE(notice.is_object()) << "no notice on the queue";
  EXPECT_TRUE(ReceiveMail(m1, "Aviso de morosidad — " + tenant_name_).is_object());
  // Asking for one house without debt succeeds with zero counts and a reason, whereas an unknown
  // house is an error.
  Json one = Ok(notices_->SendDelinquencyNotice(Req({{"houseId", "A10"}})));
  EXPECT_EQ(one, (Json{{"notified", 0},
                       {"failed", 0},
                       {"unconfirmed", 0},
                       {"reason", "la casa A10 no debe cuotas del período de aviso de morosidad de este año"}}));
  EXPECT_EQ(Err(notices_->SendDelinquencyNotice(Req({{"houseId", "nope"}}))), "residence not found");
}

// Covers the edges: a community without houses, notices without a sender, and a refused caller.
TEST_F(LedgerBooksRoadTest, AnEmptyCommunityAndNoQueue) {
  Json kpis = Ok(dashboard_->GetDashboardKPIs(Req()));
  EXPECT_EQ(kpis["monthlyCollection"], 0);
  EXPECT_EQ(kpis["totalOutstanding"], 0);
  // With no houses there is nothing to divide by; the index is expected to be 0, not a failure or
  // an undefined number.
  EXPECT_EQ(kpis["healthIndex"], 0.0);
  EXPECT_EQ(kpis["topDelinquent"], Json::array());
  // Months without payments still have their entry, so the trend keeps its 12 places.
  EXPECT_EQ(kpis["historicalTrend"].size(), 12u);

  // Just the residences and payments are real; the five nulls include the e-mail sender.
  application::notification::NoticeDeps none{residences_, payments_, nullptr, nullptr, nullptr, nullptr, nullptr};
  auto without = NewNotificationController(application::notification::NewSendPaymentReminder(none),
                                           application::notification::NewSendDelinquencyNotice(none),
                                           testsupport::fake::AdmitAs(entity::ReconstructStaff(
                                               tenant_id_, "x", *vo::NewEmail("x@example.com"),
                                               entity::kStaffRoleAdmin, entity::kStaffStatusActive)));
  // House A1 does not exist in this test, yet the answer is about the sender, so that check comes
  // before the house is looked up.
  EXPECT_EQ(Err(without->SendReminder(Req({{"houseId", "A1"}}))), "email sender not configured");
  EXPECT_EQ(Err(without->SendDelinquencyNotice(Req())), "email sender not configured");
  // Both use cases are null, so the answer "forbidden" has to come from the wrapper before either
  // is needed.
  auto refused = NewNotificationController(nullptr, nullptr, testsupport::fake::Refusing());
  EXPECT_EQ(Err(refused->SendDelinquencyNotice(Req())), "forbidden");
}

}  // namespace
}  // namespace tolvia::adapters::controller
