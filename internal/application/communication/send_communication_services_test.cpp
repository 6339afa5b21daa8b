// A communication sent through the real queue sender to the local queue
// service, with nothing listening on the queue's port or behind a proxy that
// delivers every request and cuts off, withholds or stalls some answers. What
// the queue holds (read straight from the service) is compared with what the
// batch reported: a message counts as sent only when the queue answered that
// it took it, one whose answer was lost counts as unconfirmed, and no owner
// gets the communication twice from the program's own resends.

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "internal/application/communication/batch_manager.hpp"
#include "internal/application/communication/send_communication.hpp"
#include "internal/application/communication/variable_resolver.hpp"
#include "internal/application/ports/sender_registry.hpp"
#include "internal/base/json.hpp"
#include "internal/base/log.hpp"
#include "internal/testsupport/answer_proxy.hpp"
#include "internal/testsupport/fake/fixed_clock.hpp"
#include "internal/testsupport/queue_mail.hpp"
#include "internal/testsupport/services.hpp"

namespace tolvia::application::communication {
namespace {

using Loss = testsupport::AnswerLosingProxy::Loss;
using namespace std::chrono_literals;

// A batch sending road whose queue calls go to `endpoint`, onto `queue`.
std::shared_ptr<SendCommunication> Road(const testsupport::OwnQueue& queue, const std::string& endpoint,
                                        std::shared_ptr<BatchManager> manager,
                                        std::chrono::milliseconds http_timeout = 30s) {
  auto through = testsupport::LocalQueueClient(endpoint, http_timeout);
  auto registry = ports::NewSenderRegistry();
  registry->Register(testsupport::NewQueueEmailSender(through, queue.url()).channel);
  return NewSendCommunication({registry, testsupport::NewEmailRenderer(), std::move(manager),
                               NewVariableResolver(nullptr, nullptr, nullptr, testsupport::fake::NewFixedClock(2025, 3, 10)),
                               nullptr});
}

SendCommInput Communication(const std::string& batch_id, int houses, int workers = 0) {
  SendCommInput in;
  in.BatchID = batch_id;
  in.TenantID = "t1";
  in.Channel = "email";
  in.Subject = "Aviso de la comunidad";
  in.BodyMD = "Hola, hay **reunión** el sábado.";
  for (int i = 0; i < houses; ++i) {
    in.Recipients.push_back({i, "H" + std::to_string(i), "owner" + std::to_string(i) + "@example.com", "Dueño"});
  }
  in.WorkerCount = workers;
  return in;
}

std::vector<SendProgress> Drain(const std::shared_ptr<ProgressQueue>& q) {
  std::vector<SendProgress> out;
  while (auto p = q->Receive()) out.push_back(std::move(*p));
  return out;
}

// The counts of a finished batch follow what the queue holds. Batch calls
// carry ten messages each, so answers are lost ten at a time; with two
// workers, the first seven answers are all of full calls (a worker's shorter
// last call comes after them).
TEST(SendCommunicationOnTheQueue, TheCountsAreWhatTheQueueTook) {
  TOLVIA_REQUIRE_SERVICES();
  struct Case {
    const char* name;
    int houses;
    bool nothing_listens;
    Loss loss;
    int pass, lose;                  // answers passed first, then lost (-1: all); lose 0: no proxy rule
    std::chrono::milliseconds http_timeout;
    int sent, failed, unconfirmed;  // the final record; the queue holds sent + unconfirmed
  };
  const std::vector<Case> cases = {
      {"nothing listens on the queue's port", 20, true, Loss::kDrop, 0, 0, 30s, 0, 20, 0},
      {"every answer cut off", 20, false, Loss::kDrop, 0, -1, 30s, 0, 0, 20},
      {"three answers of ten cut off", 100, false, Loss::kDrop, 2, 3, 30s, 70, 0, 30},
      // A withheld answer ends at the client's time-out (a short one here).
      {"two answers stalled past the time-out", 100, false, Loss::kWithhold, 2, 2, 3s, 80, 0, 20},
      // The queue took the messages and then answered 500: never sent again.
      {"three calls answered 500 after the queue took them", 100, false, Loss::kServerError, 2, 3, 30s, 70, 0, 30},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testsupport::OwnQueue queue("tolvia-lost");
    ASSERT_FALSE(queue.url().empty());
    std::string endpoint;
    std::optional<testsupport::AnswerLosingProxy> proxy;
    if (c.nothing_listens) {
      testsupport::AnswerLosingProxy closed(queue.endpoint());
      endpoint = closed.Url();  // nothing listens there once it is gone
    } else {
      proxy.emplace(queue.endpoint());
      proxy->KeepCallerConnections();  // calls go on kept connections, as with the cloud service
      if (c.lose != 0) proxy->LoseAnswers("SendMessageBatch", c.loss, c.pass, c.lose);
      endpoint = proxy->Url();
    }
    auto manager = std::make_shared<BatchManager>();
    auto use_case = Road(queue, endpoint, manager, c.http_timeout);
    base::log::ScopedCapture capture(base::log::Level::kInfo);
    auto progress = use_case->Execute(base::Background(), Communication("COMM-counts", c.houses, 2));
    ASSERT_TRUE(progress) << progress.error().Text();
    auto records = Drain(*progress);
    ASSERT_FALSE(records.empty());
    const SendProgress& last = records.back();
    EXPECT_EQ(last.status, SendStatus::kCompleted);
    EXPECT_EQ(last.sent, c.sent);
    EXPECT_EQ(last.failed, c.failed);
    EXPECT_EQ(last.unconfirmed, c.unconfirmed);
    EXPECT_EQ(last.errors.size(), static_cast<std::size_t>(c.failed));
    for (const auto& e : last.errors) {
      EXPECT_EQ(e.error.rfind("send: sqs: send message batch: operation error SQS: SendMessageBatch, ", 0), 0u)
          << e.error;
      EXPECT_NE(e.error.find("Couldn't connect to server"), std::string::npos) << e.error;
    }
    auto summary = capture.sink().Find("communication batch finished");
    ASSERT_EQ(summary.size(), 1u);
    EXPECT_EQ(summary[0].Get("sent"), std::to_string(c.sent));
    EXPECT_EQ(summary[0].Get("unconfirmed"), std::to_string(c.unconfirmed));
    int logged_unconfirmed = 0;
    for (const auto& line : capture.sink().Find("communication messages unconfirmed")) {
      logged_unconfirmed += std::stoi(line.Get("count"));
    }
    EXPECT_EQ(logged_unconfirmed, c.unconfirmed);

    auto held = queue.CountByRecipient(static_cast<std::size_t>(c.sent + c.unconfirmed));
    int total = 0;
    for (const auto& [recipient, copies] : held) {
      EXPECT_EQ(copies, 1) << recipient << " got the communication " << copies << " times";
      total += copies;
    }
    EXPECT_EQ(total, c.sent + c.unconfirmed);
  }
}

// A batch aborted while its calls' answers are withheld: the messages are in
// the queue, and the batch calls them unconfirmed, neither sent nor failed.
TEST(SendCommunicationOnTheQueue, AnAbortWithAnswersOutstandingLeavesThemUnconfirmed) {
  TOLVIA_REQUIRE_SERVICES();
  testsupport::OwnQueue queue("tolvia-lost");
  ASSERT_FALSE(queue.url().empty());
  {
    testsupport::AnswerLosingProxy proxy(queue.endpoint());
    proxy.LoseAnswers("SendMessageBatch", Loss::kWithhold);
    auto manager = std::make_shared<BatchManager>();
    auto use_case = Road(queue, proxy.Url(), manager);

    // Two workers of ten recipients each: two batch calls, both under way at once.
    base::log::ScopedCapture capture(base::log::Level::kInfo);
    auto progress = use_case->Execute(base::Background(), Communication("COMM-lost", 20, 2));
    ASSERT_TRUE(progress) << progress.error().Text();
    ASSERT_EQ(proxy.WaitForLost(2), 2) << "both calls reached the queue";
    ASSERT_TRUE(manager->Abort(ports::JobOwner{"t1", "", {}}, "COMM-lost"));

    auto records = Drain(*progress);
    ASSERT_FALSE(records.empty());
    const SendProgress& last = records.back();
    EXPECT_EQ(last.status, SendStatus::kAborted);
    EXPECT_EQ(last.sent, 0) << "no answer said the queue took them";
    EXPECT_EQ(last.failed, 0) << "a message whose answer was lost is not called failed";
    EXPECT_EQ(last.unconfirmed, 20);
    EXPECT_TRUE(last.errors.empty());

    auto summary = capture.sink().Find("communication batch finished");
    ASSERT_EQ(summary.size(), 1u);
    EXPECT_EQ(summary[0].level, base::log::Level::kWarn);
    EXPECT_EQ(summary[0].Get("sent"), "0");
    EXPECT_EQ(summary[0].Get("failed"), "0");
    EXPECT_EQ(summary[0].Get("unconfirmed"), "20");
  }
  auto held = queue.CountByRecipient(20);
  EXPECT_EQ(held.size(), 20u);
  for (const auto& [recipient, copies] : held) EXPECT_EQ(copies, 1) << recipient;
}

}  // namespace
}  // namespace tolvia::application::communication
