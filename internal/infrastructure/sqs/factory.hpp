#pragma once
// Building the queue e-mail sender at start-up.

#include <memory>

#include "internal/base/time.hpp"
#include "internal/infrastructure/sqs/email_sender.hpp"

namespace tolvia::cloud {
struct Config;
}

namespace tolvia::infrastructure::sqs {

// The e-mail sender of the configured queue, or nullptr when the queue
// settings give no address (LoadConfigFromEnv() is empty): then no sender
// exists at all. Otherwise a queue service client on `shared_config` (the
// shared cloud configuration; a default Config when it did not load, so that
// each send fails with an error), the queue Client with that address, and the
// sender with the zone `loc` (nullptr: UTC) and the download page address of
// LoadDownloadURLFromEnv(). The result serves both ports, EmailSender and
// Sender.
std::shared_ptr<EmailSender> NewEmailSenderFromEnv(const cloud::Config& shared_config, base::Zone loc);

}  // namespace tolvia::infrastructure::sqs
