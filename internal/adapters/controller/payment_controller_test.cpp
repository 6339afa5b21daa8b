/*
 * Runs the payment controller over in-memory fakes and real use cases, checking the JSON it
 * answers, the error kinds and fields of its refusals, and how it is wired. A request goes through
 * the fake access wrapper, which supplies the tenant and staff member, then to a use case that
 * works on the fake repositories, and comes back as JSON or an error. The fixture holds those
 * fakes by shared pointer, so a test can store records directly or change the wrapper's tenant
 * after the controller is built. Bulk and month-range calls differ from single ones: a failed item
 * is reported inside a successful answer.
 */
#include "internal/adapters/controller/payment_controller.hpp"

#include <gtest/gtest.h>

#include <map>

#include "internal/application/payment/annual_overview.hpp"
#include "internal/application/payment/bulk_register_payments.hpp"
#include "internal/application/payment/extraordinary_payments.hpp"
#include "internal/application/payment/payment_history.hpp"
#include "internal/application/payment/register_payment.hpp"
#include "internal/application/payment/revert_payment.hpp"
#include "internal/application/payment/settle_month.hpp"
#include "internal/testsupport/fake/email_sender.hpp"
#include "internal/testsupport/fake/fixed_clock.hpp"
#include "internal/testsupport/fake/member_wrapper.hpp"
#include "internal/testsupport/fake/payment_repo.hpp"
#include "internal/testsupport/fake/residence_repo.hpp"
#include "internal/testsupport/fake/tenant_repo.hpp"
#include "internal/domain/entity/staff.hpp"
#include "internal/infrastructure/cognito/context_keys.hpp"

namespace tolvia::adapters::controller {
namespace {

namespace cognito = infrastructure::cognito;
namespace entity = domain::entity;
namespace payment = application::payment;
using base::Json;

// Sets up tenant t-1 with one residence, A12, and a treasurer as the caller. Tests that need other
// records add them to the shared fakes.
class PaymentControllerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto member = entity::NewStaff("t-1", "Tesorera", "tesorera@example.com", entity::kStaffRoleTreasurer);
    ASSERT_TRUE(member);
    // The wrapper hands this member to the controller, and the member's address is what later
    // appears as createdBy.
    auth_->member = *member;
    tenants_->Put(entity::ReconstructTenant("t-1", "Villa Verde", 5, 3, "", ""));
    // The fee of 5000 cents comes back as monthlyFeeCents in the annual overview.
    auto home = entity::NewResidence("t-1", "A12", "Ana", "ana@example.com", domain::vo::MoneyFromCents(5000), "");
    residences_->Put(*home);

    PaymentUseCases uc;
    uc.register_payment = payment::NewRegisterPayment(Receipts());
    uc.settle_payment = payment::NewSettlePayment(Receipts());
    uc.revert_payment = payment::NewRevertPaymentToPending(payments_);
    uc.get_payment_history = payment::NewGetPaymentHistory(payments_);
    // The clock stands at 20 March 2024, so three months of 2024 are due. The collection rate
    // checked later rests on this date.
    uc.get_annual_overview =
        payment::NewGetAnnualOverview(payment::NewSeparateListsLedger(residences_, payments_), tenants_,
                                      testsupport::fake::NewFixedClock(2024, 3, 20));
    uc.register_extraordinary_payments =
        payment::NewRegisterExtraordinaryPayments(Receipts());
    uc.bulk_register_payments = payment::NewBulkRegisterPayments(Receipts());
    controller_ = NewPaymentController(uc, auth_);
  }
  // Builds the same dependencies for the use cases that register or settle payments. Because the
  // pointers are shared, what one use case stores the others can read.
  payment::ReceiptDeps Receipts() const {
    return {.payments = payments_, .residences = residences_, .tenants = tenants_, .sender = sender_};
  }

  // Unwraps a result that should have succeeded. It uses EXPECT because the ASSERT macros need a
  // function returning void. On failure it records the error text and gives back a null Json, so
  // the caller carries on.
  Json Ok(const base::Result<Json>& r) {
    EXPECT_TRUE(r) << (r ? "" : r.error().Text());
    return r ? *r : Json();
  }
  // The counterpart of Ok for refusals. An unexpected success is recorded with its JSON and yields
  // an empty string, so a comparison with the expected text fails as well.
  std::string Err(const base::Result<Json>& r) {
    EXPECT_FALSE(r) << (r ? r->dump() : "");
    return r ? "" : r.error().Text();
  }

