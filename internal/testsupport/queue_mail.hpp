#pragma once
// The queue's e-mail sender and the e-mail layouts, behind the application's
// contracts: tests of the use cases send through the real sender to a local
// queue without naming the queue's own types.

#include <chrono>
#include <memory>
#include <string>

#include "internal/application/ports/email_sender.hpp"
#include "internal/application/ports/sender.hpp"
#include "internal/application/ports/template_renderer.hpp"

#include "internal/cloud/sqs.hpp"

namespace tolvia::testsupport {

// A queue client on the local services' settings (call after
// TOLVIA_REQUIRE_SERVICES()), at `endpoint` when given (a proxy in front of the
// queue's service), its transfers bounded by `http_timeout`. A failure to load
// the settings fails the test and answers nullptr.
std::shared_ptr<const cloud::SQSClient> LocalQueueClient(const std::string& endpoint = "",
                                                         std::chrono::milliseconds http_timeout = std::chrono::seconds(30));

// The e-mail sender on `queue_url` through `sqs` (payment times in UTC, no
// download link): both the e-mail contract and the channel's sender.
struct QueueEmailSender {
  std::shared_ptr<application::ports::EmailSender> email;
  std::shared_ptr<application::ports::Sender> channel;
};
QueueEmailSender NewQueueEmailSender(std::shared_ptr<const cloud::SQSClient> sqs, std::string queue_url);

// The renderer of communication bodies the composition root uses.
std::shared_ptr<application::ports::TemplateRenderer> NewEmailRenderer();

// The HTML bodies of a reminder and of a delinquency notice, as queued.
std::string RenderReminderHTML(const application::ports::ReminderData& data);
std::string RenderDelinquencyHTML(const application::ports::DelinquencyData& data);

}  // namespace tolvia::testsupport
