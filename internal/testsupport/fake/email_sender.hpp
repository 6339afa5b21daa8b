#pragma once
// The e-mail port in memory: records every e-mail it accepts and refuses the
// way the queue sender does (a blank recipient, an ended context). It can be
// told to fail every send, the sends to one address, or to lose the answer of
// the sends to one address. It notes the token each send's context carried,
// and can hand every e-mail it accepts on to another sender (the queue's).

#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "internal/application/ports/email_sender.hpp"
#include "internal/application/ports/request_context.hpp"
#include "internal/application/ports/sender.hpp"
#include "internal/base/error.hpp"
#include "internal/base/text.hpp"

namespace tolvia::testsupport::fake {

// One accepted e-mail: its kind ("invitation", "invitation-existing",
// "welcome", "password-reset", "receipt", "consolidated-receipt",
// "delinquency", "reminder", "report"), its recipient, the account e-mails'
// texts and the payments a receipt covers.
struct SentEmail {
  std::string kind;
  std::string to;
  std::string name;
  std::string tenant_name;
  std::string invited_by;
  std::string password;
  std::string house_id;                  // receipts
  std::vector<std::string> payment_ids;  // receipts
  std::string token;                     // the token of the send's context ("" without one)
};

class EmailSender final : public application::ports::EmailSender {
 public:
  struct Sent {
    std::string to;
    application::ports::ReceiptData data;
  };
  struct SentConsolidated {
    std::string to;
    application::ports::ConsolidatedReceiptData data;
  };
  struct SentReport {
    std::string to, subject, body;
  };
  struct SentReminder {
    std::string to;
    application::ports::ReminderData data;
  };
  struct SentNotice {
    std::string to;
    application::ports::DelinquencyData data;
  };

  // When set, every send fails with this error.
  base::Error fail_with;
  std::string fail_to;  // sends to this address fail ("queue down")
  std::string lose_to;  // sends to this address are handed over and their answer lost
  // When set, an accepted e-mail goes on to this sender, whose answer is the
  // send's; it is recorded once that sender took it.
  std::shared_ptr<application::ports::EmailSender> forward_to;

  // Sends may come from concurrent calls; read these once the calls have returned.
  std::vector<SentEmail> sent;  // every accepted e-mail, in order
  std::vector<Sent> receipts;
  std::vector<SentConsolidated> consolidated;
  std::vector<SentReport> reports;
  std::vector<SentReminder> reminders;
  std::vector<SentNotice> notices;

