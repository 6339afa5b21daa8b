// Writes whose answer is lost on the way back, on the local table behind a
// proxy that forwards every request and loses the answers it is told to: the
// store reads the items back and reports what is really stored.

#include "internal/infrastructure/dynamodb/read_back.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "internal/cloud/attr.hpp"
#include "internal/domain/entity/payment.hpp"
#include "internal/domain/repository/write_outcome.hpp"
#include "internal/domain/vo/money.hpp"
#include "internal/infrastructure/dynamodb/attributes.hpp"
#include "internal/infrastructure/dynamodb/batch_writer.hpp"
#include "internal/infrastructure/dynamodb/keys.hpp"
#include "internal/infrastructure/dynamodb/payment_repo.hpp"
#include "internal/testsupport/table.hpp"
#include "internal/testsupport/answer_proxy.hpp"
#include "internal/testsupport/services.hpp"

namespace tolvia::infrastructure::dynamodb {
namespace {

namespace attr = cloud::attr;
using domain::entity::Payment;
using testsupport::AnswerLosingProxy;
using Loss = AnswerLosingProxy::Loss;

using testsupport::CancelOnLoss;

class ReadBackTest : public ::testing::Test {
 protected:
  void SetUp() override {
    TOLVIA_REQUIRE_SERVICES();
    store_ = testsupport::ConnectStore();
    proxy_ = std::make_unique<AnswerLosingProxy>(testsupport::TableEndpoint());
    through_ = testsupport::ConnectStoreThrough(proxy_->Url());
    tenant_ = testsupport::UniqueName("readback");
    repo_ = NewPaymentRepo(through_.client, through_.table);
  }

  Payment NewConfirmed(const std::string& house, const std::string& month) const {
    auto p = domain::entity::NewPayment(tenant_, house, domain::vo::MoneyFromCents(5000), month, "t@x.com");
    EXPECT_TRUE(p) << p.error().Text();
    (void)p->Confirm();
    return *p;
  }

  // The payment ID stored for the house and month ("" when none).
  std::string StoredID(const std::string& house, const std::string& month) const {
    auto item = testsupport::RawGet(store_, ResidencePK(tenant_, house), PaymentSK(month));
    return item ? OptString(*item, "paymentID") : "";
  }

  std::vector<Payment> Months(const std::string& house, int n) const {
    std::vector<Payment> out;
    for (int m = 1; m <= n; ++m) {
      out.push_back(NewConfirmed(house, "2025-" + std::string(m < 10 ? "0" : "") + std::to_string(m)));
    }
    return out;
  }

