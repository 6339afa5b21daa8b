/*
 * Finds the queue address and the download page from the environment, with values compiled in
 * through two macros as the fallback. The address is either taken whole or put together from queue
 * name, account and region.
 */
#include "internal/infrastructure/sqs/config.hpp"

#include "internal/base/env.hpp"

#ifndef TOLVIA_DEFAULT_QUEUE_URL
#define TOLVIA_DEFAULT_QUEUE_URL ""
#endif
#ifndef TOLVIA_DEFAULT_DOWNLOAD_URL
#define TOLVIA_DEFAULT_DOWNLOAD_URL ""
#endif

namespace tolvia::infrastructure::sqs {

namespace {

// The queue service's host in a region, as the standard queue address uses it.
std::string RegionalHost(const std::string& region) {
  // The prefix must stand at the very start: "cn-north-1" gives "sqs.cn-north-1.amazonaws.com.cn".
  std::string suffix = region.rfind("cn-", 0) == 0 ? "amazonaws.com.cn" : "amazonaws.com";
  return "sqs." + region + "." + suffix;
}

}  // namespace

const std::string& DefaultQueueURL() {
  static const std::string kDefault = TOLVIA_DEFAULT_QUEUE_URL;
  return kDefault;
}

std::string LoadConfigFromEnv() {
  if (std::string url = base::Getenv("SQS_NOTIFICATION_QUEUE_URL"); !url.empty()) return url;
  if (std::string name = base::Getenv("SQS_QUEUE_NAME"); !name.empty()) {
    std::string account = base::Getenv("AWS_ACCOUNT_ID");
    // Ends the search here, so a half-configured queue name does not send mail to the built-in
    // queue instead.
    if (account.empty()) return "";
    std::string region = base::Getenv("SQS_REGION");
    if (region.empty()) region = base::Getenv("AWS_REGION");
    if (region.empty()) region = "us-west-2";
    return "https://" + RegionalHost(region) + "/" + account + "/" + name;
  }
  return DefaultQueueURL();
}

std::string LoadDownloadURLFromEnv() {
  return base::GetenvOr("TOLVIA_DOWNLOAD_URL", TOLVIA_DEFAULT_DOWNLOAD_URL);
}

}  // namespace tolvia::infrastructure::sqs