  // These initialisers run before SetUp, once per test, so nothing stored by one test reaches
  // another.
  std::shared_ptr<testsupport::fake::MemberWrapper> auth_ = testsupport::fake::AdmitInto("t-1");
  std::shared_ptr<testsupport::fake::PaymentRepo> payments_ = std::make_shared<testsupport::fake::PaymentRepo>();
  std::shared_ptr<testsupport::fake::ResidenceRepo> residences_ = std::make_shared<testsupport::fake::ResidenceRepo>();
  std::shared_ptr<testsupport::fake::TenantRepo> tenants_ = std::make_shared<testsupport::fake::TenantRepo>();
  std::shared_ptr<testsupport::fake::EmailSender> sender_ = std::make_shared<testsupport::fake::EmailSender>();
  std::shared_ptr<PaymentController> controller_;
};

TEST_F(PaymentControllerTest, RegisterPaymentAnswersTheRecordAndRecordsTheCreator) {
  // Read before the call, to give the lower bound for the deadline check.
  auto before = base::Context::Clock::now();
  // The dashed "A-12" must come back as A12, and the unknown key "extra" must be ignored.
  Json got = Ok(controller_->RegisterPayment(
      R"({"token":"x","houseId":"A-12","amountCents":5000,"monthPaid":"2024-03","dateLogged":"2024-03-05","extra":1})"));
  ASSERT_TRUE(auth_->seen_deadline);
  // 30 seconds from the moment the call began, which lies between the two readings.
  EXPECT_GE(*auth_->seen_deadline, before + std::chrono::seconds(30));
  EXPECT_LE(*auth_->seen_deadline, base::Context::Clock::now() + std::chrono::seconds(30));

  EXPECT_EQ(got["houseId"], "A12");
  EXPECT_EQ(got["amountCents"], 5000);
  EXPECT_EQ(got["monthPaid"], "2024-03");
  EXPECT_EQ(got["status"], "confirmed");
  EXPECT_EQ(got["dateLogged"], "2024-03-05");
  // The request named neither a batch nor a description, so both of these are defaults.
  EXPECT_EQ(got["batchId"], "PAGO-UNICO");
  EXPECT_EQ(got["createdBy"], "tesorera@example.com");
  EXPECT_EQ(got["description"], "Pago de mensualidad");
  // The ID carries the house and the month as two-digit year and month: 2024-03 becomes 2403. The
  // rest varies and is left unchecked.
  EXPECT_TRUE(got["paymentId"].get<std::string>().starts_with("PAY-A12-2403-"));
  // The nine keys are the ones checked above, so the token and the extra key are not echoed.
  EXPECT_EQ(got.size(), 9u);

  // Sent as "A12" where the first was "A-12": both spellings name one house, so the month is
  // already taken.
  EXPECT_EQ(Err(controller_->RegisterPayment(R"({"houseId":"A12","amountCents":5000,"monthPaid":"2024-03"})")),
            "month already has a registered payment");
}

