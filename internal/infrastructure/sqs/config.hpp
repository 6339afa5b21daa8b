#pragma once
// Where the e-mail queue is. The address is resolved once, when the program is
// composed; an empty address means no queue is configured and therefore no
// e-mail sender is built.

#include <string>

namespace tolvia::infrastructure::sqs {

struct Config {
  std::string QueueURL;  // the full address of the queue
};

// The built-in default queue address, fixed when the program is built
// (CMake cache variable TOLVIA_DEFAULT_QUEUE_URL); empty when the build sets none.
const std::string& DefaultQueueURL();

// The queue address from the settings, in this order (a setting counts when
// its value is not empty; values are used untrimmed):
//  1. SQS_NOTIFICATION_QUEUE_URL;
//  2. SQS_QUEUE_NAME with AWS_ACCOUNT_ID: the standard address of that queue in
//     the region SQS_REGION, else AWS_REGION, else "us-west-2"; without
//     AWS_ACCOUNT_ID there is no queue (the default is not used);
//  3. DefaultQueueURL().
std::string LoadConfigFromEnv();

// The download page that the welcome and invitation e-mails link to: the
// setting TOLVIA_DOWNLOAD_URL, else the build's default (CMake cache variable
// TOLVIA_DEFAULT_DOWNLOAD_URL, empty unless the deployer sets it).
std::string LoadDownloadURLFromEnv();

}  // namespace tolvia::infrastructure::sqs