  testsupport::Store store_;
  testsupport::Store through_;
  std::unique_ptr<AnswerLosingProxy> proxy_;
  std::string tenant_;
  std::shared_ptr<PaymentRepo> repo_;
};

TEST_F(ReadBackTest, CreateWhoseAnswerIsLostIsStoredAndAnsweredAsWritten) {
  struct Case {
    const char* name;
    Loss loss;
    int times;     // answers lost (-1: every one)
    bool cancel;   // the call's context ends while the answer is out
  };
  const Case cases[] = {
      {"half an answer, then the deadline", Loss::kHalf, -1, true},
      {"no answer, then the deadline", Loss::kWithhold, -1, true},
      {"connection broken at every try", Loss::kDrop, -1, false},
  };
  int house = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string h = "C" + std::to_string(house++);
    proxy_->LoseAnswers("PutItem", c.loss, 0, c.times);
    const int lost_before = proxy_->Lost();
    const Payment p = NewConfirmed(h, "2025-03");
    base::Status created;
    if (c.cancel) {
      CancelOnLoss call(*proxy_, lost_before + 1);
      created = repo_->Create(call.ctx(), p);
    } else {
      created = repo_->Create(base::Background(), p);
    }
    proxy_->PassAll();
    EXPECT_GT(proxy_->Lost(), lost_before);
    EXPECT_TRUE(created) << created.error().Text();
    EXPECT_EQ(StoredID(h, "2025-03"), p.PaymentID());
  }
}

TEST_F(ReadBackTest, CreateWhoseReadBackFailsTooIsAFailureThatSaysSo) {
  proxy_->LoseAnswers("PutItem", Loss::kHalf);
  proxy_->LoseAnswers("BatchGetItem", Loss::kWithhold);
  const Payment p = NewConfirmed("U1", "2025-04");
  CancelOnLoss call(*proxy_, 1);
  base::Status created = repo_->Create(call.ctx(), p);
  proxy_->PassAll();
  ASSERT_FALSE(created);
  EXPECT_NE(created.error().Text().find("payment create failed: "), std::string::npos) << created.error().Text();
  EXPECT_NE(created.error().Text().find("outcome unknown"), std::string::npos) << created.error().Text();
  EXPECT_EQ(StoredID("U1", "2025-04"), p.PaymentID());  // it was stored: "unknown" was the honest answer
}

TEST_F(ReadBackTest, BatchCreateWhoseReadBackFailsTooSaysTheCreateFailed) {
  // The context ends while the transaction is out, so its error is behind each
  // failure; the puts went out, so they say the create failed (a put never
  // sent carries the context's own text).
  proxy_->LoseAnswers("TransactWriteItems", Loss::kHalf);
  proxy_->LoseAnswers("BatchGetItem", Loss::kWithhold);
  const std::vector<Payment> payments = Months("U2", 2);
  CancelOnLoss call(*proxy_, 1);
  auto failures = repo_->BatchCreate(call.ctx(), payments);
  proxy_->PassAll();
  ASSERT_TRUE(failures) << failures.error().Text();
  ASSERT_EQ(failures->size(), payments.size());
  for (const auto& [pos, err] : *failures) {
    EXPECT_EQ(domain::repository::FateOf(err), domain::repository::WriteFate::kUnknown) << err.Text();
    EXPECT_TRUE(base::ContextEnded(err)) << err.Text();
    EXPECT_EQ(err.Text().rfind("payment create failed: ", 0), 0u) << err.Text();
  }
}

TEST_F(ReadBackTest, OtherPaymentsStoredUnderTheKeyAreNoProofOfTheWrite) {
  // A stored payment of the month refuses the create; its answer is lost, and
  // the item read back is someone else's: the create fails as it did.
  const Payment first = NewConfirmed("O1", "2025-05");
  ASSERT_TRUE(repo_->Create(base::Background(), first));
  proxy_->LoseAnswers("PutItem", Loss::kHalf);
  const Payment second = NewConfirmed("O1", "2025-05");
  CancelOnLoss call(*proxy_, 1);
  base::Status created = repo_->Create(call.ctx(), second);
  proxy_->PassAll();
  EXPECT_FALSE(created);
  EXPECT_EQ(StoredID("O1", "2025-05"), first.PaymentID());
}

TEST_F(ReadBackTest, AResendThatMeetsItsOwnFirstSendIsWrittenAndOnlyThat) {
  // The first send of a create is carried out and its connection closed
  // unanswered; the client sends it again and is refused by what the first
  // send did. The create is done when the table holds the item it sent, and a
  // refusal stays one when another payment stands there.
  struct Case {
    const char* name;
    bool taken;  // another payment of the month is stored first
  };
  const Case cases[] = {{"create", false}, {"create over another payment", true}};
  int house = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string h = "R" + std::to_string(house++);
    const Payment mine = NewConfirmed(h, "2025-01");
    const Payment other = NewConfirmed(h, "2025-01");
    if (c.taken) {
      ASSERT_TRUE(repo_->Create(base::Background(), other));
    }
    const int forwarded = proxy_->Forwarded("PutItem");
    proxy_->LoseFirstAnswer("PutItem");
    base::Status created = repo_->Create(base::Background(), mine);
    proxy_->PassAll();
    EXPECT_GE(proxy_->Forwarded("PutItem"), forwarded + 2);
    if (c.taken) {
      ASSERT_FALSE(created);
      EXPECT_EQ(created.error().Text(), "dynamodb: conflict: payment already exists");
    } else {
      EXPECT_TRUE(created) << created.error().Text();
    }
    EXPECT_EQ(StoredID(h, "2025-01"), c.taken ? other.PaymentID() : mine.PaymentID());
  }
}

