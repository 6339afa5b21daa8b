/*
 * Builds complete HTML e-mails by string assembly: small helpers return markup fragments, and each
 * Render function joins them into a body and wraps it with a header band through
 * templates::EmailDocument. Receipts put their rows in one table, while notices and account
 * e-mails stack a greeting, paragraphs and accent boxes. Plain values are escaped at the point
 * where they enter markup, so a fragment that is already markup must be passed on unescaped. The
 * functions share only constants, and calls do not depend on one another.
 */
#include "internal/infrastructure/sqs/layouts.hpp"
#include "internal/infrastructure/sqs/charge_receipt_layout.hpp"

#include <fmt/format.h>

#include <map>

#include "internal/base/time_day.hpp"
#include "internal/infrastructure/templates/format.hpp"
#include "internal/infrastructure/templates/frame.hpp"
#include "internal/infrastructure/templates/html.hpp"

namespace tolvia::infrastructure::sqs {

namespace {

using templates::EscapeHTML;

// Headline figure of both receipt layouts when is_settled is set; the amount carried in the data
// is then left out of the page.
constexpr std::string_view kCondoned = "B/. 0.00";

// The titled band of the account e-mails: the community as heading and one
// subtitle line instead of the house line and badge.
std::string TitledHeader(std::string_view title, std::string_view subtitle) {
  // Both texts are escaped here, so callers pass plain characters such as "Contraseña
  // restablecida". An entity like &ntilde; in the subtitle would have its ampersand escaped and
  // show up literally in the mail.
  return fmt::format(
      "<tr><td style=\"background:#224A39;padding:40px 32px 24px 32px;text-align:center;\">\n"
      "<h1 style=\"margin:0;font-size:22px;font-weight:600;color:#ffffff;letter-spacing:-0.3px;\">{}</h1>\n"
      "<p style=\"margin:6px 0 0 0;font-size:13px;color:rgba(255,255,255,0.75);\">{}</p>\n"
      "</td></tr>\n",
      EscapeHTML(title), EscapeHTML(subtitle));
}

// Takes the plain name and escapes it itself, unlike Paragraph; passing an already escaped name
// would turn "A &amp; B" into visible entity text.
std::string Greeting(std::string_view name, int margin_below = 16) {
  return fmt::format(
      "<p style=\"margin:0 0 {}px 0;font-size:15px;color:#475569;line-height:1.6;\">"
      "Hola <strong>{}</strong>,</p>\n",
      margin_below, EscapeHTML(name));
}

// A body paragraph; `html` is markup the layout composed itself.
std::string Paragraph(std::string_view html) {
  // Inserted without escaping so that callers can use <strong> and entities. Each caller must
  // therefore run EscapeHTML on the data it formats into the text first, as RenderInvitationHTML
  // does with the inviter and the community.
  return fmt::format(
      "<p style=\"margin:0 0 16px 0;font-size:15px;color:#475569;line-height:1.6;\">{}</p>\n", html);
}

// Same contract as Paragraph, in a smaller and greyer style with the space above instead of below,
// since it follows the last box of a notice.
std::string ClosingLine(std::string_view html) {
  return fmt::format("<p style=\"margin:24px 0 0 0;font-size:14px;color:#64748b;\">{}</p>\n", html);
}

// One detail row; the value is escaped here.
std::string DetailRow(std::string_view label, std::string_view value, bool last = false,
                      bool identifier = false) {
  // Only the value is escaped; the label goes in as markup, which holds because all callers pass
  // fixed text. `last` drops the separator line under the row, and `identifier` switches to a
  // slightly smaller monospace face for ids. The result is a bare <tr>, so it needs Table around
  // it.
  return fmt::format(
      "<tr><td style=\"padding:12px 0;{}\">"
      "<span style=\"font-size:13px;color:#64748b;\">{}</span>"
      "<span style=\"float:right;font-size:{};color:#1e293b;font-weight:500;{}\">{}</span>"
      "</td></tr>\n",
      last ? "" : "border-bottom:1px solid #f1f5f9;", label, identifier ? "13px" : "14px",
      identifier ? "font-family:monospace;" : "", EscapeHTML(value));
}

// An accent box holding `inner` (markup), as a one-cell table.
std::string AccentBox(std::string_view background, std::string_view accent, std::string_view inner,
                      int padding = 20, std::string_view margin = "0 0 24px 0") {
  // The arguments follow the order of the placeholders, not of the parameters: margin fills the
  // outer table's style, then padding, background and accent fill the cell. `margin` is a full CSS
  // shorthand with units, while `padding` is a bare number that gets its px here.
  return fmt::format(
      "<table width=\"100%\" cellpadding=\"0\" cellspacing=\"0\" border=\"0\" style=\"margin:{};\">"
      "<tr><td style=\"padding:{}px;background:{};border-radius:8px;border-left:4px solid {};\">\n"
      "{}</td></tr></table>\n",
      margin, padding, background, accent, inner);
}

// The text is inserted unescaped, so it must stay fixed wording or be escaped by the caller; the
// uppercase look comes from the style, not from the string.
std::string AccentLabel(std::string_view text, std::string_view color) {
  return fmt::format(
      "<div style=\"font-size:12px;color:{};text-transform:uppercase;letter-spacing:0.5px;\">{}</div>\n",
      color, text);
}

// Email and password arrive plain and are escaped here, so a password such as a<b is displayed as
// typed instead of opening a tag. The user-select:all style lets one click mark the whole
// password, which the hint under it tells the reader to do; changing one means changing the other.
std::string CredentialsBox(std::string_view email, std::string_view password) {
  std::string inner = fmt::format(
      "<p style=\"margin:0 0 8px 0;font-size:14px;color:#224A39;\"><strong>Correo:</strong> "
      "<span style=\"font-family:monospace;font-size:13px;\">{}</span></p>\n"
      "<p style=\"margin:0;font-size:14px;color:#224A39;\"><strong>Contrase&ntilde;a:</strong> "
      "<span style=\"font-family:monospace;font-size:15px;font-weight:600;background:#e2e8f0;"
      "padding:2px 8px;border-radius:4px;user-select:all;-webkit-user-select:all;\">{}</span></p>\n"
      "<p style=\"margin:8px 0 0 0;font-size:11px;color:#94a3b8;\">"
      "Haz clic en la contrase&ntilde;a para seleccionarla y copiarla.</p>\n",
      EscapeHTML(email), EscapeHTML(password));
  return AccentBox("#f8fafc", "#224A39", inner, 16, "24px 0");
}

// The button is the only optional part: with an empty address the box still explains the
// installation but has no link, so no anchor with an empty href is produced.
std::string InstallBox(std::string_view download_url) {
  std::string inner =
      "<div style=\"font-size:14px;font-weight:600;color:#1e40af;margin-bottom:8px;\">"
      "&#128187; Instalaci&oacute;n de Tolvia</div>\n"
      "<p style=\"margin:0 0 12px 0;font-size:14px;color:#1e3a5f;\">"
      "Descarga la aplicaci&oacute;n desde nuestra p&aacute;gina web para Windows o macOS:</p>\n";
  if (!download_url.empty()) {
    std::string_view shown = download_url;
    // Shortens only the visible text: with "https" in front, p is 5 and the first 8 characters go.
    // An address without "://" is shown whole. The href below keeps the full address, because
    // without its scheme a mail client would not treat it as an absolute link.
    if (auto p = shown.find("://"); p != std::string_view::npos) shown.remove_prefix(p + 3);
    inner += fmt::format(
        "<p style=\"margin:0 0 12px 0;\"><a href=\"{}\" style=\"display:inline-block;padding:10px 24px;"
        "background:#3b82f6;color:#ffffff;font-size:14px;font-weight:600;text-decoration:none;"
        "border-radius:6px;\">{}</a></p>\n",
        EscapeHTML(download_url), EscapeHTML(shown));
  }
  inner +=
      "<p style=\"margin:0;font-size:13px;color:#64748b;\">"
      "Ejecuta el instalador, ingresa con tu correo y contrase&ntilde;a, y listo.</p>\n";
  return AccentBox("#eff6ff", "#3b82f6", inner);
}

// Wraps ready-made <tr> markup; the rows must be complete and already escaped, as nothing is
// checked or converted here.
std::string Table(std::string_view rows) {
  return fmt::format("<table width=\"100%\" cellpadding=\"0\" cellspacing=\"0\" border=\"0\">\n{}</table>\n",
                     rows);
}

// A community's own body, filled and converted, in the message block.
std::string CustomBody(std::string_view body, const std::map<std::string, std::string>& values) {
  // The values in the map are the plain ones and the converted text is inserted as it comes back,
  // so neither the callers nor this function escape anything around the conversion.
  return "<div style=\"font-size:15px;color:#475569;line-height:1.6;margin-bottom:24px;\">\n" +
         templates::FormatCustomTemplateHTML(body, values) + "</div>\n";
}

// Built once during static initialisation, since Paragraph runs at run time. Layouts that use it
// must not be called from the static initialiser of another source file, where this string may not
// be constructed yet.
const std::string kChangePassword = Paragraph(
    "Te recomendamos cambiar tu contrase&ntilde;a despu&eacute;s del primer inicio de sesi&oacute;n.");

}  // namespace

// Two fixed decimals and no thousands separator: 1250 gives "$1250.00". The value passes through a
// double, so use the result for display only and never parse it back for calculations.
std::string FormatAmount(domain::vo::Money amount) { return fmt::format("${:.2f}", amount.Float64()); }

// Day comes before month, all parts zero-padded. The handling of entered days rests on ToCivilDay:
// a plain zone conversion would move midnight UTC of 5 March to 19:00 on 4 March in a zone five
// hours behind.
std::string FormatPaidAt(base::Time t, base::Zone loc) {
  const base::CivilTime c = base::ToCivilDay(t, loc);
  return fmt::format("{:02d}/{:02d}/{:04d} {:02d}:{:02d}", c.day, c.month, c.year, c.hour, c.minute);
}

// A settled receipt changes label, colour and figure together. All three test is_settled
// separately, so a new state has to be added to each of them.
std::string RenderReceiptHTML(const ports::ReceiptData& d, base::Zone loc) {
  std::string card = fmt::format(
      "<tr><td style=\"padding:16px;background:#f8fafc;border-radius:8px;text-align:center;\">\n"
      "<div style=\"font-size:12px;color:#64748b;text-transform:uppercase;letter-spacing:0.5px;\">{}</div>\n"
      "<div style=\"font-size:28px;font-weight:700;color:{};margin-top:4px;\">{}</div>\n"
      "</td></tr>\n"
      "<tr><td style=\"height:16px;line-height:16px;font-size:0;\">&nbsp;</td></tr>\n",
      d.is_settled ? "Mes condonado" : "Monto pagado", d.is_settled ? "#224A39" : "#059669",
      d.is_settled ? std::string(kCondoned) : EscapeHTML(FormatAmount(d.amount)));
  // The card is itself two table rows, the headline and a 16px spacer, so it can share one Table
  // with the detail rows that follow.
  std::string rows = card;
  rows += DetailRow("ID de Recibo", d.payment_id, false, true);
  rows += DetailRow("Propietario", d.owner_name);
  rows += DetailRow("Casa", d.house_id);
  rows += DetailRow("Mes", d.month_paid);
  // Left out when empty, so the reader does not see a label with nothing beside it.
  if (!d.description.empty()) rows += DetailRow("Motivo", d.description);
  // This row carries the `last` flag; a row added after it must take the flag over, or a separator
  // line will be missing between them.
  rows += DetailRow("Fecha de pago", FormatPaidAt(d.paid_at, loc), true);
  return templates::EmailDocument(templates::EmailHeader(d.tenant_name, d.house_id, "Recibo de Pago"),
                                  Table(rows));
}

// The months vector drives the layout: its size gives the count in the text, the divisor of the
// average and the number of table rows. payment_ids is matched to it by position.
std::string RenderConsolidatedReceiptHTML(const ports::ConsolidatedReceiptData& d, base::Zone loc) {
  const bool settled = d.is_settled;
  const std::size_t n = d.months.size();
  const std::string paid_at = FormatPaidAt(d.paid_at, loc);
  std::string per_month;
  // The per-month figure is an average, not a stored fee: a total of 100.00 over 3 months prints
  // $33.33, which need not multiply back to the total. The n == 0 test avoids a floating-point
  // division by zero, which would print "inf" or "nan". A settled batch formats a default Money
  // instead, so total_amount does not appear there either.
  if (settled) {
    per_month = FormatAmount(domain::vo::Money{});
  } else {
    per_month = fmt::format("${:.2f}", n == 0 ? 0.0 : d.total_amount.Float64() / static_cast<double>(n));
  }
  const std::string_view label_color = settled ? "#475569" : "#166534";

  std::string content = Greeting(d.owner_name);
  // The verb phrase and the count are put in unescaped, which is fine for fixed wording and a
  // number; an empty batch reads "0 mes(es)".
  content += Paragraph(fmt::format("Hemos {} por <strong>{} mes(es)</strong>. A continuaci&oacute;n los detalles:",
                                   settled ? "registrado la condonación de" : "registrado tu pago en lote", n));
  std::string card = AccentLabel(settled ? "Total condonado" : "Total pagado", label_color);
  card += fmt::format("<div style=\"font-size:28px;font-weight:700;color:{};margin:4px 0;\">{}</div>\n",
                      settled ? "#224A39" : "#059669",
                      settled ? std::string(kCondoned) : EscapeHTML(FormatAmount(d.total_amount)));
  // per_month and paid_at are kept as plain strings and escaped here; paid_at is used again in the
  // footer, so escaping it when it is created would double the escaping in both places.
  card += fmt::format(
      "<div style=\"font-size:13px;color:{};\">{} por mes &middot; Casa <strong>{}</strong> &middot; {}</div>\n",
      label_color, EscapeHTML(per_month), EscapeHTML(d.house_id), EscapeHTML(paid_at));
  content += AccentBox(settled ? "#f4f6f7" : "#f0fdf4", settled ? "#94a3b8" : "#22c55e", card, 20,
                       "0 0 28px 0");

  // The header style is shared by both column titles through the explicit index {0}. fmt does not
  // allow automatic {} and numbered fields in one format string, so a further argument there needs
  // a number too.
  constexpr std::string_view kHead =
      "font-size:11px;font-weight:600;color:#64748b;text-transform:uppercase;letter-spacing:0.05em;"
      "text-align:left;padding:8px 12px;border-bottom:1px solid #f1f5f9;";
  std::string table =
      "<table width=\"100%\" cellpadding=\"0\" cellspacing=\"0\" border=\"0\" "
      "style=\"border:1px solid #e2e8f0;border-radius:8px;border-collapse:separate;overflow:hidden;\">\n";
  table += fmt::format("<tr style=\"background:#f8fafc;\"><th style=\"{0}\">Mes</th><th style=\"{0}\">ID de Recibo</th></tr>\n",
                       kHead);
  // With no months the loop below does not run, and this row spanning both columns keeps the table
  // from consisting of a header alone.
  if (n == 0) {
    table +=
        "<tr><td colspan=\"2\" style=\"padding:8px 12px;font-size:13px;color:#64748b;\">Sin detalle</td></tr>\n";
  }
  for (std::size_t i = 0; i < n; ++i) {
    // The bounds check allows fewer ids than months: with 3 months and 2 ids, the third row shows
    // a dash. Surplus ids are not shown, because the loop ends at n.
    const std::string id = i < d.payment_ids.size() ? EscapeHTML(d.payment_ids[i]) : "—";
    table += fmt::format(
        "<tr><td style=\"padding:8px 12px;border-bottom:1px solid #f1f5f9;font-size:13px;color:#1e293b;"
        "font-weight:500;\">{}</td><td style=\"padding:8px 12px;border-bottom:1px solid #f1f5f9;"
        "font-size:12px;color:#475569;font-family:monospace;\">{}</td></tr>\n",
        EscapeHTML(templates::FormatMonth(d.months[i])), id);
  }
  table += "</table>\n";
  content += table;
  content += fmt::format(
      "<p style=\"margin:16px 0 0 0;font-size:12px;color:#94a3b8;\">Propietario: "
      "<strong style=\"color:#475569;\">{}</strong></p>\n"
      "<p style=\"margin:4px 0 0 0;font-size:12px;color:#94a3b8;\">Fecha: "
      "<strong style=\"color:#475569;\">{}</strong></p>\n",
      EscapeHTML(d.owner_name), EscapeHTML(paid_at));
  return templates::EmailDocument(
      templates::EmailHeader(d.tenant_name, d.house_id,
                             settled ? "Condonación Consolidada" : "Recibo Consolidado"),
      content);
}

// A community's template replaces only the greeting and the first paragraph. The fee card with the
// due date and the closing line are added in both cases, so a template need not repeat them.
std::string RenderReminderHTML(const ports::ReminderData& d) {
  const std::string fee = FormatAmount(d.monthly_fee);
  std::string content;
  if (!d.custom_template.empty()) {
    // Two placeholder spellings are accepted, single braces with Spanish names and double braces
    // with English ones, so a new value should be added under both. They differ for the month:
    // {mes} gives month_paid as stored, {{month}} gives it through FormatMonth. The map sorts by
    // key, so the order written here has no effect.
    std::map<std::string, std::string> values = {
        {"{propietario}", d.owner_name},
        {"{mes}", d.month_paid},
        {"{cuota}", fee},
        {"{vencimiento}", d.due_date},
        {"{casa}", d.house_id},
        {"{comunidad}", d.tenant_name},
        {"{{ownerName}}", d.owner_name},
        {"{{houseID}}", d.house_id},
        {"{{month}}", templates::FormatMonth(d.month_paid)},
        {"{{amount}}", fee},
        {"{{monthlyFee}}", fee},
        {"{{dueDate}}", d.due_date},
        {"{{tenantName}}", d.tenant_name},
    };
    content = CustomBody(d.custom_template, values);
  } else {
    content = Greeting(d.owner_name);
    content += Paragraph(fmt::format(
        "Te recordamos que la cuota del mes <strong>{}</strong> est&aacute; pendiente de pago.",
        EscapeHTML(d.month_paid)));
  }
  std::string card = AccentLabel("Cuota mensual", "#92400e");
  card += fmt::format("<div style=\"font-size:24px;font-weight:700;color:#b45309;margin:4px 0;\">{}</div>\n",
                      EscapeHTML(fee));
  card += fmt::format("<div style=\"font-size:13px;color:#a16207;\">Vencimiento: {}</div>\n",
                      EscapeHTML(d.due_date));
  content += AccentBox("#fffbeb", "#f59e0b", card);
  content += ClosingLine("Si ya realizaste el pago, por favor ignora este mensaje.");
  return templates::EmailDocument(
      templates::EmailHeader(d.tenant_name, d.house_id, "Recordatorio de Pago"), content);
}

// Follows the same pattern as the reminder: the template replaces the opening text, while the debt
// card and closing line always follow.
std::string RenderDelinquencyHTML(const ports::DelinquencyData& d) {
  const std::string debt = FormatAmount(d.total_debt);
  const std::string months = std::to_string(d.outstanding_months);
  std::string content;
  if (!d.custom_template.empty()) {
    // {{monthlyFee}}, which the reminder fills with the fee, is mapped to empty text here. The
    // month count is a string because the map holds only strings.
    std::map<std::string, std::string> values = {
        {"{{monthlyFee}}", ""},
        {"{propietario}", d.owner_name},
        {"{meses_morosos}", months},
        {"{deuda_total}", debt},
        {"{casa}", d.house_id},
        {"{comunidad}", d.tenant_name},
        {"{{ownerName}}", d.owner_name},
        {"{{houseID}}", d.house_id},
        {"{{outstandingMonths}}", months},
        {"{{totalDebt}}", debt},
        {"{{tenantName}}", d.tenant_name},
    };
    content = CustomBody(d.custom_template, values);
  } else {
    content = Greeting(d.owner_name);
    content += Paragraph(fmt::format(
        "Te informamos que tienes <strong>{} mes(es)</strong> de cuota pendiente.", months));
  }
  std::string card = AccentLabel("Deuda total", "#991b1b");
  card += fmt::format("<div style=\"font-size:24px;font-weight:700;color:#dc2626;margin-top:4px;\">{}</div>\n",
                      EscapeHTML(debt));
  content += AccentBox("#fef2f2", "#ef4444", card);
  content += ClosingLine("Te pedimos regularizar tu situaci&oacute;n a la brevedad posible.");
  return templates::EmailDocument(
      templates::EmailHeader(d.tenant_name, d.house_id, "Aviso de Morosidad"), content);
}

// The order is deliberate for a first login: credentials, the advice to change the password, then
// the installer box, whose last line refers back to the e-mail and password shown above.
std::string RenderWelcomeHTML(std::string_view name, std::string_view tenant_name,
                              std::string_view email, std::string_view password,
                              std::string_view download_url) {
  std::string content = Greeting(name);
  content += Paragraph(
      "Tu cuenta ha sido creada exitosamente. A continuaci&oacute;n tus credenciales de acceso:");
  content += CredentialsBox(email, password);
  content += kChangePassword;
  content += InstallBox(download_url);
  return templates::EmailDocument(TitledHeader(tenant_name, "Bienvenido"), content);
}

// Has no installer box and takes no download address. The closing paragraph is its own text rather
// than kChangePassword, because it says the password must be changed, not that a change is
// recommended.
std::string RenderPasswordResetHTML(std::string_view name, std::string_view tenant_name,
                                    std::string_view email, std::string_view password) {
  std::string content = Greeting(name);
  content += Paragraph(
      "Tu contrase&ntilde;a ha sido restablecida. A continuaci&oacute;n tus nuevas credenciales de acceso:");
  content += CredentialsBox(email, password);
  content += Paragraph(
      "Deber&aacute;s cambiar tu contrase&ntilde;a despu&eacute;s del pr&oacute;ximo inicio de sesi&oacute;n.");
  return templates::EmailDocument(TitledHeader(tenant_name, "Contraseña restablecida"), content);
}

std::string RenderInvitationHTML(std::string_view name, std::string_view tenant_name,
                                 std::string_view invited_by, std::string_view email,
                                 std::string_view password, std::string_view download_url) {
  std::string content = Greeting(name);
  // The names are escaped here because Paragraph inserts its text as markup, but the same
  // tenant_name goes plain to TitledHeader below, which escapes it itself.
  content += Paragraph(fmt::format(
      "<strong>{}</strong> te ha invitado a unirte a <strong>{}</strong> en Tolvia. "
      "A continuación tus credenciales de acceso:",
      EscapeHTML(invited_by), EscapeHTML(tenant_name)));
  content += CredentialsBox(email, password);
  content += kChangePassword;
  content += InstallBox(download_url);
  return templates::EmailDocument(TitledHeader(tenant_name, "Invitación a la comunidad"), content);
}

// For someone who already has an account: it takes no e-mail address or password, so none can end
// up in the message, and directs the reader to accept the invitation inside the application.
std::string RenderExistingUserInvitationHTML(std::string_view name, std::string_view tenant_name,
                                             std::string_view invited_by) {
  std::string content = Greeting(name);
  content += Paragraph(fmt::format("<strong>{}</strong> te ha invitado a unirte a <strong>{}</strong> en Tolvia.",
                                   EscapeHTML(invited_by), EscapeHTML(tenant_name)));
  content += Paragraph(
      "Como ya tienes una cuenta de Tolvia, no necesitas credenciales nuevas: inicia sesi&oacute;n con tu "
      "correo y contrase&ntilde;a habituales.");
  std::string inner =
      "<div style=\"font-size:14px;font-weight:600;color:#224A39;margin-bottom:8px;\">"
      "C&oacute;mo aceptar la invitaci&oacute;n</div>\n";
  inner += fmt::format(
      "<p style=\"margin:0;font-size:14px;color:#1e293b;\">Abre Tolvia, entra en la secci&oacute;n "
      "<strong>Mis Invitaciones</strong> y acepta la invitaci&oacute;n a <strong>{}</strong>. A partir de ese "
      "momento podr&aacute;s cambiar entre tus comunidades desde la misma cuenta.</p>\n",
      EscapeHTML(tenant_name));
  content += AccentBox("#f8fafc", "#224A39", inner);
  // The seven days are fixed wording, not read from the invitation; if the validity period
  // changes, this sentence has to be changed by hand.
  content += ClosingLine(
      "Esta invitaci&oacute;n caduca a los 7 d&iacute;as. Si expira, pide a quien te invit&oacute; que vuelva a "
      "enviarla.");
  return templates::EmailDocument(TitledHeader(tenant_name, "Invitación a la comunidad"), content);
}

// The "Recibo de Cargo" page (declared in charge_receipt_layout.hpp).
std::string RenderChargeReceiptHTML(const application::ports::ChargeReceiptData& d, base::Zone loc) {
  // Starts with the headline card as table rows, as the payment receipt does, but in red and
  // without a settled variant, so the amount is always printed.
  std::string rows = fmt::format(
      "<tr><td style=\"padding:16px;background:#f8fafc;border-radius:8px;text-align:center;\">\n"
      "<div style=\"font-size:12px;color:#64748b;text-transform:uppercase;letter-spacing:0.5px;\">"
      "Monto del cargo</div>\n"
      "<div style=\"font-size:28px;font-weight:700;color:#dc2626;margin-top:4px;\">{}</div>\n"
      "</td></tr>\n"
      "<tr><td style=\"height:16px;\"></td></tr>\n",
      EscapeHTML(FormatAmount(d.amount)));
  rows += DetailRow("ID de Cargo", d.charge_id, false, true);
  rows += DetailRow("Propietario", d.owner_name);
  rows += DetailRow("Casa", d.house_id);
  // Added without an emptiness test, unlike the reason row of the payment receipt, so an empty
  // concept still yields a labelled row.
  rows += DetailRow("Concepto", d.charge_concept);
  rows += DetailRow("Fecha", FormatPaidAt(d.date_logged, loc), true);
  return templates::EmailDocument(templates::EmailHeader(d.tenant_name, d.house_id, "Recibo de Cargo"), Table(rows));
}

}  // namespace tolvia::infrastructure::sqs
