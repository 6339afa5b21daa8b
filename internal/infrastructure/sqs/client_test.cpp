// The queue client's request building and its reading of batch answers. The
// local queue service never refuses single entries of a well-formed batch, so
// a scripted service stands in for it here; sending for real is tested against
// the local queue in email_sender_test.cpp.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "internal/application/ports/sender.hpp"
#include "internal/base/context.hpp"
#include "internal/infrastructure/sqs/client.hpp"
#include "internal/infrastructure/sqs/email_sender.hpp"

namespace tolvia::infrastructure::sqs {
namespace {

namespace ports = application::ports;

class ScriptedQueue : public SQSAPI {
 public:
  base::Status SendMessage(const base::Context&, const SendMessageInput& input) override {
    singles.push_back(input);
    return base::Ok();
  }
  base::Result<SendMessageBatchOutput> SendMessageBatch(const base::Context&,
                                                        const SendMessageBatchInput& input) override {
    batches.push_back(input);
    SendMessageBatchOutput out;
    for (const auto& e : input.Entries) {
      if (refuse_id == e.Id && batches.size() == refuse_in_call) {
        out.Failed.push_back({e.Id, "InvalidParameterValue", "refused", true});
      } else {
        out.SuccessfulIds.push_back(e.Id);
      }
    }
    return out;
  }
  std::vector<SendMessageInput> singles;
  std::vector<SendMessageBatchInput> batches;
  std::string refuse_id;
  std::size_t refuse_in_call = 0;
};

TEST(Client, BatchEntriesNumberedWithTheSingleAttribute) {
  auto queue = std::make_shared<ScriptedQueue>();
  Client client(queue, Config{"http://queue/1/q"});
  ASSERT_TRUE(client.SendMessageBatch(base::Background(), {"a", "b", "c"}));
  ASSERT_EQ(queue->batches.size(), 1u);
  const auto& in = queue->batches[0];
  EXPECT_EQ(in.QueueUrl, "http://queue/1/q");
  ASSERT_EQ(in.Entries.size(), 3u);
  for (std::size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(in.Entries[i].Id, "msg-" + std::to_string(i));
    ASSERT_EQ(in.Entries[i].Attributes.size(), 1u);
    EXPECT_EQ(in.Entries[i].Attributes.at("ContentType").DataType, "String");
    EXPECT_EQ(in.Entries[i].Attributes.at("ContentType").StringValue, "application/json");
  }
  EXPECT_EQ(in.Entries[1].MessageBody, "b");

  EXPECT_TRUE(client.SendMessageBatch(base::Background(), {}));
  EXPECT_EQ(queue->batches.size(), 1u);  // an empty list makes no call
}

TEST(Client, RefusedBatchEntriesAreAFailureNamingThem) {
  auto queue = std::make_shared<ScriptedQueue>();
  queue->refuse_id = "msg-1";
  queue->refuse_in_call = 1;
  Client client(queue, Config{"http://queue/1/q"});
  auto sent = client.SendMessageBatch(base::Background(), {"a", "b", "c"});
  ASSERT_FALSE(sent);
  EXPECT_EQ(sent.error().Text(),
            "sqs: send message batch: 1 of 3 entries failed: msg-1 (InvalidParameterValue: refused)");
}

TEST(Client, EndedContextFailsBeforeAnyCall) {
  auto queue = std::make_shared<ScriptedQueue>();
  Client client(queue, Config{"http://queue/1/q"});
  auto [ctx, cancel] = base::WithCancel(base::Background());
  cancel();
  auto one = client.SendMessage(ctx, "x");
  ASSERT_FALSE(one);
  EXPECT_EQ(one.error().Text(), "sqs: send message: context canceled");
  EXPECT_TRUE(base::Is(one.error(), base::ErrCanceled()));
  auto many = client.SendMessageBatch(ctx, {"x"});
  ASSERT_FALSE(many);
  EXPECT_EQ(many.error().Text(), "sqs: send message batch: context canceled");
  EXPECT_TRUE(queue->singles.empty());
  EXPECT_TRUE(queue->batches.empty());
}

// A chunk with a refused entry ends SendBatch: earlier chunks stay queued, the
// later ones are never sent, and the caller learns which entry failed.
TEST(EmailSenderBatch, RefusedEntryStopsTheBatch) {
  auto queue = std::make_shared<ScriptedQueue>();
  queue->refuse_id = "msg-3";
  queue->refuse_in_call = 2;
  auto sender = NewEmailSender(std::make_shared<Client>(queue, Config{"http://queue/1/q"}), nullptr, "");
  std::vector<ports::SendBatchEntry> entries;
  for (int i = 0; i < 25; ++i) {
    entries.push_back({{"o" + std::to_string(i) + "@x.pa", ""}, {"S", "<p>B</p>", "text/html", {}}});
  }
  auto sent = sender->SendBatch(base::Background(), entries);
  ASSERT_FALSE(sent);
  EXPECT_THAT(sent.error().Text(), ::testing::HasSubstr("entries failed: msg-3"));
  EXPECT_EQ(queue->batches.size(), 2u);
}

}  // namespace
}  // namespace tolvia::infrastructure::sqs
