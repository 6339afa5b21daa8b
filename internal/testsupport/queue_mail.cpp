/*
 * Builds the real queue sender on a client aimed at the local service, and gives a test a queue
 * whose life follows an OwnQueue object. The constructor settles the client and the queue's URL,
 * and the other methods work from those two. Reading is layered: CountByRecipient tallies what
 * Receive parsed, and Receive parses what ReceiveMessages took off the queue, so calling any of
 * the three drains it. A failed load, creation, receive or parse is a non-fatal test failure, and
 * the caller goes on with an empty or shorter result.
 */
#include "internal/testsupport/queue_mail.hpp"

#include <gtest/gtest.h>

#include <cstdlib>

#include "internal/cloud/config.hpp"
#include "internal/cloud/http.hpp"
#include "internal/cloud/sqs.hpp"
#include "internal/infrastructure/sqs/client.hpp"
#include "internal/infrastructure/sqs/cloud_api.hpp"
#include "internal/infrastructure/sqs/config.hpp"
#include "internal/infrastructure/sqs/email_sender.hpp"
#include "internal/infrastructure/sqs/layouts.hpp"
#include "internal/infrastructure/templates/email_renderer.hpp"
#include "internal/testsupport/services.hpp"

namespace tolvia::testsupport {

std::shared_ptr<const cloud::SQSClient> LocalQueueClient(const std::string& endpoint,
                                                         std::chrono::milliseconds http_timeout) {
  auto config = cloud::LoadDefaultConfig();
  if (!config) {
    ADD_FAILURE() << config.error().Text();
    return nullptr;
  }
  // The timeout has to outlast the one-second long poll in ReceiveMessages, or a poll of an empty
  // queue would end as a failed request.
  config->http = cloud::NewHttpClient({.timeout = http_timeout});
  return std::make_shared<const cloud::SQSClient>(*config, endpoint);
}

QueueEmailSender NewQueueEmailSender(std::shared_ptr<const cloud::SQSClient> sqs, std::string queue_url) {
  auto client = std::make_shared<const infrastructure::sqs::Client>(
      std::make_shared<infrastructure::sqs::CloudSQSAPI>(std::move(sqs)),
      infrastructure::sqs::Config{std::move(queue_url)});
  auto sender = infrastructure::sqs::NewEmailSender(client, nullptr, "");
  // One sender fills both members, so either contract reaches the same client and queue.
  return {sender, sender};
}

std::shared_ptr<application::ports::TemplateRenderer> NewEmailRenderer() {
  return infrastructure::templates::NewEmailRenderer();
}

std::string RenderReminderHTML(const application::ports::ReminderData& data) {
  return infrastructure::sqs::RenderReminderHTML(data);
}

std::string RenderDelinquencyHTML(const application::ports::DelinquencyData& data) {
  return infrastructure::sqs::RenderDelinquencyHTML(data);
}

OwnQueue::OwnQueue(const std::string& prefix, std::shared_ptr<const cloud::SQSClient> sqs)
    : sqs_(sqs ? std::move(sqs) : LocalQueueClient()) {
  // With no client url_ stays empty, which also tells the destructor that there is no queue to
  // delete.
  if (!sqs_) return;
  auto made = sqs_->CreateQueue(base::Background(), {{"QueueName", UniqueName(prefix)}});
  if (!made) {
    ADD_FAILURE() << made.error().Text();
    return;
  }
  url_ = base::JsonString(*made, "QueueUrl");
}

OwnQueue::~OwnQueue() {
  if (sqs_ && !url_.empty()) (void)sqs_->DeleteQueue(base::Background(), {{"QueueUrl", url_}});
}

void OwnQueue::NameInSettings() const { ::setenv("SQS_NOTIFICATION_QUEUE_URL", url_.c_str(), 1); }

std::vector<base::Json> OwnQueue::ReceiveMessages(std::size_t expected, std::chrono::seconds guard) const {
  std::vector<base::Json> out;
  const base::Context ctx = base::Background();
  const auto until = std::chrono::steady_clock::now() + guard;
  // The clock is read only between polls, so a poll under way can end past the guard. With
  // expected = 2 and three messages sent, the loop does not stop at two: it polls until an answer
  // comes back empty, so the third is returned as well. With expected = 0 the first empty answer
  // ends it.
  while (std::chrono::steady_clock::now() < until) {
    auto got = sqs_->ReceiveMessage(ctx, {{"QueueUrl", url_},
                                          {"MaxNumberOfMessages", 10},
                                          {"WaitTimeSeconds", 1},
                                          {"MessageAttributeNames", {"All"}}});
    if (!got) {
      ADD_FAILURE() << got.error().Text();
      break;
    }
    const auto messages = got->value("Messages", base::Json::array());
    if (messages.empty() && out.size() >= expected) break;
    for (const auto& m : messages) {
      (void)sqs_->DeleteMessage(ctx, {{"QueueUrl", url_}, {"ReceiptHandle", m.value("ReceiptHandle", "")}});
      out.push_back(m);
    }
  }
  return out;
}

std::vector<base::Json> OwnQueue::Receive(std::size_t expected, std::chrono::seconds guard) const {
  std::vector<base::Json> out;
  for (const auto& m : ReceiveMessages(expected, guard)) {
    auto body = base::ParseJson(base::JsonString(m, "Body"));
    // A body that is not a JSON object fails the test and is left out, so the result can be
    // shorter than the number of messages taken.
    EXPECT_TRUE(body && body->is_object()) << base::JsonString(m, "Body");
    if (body && body->is_object()) out.push_back(std::move(*body));
  }
  return out;
}

std::map<std::string, int> OwnQueue::CountByRecipient(std::size_t expected, std::chrono::seconds guard) const {
  std::map<std::string, int> out;
  for (const auto& body : Receive(expected, guard)) ++out[base::JsonString(body, "recipient")];
  return out;
}

}  // namespace tolvia::testsupport
