#pragma once
// The HTML of every e-mail kind the queue sender writes on its own behalf:
// receipts, consolidated receipts, reminders, delinquency notices and the
// account e-mails. Each layout is a pure function giving one complete document
// in the common frame. Every value placed into the markup is HTML-escaped
// exactly once (the header band escapes its own texts, so layouts hand it the
// plain values).

#include <string>
#include <string_view>

#include "internal/application/ports/email_sender.hpp"
#include "internal/base/time.hpp"
#include "internal/domain/vo/money.hpp"

namespace tolvia::infrastructure::sqs {

namespace ports = application::ports;

// "$%.2f" on the amount in currency units ("$25.50", "$-3.00").
std::string FormatAmount(domain::vo::Money amount);
// "15/03/2025 14:05": a moment in the given zone; an entered day (stored as midnight UTC) on its
// own calendar day, "05/03/2024 00:00", whatever the zone.
std::string FormatPaidAt(base::Time t, base::Zone loc);

std::string RenderReceiptHTML(const ports::ReceiptData& data, base::Zone loc);
std::string RenderConsolidatedReceiptHTML(const ports::ConsolidatedReceiptData& data, base::Zone loc);
std::string RenderReminderHTML(const ports::ReminderData& data);
std::string RenderDelinquencyHTML(const ports::DelinquencyData& data);
std::string RenderWelcomeHTML(std::string_view name, std::string_view tenant_name,
                              std::string_view email, std::string_view password,
                              std::string_view download_url);
std::string RenderPasswordResetHTML(std::string_view name, std::string_view tenant_name,
                                    std::string_view email, std::string_view password);
std::string RenderInvitationHTML(std::string_view name, std::string_view tenant_name,
                                 std::string_view invited_by, std::string_view email,
                                 std::string_view password, std::string_view download_url);
std::string RenderExistingUserInvitationHTML(std::string_view name, std::string_view tenant_name,
                                             std::string_view invited_by);

}  // namespace tolvia::infrastructure::sqs
