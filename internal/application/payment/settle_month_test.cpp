/*
 * Drives the settlement and its receipts through fakes for the stores, the notifications and the
 * email sender. The fixture seeds one community and one house, "A12", with a fee of 4500 cents,
 * and each test inspects what the fakes recorded. Execute is tested for the order of its refusals,
 * for the stored payment and its receipt, and for a sender that fails. The consolidated receipt is
 * tested apart, from payments that are never stored.
 */
#include "internal/application/payment/settle_month.hpp"

#include <gtest/gtest.h>

#include "internal/testsupport/fake/email_sender.hpp"
#include "internal/testsupport/fake/notification_repo.hpp"
#include "internal/testsupport/fake/payment_repo.hpp"
#include "internal/testsupport/fake/residence_repo.hpp"
#include "internal/testsupport/fake/tenant_repo.hpp"

namespace tolvia::application::payment {
namespace {

namespace entity = domain::entity;

class SettlePaymentTest : public ::testing::Test {
 protected:
  void SetUp() override {
    tenants_->Put(entity::ReconstructTenant("t-1", "Villa Verde", 5, 3, "", ""));
    auto r = entity::NewResidence("t-1", "A12", "Ana Pérez", "ana@example.com",
                                  domain::vo::MoneyFromCents(4500), "");
    ASSERT_TRUE(r);
    residences_->Put(*r);
  }
  // Builds a new use case on each call over the same fakes, so stored payments and sent receipts
  // carry over from one call to the next within a test.
  std::shared_ptr<SettlePayment> UseCase() {
    return NewSettlePayment({payments_, residences_, tenants_, sender_, notifications_});
  }
  // The defaults make a request that succeeds, so a test names only the part it wants to go wrong.
  SettlePaymentInput Input(std::string house = "A12", std::string month = "2024-03",
                           std::string reason = "Condonado por asamblea") {
    return SettlePaymentInput{"t-1", std::move(house), std::move(month), std::move(reason),
                              "admin@example.com"};
  }
  // Only builds the payment and does not put it in payments_; the consolidated receipt works from
  // the list it is given.
  entity::Payment Settled(const std::string& month, const std::string& id) {
    return entity::ReconstructPaymentWithDescription(id, "t-1", "A12", domain::vo::MoneyFromCents(0), month,
                                                     base::Now(), entity::kPaymentStatusSettled, "", "",
                                                     "x");
  }

