// The queue client's request building and its reading of batch answers. The
// local queue service never refuses single entries of a well-formed batch, so
// a scripted service stands in for it here; sending for real is tested against
// the local queue in email_sender_test.cpp.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "internal/application/ports/sender.hpp"
#include "internal/base/context.hpp"
#include "internal/cloud/errors.hpp"
#include "internal/cloud/http.hpp"
#include "internal/infrastructure/sqs/client.hpp"
#include "internal/infrastructure/sqs/email_sender.hpp"
#include "internal/testsupport/fake/queue_api.hpp"

namespace tolvia::infrastructure::sqs {
namespace {

namespace ports = application::ports;

using QueueAPI = testsupport::fake::QueueAPI;

// Messages sent together: each one's outcome is its own, and a failed call
// fails the messages it carried only.
TEST(EmailSenderBatch, EachMessageHasItsOwnOutcome) {
  struct Case {
    std::string name;
    std::size_t fail_call;
    std::string refuse_text;
    std::vector<std::size_t> sizes;         // entries of each batch call
    std::map<int, std::string> failures;    // message -> text; the others were queued
  };
  // Message 5 is refused before sending, so the second call carries 11..20.
  const std::string entry_refused = "sqs: send message batch: msg-2 (InvalidMessageContents: refused)";
  std::vector<Case> cases = {
      {"all queued", 0, "", {10, 10, 4}, {}},
      {"a refused entry", 0, "Asunto 13", {10, 10, 4}, {{13, entry_refused}}},
      {"a failed call", 2, "", {10, 10, 4}, {}},
  };
  for (int i = 11; i <= 20; ++i) cases[2].failures[i] = "sqs: send message batch: network down";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto queue = std::make_shared<QueueAPI>();
    queue->refuse_singles = true;
    queue->fail_call = c.fail_call;
    queue->refuse_text = c.refuse_text;
    auto sender = NewEmailSender(std::make_shared<Client>(queue, Config{"http://queue/1/q"}), nullptr, "");
    std::vector<ports::SendBatchEntry> entries;
    for (int i = 0; i < 25; ++i) {
      entries.push_back({{"o" + std::to_string(i) + "@x.pa", ""}, {"Asunto " + std::to_string(i), "<p>B</p>", "", {}}});
    }
    entries[5].recipient.email = " ";  // refused before sending, and not sent
    std::map<int, std::string> failures = c.failures;
    failures[5] = "sqs email sender: recipient email is empty";

    auto outcomes = sender->SendEach(base::Background(), entries);
    ASSERT_EQ(outcomes.size(), entries.size());
    for (int i = 0; i < 25; ++i) {
      SCOPED_TRACE(i);
      if (auto it = failures.find(i); it != failures.end()) {
        ASSERT_FALSE(outcomes[i]);
        EXPECT_EQ(outcomes[i].error().Text(), it->second);
      } else {
        EXPECT_TRUE(outcomes[i]) << outcomes[i].error().Text();
      }
    }
    std::vector<std::size_t> sizes;
    for (const auto& b : queue->batches) sizes.push_back(b.Entries.size());
    EXPECT_EQ(sizes, c.sizes);
    for (const auto& b : queue->batches) {
      for (const auto& e : b.Entries) EXPECT_EQ(e.MessageBody.find("\"recipient\":\" \""), std::string::npos);
    }
  }
}

// A batch call carries at most 256 KiB of bodies; an ended context stops the
// sending after the call in flight, and what was not handed over is not in
// the answer.
TEST(EmailSenderBatch, CallsStayWithinTheServiceLimitsAndStopOnceEnded) {
  auto queue = std::make_shared<QueueAPI>();
  queue->refuse_singles = true;
  auto sender = NewEmailSender(std::make_shared<Client>(queue, Config{"http://queue/1/q"}), nullptr, "");
  std::vector<ports::SendBatchEntry> big;
  for (int i = 0; i < 5; ++i) big.push_back({{"o@x.pa", ""}, {"S", std::string(100 * 1024, 'x'), "", {}}});
  auto sent = sender->SendEach(base::Background(), big);
  ASSERT_EQ(sent.size(), 5u);
  std::vector<std::size_t> sizes;
  for (const auto& b : queue->batches) {
    sizes.push_back(b.Entries.size());
    std::size_t bytes = 0;
    for (const auto& e : b.Entries) bytes += e.MessageBody.size();
    EXPECT_LE(bytes, 262144u);
  }
  EXPECT_EQ(sizes, (std::vector<std::size_t>{2, 2, 1}));

  auto [ctx, cancel] = base::WithCancel(base::Background());
  queue->batches.clear();
  std::vector<ports::SendBatchEntry> many(25, {{"o@x.pa", ""}, {"S", "<p>B</p>", "", {}}});
  cancel();
  auto cut = sender->SendEach(ctx, many);
  ASSERT_EQ(cut.size(), 10u) << "the first call is made and fails; nothing more is handed over";
  EXPECT_FALSE(cut[0]);
  EXPECT_TRUE(queue->batches.empty()) << "an ended context makes no call";
}

TEST(Client, BatchEntriesNumberedWithTheSingleAttribute) {
  auto queue = std::make_shared<QueueAPI>();
  Client client(queue, Config{"http://queue/1/q"});
  auto outcomes = client.SendMessageBatchEntries(base::Background(), {"a", "b", "c"});
  ASSERT_TRUE(outcomes);
  ASSERT_EQ(outcomes->size(), 3u);
  for (const base::Error& e : *outcomes) EXPECT_FALSE(e) << e.Text();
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

  auto none = client.SendMessageBatchEntries(base::Background(), {});
  ASSERT_TRUE(none);
  EXPECT_TRUE(none->empty());
  EXPECT_EQ(queue->batches.size(), 1u);  // an empty list makes no call
}

TEST(Client, RefusedBatchEntriesFailAloneNamingThemselves) {
  auto queue = std::make_shared<QueueAPI>();
  queue->refuse_id = "msg-1";
  queue->refuse_in_call = 1;
  Client client(queue, Config{"http://queue/1/q"});
  auto sent = client.SendMessageBatchEntries(base::Background(), {"a", "b", "c"});
  ASSERT_TRUE(sent);
  ASSERT_EQ(sent->size(), 3u);
  EXPECT_FALSE((*sent)[0]);
  EXPECT_EQ((*sent)[1].Text(), "sqs: send message batch: msg-1 (InvalidParameterValue: refused)");
  EXPECT_FALSE((*sent)[2]);
}

TEST(Client, EndedContextFailsBeforeAnyCall) {
  auto queue = std::make_shared<QueueAPI>();
  Client client(queue, Config{"http://queue/1/q"});
  auto [ctx, cancel] = base::WithCancel(base::Background());
  cancel();
  auto one = client.SendMessage(ctx, "x");
  ASSERT_FALSE(one);
  EXPECT_EQ(one.error().Text(), "sqs: send message: context canceled");
  EXPECT_TRUE(base::Is(one.error(), base::ErrCanceled()));
  auto many = client.SendMessageBatchEntries(ctx, {"x"});
  ASSERT_FALSE(many);
  EXPECT_EQ(many.error().Text(), "sqs: send message batch: context canceled");
  EXPECT_TRUE(queue->singles.empty());
  EXPECT_TRUE(queue->batches.empty());
}

// A call that fails: only an answer of the service or a call that never left
// is a failure; a call whose answer was lost on the way (the context ended or
// the connection broke under way) leaves its messages possibly queued.
TEST(Client, AFailedCallIsAFailureOnlyWhenTheServiceAnsweredOrNothingLeft) {
  auto service_error = [] {
    auto detail = std::make_shared<cloud::ServiceError>();
    detail->service = "SQS";
    detail->code = "InvalidParameterValue";
    detail->http_status = 400;
    return base::Error::WithDetail("api error InvalidParameterValue: bad", detail);
  };
  auto transport_error = [](bool maybe_sent) {
    auto detail = std::make_shared<cloud::TransportError>();
    detail->message = maybe_sent ? "Recv failure: Connection reset by peer" : "Couldn't connect to server";
    detail->maybe_sent = maybe_sent;
    return base::Error::WithDetail("https request failed: " + detail->message, detail);
  };
  struct Case {
    const char* name;
    base::Error failure;
    bool lost;
  };
  const std::vector<Case> cases = {
      {"the service refused the call", service_error(), false},
      {"a refusal after retries", base::Wrap(service_error(), "exceeded maximum number of attempts, 3"), false},
      {"the connection broke under way", transport_error(true), true},
      {"nothing listens on the queue's port", transport_error(false), false},
      {"no connection after retries", base::Wrap(transport_error(false), "exceeded maximum number of attempts, 3"),
       false},
      {"the context was cancelled under way", base::Wrap(base::ErrCanceled(), "operation error SQS: SendMessageBatch"),
       true},
      {"the deadline passed under way", base::Wrap(base::ErrDeadlineExceeded(), "operation error SQS: SendMessageBatch"),
       true},
      {"a fault of its own", base::Error::New("no queue service client"), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto failing = std::make_shared<QueueAPI>();
    failing->fail_with = c.failure;

    Client client(failing, Config{"http://queue/1/q"});
    auto outcomes = client.SendMessageBatchEntries(base::Background(), {"a", "b"});
    ASSERT_FALSE(outcomes);
    EXPECT_EQ(outcomes.error().Text(), "sqs: send message batch: " + c.failure.Text());
    EXPECT_EQ(base::As<ports::DeliveryUnknown>(outcomes.error()) != nullptr, c.lost);
    // A single message alike.
    auto one = client.SendMessage(base::Background(), "a");
    ASSERT_FALSE(one);
    EXPECT_EQ(one.error().Text(), "sqs: send message: " + c.failure.Text());
    EXPECT_EQ(base::As<ports::DeliveryUnknown>(one.error()) != nullptr, c.lost);
  }
}

}  // namespace
}  // namespace tolvia::infrastructure::sqs
