// A communication sent through the real queue sender to the local queue
// service, behind a proxy that delivers every request and withholds the
// answers: when the batch is aborted with its answers outstanding, those
// messages count as sent (unconfirmed), none as failed, the summary line says
// how many are unconfirmed, and the queue really holds them all.

#include <gtest/gtest.h>

#include <memory>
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
#include "internal/testsupport/fixed_clock.hpp"
#include "internal/testsupport/services.hpp"
#include "internal/testsupport/queue_mail.hpp"

namespace tolvia::application::communication {
namespace {

TEST(SendCommunicationOnTheQueue, LostAnswersCountAsSentUnconfirmedAndTheQueueHoldsThem) {
  TOLVIA_REQUIRE_SERVICES();
  auto direct = testsupport::LocalQueueClient();
  ASSERT_TRUE(direct);
  auto created = direct->CreateQueue(base::Background(), {{"QueueName", testsupport::UniqueName("tolvia-lost")}});
  ASSERT_TRUE(created) << created.error().Text();
  const std::string queue_url = base::JsonString(*created, "QueueUrl");

  {
    // Each batch call reaches the queue, whose answer is then held back from the caller.
    testsupport::AnswerLosingProxy proxy(direct->endpoint());
    proxy.LoseAnswers("SendMessageBatch", testsupport::AnswerLosingProxy::Loss::kWithhold);
    auto through = testsupport::LocalQueueClient(proxy.Url());
    auto registry = ports::NewSenderRegistry();
    registry->Register(testsupport::NewQueueEmailSender(through, queue_url).channel);
    auto manager = std::make_shared<BatchManager>();
    auto use_case =
        NewSendCommunication({registry, testsupport::NewEmailRenderer(), manager,
                              NewVariableResolver(nullptr, nullptr, nullptr, testsupport::NewFixedClock(2025, 3, 10)),
                              nullptr});

    // Two workers of ten recipients each: two batch calls, both under way at once.
    SendCommInput in;
    in.BatchID = "COMM-lost";
    in.TenantID = "t1";
    in.Channel = "email";
    in.Subject = "Aviso de la comunidad";
    in.BodyMD = "Hola, hay **reunión** el sábado.";
    for (int i = 0; i < 20; ++i) {
      in.Recipients.push_back({i, "H" + std::to_string(i), "owner" + std::to_string(i) + "@example.com", "Dueño"});
    }
    in.WorkerCount = 2;

    base::log::ScopedCapture capture(base::log::Level::kInfo);
    auto progress = use_case->Execute(base::Background(), in);
    ASSERT_TRUE(progress) << progress.error().Text();
    ASSERT_EQ(proxy.WaitForLost(2), 2) << "both calls reached the queue";
    ASSERT_TRUE(manager->Abort(ports::JobOwner{"t1", "", {}}, "COMM-lost"));

    std::vector<SendProgress> records;
    while (auto p = (*progress)->Receive()) records.push_back(std::move(*p));
    ASSERT_FALSE(records.empty());
    const SendProgress& last = records.back();
    EXPECT_EQ(last.status, "aborted");
    EXPECT_EQ(last.sent, 20) << "a message whose answer was lost is not called failed";
    EXPECT_EQ(last.failed, 0);
    EXPECT_TRUE(last.errors.empty());

    auto summary = capture.sink().Find("communication batch finished");
    ASSERT_EQ(summary.size(), 1u);
    EXPECT_EQ(summary[0].level, base::log::Level::kWarn);
    EXPECT_EQ(summary[0].Get("sent"), "20");
    EXPECT_EQ(summary[0].Get("failed"), "0");
    EXPECT_EQ(summary[0].Get("unconfirmed"), "20");
  }

  // The queue holds every message (read straight from the service).
  std::set<std::string> recipients;
  for (int round = 0; round < 60 && recipients.size() < 20; ++round) {
    auto got = direct->ReceiveMessage(base::Background(), {{"QueueUrl", queue_url},
                                                           {"MaxNumberOfMessages", 10},
                                                           {"WaitTimeSeconds", 1},
                                                           {"VisibilityTimeout", 120}});
    ASSERT_TRUE(got) << got.error().Text();
    if (auto it = got->find("Messages"); it != got->end()) {
      for (const auto& m : *it) {
        auto body = base::ParseJson(base::JsonString(m, "Body"));
        ASSERT_TRUE(body);
        recipients.insert(base::JsonString(*body, "recipient"));
      }
    }
  }
  EXPECT_EQ(recipients.size(), 20u);
  (void)direct->DeleteQueue(base::Background(), {{"QueueUrl", queue_url}});
}

}  // namespace
}  // namespace tolvia::application::communication