  base::Context ctx_ = base::Background();
  std::shared_ptr<testsupport::fake::PaymentRepo> payments_ = std::make_shared<testsupport::fake::PaymentRepo>();
  std::shared_ptr<testsupport::fake::ResidenceRepo> residences_ = std::make_shared<testsupport::fake::ResidenceRepo>();
  std::shared_ptr<testsupport::fake::TenantRepo> tenants_ = std::make_shared<testsupport::fake::TenantRepo>();
  std::shared_ptr<testsupport::fake::NotificationRepo> notifications_ =
      std::make_shared<testsupport::fake::NotificationRepo>();
  std::shared_ptr<testsupport::fake::EmailSender> sender_ = std::make_shared<testsupport::fake::EmailSender>();
};

TEST_F(SettlePaymentTest, RefusalsInOrder) {
  // Pending and for a nonzero amount: a month counts as taken even when its payment is not
  // confirmed.
  payments_->Put(entity::ReconstructPayment("PAY-P", "t-1", "A12", domain::vo::MoneyFromCents(100), "2024-02",
                                            base::Now(), entity::kPaymentStatusPending, "", ""));
  struct Case {
    std::string name;
    SettlePaymentInput in;
    std::string want;
  };
  // Each case passes the checks that come before the one it is meant to hit. The first breaks two
  // rules at once, an empty reason and month 13, and expects the reason's error, which fixes the
  // order. The last two use a free month, so the refusal comes from building the payment: "#-"
  // leaves no house identifier, and the community is empty.
  std::vector<Case> cases = {
      {"no reason before a bad month", Input("A12", "2024-13", ""), "description is required for settled payments"},
      {"bad month", Input("A12", "2024-3"), "month paid must be in YYYY-MM format"},
      {"month with a pending payment", Input("A12", "2024-02"), "month already has a registered payment"},
      {"house of symbols only", Input("#-", "2024-04"), "house id cannot be empty"},
      {"no community", {"", "A12", "2024-04", "r", ""}, "tenant id cannot be empty"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto got = UseCase()->Execute(ctx_, c.in);
    ASSERT_FALSE(got);
    EXPECT_EQ(got.error().Text(), c.want);
  }
  EXPECT_EQ(payments_->creates, 0);
  EXPECT_TRUE(sender_->receipts.empty());
}

TEST_F(SettlePaymentTest, StoresASettledPaymentOfZeroAndSendsTheSettledReceipt) {
  // Three spaces are not an empty reason, so the request is accepted and the text must reach both
  // the payment and the receipt unchanged.
  auto got = UseCase()->Execute(ctx_, Input("A12", "2024-03", "   "));
  ASSERT_TRUE(got) << got.error().Text();
  EXPECT_EQ(got->Status(), entity::kPaymentStatusSettled);
  EXPECT_EQ(got->Amount().Cents(), 0);
  EXPECT_EQ(got->Description(), "   ") << "the reason is not trimmed";
  EXPECT_EQ(got->BatchID(), "");
  EXPECT_EQ(got->CreatedBy(), "admin@example.com");
  ASSERT_EQ(payments_->All().size(), 1u);

  ASSERT_EQ(sender_->receipts.size(), 1u);
  const auto& r = sender_->receipts[0];
  EXPECT_EQ(r.to, "ana@example.com");
  EXPECT_TRUE(r.data.is_settled);
  EXPECT_EQ(r.data.amount.Cents(), 0);
  EXPECT_EQ(r.data.description, "   ");
  EXPECT_EQ(r.data.tenant_name, "Villa Verde");
  EXPECT_EQ(r.data.payment_id, got->PaymentID());
  EXPECT_EQ(notifications_->Created().size(), 1u);

  // Same house and month again: the settled payment just stored blocks the month, although its
  // amount is 0.
  auto again = UseCase()->Execute(ctx_, Input());
  ASSERT_FALSE(again);
  EXPECT_TRUE(base::Is(again.error(), ErrMonthAlreadyRegistered()));
}

TEST_F(SettlePaymentTest, AFailedSettledReceiptIsSilentAndRecordsNothing) {
  // Only the sending breaks. The payment is stored before that, so the call still succeeds, and no
  // notification is recorded for a receipt that did not go out.
  sender_->fail_with = base::Error::New("queue down");
  auto got = UseCase()->Execute(ctx_, Input());
  ASSERT_TRUE(got) << got.error().Text();
  EXPECT_TRUE(notifications_->Created().empty());
  // Another house in the same month, so the month check passes and the missing residence is what
  // refuses it.
  auto no_home = UseCase()->Execute(ctx_, Input("Q1", "2024-03"));
  ASSERT_FALSE(no_home) << "a house without a residence record is never settled";
  EXPECT_TRUE(base::Is(no_home.error(), ErrResidenceNotFound()));
  EXPECT_FALSE(payments_->FindByResidenceAndMonth(ctx_, "t-1", "Q1", "2024-03")->has_value());
}

TEST_F(SettlePaymentTest, ConsolidatedReceiptSortsMonthsAndChargesTheCurrentFee) {
  // Out of order on purpose, with identifiers that match their months, so a sort that moved the
  // months without their identifiers would show.
  std::vector<entity::Payment> list = {Settled("2024-05", "P5"), Settled("2024-03", "P3"),
                                       Settled("2024-04", "P4")};
  UseCase()->SendConsolidatedReceipts(ctx_, list);
  ASSERT_EQ(sender_->consolidated.size(), 1u);
  const auto& c = sender_->consolidated[0];
  EXPECT_EQ(c.to, "ana@example.com");
  EXPECT_EQ(c.data.months, (std::vector<std::string>{"2024-03", "2024-04", "2024-05"}));
  EXPECT_EQ(c.data.payment_ids, (std::vector<std::string>{"P3", "P4", "P5"}));
  // The listed payments all have amount 0, so 13500 can only come from three months at the
  // residence's fee.
  EXPECT_EQ(c.data.total_amount.Cents(), 3 * 4500);
  EXPECT_TRUE(c.data.is_settled);
  EXPECT_EQ(c.data.house_id, "A12");
  EXPECT_EQ(list[0].MonthPaid(), "2024-05") << "the caller's list keeps its order";
  // One notification for the one receipt sent, not one for each of its three months.
  EXPECT_EQ(notifications_->Created().size(), 1u);

  UseCase()->SendConsolidatedReceipts(ctx_, {});
  // A well-formed settled payment whose house has no residence record, so the lookup is what stops
  // the receipt.
  auto stranger = entity::ReconstructPayment("PX", "t-1", "NOPE", domain::vo::MoneyFromCents(0), "2024-03",
                                             base::Now(), entity::kPaymentStatusSettled, "", "");
  UseCase()->SendConsolidatedReceipts(ctx_, {stranger});
  EXPECT_EQ(sender_->consolidated.size(), 1u) << "nothing for an empty list or an unknown house";
}

}  // namespace
}  // namespace tolvia::application::payment
