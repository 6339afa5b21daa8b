#include "internal/infrastructure/dynamodb/submission_repo.hpp"

#include <gtest/gtest.h>

#include "internal/domain/repository/write_outcome.hpp"
#include "internal/testsupport/answer_proxy.hpp"
#include "internal/testsupport/services.hpp"
#include "internal/testsupport/table.hpp"

namespace tolvia::infrastructure::dynamodb {
namespace {

namespace repository = domain::repository;

class SubmissionRepoTest : public ::testing::Test {
 protected:
  void SetUp() override {
    TOLVIA_REQUIRE_SERVICES();
    store_ = testsupport::ConnectStore();
    tenant_ = testsupport::UniqueName("submit");
    repo_ = NewSubmissionRepo(store_.client, store_.table);
  }

  base::Context ctx_ = base::Background();
  testsupport::Store store_;
  std::string tenant_;
  std::shared_ptr<SubmissionRepo> repo_;
};

TEST_F(SubmissionRepoTest, AKeyIsReservedForOneRecordUntilTakenBackByThatRecord) {
  ASSERT_TRUE(repo_->Reserve(ctx_, tenant_, "s1", "CHG-A1-AAAA"));
  EXPECT_TRUE(repo_->Reserve(ctx_, tenant_, "s1", "CHG-A1-AAAA")) << "the same record again";
  auto other = repo_->Reserve(ctx_, tenant_, "s1", "CHG-B2-AAAA");
  ASSERT_FALSE(other);
  EXPECT_EQ(other.error(), repository::ErrSubmissionChanged());
  EXPECT_TRUE(repo_->Reserve(ctx_, "another-" + tenant_, "s1", "CHG-B2-AAAA")) << "keys are the community's own";

  // Taking back for another record leaves the reservation as it is.
  EXPECT_FALSE(repo_->Release(ctx_, tenant_, "s1", "CHG-B2-AAAA"));
  EXPECT_FALSE(repo_->Reserve(ctx_, tenant_, "s1", "CHG-B2-AAAA"));
  ASSERT_TRUE(repo_->Release(ctx_, tenant_, "s1", "CHG-A1-AAAA"));
  EXPECT_TRUE(repo_->Reserve(ctx_, tenant_, "s1", "CHG-B2-AAAA")) << "free once its record was not stored";
}

TEST_F(SubmissionRepoTest, AReceiptIsClaimedOnceEvenWhenTheClaimsAnswerIsLost) {
  auto unreserved = repo_->ClaimReceipt(ctx_, tenant_, "none");
  ASSERT_FALSE(unreserved);
  EXPECT_EQ(repository::FateOf(unreserved.error()), repository::WriteFate::kRefused);

  testsupport::AnswerLosingProxy proxy(testsupport::TableEndpoint());
  testsupport::Store through = testsupport::ConnectStoreThrough(proxy.Url());
  auto lossy = NewSubmissionRepo(through.client, through.table);
  ASSERT_TRUE(repo_->Reserve(ctx_, tenant_, "s2", "PAY-A1-2503-AAAA"));
  proxy.LoseFirstAnswer("UpdateItem");  // carried out, unanswered, sent again and refused by itself
  EXPECT_TRUE(lossy->ClaimReceipt(ctx_, tenant_, "s2")) << "the claim read back is this call's own";
  auto second = repo_->ClaimReceipt(ctx_, tenant_, "s2");
  ASSERT_FALSE(second);
  EXPECT_EQ(repository::FateOf(second.error()), repository::WriteFate::kRefused);
}

// The press that makes the reservation holds the receipt's claim with it,
// even when the put's answer was lost; a claim given back is free for the
// next press; a give-back that finds no reservation yet leaves one without a
// claim, so that a put of the holder still on its way is refused.
TEST_F(SubmissionRepoTest, TheReservationsMakerHoldsTheClaimUntilItGivesItBack) {
  auto refused = [](const base::Status& st) {
    return !st && repository::FateOf(st.error()) == repository::WriteFate::kRefused;
  };
  testsupport::AnswerLosingProxy proxy(testsupport::TableEndpoint());
  testsupport::Store through = testsupport::ConnectStoreThrough(proxy.Url());
  auto lossy = NewSubmissionRepo(through.client, through.table);
  proxy.LoseFirstAnswer("PutItem");  // carried out, unanswered, sent again and refused by itself
  auto made = lossy->ReserveClaiming(ctx_, tenant_, "s3", "PAY-A1-2503-AAAA", "claim-1");
  ASSERT_TRUE(made) << made.error().Text();
  EXPECT_TRUE(*made) << "the reservation read back is this call's own";
  auto again = repo_->ReserveClaiming(ctx_, tenant_, "s3", "PAY-A1-2503-AAAA", "claim-2");
  ASSERT_TRUE(again) << again.error().Text();
  EXPECT_FALSE(*again) << "reserved before for the same record: the claim is not this call's";
  auto changed = repo_->ReserveClaiming(ctx_, tenant_, "s3", "PAY-B2-2503-AAAA", "claim-2");
  ASSERT_FALSE(changed);
  EXPECT_EQ(changed.error(), repository::ErrSubmissionChanged());
  EXPECT_TRUE(refused(repo_->ClaimReceipt(ctx_, tenant_, "s3"))) << "held by the reservation's maker";

  EXPECT_TRUE(refused(repo_->GiveBackClaim(ctx_, tenant_, "s3", "PAY-A1-2503-AAAA", "claim-2"))) << "not its own";
  ASSERT_TRUE(repo_->GiveBackClaim(ctx_, tenant_, "s3", "PAY-A1-2503-AAAA", "claim-1"));
  EXPECT_TRUE(repo_->ClaimReceipt(ctx_, tenant_, "s3")) << "free once given back";
  EXPECT_TRUE(refused(repo_->ClaimReceipt(ctx_, tenant_, "s3")));

  // Given back before its reservation landed: the reservation stands for the
  // record without a claim, and the late put is refused.
  ASSERT_TRUE(repo_->GiveBackClaim(ctx_, tenant_, "s4", "CHG-A1-AAAA", "claim-3"));
  auto late = repo_->ReserveClaiming(ctx_, tenant_, "s4", "CHG-A1-AAAA", "claim-3");
  ASSERT_TRUE(late) << late.error().Text();
  EXPECT_FALSE(*late);
  EXPECT_TRUE(repo_->ClaimReceipt(ctx_, tenant_, "s4")) << "the claim is free for the press that finds the record";
  EXPECT_FALSE(repo_->Reserve(ctx_, tenant_, "s4", "CHG-B2-AAAA")) << "reserved for its record";
}

}  // namespace
}  // namespace tolvia::infrastructure::dynamodb
