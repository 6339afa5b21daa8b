/*
 * Checks the HTML that the e-mail layouts produce by rendering plain data structs and searching
 * the resulting string for exact fragments. The tests draw on a fixed receipt, payment instant and
 * time zone, then change fields of their own copy to reach variants such as a condoned month or a
 * custom body. Many fragments include inline styles and neighbouring tags, so a change of markup
 * breaks them even when the wording stays the same. The last test sends one value full of markup
 * characters through the layouts together and compares how often it was escaped.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "internal/base/time.hpp"
#include "internal/infrastructure/sqs/layouts.hpp"

namespace tolvia::infrastructure::sqs {
namespace {

using domain::vo::MoneyFromCents;
using ::testing::HasSubstr;
using ::testing::Not;

// Resumes one character after the start of the last match, so overlapping matches count too: "aa"
// in "aaa" gives 2. An empty part would match at each position and give the size plus one.
std::size_t Count(const std::string& s, const std::string& part) {
  std::size_t n = 0;
  for (std::size_t p = s.find(part); p != std::string::npos; p = s.find(part, p + 1)) ++n;
  return n;
}

// EXPECT_TRUE records a failure but lets the function go on, so a zone that cannot be loaded comes
// back as null. FormatPaidAt then writes UTC, and the tests that expect 14:05 fail as well.
base::Zone Panama() {
  auto z = base::LoadZone("America/Panama");
  EXPECT_TRUE(z.has_value());
  return z.value_or(nullptr);
}

// 15 March 2025, 14:05 in Panama (19:05 UTC).
base::Time PaidAt() { return base::FromCivil(2025, 3, 15, 19, 5, 42); }

// Returns a fresh value on each call, so a test may overwrite fields without touching another.
// is_settled is not set here; the tests that use this data unchanged expect the paid variant.
ports::ReceiptData Receipt() {
  ports::ReceiptData d;
  d.tenant_name = "Villa Sol";
  d.house_id = "12B";
  d.owner_name = "Ana Pérez";
  d.month_paid = "2025-03";
  d.amount = MoneyFromCents(2550);
  d.paid_at = PaidAt();
  d.payment_id = "PAY-12B-2503-AB12";
  d.description = "Pago de mensualidad";
  return d;
}

TEST(FormatValues, AmountsAndTimes) {
  EXPECT_EQ(FormatAmount(MoneyFromCents(2550)), "$25.50");
  EXPECT_EQ(FormatAmount(MoneyFromCents(0)), "$0.00");
  // Amounts carry no thousands separator: 123456789 cents gives 1234567 whole units and 89 cents,
  // written as one run of digits.
  EXPECT_EQ(FormatAmount(MoneyFromCents(123456789)), "$1234567.89");
  // The minus sign follows the currency sign, so -300 cents is "$-3.00" and not "-$3.00".
  EXPECT_EQ(FormatAmount(MoneyFromCents(-300)), "$-3.00");
  // Panama is five hours behind UTC all year, so 19:05:42 UTC shows as 14:05, with the seconds
  // dropped. Without a zone the same instant keeps its UTC hour.
  EXPECT_EQ(FormatPaidAt(PaidAt(), Panama()), "15/03/2025 14:05");
  EXPECT_EQ(FormatPaidAt(PaidAt(), nullptr), "15/03/2025 19:05");
  // A day entered by the user is stored as midnight UTC and written as that same day.
  const std::pair<const char*, const char*> entered[] = {
      {"2026-12-16", "16/12/2026 00:00"}, {"2026-03-01", "01/03/2026 00:00"}, {"2026-12-31", "31/12/2026 00:00"}};
  // One zone behind UTC and one ahead show that no shift is applied to a midnight value. A plain
  // conversion of 2026-03-01 would give 28/02/2026 19:00 in Panama and 01/03/2026 09:00 in Tokyo,
  // so converting such values would change the day or the hour the user entered.
  for (const auto& [day, shown] : entered) {
    EXPECT_EQ(FormatPaidAt(*base::ParseDate(day), Panama()), shown) << day;
    EXPECT_EQ(FormatPaidAt(*base::ParseDate(day), *base::LoadZone("Asia/Tokyo")), shown) << day;
  }
}

TEST(ReceiptLayout, PaidAndCondoned) {
  std::string html = RenderReceiptHTML(Receipt(), Panama());
  EXPECT_THAT(html, HasSubstr(">Villa Sol</h1>"));
  EXPECT_THAT(html, HasSubstr("Casa 12B</p>"));
  EXPECT_THAT(html, HasSubstr(">Recibo de Pago</div>"));
  EXPECT_THAT(html, HasSubstr(">Monto pagado</div>"));
  // The colour is matched together with the amount, because it differs between the two variants:
  // this one for a paid month, another for a condoned one.
  EXPECT_THAT(html, HasSubstr("color:#059669;margin-top:4px;\">$25.50</div>"));
  for (const char* label : {"ID de Recibo", "Propietario", "Casa", "Mes", "Motivo", "Fecha de pago"}) {
    EXPECT_THAT(html, HasSubstr(std::string(">") + label + "</span>")) << label;
  }
  EXPECT_THAT(html, HasSubstr("font-family:monospace;\">PAY-12B-2503-AB12</span>"));
  EXPECT_THAT(html, HasSubstr(">2025-03</span>"));
  EXPECT_THAT(html, HasSubstr(">15/03/2025 14:05</span>"));
  // Only the last detail row has no rule beneath.
  auto last = html.find("Fecha de pago");
  // Searches backwards from the label to the start of its own row, so the slice holds just the
  // markup between the row's opening tag and the label text. A border on the label's cell would
  // appear there.
  auto row_start = html.rfind("<tr>", last);
  EXPECT_THAT(html.substr(row_start, last - row_start), Not(HasSubstr("border-bottom")));
  // Six labels are expected above, and the last row has no rule, which leaves five.
  EXPECT_EQ(Count(html, "border-bottom:1px solid #f1f5f9;"), 5u);

  ports::ReceiptData condoned = Receipt();
  condoned.is_settled = true;
  // A non-zero amount makes the check meaningful: the condoned receipt must print the fixed zero
  // text whatever amount the data holds, so "$99.99" may not appear anywhere.
  condoned.amount = MoneyFromCents(9999);
  // An empty description must remove the whole row, label included, rather than leave "Motivo"
  // beside a blank.
  condoned.description = "";
  html = RenderReceiptHTML(condoned, Panama());
  EXPECT_THAT(html, HasSubstr(">Mes condonado</div>"));
  EXPECT_THAT(html, HasSubstr("color:#224A39;margin-top:4px;\">B/. 0.00</div>"));
  EXPECT_THAT(html, Not(HasSubstr("$99.99")));
  EXPECT_THAT(html, Not(HasSubstr("Motivo")));
}

TEST(ReceiptLayout, DescriptionEscaped) {
  ports::ReceiptData d = Receipt();
  d.description = "A & B";
  // The surrounding ">" and "</span>" pin the complete value, so a second pass of escaping, which
  // would give "A &amp;amp; B", fails here too.
  EXPECT_THAT(RenderReceiptHTML(d, Panama()), HasSubstr(">A &amp; B</span>"));
}

TEST(ConsolidatedLayout, PaidCondonedAndShortIdList) {
  ports::ConsolidatedReceiptData d;
  d.tenant_name = "Villa Sol";
  d.house_id = "7";
  d.owner_name = "Luis";
  d.months = {"2025-01", "2025-02", "2025-03"};
  d.total_amount = MoneyFromCents(7500);
  d.paid_at = PaidAt();
  // Two identifiers for three months: the lists are matched by position, and the month left
  // without a partner must still get its row, with a dash in the identifier column.
  d.payment_ids = {"PAY-1", "PAY-2"};
  std::string html = RenderConsolidatedReceiptHTML(d, Panama());
  EXPECT_THAT(html, HasSubstr(">Recibo Consolidado</div>"));
  EXPECT_THAT(html, HasSubstr("Hola <strong>Luis</strong>,"));
  EXPECT_THAT(html, HasSubstr("Hemos registrado tu pago en lote por <strong>3 mes(es)</strong>. "
                              "A continuaci&oacute;n los detalles:"));
  EXPECT_THAT(html, HasSubstr(">Total pagado</div>"));
  EXPECT_THAT(html, HasSubstr("color:#059669;margin:4px 0;\">$75.00</div>"));
  // The monthly figure is derived from the total: 7500 cents over 3 months is 2500 cents, shown as
  // "$25.00".
  EXPECT_THAT(html, HasSubstr("$25.00 por mes &middot; Casa <strong>7</strong> &middot; 15/03/2025 14:05"));
  EXPECT_THAT(html, HasSubstr("background:#f0fdf4;border-radius:8px;border-left:4px solid #22c55e;"));
  EXPECT_THAT(html, HasSubstr(">enero 2025</td>"));
  EXPECT_THAT(html, HasSubstr(">marzo 2025</td>"));
  EXPECT_THAT(html, HasSubstr(">PAY-2</td>"));
  EXPECT_THAT(html, HasSubstr("monospace;\">—</td>"));
  EXPECT_THAT(html, HasSubstr("Propietario: <strong style=\"color:#475569;\">Luis</strong>"));
  EXPECT_THAT(html, HasSubstr("Fecha: <strong style=\"color:#475569;\">15/03/2025 14:05</strong>"));

  // The same data is rendered again with the total still at 7500 cents, so the absence of "$75.00"
  // proves that the settled variant ignores it. The monthly figure must drop to zero as well.
  d.is_settled = true;
  html = RenderConsolidatedReceiptHTML(d, Panama());
  EXPECT_THAT(html, HasSubstr(">Condonación Consolidada</div>"));
  EXPECT_THAT(html, HasSubstr("Hemos registrado la condonación de por <strong>3 mes(es)</strong>."));
  EXPECT_THAT(html, HasSubstr(">Total condonado</div>"));
  EXPECT_THAT(html, HasSubstr(">B/. 0.00</div>"));
  EXPECT_THAT(html, HasSubstr("$0.00 por mes"));
  EXPECT_THAT(html, HasSubstr("background:#f4f6f7;border-radius:8px;border-left:4px solid #94a3b8;"));
  EXPECT_THAT(html, Not(HasSubstr("$75.00")));

  // With no months the table keeps one placeholder cell across both columns, even though two
  // payment identifiers are still present. The render must also cope with a month count of zero.
  d.months.clear();
  html = RenderConsolidatedReceiptHTML(d, Panama());
  EXPECT_THAT(html, HasSubstr("colspan=\"2\""));
  EXPECT_THAT(html, HasSubstr(">Sin detalle</td>"));
}

TEST(ReminderLayout, CustomBodyAndDefault) {
  ports::ReminderData d;
  d.tenant_name = "Villa Sol";
  d.house_id = "12B";
  d.owner_name = "Ana";
  d.month_paid = "2025-03";
  d.monthly_fee = MoneyFromCents(5000);
  d.due_date = "2025-03-05";
  std::string html = RenderReminderHTML(d);
  EXPECT_THAT(html, HasSubstr(">Recordatorio de Pago</div>"));
  EXPECT_THAT(html, HasSubstr("Hola <strong>Ana</strong>,"));
  EXPECT_THAT(html, HasSubstr("Te recordamos que la cuota del mes <strong>2025-03</strong> est&aacute; "
                              "pendiente de pago."));
  EXPECT_THAT(html, HasSubstr(">Cuota mensual</div>"));
  EXPECT_THAT(html, HasSubstr("color:#b45309;margin:4px 0;\">$50.00</div>"));
  EXPECT_THAT(html, HasSubstr("Vencimiento: 2025-03-05"));
  EXPECT_THAT(html, HasSubstr("Si ya realizaste el pago, por favor ignora este mensaje."));

  // Mixes both brace forms in one body. "{{month}}" yields the written month while "{mes}" yields
  // the raw key, so the two names must stay separate entries; "casa" is accepted in either form
  // with the same value.
  d.custom_template = "Hola {propietario}, debes {{amount}} de {{month}} ({mes}) casa {casa}/{{casa}}";
  html = RenderReminderHTML(d);
  EXPECT_THAT(html, HasSubstr("<p>Hola Ana, debes $50.00 de marzo 2025 (2025-03) casa 12B/12B</p>"));
  // A custom body takes the place of the default paragraph instead of being added to it. The next
  // check shows that it still sits in the styled block of the layout.
  EXPECT_THAT(html, Not(HasSubstr("Te recordamos")));
  EXPECT_THAT(html, HasSubstr("font-size:15px;color:#475569;line-height:1.6;margin-bottom:24px;"));
}

// Covers both routes by which markup can enter: the body written by the community and a value
// substituted into it. Raw HTML and script addresses must not survive as markup, while the value
// must stay readable as text.
TEST(ReminderLayout, HostileCommunityBodyComesOutInert) {
  ports::ReminderData d;
  d.owner_name = "<img src=x onerror=alert(1)>";
  d.custom_template =
      "<script>alert(1)</script>\n\n{propietario} <b onclick=\"x\">y</b> [a](javascript:alert(1)) "
      "![i](data:text/html,x) [b](vbscript:x)";
  std::string html = RenderReminderHTML(d);
  EXPECT_THAT(html, Not(HasSubstr("<script")));
  EXPECT_THAT(html, Not(HasSubstr("<img src=x")));
  // The escaped name still contains "onerror=alert(1)", but followed by "&gt;". Including the
  // literal ">" makes this check match live markup and not that harmless text.
  EXPECT_THAT(html, Not(HasSubstr("onerror=alert(1)>")));
  // The space after "<b" matters: without it the search would also hit the "<body" tag of the page
  // shell.
  EXPECT_THAT(html, Not(HasSubstr("<b ")));
  EXPECT_THAT(html, Not(HasSubstr("href=\"javascript")));
  EXPECT_THAT(html, Not(HasSubstr("href=\"vbscript")));
  EXPECT_THAT(html, Not(HasSubstr("src=\"data")));
  EXPECT_THAT(html, HasSubstr("&lt;img src=x onerror=alert(1)&gt;"));
}

TEST(DelinquencyLayout, CustomBodyAndDefault) {
  ports::DelinquencyData d;
  d.tenant_name = "Villa Sol";
  d.house_id = "3";
  d.owner_name = "Eva";
  d.outstanding_months = 4;
  d.total_debt = MoneyFromCents(20000);
  std::string html = RenderDelinquencyHTML(d);
  EXPECT_THAT(html, HasSubstr(">Aviso de Morosidad</div>"));
  EXPECT_THAT(html, HasSubstr("Te informamos que tienes <strong>4 mes(es)</strong> de cuota pendiente."));
  EXPECT_THAT(html, HasSubstr(">Deuda total</div>"));
  EXPECT_THAT(html, HasSubstr("color:#dc2626;margin-top:4px;\">$200.00</div>"));
  EXPECT_THAT(html, HasSubstr("Te pedimos regularizar tu situaci&oacute;n a la brevedad posible."));

  // Both forms of monthlyFee resolve to empty text here, which leaves "[] " at the end of the
  // line. The Markdown paragraph drops the trailing space, and the empty brackets stay as ordinary
  // text.
  d.custom_template = "{{ownerName}} debe {meses_morosos} meses: {deuda_total} [{{monthlyFee}}] {monthlyFee}";
  html = RenderDelinquencyHTML(d);
  EXPECT_THAT(html, HasSubstr("<p>Eva debe 4 meses: $200.00 []</p>"));
}

TEST(AccountLayouts, TitledBandCredentialsAndInstallBox) {
  std::string welcome = RenderWelcomeHTML("Ana", "Villa Sol", "ana@x.pa", "Tmp123", "https://tolvia.example/descargas");
  // The fragment runs from the heading into the next paragraph, so it also proves that the
  // subtitle follows the title directly.
  EXPECT_THAT(welcome, HasSubstr(">Villa Sol</h1>\n<p style=\"margin:6px 0 0 0;font-size:13px;"
                                 "color:rgba(255,255,255,0.75);\">Bienvenido</p>"));
  // This style text belongs to the badge that EmailHeader writes, so finding it would mean the
  // account mails had taken that header band.
  EXPECT_THAT(welcome, Not(HasSubstr("inline-block;margin-top:14px")));  // no badge
  EXPECT_THAT(welcome, HasSubstr("Tu cuenta ha sido creada exitosamente."));
  EXPECT_THAT(welcome, HasSubstr("<strong>Correo:</strong> <span style=\"font-family:monospace;font-size:13px;\">ana@x.pa</span>"));
  EXPECT_THAT(welcome, HasSubstr("user-select:all;-webkit-user-select:all;\">Tmp123</span>"));
  EXPECT_THAT(welcome, HasSubstr("Haz clic en la contrase&ntilde;a para seleccionarla y copiarla."));
  EXPECT_THAT(welcome, HasSubstr("Te recomendamos cambiar tu contrase&ntilde;a"));
  EXPECT_THAT(welcome, HasSubstr("&#128187; Instalaci&oacute;n de Tolvia"));
  EXPECT_THAT(welcome, HasSubstr("<a href=\"https://tolvia.example/descargas\" "));
  EXPECT_THAT(welcome, HasSubstr(">tolvia.example/descargas</a>"));

  std::string reset = RenderPasswordResetHTML("Ana", "Villa Sol", "ana@x.pa", "N3w");
  EXPECT_THAT(reset, HasSubstr(">Contraseña restablecida</p>"));
  EXPECT_THAT(reset, HasSubstr(">N3w</span>"));
  EXPECT_THAT(reset, HasSubstr("Deber&aacute;s cambiar tu contrase&ntilde;a"));
  // A reset goes to someone who already has an account, so the installation box of the welcome
  // mail must be absent.
  EXPECT_THAT(reset, Not(HasSubstr("Instalaci&oacute;n")));

  std::string invite = RenderInvitationHTML("Ana", "Villa Sol", "admin@x.pa", "ana@x.pa", "P4ss", "https://d.example");
  EXPECT_THAT(invite, HasSubstr(">Invitación a la comunidad</p>"));
  EXPECT_THAT(invite, HasSubstr("<strong>admin@x.pa</strong> te ha invitado a unirte a <strong>Villa Sol</strong> "
                                "en Tolvia. A continuación tus credenciales de acceso:"));
  EXPECT_THAT(invite, HasSubstr(">P4ss</span>"));
  EXPECT_THAT(invite, HasSubstr(">d.example</a>"));

  std::string existing = RenderExistingUserInvitationHTML("Ana", "Villa Sol", "admin@x.pa");
  EXPECT_THAT(existing, HasSubstr("<strong>admin@x.pa</strong> te ha invitado a unirte a <strong>Villa Sol</strong> en Tolvia."));
  EXPECT_THAT(existing, HasSubstr("Como ya tienes una cuenta de Tolvia"));
  EXPECT_THAT(existing, HasSubstr("C&oacute;mo aceptar la invitaci&oacute;n"));
  EXPECT_THAT(existing, HasSubstr("<strong>Mis Invitaciones</strong> y acepta la invitaci&oacute;n a <strong>Villa Sol</strong>."));
  EXPECT_THAT(existing, HasSubstr("Esta invitaci&oacute;n caduca a los 7 d&iacute;as."));
  // Someone with an existing account receives no credentials, so the password label must not
  // appear in this variant.
  EXPECT_THAT(existing, Not(HasSubstr("Contrase&ntilde;a:")));
}

// Every value a layout places is escaped exactly once, the header band's
// included: a community called "A & B" shows as A &amp; B, never &amp;amp;.
TEST(AllLayouts, UserValuesEscapedExactlyOnce) {
  // Contains each of the five characters that EscapeHTML replaces, so a missed one changes the
  // result. The next string is the same text after exactly one pass.
  const std::string hostile = "<b>A & B's \"x\"</b>";
  const std::string once = "&lt;b&gt;A &amp; B&#39;s &#34;x&#34;&lt;/b&gt;";
  ports::ReceiptData r = Receipt();
  r.tenant_name = r.owner_name = r.house_id = r.description = r.payment_id = hostile;
  ports::ConsolidatedReceiptData c;
  c.tenant_name = c.owner_name = c.house_id = hostile;
  c.months = {hostile};
  c.payment_ids = {hostile};
  ports::ReminderData m;
  m.tenant_name = m.owner_name = m.house_id = m.month_paid = m.due_date = hostile;
  // The copy is taken before a template is set, so m still renders the default body and mc the
  // custom one with the same values.
  ports::ReminderData mc = m;
  mc.custom_template = "{propietario} {{tenantName}}";
  ports::DelinquencyData dq;
  dq.tenant_name = dq.owner_name = dq.house_id = hostile;
  ports::DelinquencyData dqc = dq;
  dqc.custom_template = "{{ownerName}} {comunidad}";
  std::vector<std::pair<std::string, std::string>> docs = {
      {"receipt", RenderReceiptHTML(r, nullptr)},
      {"consolidated", RenderConsolidatedReceiptHTML(c, nullptr)},
      {"reminder", RenderReminderHTML(m)},
      {"reminder custom", RenderReminderHTML(mc)},
      {"notice", RenderDelinquencyHTML(dq)},
      {"notice custom", RenderDelinquencyHTML(dqc)},
      {"welcome", RenderWelcomeHTML(hostile, hostile, hostile, hostile, hostile)},
      {"reset", RenderPasswordResetHTML(hostile, hostile, hostile, hostile)},
      {"invitation", RenderInvitationHTML(hostile, hostile, hostile, hostile, hostile, hostile)},
      {"existing", RenderExistingUserInvitationHTML(hostile, hostile, hostile)},
  };
  // A raw "<b>" means no escaping at all; "&amp;amp;" and "&amp;lt;" are what a second pass would
  // make of "&amp;" and "&lt;". The trace name tells which document failed.
  for (const auto& [name, html] : docs) {
    SCOPED_TRACE(name);
    EXPECT_THAT(html, Not(HasSubstr("<b>")));
    EXPECT_THAT(html, Not(HasSubstr("&amp;amp;")));
    EXPECT_THAT(html, Not(HasSubstr("&amp;lt;")));
    EXPECT_THAT(html, HasSubstr(">" + once + "</h1>"));
    // The heading accounts for one occurrence, so at least one more value in the document must
    // also have been escaped exactly once.
    EXPECT_GE(Count(html, once), 2u);
  }
}

}  // namespace
}  // namespace tolvia::infrastructure::sqs
