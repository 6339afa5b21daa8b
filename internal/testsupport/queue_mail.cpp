#include "internal/testsupport/queue_mail.hpp"

#include <gtest/gtest.h>

#include "internal/cloud/config.hpp"
#include "internal/cloud/http.hpp"
#include "internal/cloud/sqs.hpp"
#include "internal/infrastructure/sqs/client.hpp"
#include "internal/infrastructure/sqs/cloud_api.hpp"
#include "internal/infrastructure/sqs/config.hpp"
#include "internal/infrastructure/sqs/email_sender.hpp"
#include "internal/infrastructure/sqs/layouts.hpp"
#include "internal/infrastructure/templates/email_renderer.hpp"

namespace tolvia::testsupport {

std::shared_ptr<const cloud::SQSClient> LocalQueueClient(const std::string& endpoint,
                                                         std::chrono::milliseconds http_timeout) {
  auto config = cloud::LoadDefaultConfig();
  if (!config) {
    ADD_FAILURE() << config.error().Text();
    return nullptr;
  }
  config->http = cloud::NewHttpClient({.timeout = http_timeout});
  return std::make_shared<const cloud::SQSClient>(*config, endpoint);
}

QueueEmailSender NewQueueEmailSender(std::shared_ptr<const cloud::SQSClient> sqs, std::string queue_url) {
  auto client = std::make_shared<const infrastructure::sqs::Client>(
      std::make_shared<infrastructure::sqs::CloudSQSAPI>(std::move(sqs)),
      infrastructure::sqs::Config{std::move(queue_url)});
  auto sender = infrastructure::sqs::NewEmailSender(client, nullptr, "");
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

}  // namespace tolvia::testsupport
