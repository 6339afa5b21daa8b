/*
 * Renders a charge as an e-mail: an amount box and a table row per field, set into the shared
 * document frame under its header band. Callers pass raw text; each value is escaped at the point
 * where it enters markup, in Row or around the amount.
 */
#include "internal/infrastructure/sqs/charge_receipt_layout.hpp"

#include <fmt/format.h>

#include "internal/infrastructure/sqs/layouts.hpp"
#include "internal/infrastructure/templates/frame.hpp"
#include "internal/infrastructure/templates/html.hpp"

namespace tolvia::infrastructure::sqs {

namespace {

using templates::EscapeHTML;

// Only `value` is escaped; `label` goes in as it is, so it must be fixed text that is valid HTML.
// `last` drops the dividing line under the row, and `identifier` switches to smaller monospace.
std::string Row(std::string_view label, std::string_view value, bool last = false, bool identifier = false) {
  return fmt::format(
      "<tr><td style=\"padding:12px 0;{}\">"
      "<span style=\"font-size:13px;color:#64748b;\">{}</span>"
      "<span style=\"float:right;font-size:{};color:#1e293b;font-weight:500;{}\">{}</span>"
      "</td></tr>\n",
      last ? "" : "border-bottom:1px solid #f1f5f9;", label, identifier ? "13px" : "14px",
      identifier ? "font-family:monospace;" : "", EscapeHTML(value));
}

}  // namespace

std::string RenderChargeReceiptHTML(const application::ports::ChargeReceiptData& d, base::Zone loc) {
  std::string rows = fmt::format(
      "<tr><td style=\"padding:16px;background:#f8fafc;border-radius:8px;text-align:center;\">\n"
      "<div style=\"font-size:12px;color:#64748b;text-transform:uppercase;letter-spacing:0.5px;\">"
      "Monto del cargo</div>\n"
      "<div style=\"font-size:28px;font-weight:700;color:#dc2626;margin-top:4px;\">{}</div>\n"
      "</td></tr>\n"
      "<tr><td style=\"height:16px;\"></td></tr>\n",
      EscapeHTML(FormatAmount(d.amount)));
  rows += Row("ID de Cargo", d.charge_id, false, true);
  rows += Row("Propietario", d.owner_name);
  rows += Row("Casa", d.house_id);
  rows += Row("Concepto", d.charge_concept);
  rows += Row("Fecha", FormatPaidAt(d.date_logged, loc), true);
  const std::string content =
      "<table width=\"100%\" cellpadding=\"0\" cellspacing=\"0\" border=\"0\">\n" + rows + "</table>\n";
  // Community and house go to the header unescaped; escaping them here as well would show "&lt;"
  // as literal text.
  return templates::EmailDocument(templates::EmailHeader(d.tenant_name, d.house_id, "Recibo de Cargo"), content);
}

}  // namespace tolvia::infrastructure::sqs
