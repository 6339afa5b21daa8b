#pragma once
// The queue e-mail sender: the system's implementation of the ports
// EmailSender and Sender. Each e-mail is rendered with the layout of its kind,
// put into one JSON record and queued for the notification service. Holds no
// mutable state after construction; shared by every use case and batch worker.
//
// The JSON records are a wire format read by that service: compact, keys in
// the order below, '<' '>' '&' and U+2028/U+2029 written as \u escapes,
// invalid UTF-8 replaced by U+FFFD.
//   generic:  {"recipient","subject","message"[,"attachments":[{"fileName","contentType","data"}]]}
//   account:  {"type","recipient","to","name","tenantName","password","subject","message"}
// The temporary password travels in "password" (and in the HTML); nothing here
// ever logs a record.

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "internal/application/ports/email_sender.hpp"
#include "internal/application/ports/sender.hpp"
#include "internal/base/time.hpp"
#include "internal/infrastructure/sqs/client.hpp"

namespace tolvia::infrastructure::sqs {

class EmailSender : public application::ports::EmailSender, public application::ports::Sender {
 public:
  // `loc`: the zone of payment times on receipts (nullptr: UTC).
  // `download_url`: the page the welcome and invitation e-mails link to.
  EmailSender(std::shared_ptr<const Client> client, base::Zone loc, std::string download_url);

  base::Status SendReceipt(const base::Context& ctx, std::string_view to,
                           const application::ports::ReceiptData& data) override;
  // Each receipt built as SendReceipt builds it, the receipts queued in batch
  // calls of up to 10; a receipt that cannot be built or that the queue refuses
  // fails alone.
  std::vector<base::Status> SendReceipts(const base::Context& ctx,
                                         const std::vector<application::ports::ReceiptMessage>& receipts) override;
  // Handed over together, in batch calls of up to 10 (QueueEach).
  std::vector<base::Status> SendConsolidatedReceipts(
      const base::Context& ctx, const std::vector<application::ports::ConsolidatedReceiptMessage>& receipts) override;
  base::Status SendConsolidatedReceipt(const base::Context& ctx, std::string_view to,
                                       const application::ports::ConsolidatedReceiptData& data) override;
  base::Status SendReminder(const base::Context& ctx, std::string_view to,
                            const application::ports::ReminderData& data) override;
  base::Status SendDelinquencyNotice(const base::Context& ctx, std::string_view to,
                                     const application::ports::DelinquencyData& data) override;
  base::Status SendWelcome(const base::Context& ctx, std::string_view to, std::string_view name,
                           std::string_view tenant_name, std::string_view temporary_password) override;
  base::Status SendPasswordReset(const base::Context& ctx, std::string_view to, std::string_view name,
                                 std::string_view tenant_name,
                                 std::string_view temporary_password) override;
  base::Status SendInvitation(const base::Context& ctx, std::string_view to, std::string_view name,
                              std::string_view tenant_name, std::string_view invited_by,
                              std::string_view temporary_password) override;
  base::Status SendInvitationToExistingUser(const base::Context& ctx, std::string_view to,
                                            std::string_view name, std::string_view tenant_name,
                                            std::string_view invited_by) override;
  // Refuses a blank recipient, subject or body like every other send; warns
  // ("sqs: report message approaching size limit") above 204800 bytes and
  // sends all the same.
  base::Status SendReport(const base::Context& ctx, std::string_view to, std::string_view subject,
                          std::string_view html_body,
                          const std::vector<application::ports::Attachment>& attachments) override;

  // Sender: the channel "email".
  std::string Channel() const override;
  base::Status Send(const base::Context& ctx, const application::ports::RecipientData& recipient,
                    const application::ports::Content& content) override;
  // Each message checked and built as Send does it, queued in batch calls of
  // up to 10; a message refused (before or by the queue) fails alone, a failed
  // call fails the messages it carried.
  std::vector<base::Status> SendEach(const base::Context& ctx,
                                     const std::vector<application::ports::SendBatchEntry>& entries) override;

 private:
  std::shared_ptr<const Client> client_;
  base::Zone loc_;
  std::string download_url_;
};

// The header fields of one queued record: every record the sender builds
// (generic and account kinds, single or batched) takes its "recipient" and
// "subject" from here, because the notification service makes mail headers of
// them. A recipient that is not blank must be one valid address (no control
// character, no second address, no list): else the error
// "sqs email sender: recipient %q is not one valid email address". The subject
// has every control character (C0, DEL, C1; CR, LF and tabs among them)
// replaced by a space. A blank recipient or subject is left as it is for the
// caller's own "... is empty" refusal.
struct MessageHeaders {
  std::string recipient;  // unchanged
  std::string subject;
};
base::Result<MessageHeaders> QueueMessageHeaders(std::string_view recipient, std::string_view subject);

// A sender over the given queue client.
std::shared_ptr<EmailSender> NewEmailSender(std::shared_ptr<const Client> client, base::Zone loc,
                                            std::string download_url);

}  // namespace tolvia::infrastructure::sqs