TEST_F(ReadBackTest, BatchCreateTransactionWhoseAnswerIsLostCountsWhatItStored) {
  // 12 months of one house in one transaction, and a second house whose
  // first month is taken, so that its transaction is refused; both answers
  // are lost.
  std::vector<Payment> payments = Months("T1", 12);
  const Payment taken = NewConfirmed("T2", "2025-01");
  ASSERT_TRUE(repo_->Create(base::Background(), taken));
  std::vector<Payment> refused = Months("T2", 3);

  proxy_->LoseAnswers("TransactWriteItems", Loss::kHalf);
  {
    CancelOnLoss call(*proxy_, 1);
    auto failures = repo_->BatchCreate(call.ctx(), payments);
    ASSERT_TRUE(failures) << failures.error().Text();
    for (const auto& [pos, err] : *failures) ADD_FAILURE() << pos << ": " << err.Text();
  }
  for (const Payment& p : payments) EXPECT_EQ(StoredID("T1", p.MonthPaid()), p.PaymentID()) << p.MonthPaid();

  const int lost = proxy_->Lost();
  {
    CancelOnLoss call(*proxy_, lost + 1);
    auto failures = repo_->BatchCreate(call.ctx(), refused);
    ASSERT_TRUE(failures) << failures.error().Text();
    EXPECT_EQ(failures->size(), refused.size());  // nothing of it was stored
  }
  proxy_->PassAll();
  EXPECT_EQ(StoredID("T2", "2025-01"), taken.PaymentID());
  EXPECT_EQ(StoredID("T2", "2025-02"), "");
  EXPECT_EQ(StoredID("T2", "2025-03"), "");
}

TEST_F(ReadBackTest, BatchWriteWhoseAnswersAreLostReportsEachItemAsStored) {
  // Two chunks (25 and 5); both answers are lost, then read back: every item
  // is written. With the read-back lost too, every item fails and says that
  // its outcome is unknown.
  auto requests = [&](const std::string& prefix) {
    std::vector<Json> out;
    for (int i = 0; i < 30; ++i) {
      Json item = {{"PK", attr::S(ResidencePK(tenant_, prefix + std::to_string(i)))},
                   {"SK", attr::S("RESIDENT#")},
                   {"n", attr::N(i)}};
      out.push_back({{"PutRequest", {{"Item", item}}}});
    }
    return out;
  };
  // A third case holds both requests before the table sees them and ends the
  // call meanwhile, as a deadline would: the read-back finds nothing yet, and
  // the table carries the chunks out after the call has given up.
  struct Case {
    const char* name;
    bool read_back_lost;
    bool held;
  };
  for (const Case c : {Case{"read back", false, false}, Case{"read-back lost as well", true, false},
                       Case{"the call gave up before the table saw them", false, true}}) {
    SCOPED_TRACE(c.name);
    const std::string prefix = c.held ? "H" : c.read_back_lost ? "U" : "W";
    const int forwarded = proxy_->Forwarded("BatchWriteItem");
    BatchWriteResult result;
    if (c.held) {
      proxy_->HoldRequests("BatchWriteItem");
      auto [call, end_call] = base::WithCancel(base::Background());
      std::jthread deadline([this, end_call = end_call] {
        if (proxy_->WaitForHeld(2) >= 2) end_call();  // both chunks are out at once
      });
      result = BatchWriteItemsWithResult(call, *through_.client, through_.table, requests(prefix));
      deadline.join();
      proxy_->Release();
      ASSERT_EQ(proxy_->WaitForForwarded("BatchWriteItem", forwarded + 2), forwarded + 2);
    } else {
      proxy_->LoseAnswers("BatchWriteItem", Loss::kHalf);
      if (c.read_back_lost) proxy_->LoseAnswers("BatchGetItem", Loss::kWithhold);
      const int lost = proxy_->Lost();
      CancelOnLoss call(*proxy_, lost + 2);  // both chunks are out at once
      result = BatchWriteItemsWithResult(call.ctx(), *through_.client, through_.table, requests(prefix));
    }
    proxy_->PassAll();
    for (int i = 0; i < 30; ++i) {
      EXPECT_TRUE(testsupport::RawGet(store_, ResidencePK(tenant_, prefix + std::to_string(i)), "RESIDENT#"))
          << i;  // the proxy forwarded every chunk
    }
    if (!c.read_back_lost && !c.held) {
      EXPECT_EQ(result.succeeded.size(), 30u);
      for (const auto& [pos, err] : result.failed) ADD_FAILURE() << pos << ": " << err.Text();
    } else {
      EXPECT_TRUE(result.succeeded.empty());
      ASSERT_EQ(result.failed.size(), 30u);
      for (const auto& [pos, err] : result.failed) {
        EXPECT_NE(err.Text().find("outcome unknown"), std::string::npos) << pos << ": " << err.Text();
        EXPECT_EQ(domain::repository::FateOf(err), domain::repository::WriteFate::kUnknown)
            << pos << ": the item may be stored (and is)";
      }
    }
  }
}

}  // namespace
}  // namespace tolvia::infrastructure::dynamodb
