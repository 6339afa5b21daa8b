/*
 * Works inside out: queue address, cloud client, API adapter, queue client, sender, with each
 * layer handed to the next through a shared pointer.
 */
#include "internal/infrastructure/sqs/factory.hpp"

#include "internal/cloud/config.hpp"
#include "internal/cloud/sqs.hpp"
#include "internal/infrastructure/sqs/cloud_api.hpp"
#include "internal/infrastructure/sqs/config.hpp"

namespace tolvia::infrastructure::sqs {

std::shared_ptr<EmailSender> NewEmailSenderFromEnv(const cloud::Config& shared_config, base::Zone loc) {
  std::string queue_url = LoadConfigFromEnv();
  // Tested before any client is built, so callers must check the result for null before using it.
  if (queue_url.empty()) return nullptr;
  auto service = std::make_shared<const cloud::SQSClient>(shared_config);
  auto client = std::make_shared<const Client>(std::make_shared<CloudSQSAPI>(std::move(service)),
                                               Config{std::move(queue_url)});
  return NewEmailSender(std::move(client), loc, LoadDownloadURLFromEnv());
}

}  // namespace tolvia::infrastructure::sqs