// Bad requests are refused with a text that names the trouble, and none of them leaves a payment
// behind.
TEST_F(PaymentControllerTest, RegisterPaymentRefusals) {
  // Prefixes are compared because the end of some texts, such as the parser's detail, is not fixed
  // here.
  struct Case {
    std::string name;
    std::string request;
    std::string want_prefix;
  };
  // Each request has one fault. 2024-02-30 has the right shape but is no real day, as February
  // 2024 has 29, while "2024-2" lacks the month's second digit.
  std::vector<Case> cases = {
      {"not a real day", R"({"houseId":"A12","amountCents":1,"monthPaid":"2024-02","dateLogged":"2024-02-30"})",
       "invalid dateLogged: parsing date 2024-02-30"},
      {"date with a time", R"({"houseId":"A12","amountCents":1,"monthPaid":"2024-02","dateLogged":"2024-02-03T00:00"})",
       "invalid dateLogged: "},
      {"amount as text", R"({"houseId":"A12","amountCents":"5000","monthPaid":"2024-02"})",
       "cannot decode field \"amountCents\""},
      {"not an object", R"(["A12"])", "cannot decode request"},
      {"zero amount", R"({"houseId":"A12","amountCents":0,"monthPaid":"2024-02"})",
       "payment amount must be greater than zero"},
      {"bad month", R"({"houseId":"A12","amountCents":10,"monthPaid":"2024-2"})",
       "month paid must be in YYYY-MM format"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_TRUE(Err(controller_->RegisterPayment(c.request)).starts_with(c.want_prefix));
  }
  // With an empty tenant from the wrapper, a request that is otherwise valid is forbidden.
  auth_->tenant = "";
  EXPECT_EQ(Err(controller_->RegisterPayment(R"({"houseId":"A12","amountCents":10,"monthPaid":"2024-02"})")),
            "forbidden");
  // Checked once at the end, so it covers the table's cases and the forbidden call together.
  EXPECT_TRUE(payments_->All().empty());
}

// Follows two months of one house: January is settled, February is paid and then reverted. The
// statuses left behind decide the later refusals and the history.
TEST_F(PaymentControllerTest, SettleRevertAndHistory) {
  Json settled = Ok(controller_->SettleMonth(R"({"houseId":"A12","monthPaid":"2024-01","description":"Condonado"})"));
  EXPECT_EQ(settled["amountCents"], 0);
  EXPECT_EQ(settled["status"], "settled");
  EXPECT_EQ(settled["description"], "Condonado");
  // A settled payment belongs to no batch, and the key is left out instead of being sent empty.
  EXPECT_FALSE(settled.contains("batchId"));
  // February is still free, so the missing description is the sole reason for refusal. The
  // registration below then succeeds for the same month, which shows that this attempt stored
  // nothing.
  EXPECT_EQ(Err(controller_->SettleMonth(R"({"houseId":"A12","monthPaid":"2024-02"})")),
            "description is required for settled payments");

  Json paid = Ok(controller_->RegisterPayment(R"({"houseId":"A12","amountCents":5000,"monthPaid":"2024-02"})"));
  const std::string id = paid["paymentId"];
  Json reverted = Ok(controller_->RevertPaymentToPending(Json{{"paymentId", id}}.dump()));
  EXPECT_EQ(reverted, (Json{{"paymentId", id}, {"status", "pending"}}));
  // Reverting twice is an error, not a repeat without effect, so a caller that retries must expect
  // this refusal.
  EXPECT_EQ(Err(controller_->RevertPaymentToPending(Json{{"paymentId", id}}.dump())),
            "payment cannot be reverted to pending");
  EXPECT_EQ(Err(controller_->RevertPaymentToPending(Json{{"paymentId", settled["paymentId"]}}.dump())),
            "payment cannot be reverted to pending");
  EXPECT_EQ(Err(controller_->RevertPaymentToPending(R"({"paymentId":"PAY-NOPE"})")), "payment not found");

  Json history = Ok(controller_->GetPaymentHistory(R"({"houseId":"A12"})"));
  EXPECT_EQ(history["houseId"], "A12");
  // One settled and one pending payment: history lists both statuses, while the refused settlement
  // left no entry.
  ASSERT_EQ(history["payments"].size(), 2u);
  EXPECT_EQ(history["payments"][0]["monthPaid"], "2024-01");
  EXPECT_EQ(history["payments"][1]["status"], "pending");

  // History takes the house ID as received, unlike registration, which turns "A-12" into A12. The
  // dashed form therefore matches no payment, and the answer is an empty list under the ID as
  // sent, not an error.
  Json as_received = Ok(controller_->GetPaymentHistory(R"({"houseId":"A-12"})"));
  EXPECT_EQ(as_received, (Json{{"houseId", "A-12"}, {"payments", Json::array()}}));
}

// Payments stamped at their registration (bulk, month-range and condoned ones) are moments:
// the history shows the day they were in the community's zone, as it shows an entered day
// (midnight UTC) on that day itself.
TEST_F(PaymentControllerTest, HistoryShowsEachPaymentOnTheCommunitysCalendarDay) {
  auto panama = base::LoadZone("America/Panama");
  ASSERT_TRUE(panama);
  // A second controller over the same repository, since the zone is part of the use-case set and
  // the fixture's controller has none.
  PaymentUseCases uc;
  uc.get_payment_history = payment::NewGetPaymentHistory(payments_);
  uc.register_payment = payment::NewRegisterPayment(Receipts());
  uc.zone = *panama;
  auto controller = NewPaymentController(uc, auth_);
  // Stores a payment directly, because the test needs an exact instant and batch ID that a
  // registration request could not set.
  auto stamp = [&](const char* id, const char* month, base::Time at, const char* batch) {
    payments_->Put(entity::ReconstructPayment(id, "t-1", "A12", domain::vo::MoneyFromCents(5000), month, at,
                                              entity::PaymentStatus("confirmed"), batch, "tesorera@example.com"));
  };
  // 19:30 in Panama on 30 March is 00:30 UTC on 31 March.
  stamp("PAY-BULK", "2025-03", base::FromCivil(2025, 3, 31, 0, 30), "PAY-1");
  // Panama is five hours behind UTC, so this is 23:59:59 on 30 March there, the last second of
  // that day.
  stamp("PAY-RANGE", "2025-04", base::FromCivil(2025, 3, 31, 4, 59, 59), "LOTE-2504-2504-0000");
  // One second later than the one above: midnight in Panama, and so already 31 March.
  stamp("PAY-DAWN", "2025-05", base::FromCivil(2025, 3, 31, 5, 0), "LOTE-2505-2505-0000");
  // Converted like the others, midnight UTC would be 19:00 on 30 March in Panama. An entered day
  // must not shift, so 31 March is expected.
  stamp("PAY-DAY", "2025-06", base::FromCivil(2025, 3, 31), "PAGO-UNICO");  // an entered day

  Json history = Ok(controller->GetPaymentHistory(R"({"houseId":"A12"})"));
  // Keyed by payment ID, so the comparison does not depend on the order of the history.
  std::map<std::string, std::string> days;
  for (const auto& p : history["payments"]) days[p["paymentId"]] = p["dateLogged"];
  EXPECT_EQ(days, (std::map<std::string, std::string>{{"PAY-BULK", "2025-03-30"},
                                                      {"PAY-RANGE", "2025-03-30"},
                                                      {"PAY-DAWN", "2025-03-31"},
                                                      {"PAY-DAY", "2025-03-31"}}));

  // Without a zone the day is the UTC one.
  Json utc = Ok(controller_->GetPaymentHistory(R"({"houseId":"A12"})"));
  for (const auto& p : utc["payments"]) {
    if (p["paymentId"] == "PAY-BULK") {
      EXPECT_EQ(p["dateLogged"], "2025-03-31");
    }
  }
}

// One payment against a fixed clock gives figures that can be worked out by hand, first for a
// tenant with one house and then for a tenant with none.
TEST_F(PaymentControllerTest, AnnualOverviewCopiesTheUseCasesFigures) {
  Ok(controller_->RegisterPayment(R"({"houseId":"A12","amountCents":5000,"monthPaid":"2024-01"})"));
  Json got = Ok(controller_->GetAnnualOverview(R"({"year":2024})"));
  EXPECT_EQ(got["year"], 2024);
  EXPECT_EQ(got["totalResidences"], 1);
  EXPECT_EQ(got["fullyPaidCount"], 0);
  // One month paid out of the three due by 20 March is 33.33 percent, answered with one decimal.
  EXPECT_DOUBLE_EQ(got["collectionRate"].get<double>(), 33.3);
  ASSERT_EQ(got["residences"].size(), 1u);
  const Json& house = got["residences"][0];
  // The whole object is compared, so an added or renamed key fails here too. The house's own flag
  // is false although the February entry below counts it as delinquent: the two are separate
  // measures.
  EXPECT_EQ(house, (Json{{"houseId", "A12"},
                         {"ownerName", "Ana"},
                         {"monthlyFeeCents", 5000},
                         {"paidMonths", Json::array({"2024-01"})},
                         {"totalPaid", 1},
                         {"totalMonths", 12},
                         {"isDelinquent", false}}));
  ASSERT_EQ(got["monthlyDelinquency"].size(), 12u);
  // Entries run from January, so index 1 is February, which the single house has not paid: one
  // delinquent, none paid, rate 0.
  EXPECT_EQ(got["monthlyDelinquency"][1], (Json{{"month", "2024-02"},
                                                {"delinquentCount", 1},
                                                {"paidCount", 0},
                                                {"totalResidences", 1},
                                                {"collectionRate", 0.0}}));

  tenants_->Put(entity::ReconstructTenant("t-2", "Otra", 5, 3, "", ""));
  // The controller holds the same wrapper object, so the change takes effect on the next call. The
  // house of t-1 must not show up for t-2.
  auth_->tenant = "t-2";
  Json empty = Ok(controller_->GetAnnualOverview(R"({"year":2024})"));
  EXPECT_EQ(empty["residences"], Json::array());
  // The twelve months are present even when there are no houses to count.
  EXPECT_EQ(empty["monthlyDelinquency"].size(), 12u);

  EXPECT_TRUE(Err(controller_->GetAnnualOverview(R"({})")).find("out of range") != std::string::npos)
      << "a missing year is 0, which the use case refuses";
}

// Every refusal the request causes answers its kind and, where one field is to
// blame, that field under the key the request used.
TEST_F(PaymentControllerTest, RefusalsCarryTheirKindAndTheRequestsField) {
  // Same house ID as the fixture's but under t-2, so the tenant is what separates them.
  auto other = entity::NewPayment("t-2", "A12", domain::vo::MoneyFromCents(100), "2024-02");
  ASSERT_TRUE(other);
  ASSERT_TRUE(other->Confirm());
  payments_->Put(*other);
  // Registered and then reverted, this payment serves two cases: May is still taken for a new
  // registration though the payment is pending, and a second revert is a conflict.
  Json paid = Ok(controller_->RegisterPayment(R"({"houseId":"A12","amountCents":5000,"monthPaid":"2024-05"})"));
  ASSERT_TRUE(Ok(controller_->RevertPaymentToPending(Json{{"paymentId", paid["paymentId"]}}.dump())).is_object());
  // 11264 characters, long enough to be refused as a description both when paying and when
  // settling.
  const std::string long_text(11 * 1024, 'x');

  using Method = base::Result<Json> (PaymentController::*)(const base::Request&);
  struct Case {
    std::string name;
    Method method;
    Json request;
    base::ErrorCode code;
    // Left empty where no single field is to blame, as for an unknown payment or one that is
    // already pending.
    std::string field;
  };
  const auto kValidation = base::ErrorCode::kValidation;
  // A request that would be accepted as it stands. The registration cases override one key each,
  // so that key must be the cause of the refusal.
  const Json pay{{"houseId", "A12"}, {"amountCents", 100}, {"monthPaid", "2024-02"}};
  // Takes the base by value, so the update changes a copy and the shared request stays intact for
  // the next case.
  auto with = [](Json base, const Json& more) {
    base.update(more);
    return base;
  };
  // For ranges, the field shows which end is blamed: a backwards range such as 2024-06 to 2024-01
  // points at fromMonth, while an overlong one, 2020-01 to 2024-01 or 49 months counting both
  // ends, points at toMonth.
  const std::vector<Case> cases = {
      {"not a real day", &PaymentController::RegisterPayment, with(pay, {{"dateLogged", "2026-02-30"}}), kValidation,
       "dateLogged"},
      {"amount as text", &PaymentController::RegisterPayment, with(pay, {{"amountCents", "100"}}), kValidation,
       "amountCents"},
      {"zero amount", &PaymentController::RegisterPayment, with(pay, {{"amountCents", 0}}), kValidation,
       "amountCents"},
      {"amount above the limit", &PaymentController::RegisterPayment,
       with(pay, {{"amountCents", 100'000'000'001LL}}), kValidation, "amountCents"},
      {"bad month", &PaymentController::RegisterPayment, with(pay, {{"monthPaid", "2024-13"}}), kValidation,
       "monthPaid"},
      {"long description", &PaymentController::RegisterPayment, with(pay, {{"description", long_text}}),
       kValidation, "description"},
      {"month already paid", &PaymentController::RegisterPayment, with(pay, {{"monthPaid", "2024-05"}}),
       base::ErrorCode::kConflict, "monthPaid"},
      {"settled without reason", &PaymentController::SettleMonth, {{"houseId", "A12"}, {"monthPaid", "2024-03"}},
       kValidation, "description"},
      {"long settle reason", &PaymentController::SettleMonth,
       {{"houseId", "A12"}, {"monthPaid", "2024-03"}, {"description", long_text}}, kValidation, "description"},
      {"unknown payment", &PaymentController::RevertPaymentToPending, {{"paymentId", "PAY-NOPE"}},
       base::ErrorCode::kNotFound, ""},
      {"another community's payment", &PaymentController::RevertPaymentToPending,
       {{"paymentId", other->PaymentID()}}, base::ErrorCode::kNotFound, ""},
      {"payment already pending", &PaymentController::RevertPaymentToPending, {{"paymentId", paid["paymentId"]}},
       base::ErrorCode::kConflict, ""},
      {"year out of range", &PaymentController::GetAnnualOverview, {{"year", 999}}, kValidation, "year"},
      {"range start not a month", &PaymentController::RegisterExtraordinaryPayments,
       {{"residences", Json::array({"A12"})}, {"fromMonth", "2024-13"}, {"toMonth", "2024-12"}}, kValidation, "fromMonth"},
      {"range end not a month", &PaymentController::RegisterExtraordinaryPayments,
       {{"residences", Json::array({"A12"})}, {"fromMonth", "2024-01"}, {"toMonth", "2024-1"}}, kValidation, "toMonth"},
      {"range backwards", &PaymentController::RegisterExtraordinaryPayments,
       {{"residences", Json::array({"A12"})}, {"fromMonth", "2024-06"}, {"toMonth", "2024-01"}}, kValidation, "fromMonth"},
      {"range too long", &PaymentController::RegisterExtraordinaryPayments,
       {{"residences", Json::array({"A12"})}, {"fromMonth", "2020-01"}, {"toMonth", "2024-01"}}, kValidation, "toMonth"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto got = ((*controller_).*(c.method))(base::Request(c.request));
    // A fatal check, because the error read below exists only when the call was refused.
    ASSERT_FALSE(got);
    EXPECT_EQ(got.error().Code(), c.code) << got.error().Text();
    EXPECT_EQ(got.error().Field(), c.field) << got.error().Text();
  }
  // Another community's payment reads exactly as a missing one and stays as it was.
  EXPECT_EQ(Err(controller_->RevertPaymentToPending(Json{{"paymentId", other->PaymentID()}}.dump())),
            "payment not found");
  // Looks through the repository itself, as the controller would not show t-2's payment to this
  // caller.
  for (const auto& p : payments_->All()) {
    if (p.PaymentID() == other->PaymentID()) {
      EXPECT_EQ(p.Status(), entity::kPaymentStatusConfirmed);
    }
  }
}

// A failed item of a bulk registration or a month range answers, beside its
// text, the code a single payment's refusal of the same failure has.
TEST_F(PaymentControllerTest, FailedItemsCarryTheCodeOfTheSinglePaymentsRefusal) {
  // One cent above the largest amount accepted, the nearest value that must fail.
  constexpr std::int64_t kOver = domain::vo::kMaxAmountCents + 1;
  // A house whose fee another program stored above the limit.
  residences_->Put(entity::ReconstructResidence("t-1", "M2", "Dueña", {}, {}, domain::vo::MoneyFromCents(kOver),
                                                entity::kResidenceStatusActive, ""));
  using Method = base::Result<Json> (PaymentController::*)(const base::Request&);
  struct Case {
    std::string name;
    Method method;
    Json request;
    Json single;  // the single payment that fails the same way
    base::ErrorCode code;
  };
  // One house and a single month, start and end being equal, yield exactly one item to inspect.
  auto range = [](const char* house) {
    return Json{{"residences", Json::array({house})}, {"fromMonth", "2024-01"}, {"toMonth", "2024-01"}};
  };
  auto pay = [](const char* house, std::int64_t cents, const char* month) {
    return Json{{"houseId", house}, {"amountCents", cents}, {"monthPaid", month}};
  };
  // Wraps the very payment used for the single call, so the two roads differ in nothing but the
  // method.
  auto bulk = [](const Json& payment) { return Json{{"payments", Json::array({payment})}}; };
  // For M2 the single counterpart is a payment for A12 with the same excessive amount, since a
  // single request states its amount itself and does not take it from the fee.
  const std::vector<Case> cases = {
      {"range: house without a record", &PaymentController::RegisterExtraordinaryPayments, range("Z9"),
       pay("Z9", 5000, "2024-01"), base::ErrorCode::kNotFound},
      {"range: fee above the limit", &PaymentController::RegisterExtraordinaryPayments, range("M2"),
       pay("A12", kOver, "2024-01"), base::ErrorCode::kValidation},
      {"bulk: house without a record", &PaymentController::BulkRegisterPayments, bulk(pay("Z9", 5000, "2024-01")),
       pay("Z9", 5000, "2024-01"), base::ErrorCode::kNotFound},
      {"bulk: amount above the limit", &PaymentController::BulkRegisterPayments, bulk(pay("A12", kOver, "2024-01")),
       pay("A12", kOver, "2024-01"), base::ErrorCode::kValidation},
      {"bulk: not a month", &PaymentController::BulkRegisterPayments, bulk(pay("A12", 5000, "2024-13")),
       pay("A12", 5000, "2024-13"), base::ErrorCode::kValidation},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The single payment goes first. Being refused, it stores nothing, so the batch call starts
    // from the same state.
    auto single = controller_->RegisterPayment(base::Request(c.single));
    ASSERT_FALSE(single);
    EXPECT_EQ(single.error().Code(), c.code) << single.error().Text();
    // The batch call succeeds as a whole even though its one item failed. The failure is found in
    // the item.
    Json got = Ok(((*controller_).*(c.method))(base::Request(c.request)));
    ASSERT_EQ(got["items"].size(), 1u) << got.dump();
    // An item carries the code by name, as text, while the single refusal carries the enum value;
    // CodeName bridges the two.
    EXPECT_EQ(got["items"][0]["code"], base::CodeName(c.code)) << got.dump();
    EXPECT_FALSE(got["items"][0]["error"].get<std::string>().empty()) << "the text stays beside the code";
  }
  // Neither road may leave a payment behind in any of the cases.
  EXPECT_TRUE(payments_->All().empty());
}

// Covers a controller built with parts absent, and the table that exposes its methods by name. It
// needs no fixture, since no use case gets as far as running.
TEST(PaymentControllerWiringTest, AbsentUseCasesAndWrapperFailWithoutRunning) {
  auto auth = testsupport::fake::AdmitInto("t-1");
  // An empty set of use cases with a working wrapper, so calls are admitted and then find nothing
  // to run.
  auto c = NewPaymentController({}, auth);
  for (auto method : {&PaymentController::RegisterPayment, &PaymentController::SettleMonth,
                      &PaymentController::RevertPaymentToPending, &PaymentController::GetPaymentHistory,
                      &PaymentController::GetAnnualOverview, &PaymentController::BulkRegisterPayments,
                      &PaymentController::RegisterExtraordinaryPayments}) {
    // One body serves the seven methods by holding keys for several of them. It has no paymentId
    // or residences, yet reverting and the month range still answer that the use case is not
    // configured.
    auto got = ((*c).*method)(R"({"houseId":"A1","monthPaid":"2024-01","amountCents":1,"year":2024,
                                 "payments":[{"houseId":"A1","amountCents":1,"monthPaid":"2024-01"}]})");
    ASSERT_FALSE(got);
    EXPECT_TRUE(base::Is(got.error(), ErrPaymentUseCaseNotConfigured()));
  }
  // Here both the wrapper and the use cases are absent, and the wrapper's error is the one
  // reported: access is settled before the use case is looked at.
  auto no_wrapper = NewPaymentController({}, nullptr);
  EXPECT_EQ(no_wrapper->GetAnnualOverview("{}").error().Text(), "access wrapper not configured");

  // Binding works even on a controller without use cases, because it lists the methods and does
  // not call them.
  auto bound = BindPaymentController(c);
  EXPECT_EQ(bound.name, "PaymentController");
  std::vector<std::string> names;
  for (const auto& [name, fn] : bound.methods) names.push_back(name);
  // The comparison is exact in names and order, so adding, renaming or moving a bound method means
  // changing this list. The last three are bound as well, though the loop above does not call
  // them.
  EXPECT_EQ(names, (std::vector<std::string>{"RegisterPayment", "SettleMonth", "RevertPaymentToPending",
                                             "GetPaymentHistory", "GetAnnualOverview", "BulkRegisterPayments",
                                             "RegisterExtraordinaryPayments", "ValidatePaymentsImport",
                                             "ImportPayments", "DownloadImportTemplate"}));
}

}  // namespace
}  // namespace tolvia::adapters::controller
