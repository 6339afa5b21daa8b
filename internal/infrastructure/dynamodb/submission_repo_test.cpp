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

}  // namespace
}  // namespace tolvia::infrastructure::dynamodb
