/*
 * Runs the registration of a payment against in-memory fakes and checks both the answer and what
 * each fake recorded. The fixture holds one community and one residence with an address; each test
 * changes the fakes or the input, executes, and then looks at the stored payments, receipts and
 * notifications. The presses here carry no submission key, so repeated presses meet as conflicts.
 * The helper tests at the end need no fixture and call the free functions directly.
 */
#include "internal/application/payment/register_payment.hpp"

#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <regex>

#include "internal/application/payment/receipts.hpp"
#include "internal/testsupport/fake/email_sender.hpp"
#include "internal/testsupport/fake/notification_repo.hpp"
#include "internal/testsupport/fake/payment_repo.hpp"
#include "internal/testsupport/fake/residence_repo.hpp"
#include "internal/testsupport/fake/tenant_repo.hpp"
#include "internal/base/log.hpp"
#include "internal/base/random.hpp"

namespace tolvia::application::payment {
namespace {

namespace entity = domain::entity;

// A new fixture object is built for each test, so payments and receipts do not leak from one test
// to the next. Within a test they pile up unless the test clears or replaces them.
class RegisterPaymentTest : public ::testing::Test {
 protected:
  void SetUp() override {
    tenants_->Put(entity::ReconstructTenant("t-1", "Villa Verde", 5, 3, "", ""));
    AddResidence("A12", "ana@example.com");
  }
  // The ASSERT inside ends just this helper, not the calling test, but it does mark the test as
  // failed.
  void AddResidence(const std::string& house, const std::string& email) {
    auto r = entity::NewResidence("t-1", house, "Ana Pérez", email, domain::vo::MoneyFromCents(5000), "");
    ASSERT_TRUE(r) << r.error().Text();
    residences_->Put(*r);
  }
  // Built anew on each call from the current members, so a test may swap a fake or set its flags
  // between calls. The fakes are shared, which lets the test read what the use case did to them.
  std::shared_ptr<RegisterPayment> UseCase(bool with_sender = true) {
    return NewRegisterPayment({payments_, residences_, tenants_, with_sender ? sender_ : nullptr, notifications_});
  }
  // The defaults make a request that succeeds, so a test spells out just what it varies. The date
  // and the description stay unset and take their own defaults.
  RegisterPaymentInput Input(std::string house = "A12", std::string month = "2024-03",
                             std::int64_t amount = 5000) {
    RegisterPaymentInput in;
    in.tenant_id = "t-1";
    in.house_id = std::move(house);
    in.amount = amount;
    in.month_paid = std::move(month);
    in.created_by = "tesorera@example.com";
    return in;
  }

