/*
 * Builds every e-mail as a JSON record and hands its encoded text to the queue client. Most kinds
 * take one path: a subject and a message body go into a generic or an account record,
 * EncodeMessage checks and encodes it, and Publish queues it alone or QueueEach queues many in
 * batch calls. Reports encode their own record, since they add attachments and must respect the
 * queue's size limit. Errors travel as values, so a record that could not be built is passed along
 * and becomes the outcome of its own message.
 */
#include "internal/infrastructure/sqs/email_sender.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <exception>

#include "internal/base/json.hpp"
#include "internal/base/log.hpp"
#include "internal/base/text.hpp"
#include "internal/domain/vo/email.hpp"
#include "internal/infrastructure/sqs/layouts.hpp"

namespace tolvia::infrastructure::sqs {

namespace {

namespace ports = application::ports;
using base::OrderedJson;

// 200 * 1024 bytes of body. Passing it only logs a warning; the report is still sent unless it
// also passes the queue's limit below.
constexpr std::size_t kReportSizeWarningBytes = 204800;
// The largest message the queue takes (1 MiB), counting the body and every message
// attribute's name, type and value.
constexpr std::size_t kQueueMessageLimitBytes = 1048576;

// Counts what the queue counts, not the body alone. An attribute ContentType of type String with
// value application/json adds 11 + 6 + 16 = 33 bytes, which leaves 1048543 for the body.
std::size_t QueuedBytes(const std::string& body) {
  std::size_t n = body.size();
  for (const auto& [name, value] : JSONContentTypeAttributes()) {
    n += name.size() + value.DataType.size() + value.StringValue.size();
  }
  return n;
}
// The service takes at most ten entries in one batch call.
constexpr std::size_t kBatchChunk = 10;

bool Blank(std::string_view s) { return base::TrimSpace(s).empty(); }

// Fails when the recipient is refused. A blank recipient gets through here and is reported by
// EncodeMessage as empty.
base::Result<OrderedJson> GenericRecord(std::string_view to, std::string_view subject, std::string_view message) {
  TOLVIA_TRY_ASSIGN(auto headers, QueueMessageHeaders(to, subject));
  OrderedJson record = OrderedJson::object();
  record["recipient"] = std::move(headers.recipient);
  record["subject"] = std::move(headers.subject);
  record["message"] = std::string(message);
  return record;
}

// The address is written under both "recipient" and "to", and `type` tells the account messages
// apart. The password may be empty, as it is for a user who already has an account.
base::Result<OrderedJson> AccountRecord(std::string_view type, std::string_view to, std::string_view name,
                                        std::string_view tenant_name, std::string_view password,
                                        std::string_view subject, std::string_view message) {
  TOLVIA_TRY_ASSIGN(auto headers, QueueMessageHeaders(to, subject));
  OrderedJson record = OrderedJson::object();
  record["type"] = std::string(type);
  // This copy must come before the move on the next line, or "recipient" would be taken from a
  // moved-from string.
  record["recipient"] = headers.recipient;
  record["to"] = std::move(headers.recipient);
  record["name"] = std::string(name);
  record["tenantName"] = std::string(tenant_name);
  record["password"] = std::string(password);
  record["subject"] = std::move(headers.subject);
  record["message"] = std::string(message);
  return record;
}

// A text member that is present and not blank.
bool FilledText(const OrderedJson& obj, const char* key) {
  auto it = obj.find(key);
  // The type test has to come first: get_ref throws on a value that is not text, and EncodeMessage
  // calls this outside its try block.
  return it != obj.end() && it->is_string() && !Blank(it->get_ref<const std::string&>());
}

}  // namespace

// Refuses a malformed recipient but repairs a subject. A blank recipient is passed through, so
// that later checks can call it empty rather than invalid, and an accepted one is returned exactly
// as given, not normalised.
base::Result<MessageHeaders> QueueMessageHeaders(std::string_view recipient, std::string_view subject) {
  if (!Blank(recipient)) {
    const bool control = std::any_of(recipient.begin(), recipient.end(), [](char c) {
      // Without the cast, a signed char would make the bytes of "ñ" negative and so smaller than
      // 0x20, and they would count as control characters.
      const auto b = static_cast<unsigned char>(c);
      return b < 0x20 || b == 0x7f;
    });
    if (control || !domain::vo::NewEmail(recipient)) {
      return base::Fail(
          fmt::format("sqs email sender: recipient {} is not one valid email address", base::Quote(recipient)));
    }
  }
  MessageHeaders out{std::string(recipient), {}};
  out.subject.reserve(subject.size());
  for (std::size_t i = 0; i < subject.size();) {
    std::size_t len = 1;
    const char32_t cp = base::DecodeRune(subject, i, &len);
    const bool control = cp < 0x20 || (cp >= 0x7f && cp <= 0x9f);
    // Each control character becomes one space, so "Pago\nenero" turns into "Pago enero" and the
    // subject stays on one line. U+0085, two bytes in UTF-8, also becomes a single space. A lone
    // byte of 0x80 or above is not a character of its own and is copied unchanged.
    if (control && (len > 1 || static_cast<unsigned char>(subject[i]) < 0x80)) {
      out.subject.push_back(' ');
    } else {
      out.subject.append(subject.substr(i, len));
    }
    i += len;
  }
  return out;
}

// The client must not be null, because the send methods dereference it without a check;
// NewEmailSender sees to that.
EmailSender::EmailSender(std::shared_ptr<const Client> client, base::Zone loc, std::string download_url)
    : client_(std::move(client)), loc_(loc), download_url_(std::move(download_url)) {}

namespace {

// The body of one queue message: encodes the record and checks the three
// required texts. Every message of the generic and account kinds is built
// here, whether it is sent alone or in a batch; a record that could not be
// built (a refused recipient) is that build's error.
base::Result<std::string> EncodeMessage(const base::Result<OrderedJson>& record) {
  if (!record) return base::Fail(record.error());
  std::string body;
  OrderedJson decoded;
  try {
    body = base::EncodeCompact(*record);
    // The text is parsed again so that the checks below judge what will really be queued, not the
    // record it came from.
    decoded = OrderedJson::parse(body);
  } catch (const std::exception& e) {
    return base::Fail(base::Wrap(base::Error::New(e.what()), "sqs email sender: marshal"));
  }
  // Whitespace alone counts as empty, and the first member that fails decides the error.
  if (!FilledText(decoded, "recipient")) return base::Fail("sqs email sender: recipient email is empty");
  if (!FilledText(decoded, "subject")) return base::Fail("sqs email sender: subject is empty");
  if (!FilledText(decoded, "message")) return base::Fail("sqs email sender: message is empty");
  return body;
}

// Encodes, checks and queues one message.
base::Status Publish(const Client& client, const base::Context& ctx, const base::Result<OrderedJson>& record) {
  // A refused record or an empty text returns here, before the client is called.
  TOLVIA_TRY_ASSIGN(auto body, EncodeMessage(record));
  return client.SendMessage(ctx, body);
}

// The service's limit on the bodies of one batch call, all together.
constexpr std::size_t kBatchPayloadBytes = 262144;

// Queues every body that was built, in batch calls of at most 10 (and at most
// kBatchPayloadBytes together); one outcome per input, in order: the build's
// own error, the entry's refusal, the failure of its call, or success. With
// `stop_when_ended`, no call is made once the context has ended after the
// first one, and the answer ends before the first body not sent.
std::vector<base::Status> QueueEach(const Client& client, const base::Context& ctx,
                                    std::vector<base::Result<std::string>> bodies, bool stop_when_ended) {
  // Outcomes start as success and only failures are written over them. Bodies that were not sent
  // therefore also read as success until the resize at the end cuts them off.
  std::vector<base::Status> out(bodies.size(), base::Ok());
  // Holds the input positions of the bodies in chunk_bodies, and the two must grow and be cleared
  // together. Positions can skip: if input 5 of 25 was refused, the calls carry 0 to 10 without 5,
  // then 11 to 20, then 21 to 24.
  std::vector<std::size_t> chunk;
  std::vector<std::string> chunk_bodies;
  std::size_t chunk_bytes = 0;
  bool called = false;
  // How many leading outcomes are returned. A value below the input count also marks that sending
  // has stopped.
  std::size_t answered = bodies.size();
  auto flush = [&] {
    // After a stop the loop goes on gathering bodies, and this test keeps them from being sent.
    if (chunk.empty() || answered < bodies.size()) return;
    // The first call is made even if the context has already ended, so the caller receives the
    // client's error. With 25 good bodies and an ended context, that call fails inputs 0 to 9, the
    // next flush stops at input 10, and ten outcomes are returned.
    if (stop_when_ended && called && ctx.Done()) {
      answered = chunk.front();
      return;
    }
    called = true;
    auto sent = client.SendMessageBatchEntries(ctx, chunk_bodies);
    for (std::size_t k = 0; k < chunk.size(); ++k) {
      // A failed call gives its error to each body it carried. Otherwise the answer holds one
      // error per body in the order sent, and chunk[k] leads back to the input it belongs to.
      if (!sent) {
        out[chunk[k]] = base::Fail(sent.error());
      } else if ((*sent)[k]) {
        out[chunk[k]] = base::Fail((*sent)[k]);
      }
    }
    chunk.clear();
    chunk_bodies.clear();
    chunk_bytes = 0;
  };
  for (std::size_t i = 0; i < bodies.size(); ++i) {
    if (!bodies[i]) {
      out[i] = base::Fail(bodies[i].error());
      continue;
    }
    // Flushes before adding, so the new body starts the next call. Bodies of just over 100 KiB go
    // in calls of 2, 2 and 1, as a third would pass 262144 bytes. The test for an empty chunk lets
    // a body that is over the limit by itself go out in its own call.
    if (chunk.size() == kBatchChunk || (!chunk.empty() && chunk_bytes + bodies[i]->size() > kBatchPayloadBytes)) {
      flush();
    }
    // The size has to be read before the body is moved away two lines below.
    chunk_bytes += bodies[i]->size();
    chunk.push_back(i);
    chunk_bodies.push_back(std::move(*bodies[i]));
  }
  // Sends the last, partly filled chunk, which no further body would push out.
  flush();
  out.resize(answered);
  return out;
}

// The refusals of Send, before anything is built.
base::Status CheckSendArguments(const ports::RecipientData& recipient, const ports::Content& content) {
  if (Blank(recipient.email)) return base::Fail("sqs email sender: recipient email is empty");
  if (Blank(content.subject)) return base::Fail("sqs email sender: subject is empty");
  // Says "body" where EncodeMessage would say "message"; because this check runs first, callers of
  // Send and SendEach see this wording.
  if (Blank(content.body)) return base::Fail("sqs email sender: body is empty");
  return base::Ok();
}

}  // namespace

namespace {

// Shared by the single and the batch send, so a receipt has the same subject and page either way.
// Control characters in the tenant's name are replaced later, in QueueMessageHeaders.
base::Result<OrderedJson> ReceiptRecord(std::string_view to, const ports::ReceiptData& data, base::Zone loc) {
  std::string subject = fmt::format("Recibo de pago — {} — {}", data.tenant_name, data.month_paid);
  return GenericRecord(to, subject, RenderReceiptHTML(data, loc));
}

}  // namespace

base::Status EmailSender::SendReceipt(const base::Context& ctx, std::string_view to,
                                      const ports::ReceiptData& data) {
  return Publish(*client_, ctx, ReceiptRecord(to, data, loc_));
}

std::vector<base::Status> EmailSender::SendReceipts(const base::Context& ctx,
                                                    const std::vector<ports::ReceiptMessage>& receipts) {
  std::vector<base::Result<std::string>> bodies;
  bodies.reserve(receipts.size());
  // A receipt that cannot be built still takes its place in the list as an error, which keeps
  // outcome i matched to receipt i.
  for (const auto& r : receipts) bodies.push_back(EncodeMessage(ReceiptRecord(r.to, r.data, loc_)));
  // Gives one outcome for each receipt even when the context ends midway: the remaining calls are
  // still attempted, and the client fails them with the context's error.
  return QueueEach(*client_, ctx, std::move(bodies), /*stop_when_ended=*/false);
}

namespace {

// The subject gives the number of months, not their names: three entries in `months` end it with
// "3 meses".
base::Result<OrderedJson> ConsolidatedRecord(std::string_view to, const ports::ConsolidatedReceiptData& data,
                                             const base::Zone& loc) {
  std::string subject =
      fmt::format("Recibo consolidado — {} — {} meses", data.tenant_name, data.months.size());
  return GenericRecord(to, subject, RenderConsolidatedReceiptHTML(data, loc));
}

}  // namespace

base::Status EmailSender::SendConsolidatedReceipt(const base::Context& ctx, std::string_view to,
                                                  const ports::ConsolidatedReceiptData& data) {
  return Publish(*client_, ctx, ConsolidatedRecord(to, data, loc_));
}

std::vector<base::Status> EmailSender::SendConsolidatedReceipts(
    const base::Context& ctx, const std::vector<ports::ConsolidatedReceiptMessage>& receipts) {
  std::vector<base::Result<std::string>> bodies;
  bodies.reserve(receipts.size());
  for (const auto& r : receipts) bodies.push_back(EncodeMessage(ConsolidatedRecord(r.to, r.data, loc_)));
  return QueueEach(*client_, ctx, std::move(bodies), /*stop_when_ended=*/false);
}

base::Status EmailSender::SendReminder(const base::Context& ctx, std::string_view to,
                                       const ports::ReminderData& data) {
  std::string subject = fmt::format("Recordatorio de pago — {} — {}", data.tenant_name, data.month_paid);
  return Publish(*client_, ctx, GenericRecord(to, subject, RenderReminderHTML(data)));
}

base::Status EmailSender::SendDelinquencyNotice(const base::Context& ctx, std::string_view to,
                                                const ports::DelinquencyData& data) {
  std::string subject = fmt::format("Aviso de morosidad — {}", data.tenant_name);
  return Publish(*client_, ctx, GenericRecord(to, subject, RenderDelinquencyHTML(data)));
}

// The temporary password goes into the rendered page and also into the record's own "password"
// member, so a change to one must keep the other in step.
base::Status EmailSender::SendWelcome(const base::Context& ctx, std::string_view to, std::string_view name,
                                      std::string_view tenant_name, std::string_view temporary_password) {
  std::string subject = fmt::format("Bienvenido a {}", tenant_name);
  std::string html = RenderWelcomeHTML(name, tenant_name, to, temporary_password, download_url_);
  return Publish(*client_, ctx,
                 AccountRecord("welcome", to, name, tenant_name, temporary_password, subject, html));
}

// Unlike the welcome and the invitation, this page is rendered without the download address.
base::Status EmailSender::SendPasswordReset(const base::Context& ctx, std::string_view to,
                                            std::string_view name, std::string_view tenant_name,
                                            std::string_view temporary_password) {
  std::string subject = fmt::format("Contraseña restablecida — {}", tenant_name);
  std::string html = RenderPasswordResetHTML(name, tenant_name, to, temporary_password);
  return Publish(*client_, ctx,
                 AccountRecord("password-reset", to, name, tenant_name, temporary_password, subject, html));
}

base::Status EmailSender::SendInvitation(const base::Context& ctx, std::string_view to, std::string_view name,
                                         std::string_view tenant_name, std::string_view invited_by,
                                         std::string_view temporary_password) {
  std::string subject = fmt::format("Invitación a {}", tenant_name);
  std::string html =
      RenderInvitationHTML(name, tenant_name, invited_by, to, temporary_password, download_url_);
  return Publish(*client_, ctx,
                 AccountRecord("invitation", to, name, tenant_name, temporary_password, subject, html));
}

// Uses the same type and subject as an invitation with a password; in the record, the empty
// "password" member is what sets it apart.
base::Status EmailSender::SendInvitationToExistingUser(const base::Context& ctx, std::string_view to,
                                                       std::string_view name, std::string_view tenant_name,
                                                       std::string_view invited_by) {
  std::string subject = fmt::format("Invitación a {}", tenant_name);
  std::string html = RenderExistingUserInvitationHTML(name, tenant_name, invited_by);
  return Publish(*client_, ctx, AccountRecord("invitation", to, name, tenant_name, "", subject, html));
}

base::Status EmailSender::SendReport(const base::Context& ctx, std::string_view to, std::string_view subject,
                                     std::string_view html_body,
                                     const std::vector<ports::Attachment>& attachments) {
  // The same refusals as every other send: a report without recipient,
  // subject or body can never be delivered.
  if (Blank(to)) return base::Fail("sqs email sender: recipient email is empty");
  if (Blank(subject)) return base::Fail("sqs email sender: subject is empty");
  if (Blank(html_body)) return base::Fail("sqs email sender: message is empty");
  // Although reports skip EncodeMessage, their recipient is validated and their subject cleaned
  // here like those of the other kinds.
  TOLVIA_TRY_ASSIGN(OrderedJson record, GenericRecord(to, subject, html_body));
  std::string body;
  try {
    // The member exists only when there is something attached; an empty list is not written.
    if (!attachments.empty()) {
      OrderedJson list = OrderedJson::array();
      for (const auto& a : attachments) {
        OrderedJson item = OrderedJson::object();
        item["fileName"] = a.file_name;
        item["contentType"] = a.content_type;
        // Base64 makes text of any bytes but grows them by a third: 150000 bytes become 200000
        // characters. The size checks below measure the body after this growth.
        item["data"] = base::Base64Encode(a.data);
        list.push_back(std::move(item));
      }
      record["attachments"] = std::move(list);
    }
    body = base::EncodeCompact(record);
  } catch (const std::exception& e) {
    return base::Fail(base::Wrap(base::Error::New(e.what()), "sqs email sender: marshal report"));
  }
  if (body.size() > kReportSizeWarningBytes) {
    base::log::Default()->Warn("sqs: report message approaching size limit",
                               {{"recipient", std::string(to)}, {"sizeBytes", body.size()}});
  }
  // A message the queue would refuse is not sent at all.
  if (const std::size_t size = QueuedBytes(body); size > kQueueMessageLimitBytes) {
    // The detail carries both sizes, so a caller can recognise this case by type instead of by its
    // text. A message of exactly 1048576 bytes still passes.
    return base::Fail(base::Error::WithDetail(
        fmt::format("sqs email sender: report message of {} bytes exceeds the queue's {} bytes", size,
                    kQueueMessageLimitBytes),
        std::make_shared<const ports::MessageTooLarge>(size, kQueueMessageLimitBytes)));
  }
  return client_->SendMessage(ctx, body);
}

std::string EmailSender::Channel() const { return "email"; }

base::Status EmailSender::Send(const base::Context& ctx, const ports::RecipientData& recipient,
                               const ports::Content& content) {
  TOLVIA_TRY(CheckSendArguments(recipient, content));
  return Publish(*client_, ctx, GenericRecord(recipient.email, content.subject, content.body));
}

std::vector<base::Status> EmailSender::SendEach(const base::Context& ctx,
                                                const std::vector<ports::SendBatchEntry>& entries) {
  std::vector<base::Result<std::string>> bodies;
  bodies.reserve(entries.size());
  for (const auto& e : entries) {
    // A refused entry is stored as an error in its own place, so the positions of the others do
    // not shift.
    if (auto checked = CheckSendArguments(e.recipient, e.content); !checked) {
      bodies.push_back(base::Fail(checked.error()));
    } else {
      bodies.push_back(EncodeMessage(GenericRecord(e.recipient.email, e.content.subject, e.content.body)));
    }
  }
  // The answer may be shorter than `entries` when the context ends; the missing tail was not
  // handed to the queue, and callers must compare the sizes before indexing.
  return QueueEach(*client_, ctx, std::move(bodies), /*stop_when_ended=*/true);
}

// Without a client there is no sender, so callers must be ready for a null result.
std::shared_ptr<EmailSender> NewEmailSender(std::shared_ptr<const Client> client, base::Zone loc,
                                            std::string download_url) {
  if (!client) return nullptr;
  return std::make_shared<EmailSender>(std::move(client), loc, std::move(download_url));
}

}  // namespace tolvia::infrastructure::sqs
