/*
 * Runs the revert to pending against a fake payment repository that each test seeds through Stored
 * and reads back afterwards. The tests cover the statuses that may be reverted, the refusals with
 * their texts and codes, and a payment that changes between the read and the write. Requests are
 * made as community "t-1", so a payment seeded under "t-2" plays the foreign one. The fake's
 * updates and reverts counters show which write path was used.
 */
#include "internal/application/payment/revert_payment.hpp"

#include <gtest/gtest.h>

#include "internal/testsupport/fake/payment_repo.hpp"

namespace tolvia::application::payment {
namespace {

namespace entity = domain::entity;

// The house is "A12" for every payment, so payments of one community need different months to
// stand side by side: the racing test relies on a Put of the same month taking the first one's
// place.
entity::Payment Stored(const std::string& id, const std::string& tenant, const std::string& month,
                       const entity::PaymentStatus& status) {
  return entity::ReconstructPayment(id, tenant, "A12", domain::vo::MoneyFromCents(5000), month, base::Now(),
                                    status, "PAGO-UNICO", "");
}

TEST(RevertPaymentToPendingTest, ConfirmedAndCancelledPaymentsBecomePendingInTheStore) {
  auto repo = std::make_shared<testsupport::fake::PaymentRepo>();
  repo->Put(Stored("PAY-1", "t-1", "2024-01", entity::kPaymentStatusConfirmed));
  repo->Put(Stored("PAY-2", "t-1", "2024-02", entity::kPaymentStatusCancelled));
  auto uc = NewRevertPaymentToPending(repo);
  for (const char* id : {"PAY-1", "PAY-2"}) {
    SCOPED_TRACE(id);
    auto done = uc->Execute(base::Background(), {"t-1", id});
    ASSERT_TRUE(done) << done.error().Text();
  }
  // Execute returns only a status, so the outcome has to be read from the store. The amount is
  // checked too, since a revert may change the status alone.
  for (const auto& p : repo->All()) {
    EXPECT_EQ(p.Status(), entity::kPaymentStatusPending) << p.PaymentID();
    EXPECT_EQ(p.Amount().Cents(), 5000);
  }
  EXPECT_EQ(repo->updates, 0) << "the general update, which refuses confirmed payments, is not used";
}

TEST(RevertPaymentToPendingTest, Refusals) {
  auto repo = std::make_shared<testsupport::fake::PaymentRepo>();
  repo->Put(Stored("PAY-S", "t-1", "2024-01", entity::kPaymentStatusSettled));
  repo->Put(Stored("PAY-P", "t-1", "2024-02", entity::kPaymentStatusPending));
  // Confirmed, so its status alone would allow the revert; only the community differs from the
  // caller's.
  repo->Put(Stored("PAY-O", "t-2", "2024-03", entity::kPaymentStatusConfirmed));
  struct Case {
    std::string id;
    std::string want;
    base::ErrorCode code;
  };
  // A payment that is already pending is a conflict too, not a revert that succeeds without
  // effect.
  std::vector<Case> cases = {
      {"PAY-NONE", "payment not found", base::ErrorCode::kNotFound},
      {"PAY-O", "payment not found", base::ErrorCode::kNotFound},
      {"PAY-S", "payment cannot be reverted to pending", base::ErrorCode::kConflict},
      {"PAY-P", "payment cannot be reverted to pending", base::ErrorCode::kConflict},
  };
  auto uc = NewRevertPaymentToPending(repo);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.id);
    auto got = uc->Execute(base::Background(), {"t-1", c.id});
    ASSERT_FALSE(got);
    EXPECT_EQ(got.error().Text(), c.want);
    EXPECT_EQ(got.error().Code(), c.code);
  }
  EXPECT_EQ(repo->reverts, 0) << "a refused revert writes nothing";
  for (const auto& p : repo->All()) {
    if (p.PaymentID() == "PAY-O") {
      EXPECT_EQ(p.Status(), entity::kPaymentStatusConfirmed);
    }
  }

  // Set last because the cases above need working reads. PAY-S is settled, so getting the store's
  // text instead of the conflict shows that the failed read ends the call before the status check.
  repo->fail_reads = true;
  auto down = uc->Execute(base::Background(), {"t-1", "PAY-S"});
  ASSERT_FALSE(down);
  EXPECT_EQ(down.error().Text(), "payment find by id failed: store down");
}

// The payment read is replaced by another of the same house and month (or
// settled) before the write: the store's condition refuses it.
class RacingPaymentRepo : public testsupport::fake::PaymentRepo {
 public:
  base::Result<std::optional<entity::Payment>> FindByID(const base::Context& ctx,
                                                        std::string_view id) override {
    // Read first, then replace: the use case receives PAY-1 as confirmed and passes its own
    // checks, while the store already holds PAY-NEW. The other order would end in "payment not
    // found" and never reach the conditional write.
    auto found = testsupport::fake::PaymentRepo::FindByID(ctx, id);
    Put(Stored("PAY-NEW", "t-1", "2024-01", entity::kPaymentStatusSettled));
    return found;
  }
};

TEST(RevertPaymentToPendingTest, AStoredPaymentThatChangedMeanwhileIsNotOverwritten) {
  auto repo = std::make_shared<RacingPaymentRepo>();
  repo->Put(Stored("PAY-1", "t-1", "2024-01", entity::kPaymentStatusConfirmed));
  auto got = NewRevertPaymentToPending(repo)->Execute(base::Background(), {"t-1", "PAY-1"});
  ASSERT_FALSE(got);
  EXPECT_EQ(got.error().Text(), "dynamodb: conflict: payment cannot be reverted to pending");
  ASSERT_EQ(repo->All().size(), 1u);
  EXPECT_EQ(repo->All()[0].PaymentID(), "PAY-NEW");
  EXPECT_EQ(repo->All()[0].Status(), entity::kPaymentStatusSettled);
}

}  // namespace
}  // namespace tolvia::application::payment