  base::Status SendReceipt(const base::Context& ctx, std::string_view to,
                           const application::ports::ReceiptData& data) override {
    SentEmail e = Kind("receipt", to);
    e.house_id = data.house_id;
    e.payment_ids = {data.payment_id};
    return Accept(ctx, std::move(e), [&] { receipts.push_back({std::string(to), data}); },
                  [&] { return forward_to->SendReceipt(ctx, to, data); });
  }
  base::Status SendConsolidatedReceipt(const base::Context& ctx, std::string_view to,
                                       const application::ports::ConsolidatedReceiptData& data) override {
    SentEmail e = Kind("consolidated-receipt", to);
    e.house_id = data.house_id;
    e.payment_ids = data.payment_ids;
    return Accept(ctx, std::move(e), [&] { consolidated.push_back({std::string(to), data}); },
                  [&] { return forward_to->SendConsolidatedReceipt(ctx, to, data); });
  }
  base::Status SendDelinquencyNotice(const base::Context& ctx, std::string_view to,
                                     const application::ports::DelinquencyData& data) override {
    return Accept(ctx, Kind("delinquency", to), [&] { notices.push_back({std::string(to), data}); },
                  [&] { return forward_to->SendDelinquencyNotice(ctx, to, data); });
  }
  base::Status SendInvitation(const base::Context& ctx, std::string_view to, std::string_view name,
                              std::string_view tenant_name, std::string_view invited_by,
                              std::string_view password) override {
    return Accept(ctx,
                  {"invitation", std::string(to), std::string(name), std::string(tenant_name),
                   std::string(invited_by), std::string(password), "", {}, ""},
                  nullptr, [&] { return forward_to->SendInvitation(ctx, to, name, tenant_name, invited_by, password); });
  }
  base::Status SendInvitationToExistingUser(const base::Context& ctx, std::string_view to, std::string_view name,
                                            std::string_view tenant_name, std::string_view invited_by) override {
    return Accept(ctx,
                  {"invitation-existing", std::string(to), std::string(name), std::string(tenant_name),
                   std::string(invited_by), "", "", {}, ""},
                  nullptr, [&] { return forward_to->SendInvitationToExistingUser(ctx, to, name, tenant_name, invited_by); });
  }
  base::Status SendPasswordReset(const base::Context& ctx, std::string_view to, std::string_view name,
                                 std::string_view tenant_name, std::string_view password) override {
    return Accept(ctx,
                  {"password-reset", std::string(to), std::string(name), std::string(tenant_name), "",
                   std::string(password), "", {}, ""},
                  nullptr, [&] { return forward_to->SendPasswordReset(ctx, to, name, tenant_name, password); });
  }
  base::Status SendReminder(const base::Context& ctx, std::string_view to,
                            const application::ports::ReminderData& data) override {
    return Accept(ctx, Kind("reminder", to), [&] { reminders.push_back({std::string(to), data}); },
                  [&] { return forward_to->SendReminder(ctx, to, data); });
  }
  base::Status SendReport(const base::Context& ctx, std::string_view to, std::string_view subject,
                          std::string_view body,
                          const std::vector<application::ports::Attachment>& attachments) override {
    return Accept(ctx, Kind("report", to),
                  [&] { reports.push_back({std::string(to), std::string(subject), std::string(body)}); },
                  [&] { return forward_to->SendReport(ctx, to, subject, body, attachments); });
  }
  base::Status SendWelcome(const base::Context& ctx, std::string_view to, std::string_view name,
                           std::string_view tenant_name, std::string_view password) override {
    return Accept(ctx,
                  {"welcome", std::string(to), std::string(name), std::string(tenant_name), "",
                   std::string(password), "", {}, ""},
                  nullptr, [&] { return forward_to->SendWelcome(ctx, to, name, tenant_name, password); });
  }

  // The payments of every receipt accepted (single and consolidated), in the order they were sent.
  std::vector<std::string> ReceiptedPaymentIDs() const {
    std::lock_guard lock(mu_);
    std::vector<std::string> out;
    for (const auto& e : sent) out.insert(out.end(), e.payment_ids.begin(), e.payment_ids.end());
    return out;
  }
  // The houses of the consolidated receipts accepted.
  std::set<std::string> ConsolidatedHouses() const {
    std::lock_guard lock(mu_);
    std::set<std::string> out;
    for (const auto& e : sent) {
      if (e.kind == "consolidated-receipt") out.insert(e.house_id);
    }
    return out;
  }

 private:
  static SentEmail Kind(std::string kind, std::string_view to) {
    SentEmail e;
    e.kind = std::move(kind);
    e.to = std::string(to);
    return e;
  }
  // The queue sender's refusals and the set failures, then the sender forwarded
  // to (with `forward_to` set: `forward`), then the e-mail is recorded (and
  // `also` records its data).
  base::Status Accept(const base::Context& ctx, SentEmail email, const std::function<void()>& also,
                      const std::function<base::Status()>& forward) {
    if (base::Error ended = ctx.Err()) return base::Fail(ended);
    {
      std::lock_guard lock(mu_);
      if (fail_with) return base::Fail(fail_with);
      if (!fail_to.empty() && email.to == fail_to) return base::Fail("queue down");
      if (base::TrimSpace(email.to).empty()) return base::Fail("sqs email sender: recipient email is empty");
      if (!lose_to.empty() && email.to == lose_to) {
        return base::Fail(base::Error::WithDetail("sqs: send message: connection closed without an answer",
                                                  std::make_shared<application::ports::DeliveryUnknown>()));
      }
    }
    if (forward_to) {
      if (auto taken = forward(); !taken) return taken;
    }
    const std::string* token = application::ports::TokenFrom(ctx);
    email.token = token ? *token : "";
    std::lock_guard lock(mu_);
    sent.push_back(std::move(email));
    if (also) also();
    return base::Ok();
  }
  mutable std::mutex mu_;
};

}  // namespace tolvia::testsupport::fake
