#pragma once
// The e-mail port: one operation per kind of e-mail, with the records they
// carry. Absent (a null pointer) when no queue is configured; every user tests
// for that.

#include <string>
#include <string_view>
#include <vector>

#include "internal/base/context.hpp"
#include "internal/base/error.hpp"
#include "internal/base/time.hpp"
#include "internal/domain/vo/money.hpp"

namespace tolvia::application::ports {

struct Attachment {
  std::string file_name;
  std::string content_type;
  std::string data;  // the bytes
};

// Receipt of one payment.
struct ReceiptData {
  std::string tenant_name;
  std::string house_id;
  std::string owner_name;
  std::string month_paid;  // "YYYY-MM"
  domain::vo::Money amount;
  base::Time paid_at{};
  std::string payment_id;
  std::string description;
  bool is_settled = false;  // the month was condoned rather than paid
};

// A receipt and the address it goes to.
struct ReceiptMessage {
  std::string to;
  ReceiptData data;
};

// One receipt for several months of one house.
struct ConsolidatedReceiptData {
  std::string tenant_name;
  std::string house_id;
  std::string owner_name;
  std::vector<std::string> months;  // "YYYY-MM" each
  domain::vo::Money total_amount;
  base::Time paid_at{};
  std::vector<std::string> payment_ids;  // parallel to months
  bool is_settled = false;
};

// A consolidated receipt and the address it goes to.
struct ConsolidatedReceiptMessage {
  std::string to;
  ConsolidatedReceiptData data;
};

// Payment reminder for the month that is due.
struct ReminderData {
  std::string tenant_name;
  std::string house_id;
  std::string owner_name;
  std::string month_paid;  // "YYYY-MM"
  domain::vo::Money monthly_fee;
  std::string due_date;         // "YYYY-MM-DD"
  std::string custom_template;  // may be empty
};

// Delinquency notice.
struct DelinquencyData {
  std::string tenant_name;
  std::string house_id;
  std::string owner_name;
  int outstanding_months = 0;
  domain::vo::Money total_debt;
  std::string custom_template;  // may be empty
};

// The detail of a message refused before anything was sent because it is larger than the
// queue carries: its encoded size and the queue's limit, in bytes.
struct MessageTooLarge : base::ErrorDetail {
  MessageTooLarge(std::size_t size_bytes, std::size_t limit_bytes) : size(size_bytes), limit(limit_bytes) {}
  std::size_t size = 0;
  std::size_t limit = 0;
};

// The reason of a refusal of a report e-mail that no message of the queue can carry.
inline constexpr std::string_view kReportTooLarge = "too_large";

// Each operation answers an empty error when the message was handed over.
class EmailSender {
 public:
  virtual ~EmailSender();

  virtual base::Status SendConsolidatedReceipt(const base::Context& ctx, std::string_view to,
                                               const ConsolidatedReceiptData& data) = 0;
  // Many consolidated receipts, each exactly as SendConsolidatedReceipt sends
  // it; one outcome per receipt, in order. One after the other unless the
  // sender hands them over together.
  virtual std::vector<base::Status> SendConsolidatedReceipts(const base::Context& ctx,
                                                             const std::vector<ConsolidatedReceiptMessage>& receipts);
  virtual base::Status SendDelinquencyNotice(const base::Context& ctx, std::string_view to,
                                             const DelinquencyData& data) = 0;
  virtual base::Status SendInvitation(const base::Context& ctx, std::string_view to,
                                      std::string_view name, std::string_view tenant_name,
                                      std::string_view invited_by,
                                      std::string_view temporary_password) = 0;
  virtual base::Status SendInvitationToExistingUser(const base::Context& ctx, std::string_view to,
                                                    std::string_view name,
                                                    std::string_view tenant_name,
                                                    std::string_view invited_by) = 0;
  virtual base::Status SendPasswordReset(const base::Context& ctx, std::string_view to,
                                         std::string_view name, std::string_view tenant_name,
                                         std::string_view temporary_password) = 0;
  virtual base::Status SendReceipt(const base::Context& ctx, std::string_view to,
                                   const ReceiptData& data) = 0;
  // Many receipts, each exactly as SendReceipt sends it; one outcome per
  // receipt, in order (a refused receipt does not stop the others). One
  // SendReceipt after the other unless the sender hands them over together.
  virtual std::vector<base::Status> SendReceipts(const base::Context& ctx,
                                                 const std::vector<ReceiptMessage>& receipts);
  virtual base::Status SendReminder(const base::Context& ctx, std::string_view to,
                                    const ReminderData& data) = 0;
  // `attachments` may be empty. A message larger than the queue carries is refused before
  // it is sent, with MessageTooLarge.
  virtual base::Status SendReport(const base::Context& ctx, std::string_view to,
                                  std::string_view subject, std::string_view html_body,
                                  const std::vector<Attachment>& attachments) = 0;
  virtual base::Status SendWelcome(const base::Context& ctx, std::string_view to,
                                   std::string_view name, std::string_view tenant_name,
                                   std::string_view temporary_password) = 0;
};

}  // namespace tolvia::application::ports
