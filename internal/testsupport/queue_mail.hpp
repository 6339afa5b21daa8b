#pragma once
// The queue's e-mail sender and the e-mail layouts, behind the application's
// contracts: tests of the use cases send through the real sender to a local
// queue without naming the queue's own types; and a queue of a test's own on
// the local service, with what reaches it read back.

#include <chrono>
#include <cstddef>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "internal/application/ports/email_sender.hpp"
#include "internal/application/ports/sender.hpp"
#include "internal/application/ports/template_renderer.hpp"

#include "internal/base/json.hpp"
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

// A queue of the test's own on the local queue service (named after `prefix`),
// deleted with the object: no other suite's reader can take or hide its
// messages while the test waits for them. A queue that cannot be made fails the
// test and leaves url() empty.
class OwnQueue {
 public:
  // Through `sqs` (the local services' client when none is given).
  explicit OwnQueue(const std::string& prefix, std::shared_ptr<const cloud::SQSClient> sqs = nullptr);
  ~OwnQueue();
  OwnQueue(const OwnQueue&) = delete;
  OwnQueue& operator=(const OwnQueue&) = delete;

  const std::shared_ptr<const cloud::SQSClient>& sqs() const { return sqs_; }
  const std::string& url() const { return url_; }
  // The queue service's address (for a proxy in front of it).
  std::string endpoint() const { return sqs_->endpoint(); }
  // Names the queue in the process's settings (SQS_NOTIFICATION_QUEUE_URL), so
  // that the e-mail sender made after it writes there. Each test runs in a
  // process of its own, so changing the setting touches no other test.
  void NameInSettings() const;

  // The bodies of the messages on the queue, in the order received, each taken
  // off the queue: received until `expected` have come and the queue then
  // answers none (so that a copy too many shows), or `guard` has passed.
  std::vector<base::Json> Receive(std::size_t expected = 0,
                                  std::chrono::seconds guard = std::chrono::seconds(60)) const;
  // The messages themselves (the service's records, with "Body" and
  // "MessageAttributes"), received and taken off the queue alike.
  std::vector<base::Json> ReceiveMessages(std::size_t expected = 0,
                                          std::chrono::seconds guard = std::chrono::seconds(60)) const;
  // The same, counted by recipient.
  std::map<std::string, int> CountByRecipient(std::size_t expected = 0,
                                              std::chrono::seconds guard = std::chrono::seconds(60)) const;

 private:
  std::shared_ptr<const cloud::SQSClient> sqs_;
  std::string url_;
};

// The renderer of communication bodies the composition root uses.
std::shared_ptr<application::ports::TemplateRenderer> NewEmailRenderer();

// The HTML bodies of a reminder and of a delinquency notice, as queued.
std::string RenderReminderHTML(const application::ports::ReminderData& data);
std::string RenderDelinquencyHTML(const application::ports::DelinquencyData& data);

}  // namespace tolvia::testsupport
