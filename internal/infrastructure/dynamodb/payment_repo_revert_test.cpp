// RevertToPending of PaymentRepo against the local table.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "internal/infrastructure/dynamodb/keys.hpp"
#include "internal/infrastructure/dynamodb/payment_repo.hpp"
#include "internal/testsupport/table.hpp"
#include "internal/testsupport/services.hpp"

namespace tolvia::infrastructure::dynamodb {
namespace {

using namespace domain;
using entity::Payment;

// Each test has its own tenant and the house is fixed to "A1", so the month alone decides which
// item a payment occupies.
class PaymentRepoRevertTest : public ::testing::Test {
 protected:
  void SetUp() override {
    TOLVIA_REQUIRE_SERVICES();
    store_ = testsupport::ConnectStore();
    tenant_ = testsupport::UniqueName("revert");
    repo_ = NewPaymentRepo(store_.client, store_.table);
  }

  // Without an `id` the payment gets a fresh one, so two calls for one month describe different
  // payments that share a key.
  Payment Make(const std::string& month, const entity::PaymentStatus& status, const std::string& id = "") {
    return entity::ReconstructPaymentWithDescription(
        id.empty() ? testsupport::UniqueName("PAY-A1") : id, tenant_, "A1", vo::MoneyFromCents(4200), month,
        base::FromCivil(2024, 2, 3, 10, 0, 0), status, "PAGO-UNICO", "ana@example.com", "Pago de febrero");
  }
  Json Stored(const Payment& p) {
    // Looks up tenant, house and month, not the payment ID, so it shows whichever payment holds
    // that place, or null JSON when none does.
    auto item = testsupport::RawGet(store_, ResidencePK(p.TenantID(), p.HouseID()), PaymentSK(p.MonthPaid()));
    return item ? *item : Json();
  }

  testsupport::Store store_;
  std::string tenant_;
  std::shared_ptr<PaymentRepo> repo_;
};

TEST_F(PaymentRepoRevertTest, ConfirmedAndCancelledBecomePendingAndNothingElseChanges) {
  for (const auto& [month, status] : {std::pair{"2024-02", entity::kPaymentStatusConfirmed},
                                      std::pair{"2024-03", entity::kPaymentStatusCancelled}}) {
    SCOPED_TRACE(month);
    Payment p = Make(month, status);
    ASSERT_TRUE(repo_->Create(base::Background(), p));
    Json before = Stored(p);
    ASSERT_TRUE(repo_->RevertToPending(base::Background(), p));
    Json after = Stored(p);
    EXPECT_EQ(after["status"]["S"], "pending");
    // With the old status put back, the copy must equal the first item again; a field added, lost
    // or altered by the revert would make them differ.
    Json unchanged = after;
    unchanged["status"] = before["status"];
    EXPECT_EQ(unchanged, before) << "only the status may change";

    auto read = repo_->FindByID(base::Background(), p.PaymentID());
    ASSERT_TRUE(read && read->has_value());
    EXPECT_EQ((*read)->Status(), entity::kPaymentStatusPending);
  }
}

TEST_F(PaymentRepoRevertTest, OtherStatusesAnotherPaymentAndNoItemAreRefused) {
  Payment settled = Make("2024-04", entity::kPaymentStatusSettled);
  Payment pending = Make("2024-05", entity::kPaymentStatusPending);
  ASSERT_TRUE(repo_->Create(base::Background(), settled));
  ASSERT_TRUE(repo_->Create(base::Background(), pending));
  // The same house and month now hold another payment than the one read.
  Payment stored = Make("2024-06", entity::kPaymentStatusConfirmed);
  ASSERT_TRUE(repo_->Create(base::Background(), stored));
  // Same key and same status as the stored payment, with only the ID different, so a condition on
  // the status alone would let this revert through.
  Payment stale = Make("2024-06", entity::kPaymentStatusConfirmed, testsupport::UniqueName("PAY-OLD"));
  Payment absent = Make("2024-07", entity::kPaymentStatusConfirmed);

  for (const Payment* p : {&settled, &pending, &stale, &absent}) {
    SCOPED_TRACE(p->MonthPaid());
    auto refused = repo_->RevertToPending(base::Background(), *p);
    ASSERT_FALSE(refused);
    // All four cases share one message, so a caller cannot tell a wrong status from a replaced or
    // missing payment.
    EXPECT_EQ(refused.error().Text(), "dynamodb: conflict: payment cannot be reverted to pending");
  }
  EXPECT_EQ(Stored(settled)["status"]["S"], "settled");
  EXPECT_EQ(Stored(pending)["status"]["S"], "pending");
  EXPECT_EQ(Stored(stored)["status"]["S"], "confirmed");
  EXPECT_TRUE(Stored(absent).is_null()) << "a refused revert creates no item";
}

TEST_F(PaymentRepoRevertTest, ATableFailureIsWrapped) {
  // Building a repository on a table that does not exist succeeds; the failure comes with the
  // request. Only the prefix is compared, as the rest comes from below the repository.
  auto lost = NewPaymentRepo(store_.client, testsupport::UniqueName("no-such-table"));
  auto got = lost->RevertToPending(base::Background(), Make("2024-02", entity::kPaymentStatusConfirmed));
  ASSERT_FALSE(got);
  EXPECT_TRUE(got.error().Text().starts_with("payment revert failed: ")) << got.error().Text();
}

}  // namespace
}  // namespace tolvia::infrastructure::dynamodb