  base::Context ctx_ = base::Background();
  std::shared_ptr<testsupport::fake::PaymentRepo> payments_ = std::make_shared<testsupport::fake::PaymentRepo>();
  std::shared_ptr<testsupport::fake::ResidenceRepo> residences_ = std::make_shared<testsupport::fake::ResidenceRepo>();
  std::shared_ptr<testsupport::fake::TenantRepo> tenants_ = std::make_shared<testsupport::fake::TenantRepo>();
  std::shared_ptr<testsupport::fake::NotificationRepo> notifications_ =
      std::make_shared<testsupport::fake::NotificationRepo>();
  std::shared_ptr<testsupport::fake::EmailSender> sender_ = std::make_shared<testsupport::fake::EmailSender>();
};

TEST_F(RegisterPaymentTest, BadAmountsAndMonthsAreRefusedBeforeAnyStoreAccess) {
  struct Case {
    std::int64_t amount;
    std::string month;
    std::string want;
  };
  // The row with -100 and "bad" breaks two rules at once and fixes that the amount is checked
  // first. The two oversized amounts cover the first value past the limit and the largest the type
  // can hold.
  std::vector<Case> cases = {
      {0, "2024-03", "payment amount must be greater than zero"},
      {-100, "bad", "payment amount must be greater than zero"},
      {domain::vo::kMaxAmountCents + 1, "2024-03", "El monto supera el máximo permitido de B/. 1,000,000,000.00"},
      {std::numeric_limits<std::int64_t>::max(), "2024-03",
       "El monto supera el máximo permitido de B/. 1,000,000,000.00"},
      {100, "0000-01", "month paid must be in YYYY-MM format"},
      {100, "2024-3", "month paid must be in YYYY-MM format"},
      {100, "2024-13", "month paid must be in YYYY-MM format"},
      {100, "2024-00", "month paid must be in YYYY-MM format"},
      {100, "24-03", "month paid must be in YYYY-MM format"},
      {100, "2024-03-01", "month paid must be in YYYY-MM format"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.month + " / " + std::to_string(c.amount));
    auto got = UseCase()->Execute(ctx_, Input("A12", c.month, c.amount));
    ASSERT_FALSE(got);
    EXPECT_EQ(got.error().Text(), c.want);
  }
  // The count is taken after all the refusals, so a single lookup or write by one of them would
  // show here.
  EXPECT_TRUE(payments_->lookups.empty());
  EXPECT_EQ(payments_->creates, 0);

  // The largest amount itself is taken.
  auto largest = UseCase()->Execute(ctx_, Input("A12", "2024-03", domain::vo::kMaxAmountCents));
  ASSERT_TRUE(largest) << largest.error().Text();
  // Together with the refused kMaxAmountCents + 1 above, this fixes the limit as inclusive.
  EXPECT_EQ(largest->Amount().Cents(), domain::vo::kMaxAmountCents);
}

TEST_F(RegisterPaymentTest, StoresAConfirmedSinglePaymentAndSendsItsReceipt) {
  auto got = UseCase()->Execute(ctx_, Input());
  ASSERT_TRUE(got) << got.error().Text();
  // The identifier holds the house, the month as YYMM and four characters that differ from run to
  // run, so a pattern is matched instead of a fixed text.
  EXPECT_TRUE(std::regex_match(got->PaymentID(), std::regex("PAY-A12-2403-[A-Z0-9]{4}"))) << got->PaymentID();
  EXPECT_EQ(got->Status(), entity::kPaymentStatusConfirmed);
  EXPECT_EQ(got->BatchID(), "PAGO-UNICO");
  EXPECT_EQ(got->CreatedBy(), "tesorera@example.com");
  EXPECT_EQ(got->Description(), "Pago de mensualidad");
  EXPECT_EQ(got->Amount().Cents(), 5000);
  ASSERT_EQ(payments_->All().size(), 1u);
  // The answer must be the payment that was stored, not a second one with its own random part.
  EXPECT_EQ(payments_->All()[0].PaymentID(), got->PaymentID());

  ASSERT_EQ(sender_->receipts.size(), 1u);
  const auto& sent = sender_->receipts[0];
  EXPECT_EQ(sent.to, "ana@example.com");
  EXPECT_EQ(sent.data.tenant_name, "Villa Verde");
  EXPECT_EQ(sent.data.house_id, "A12");
  EXPECT_EQ(sent.data.owner_name, "Ana Pérez");
  EXPECT_EQ(sent.data.month_paid, "2024-03");
  EXPECT_EQ(sent.data.amount.Cents(), 5000);
  // The receipt carries the payment's own date, not the time of sending.
  EXPECT_EQ(sent.data.paid_at, got->DateLogged());
  EXPECT_EQ(sent.data.payment_id, got->PaymentID());
  EXPECT_FALSE(sent.data.is_settled);

  auto notes = notifications_->Created();
  // One notification for one receipt: the record follows the send.
  ASSERT_EQ(notes.size(), 1u);
  EXPECT_EQ(notes[0].Type(), "receipt");
  EXPECT_EQ(notes[0].Channel(), "email");
  EXPECT_EQ(notes[0].Recipient(), "ana@example.com");
  EXPECT_EQ(notes[0].HouseID(), "A12");
  EXPECT_EQ(notes[0].Status(), entity::kNotificationStatusSent);
}

// A cancelled or pending payment blocks the month just as a settled one does; the lookup does not
// filter by status.
TEST_F(RegisterPaymentTest, AMonthWithAnyPaymentIsRefused) {
  for (const auto& status : {entity::kPaymentStatusSettled, entity::kPaymentStatusPending,
                             entity::kPaymentStatusCancelled}) {
    SCOPED_TRACE(status.String());
    // A fresh store per status keeps the payment of the previous round from causing the refusal.
    payments_ = std::make_shared<testsupport::fake::PaymentRepo>();
    payments_->Put(entity::ReconstructPayment("PAY-X", "t-1", "A12", domain::vo::MoneyFromCents(0), "2024-03",
                                              base::Now(), status, "", ""));
    auto got = UseCase()->Execute(ctx_, Input());
    ASSERT_FALSE(got);
    EXPECT_TRUE(base::Is(got.error(), ErrMonthAlreadyRegistered()));
    // The month's lookup already refused, so the store's conditional create was not reached.
    EXPECT_EQ(payments_->creates, 0);
  }
  EXPECT_TRUE(sender_->receipts.empty());
}

TEST_F(RegisterPaymentTest, TheLookupUsesTheHouseAsReceivedAndTheStoreNormalises) {
  auto got = UseCase()->Execute(ctx_, Input("A-12"));
  ASSERT_TRUE(got) << got.error().Text();
  EXPECT_EQ(got->HouseID(), "A12");
  // One lookup is expected because the write succeeded; the second lookup belongs to a refused
  // keyed press.
  ASSERT_EQ(payments_->lookups.size(), 1u);
  EXPECT_EQ(payments_->lookups[0].first, "A-12");

  // A12 now has March: the lookup of "A-12" finds nothing, the store refuses.
  auto again = UseCase()->Execute(ctx_, Input("A-12"));
  ASSERT_FALSE(again);
  // The text is the store's and not ErrMonthAlreadyRegistered, which shows that the refusal came
  // from the create and passed through unchanged.
  EXPECT_EQ(again.error().Text(), "dynamodb: conflict: payment already exists");

  auto empty = UseCase()->Execute(ctx_, Input("--"));
  ASSERT_FALSE(empty);
  // "--" has nothing left once normalised, so the payment cannot be built. Its month was looked up
  // first and found open, which is why the payment's own error is the one answered.
  EXPECT_EQ(empty.error().Text(), "house id cannot be empty");
}

TEST_F(RegisterPaymentTest, DateAndDescriptionFromTheRequest) {
  auto in = Input();
  in.date_logged = base::FromCivil(2024, 3, 5);
  in.description = "Pago por transferencia";
  auto got = UseCase()->Execute(ctx_, in);
  ASSERT_TRUE(got) << got.error().Text();
  EXPECT_EQ(got->DateLogged(), base::FromCivil(2024, 3, 5));
  EXPECT_EQ(got->Description(), "Pago por transferencia");
  // The stored copy is checked as well, since the description is set after the payment is
  // constructed and must be there before the write.
  EXPECT_EQ(payments_->All()[0].Description(), "Pago por transferencia");
  ASSERT_EQ(sender_->receipts.size(), 1u);
  EXPECT_EQ(sender_->receipts[0].data.description, "Pago por transferencia");

  // Taken in whole seconds because the payment's date is cut the same way. With a finer clock, a
  // start at 10:00:00.4 would be later than a payment dated 10:00:00, and the comparison would
  // fail.
  const auto before = base::NowUTCSeconds();
  auto undated = UseCase()->Execute(ctx_, Input("A12", "2024-04"));
  ASSERT_TRUE(undated) << undated.error().Text();
  EXPECT_GE(undated->DateLogged(), before);
  // Cutting the date again changes nothing, so it had no fraction of a second.
  EXPECT_EQ(undated->DateLogged(), base::TruncateToSeconds(undated->DateLogged()));
}

TEST_F(RegisterPaymentTest, ReceiptTroubleNeverFailsTheRegistration) {
  base::log::ScopedCapture capture;
  AddResidence("B7", "");  // no contact address

  struct Case {
    std::string name;
    std::string house;
    bool with_sender;
    bool tenant_down;
    std::size_t receipts;
    std::string tenant_name;
  };
  // The first two rows end without a receipt, the third sends one under the fallback name. In each
  // of them the payment itself must still be stored and answered.
  std::vector<Case> cases = {
      {"no queue configured", "A12", false, false, 0, ""},
      {"residence without address", "B7", true, false, 0, ""},
      {"community unreadable", "A12", true, true, 1, "Su Comunidad"},
  };
  // Each case takes its own month (2023-01, 2023-02, 2023-03), because A12 appears twice and a
  // repeated month would be refused.
  int month = 1;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    sender_->receipts.clear();
    // Set in each round, so the fault of one case does not carry over to another.
    tenants_->fail_reads = c.tenant_down;
    const auto before = notifications_->Created().size();
    auto got = UseCase(c.with_sender)->Execute(ctx_, Input(c.house, base::MonthKey(2023, month++)));
    ASSERT_TRUE(got) << got.error().Text();
    ASSERT_EQ(sender_->receipts.size(), c.receipts);
    if (c.receipts) {
      EXPECT_EQ(sender_->receipts[0].data.tenant_name, c.tenant_name);
    }
    // The number of new notifications equals the number of receipts, so a skipped or refused send
    // leaves no record behind.
    EXPECT_EQ(notifications_->Created().size(), before + c.receipts);
  }
  auto logged = capture.sink().Find("failed to send receipt via SQS");
  // The log is searched across the three cases: a missing sender and an unreadable community must
  // not count as failed sends.
  ASSERT_EQ(logged.size(), 1u) << "only the refused empty recipient is logged";
  EXPECT_EQ(logged[0].level, base::log::Level::kError);
  EXPECT_EQ(logged[0].Get("houseId"), "B7");
  EXPECT_EQ(logged[0].Get("error"), "sqs email sender: recipient email is empty");
}

// "Z-9" is the spelling that needs normalising. Both must end at the same missing residence, so
// the refusal does not depend on how the house was typed.
TEST_F(RegisterPaymentTest, AHouseWithoutResidenceRecordIsRefusedAndNothingStored) {
  for (const char* house : {"Z9", "Z-9"}) {
    SCOPED_TRACE(house);
    auto got = UseCase()->Execute(ctx_, Input(house));
    ASSERT_FALSE(got);
    EXPECT_TRUE(base::Is(got.error(), ErrResidenceNotFound()));
    EXPECT_EQ(got.error().Code(), base::ErrorCode::kNotFound);
    // Asked of the store directly under the normalised "Z9", because that is the house a payment
    // would have been stored under for either spelling.
    EXPECT_FALSE(payments_->FindByResidenceAndMonth(ctx_, "t-1", "Z9", "2024-03")->has_value());
    EXPECT_TRUE(sender_->receipts.empty());
  }
}

// A receipt handed over whose answer was lost may be in the owner's inbox: it
// is not recorded as sent, not sent again, and logged as unconfirmed rather
// than as a failure.
TEST_F(RegisterPaymentTest, AReceiptWhoseAnswerWasLostIsUnconfirmed) {
  // Capturing from info level up lets the test see the warning and also rule out the error text.
  base::log::ScopedCapture capture(base::log::Level::kInfo);
  // The fake loses the answer for this one address, which is the residence's, so the single send
  // of this test is affected.
  sender_->lose_to = "ana@example.com";
  const auto before = notifications_->Created().size();
  auto got = UseCase()->Execute(ctx_, Input());
  ASSERT_TRUE(got) << got.error().Text();
  EXPECT_TRUE(sender_->receipts.empty());
  EXPECT_EQ(notifications_->Created().size(), before) << "nothing says the receipt was sent";
  // The same trouble must not show up under the failure text too, or the log would claim both
  // outcomes.
  EXPECT_TRUE(capture.sink().Find("failed to send receipt via SQS").empty());
  auto logged = capture.sink().Find(std::string(kReceiptUnconfirmedLog));
  ASSERT_EQ(logged.size(), 1u);
  // A warning, where a refused receipt is logged as an error: the outcome is unknown, not bad.
  EXPECT_EQ(logged[0].level, base::log::Level::kWarn);
  EXPECT_EQ(logged[0].Get("houseId"), "A12");
  EXPECT_EQ(logged[0].Get("error"), "sqs: send message: connection closed without an answer");
}

TEST_F(RegisterPaymentTest, StoreFailuresPassUnchanged) {
  // Just the payment reads fail here. The residence is still found, so the error answered is that
  // of the month's lookup.
  payments_->fail_reads = true;
  auto lookup = UseCase()->Execute(ctx_, Input());
  ASSERT_FALSE(lookup);
  EXPECT_EQ(lookup.error().Text(), "payment find by residence and month failed: store down");

  payments_->fail_reads = false;
  // With reads working again the call reaches the create. The press has no key, so the store's
  // error is returned without a second lookup.
  payments_->fail_writes = true;
  auto create = UseCase()->Execute(ctx_, Input());
  ASSERT_FALSE(create);
  EXPECT_EQ(create.error().Text(), "payment create failed: store down");
  EXPECT_TRUE(sender_->receipts.empty());

  // With no dependencies at all, valid input gets as far as the repository check and is answered
  // there instead of touching a null pointer.
  auto no_store = NewRegisterPayment({})->Execute(ctx_, Input());
  ASSERT_FALSE(no_store);
  EXPECT_TRUE(base::Is(no_store.error(), ErrNoPaymentRepository()));
}

TEST(PaymentHelpersTest, MonthToYYMM) {
  struct Case {
    std::string in, want;
  };
  // The texts after the first two do not split into exactly two parts: "202403" gives one and
  // "2024-03-01" three, so they come back as they were.
  for (const auto& c : std::vector<Case>{{"2024-03", "2403"}, {"1999-12", "9912"}, {"202403", "202403"},
                                         {"2024-03-01", "2024-03-01"}, {"", ""}}) {
    SCOPED_TRACE(c.in);
    EXPECT_EQ(MonthToYYMM(c.in), c.want);
  }
}

// The random source is replaced for the whole process, not just for this test's objects, so the
// steps run in order and the replacement is taken out before the end.
TEST(PaymentHelpersTest, GenerateBatchIDTakesTwoRandomBytesFirstByteFirst) {
  base::SetRandomSourceForTesting([](unsigned char* out, std::size_t n) -> base::Status {
    const unsigned char bytes[] = {0x0a, 0xf3};
    // The index wraps, so the source can serve a request of any length, while two bytes give
    // exactly 0x0a and 0xf3.
    for (std::size_t i = 0; i < n; ++i) out[i] = bytes[i % 2];
    return base::Ok();
  });
  EXPECT_EQ(GenerateBatchID("2024-03", "2024-05"), "LOTE-2403-2405-0af3");
  base::SetRandomSourceForTesting([](unsigned char*, std::size_t) -> base::Status {
    return base::Fail("no entropy");
  });
  // A failed source does not fail the identifier: the suffix stays 0 and is padded to four digits.
  EXPECT_EQ(GenerateBatchID("2024-03", "2024-05"), "LOTE-2403-2405-0000");
  // Without this the failing source would stay in place for the check below and for later tests.
  base::SetRandomSourceForTesting(nullptr);
  EXPECT_TRUE(std::regex_match(GenerateBatchID("2024-03", "2024-05"),
                               std::regex("LOTE-2403-2405-[0-9a-f]{4}")));
}

TEST(PaymentHelpersTest, CreateAndConfirmPaymentAndTenantName) {
  // One call covers three rules: "C-3" is normalised to "C3", the 700 milliseconds are dropped
  // from the date, and the empty batch text sets no batch.
  auto dated = CreateAndConfirmPayment("t-1", "C-3", 1200, "2024-07", "",
                                       base::FromCivil(2024, 7, 2, 15, 30, 0) + std::chrono::milliseconds(700),
                                       "x@example.com");
  ASSERT_TRUE(dated) << dated.error().Text();
  EXPECT_EQ(dated->Status(), entity::kPaymentStatusConfirmed);
  EXPECT_EQ(dated->BatchID(), "");
  EXPECT_EQ(dated->HouseID(), "C3");
  EXPECT_EQ(dated->DateLogged(), base::FromCivil(2024, 7, 2, 15, 30, 0));
  auto refused = CreateAndConfirmPayment("", "C3", 1200, "2024-07", "B", base::Time{}, "");
  ASSERT_FALSE(refused);
  // The constructor's error comes through unchanged, before the payment could be confirmed or
  // given its batch "B".
  EXPECT_EQ(refused.error().Text(), "tenant id cannot be empty");

  testsupport::fake::TenantRepo tenants;
  tenants.Put(entity::ReconstructTenant("t-empty", "", 5, 3, "", ""));
  const base::Context ctx = base::Background();
  EXPECT_EQ(FetchTenantName(ctx, nullptr, "t-1"), "Su Comunidad");
  EXPECT_EQ(FetchTenantName(ctx, &tenants, "t-missing"), "Su Comunidad");
  // A community that exists with an empty name keeps it; the fallback stands for an unreadable or
  // missing community, not for a blank one.
  EXPECT_EQ(FetchTenantName(ctx, &tenants, "t-empty"), "");
}

}  // namespace
}  // namespace tolvia::application::payment
