/*
 * Turns one house's payments and charges into an Excel statement and a matching e-mail page, and
 * runs that work as a generation reporting through a sink. Execute reads the house, payments and
 * charges, keeps the confirmed charges of the period and packs the result into one
 * AccountStatementData. Both builders take that same data and get their figures from TotalsOf, so
 * the workbook and the page agree. The builders do not look at a charge's status, so charges must
 * be filtered before they are called. Amounts are summed in integer cents and months are compared
 * as "YYYY-MM" text.
 */
#include "internal/application/report/account_statement.hpp"

#include <xlsxwriter.h>

#include <algorithm>
#include <charconv>
#include <optional>
#include <set>
#include <fmt/format.h>

#include <stdexcept>

#include "internal/application/report/workbook.hpp"
#include "internal/base/text.hpp"
#include "internal/base/time_day.hpp"

namespace tolvia::application::report {

namespace ent = domain::entity;

namespace {
constexpr std::string_view kTitle = "Estado de Cuenta";

// The _cents fields are money in cents; `months` counts due months and `made` counts payments, so
// two confirmed payments for one month add two to `made`.
struct Totals {
  std::int64_t months = 0, paid_cents = 0, made = 0, pending_cents = 0, charges_cents = 0;
};

// A settled month is condoned, not owed, and a month after the current one is not due
// yet: the expected fees are the months due, the pending figure their fee for each due
// month without a confirmed or settled payment. The workbook and the e-mail share it.
Totals TotalsOf(const AccountStatementData& d) {
  Totals t;
  // A set, so several payments for the same month cover it once and cannot lower the debt twice.
  std::set<std::string> covered;
  for (const auto& p : d.payments) {
    if (p.Status() == ent::kPaymentStatusConfirmed) {
      t.paid_cents = domain::vo::AddCents(t.paid_cents, p.Amount().Cents());
      ++t.made;
      covered.insert(p.MonthPaid());
    } else if (p.Status() == ent::kPaymentStatusSettled) {
      // A settled payment counts as made and covers its month, but its amount stays out of
      // paid_cents. Pending and cancelled payments change nothing here.
      ++t.made;
      covered.insert(p.MonthPaid());
    }
  }
  std::int64_t owed = 0;
  // With a fee of 50.00, January to March 2025, January confirmed and February settled, the loop
  // gives months = 3 and owed = 1, so pending is 5000 cents. A period of zero months leaves both
  // counts at 0.
  std::int64_t m = d.start_month, y = d.start_year;
  const std::int64_t total = MonthsInPeriod(d.start_month, d.start_year, d.end_month, d.end_year);
  for (std::int64_t k = 0; k < total; ++k) {
    const std::string key = PeriodKey(y, m);
    // Comparing text follows the calendar because the year comes first and the month has two
    // digits: "2025-09" sorts before "2025-10". A payment for a month after the current one still
    // adds to the paid total above, but that month is neither expected nor owed.
    if (d.current_month.empty() || key <= d.current_month) {
      ++t.months;
      if (!covered.contains(key)) ++owed;
    }
    // After December the month returns to 1 and the year moves on; the comma keeps both
    // assignments under the `if`.
    if (++m > 12) m = 1, ++y;
  }
  // `owed` cannot be negative, so the floor of zero matters only if the fee itself is below zero.
  t.pending_cents = std::max<std::int64_t>(0, domain::vo::MulCents(d.residence.MonthlyFee().Cents(), owed));
  // Charges have a total of their own and never enter the pending figure.
  for (const auto& c : d.charges) t.charges_cents = domain::vo::AddCents(t.charges_cents, c.Amount().Cents());
  return t;
}

// The pointers refer to string literals, so a StatusLook can be copied and kept freely. The e-mail
// uses all three fields; the workbook takes only the word and picks its own cell style.
struct StatusLook {
  const char* word;
  const char* color;
  const char* background;
};
// A status that matches none of the three comparisons is shown as "Pendiente", so a newly added
// status would appear under that word until it gets a line here.
StatusLook LookOf(const ent::PaymentStatus& s) {
  if (s == ent::kPaymentStatusConfirmed) return {"Confirmado", "#166534", "#DCFCE7"};
  if (s == ent::kPaymentStatusSettled) return {"Saldado", "#166534", "#DCFCE7"};
  if (s == ent::kPaymentStatusCancelled) return {"Anulado", "#991B1B", "#FEE2E2"};
  return {"Pendiente", "#64748b", "#F1F5F9"};
}

// The opening of a five-column table: Fecha, the second heading, Monto, Estado, Recibo.
std::string TableHead(const char* second) {
  // `second` goes into the markup unescaped, so pass fixed text only. The table is left open: the
  // caller adds the rows and the closing tag.
  return fmt::format(
      "<table width=\"100%\" style=\"border-collapse:collapse;font-size:13px\"><tr style=\"background:#224A39;"
      "color:#ffffff\"><th style=\"padding:10px;text-align:left\">Fecha</th><th style=\"padding:10px;"
      "text-align:left\">{}</th><th style=\"padding:10px;text-align:right\">Monto</th><th style=\"padding:10px;"
      "text-align:center\">Estado</th><th style=\"padding:10px;text-align:left\">Recibo</th></tr>",
      second);
}

// Plain text for a worksheet cell. The e-mail writes the same sentence itself because the stored
// names must be escaped there.
std::string HouseLine(const AccountStatementData& d) {
  return fmt::format("Casa: {} — Propietario: {}", d.residence.ResidenceID(), d.residence.OwnerName());
}
// Holds only fixed text and a number, which is why the e-mail can insert it without escaping.
std::string FeeLine(const AccountStatementData& d) {
  return fmt::format("Cuota Mensual: B/. {:.2f}", d.residence.MonthlyFee().Float64());
}
}  // namespace

// In Panama, 03:00 UTC on 1 February 2025 gives "31/01/2025", while a day entered as 1 February,
// stored at midnight UTC, gives "01/02/2025".
std::string FormatDay(base::Time t, base::Zone zone) {
  const base::CivilTime c = base::ToCivilDay(t, zone);
  return fmt::format("{:02}/{:02}/{:04}", c.day, c.month, c.year);
}

std::string FormatMonthPaid(std::string_view text) {
  // "YYYY-MM" has seven characters, so "2025-1" is returned as it stands, although its parts would
  // parse as numbers.
  if (text.size() <= 6) return std::string(text);
  int year = 0, month = 0;
  const char* end = text.data() + text.size();
  auto [p, ec] = std::from_chars(text.data(), end, year);
  // The parse stops at the first character that is not a digit; `p == end` has to be tested before
  // `*p` is read.
  if (ec != std::errc{} || p == end || *p != '-') return std::string(text);
  auto [q, ec2] = std::from_chars(p + 1, end, month);
  // The range check protects the index into kMonthNames: "2025-13" is returned unchanged instead
  // of reading past the names.
  if (ec2 != std::errc{} || month < 1 || month > 12) return std::string(text);
  return fmt::format("{} {}", kMonthNames[month - 1], year);
}

// Both end months are included and the input order is kept. The month is taken in `zone`, so a
// charge logged at 03:00 UTC on 1 February 2025 belongs to "2025-01" in Panama. A start key after
// the end key keeps nothing.
std::vector<ent::Charge> FilterConfirmedChargesInRange(const std::vector<ent::Charge>& charges,
                                                       std::string_view start_key, std::string_view end_key,
                                                       base::Zone zone) {
  std::vector<ent::Charge> kept;
  for (const auto& c : charges) {
    if (c.Status().String() != domain::vo::kChargeStatusConfirmed.String()) continue;
    const std::string key = base::CalendarMonthKey(c.DateLogged(), zone);
    if (key >= start_key && key <= end_key) kept.push_back(c);
  }
  return kept;
}

// Rows and columns passed to the worksheet calls count from zero, so row 4 here is row 5 on the
// sheet. The top rows are fixed; from the payments down, `row` carries the position, and inserting
// a line shifts what follows.
base::Result<std::string> BuildAccountExcel(const AccountStatementData& d) {
  Workbook wb;
  // A workbook that could not be opened is reported before any sheet or format is requested from
  // it.
  if (wb.OpenError()) return base::Fail(wb.OpenError());
  lxw_worksheet* ws = wb.AddSheet(kTitle);
  const ExcelStyles s = NewExcelStyles(wb);
  lxw_format* house = wb.AddFormat();
  format_set_bold(house);
  format_set_font_size(house, 11);

  const std::string caption = PeriodCaption(static_cast<int>(d.start_month), static_cast<int>(d.start_year),
                                            static_cast<int>(d.end_month), static_cast<int>(d.end_year));
  AddBrandHeader(wb, ws, kTitle, kTitle, d.community, caption, 5);
  AddPageHeader(ws, kTitle, kTitle, d.community, caption);

  // Merges from column A through `last`, so 4 reaches column E, the last of the five table
  // columns.
  auto merged = [&](lxw_row_t row, lxw_col_t last, const std::string& text, lxw_format* f) {
    worksheet_merge_range(ws, row, 0, row, last, text.c_str(), f);
  };
  auto headers = [&](lxw_row_t row, std::initializer_list<const char*> names) {
    worksheet_set_row(ws, row, 22, nullptr);
    lxw_col_t c = 0;
    for (const char* n : names) worksheet_write_string(ws, row, c++, n, s.header);
  };

  worksheet_set_row(ws, 4, 20, nullptr);
  merged(4, 4, HouseLine(d), house);
  worksheet_set_row(ws, 5, 20, nullptr);
  merged(5, 4, FeeLine(d), house);
  worksheet_set_row(ws, 7, 22, nullptr);
  merged(7, 4, "DETALLE DE PAGOS", s.header_left);
  headers(8, {"Fecha", "Mes", "Monto", "Estado", "Recibo"});

  lxw_row_t row = 9;  // row 10
  for (const auto& p : d.payments) {
    worksheet_set_row(ws, row, 18, nullptr);
    worksheet_write_string(ws, row, 0, FormatDay(p.DateLogged(), d.zone).c_str(), s.center);
    worksheet_write_string(ws, row, 1, FormatMonthPaid(p.MonthPaid()).c_str(), s.center);
    // Written as a number so that the reader can calculate with it; the money format supplies the
    // currency sign.
    worksheet_write_number(ws, row, 2, p.Amount().Float64(), s.money);
    const StatusLook look = LookOf(p.Status());
    // Confirmed and settled payments share the highlighted style, as they share the green colours
    // in the e-mail.
    const bool chip = p.Status() == ent::kPaymentStatusConfirmed || p.Status() == ent::kPaymentStatusSettled;
    worksheet_write_string(ws, row, 3, look.word, chip ? s.paid : s.center);
    worksheet_write_string(ws, row, 4, p.PaymentID().c_str(), s.center);
    ++row;
  }

  const Totals t = TotalsOf(d);
  // With three payments `row` is 12 after the loop and 13 here, which puts "Total Pagado" on sheet
  // row 14.
  row += 1;  // one empty row, then the totals from row 11 + n
  // These values are finished texts, so the number format of the money style does not alter them:
  // the month count shows as "3", not as an amount.
  const std::pair<const char*, std::string> totals[] = {
      {"Total Pagado", Balboas(t.paid_cents)},
      {"Cuotas Esperadas", std::to_string(t.months)},
      {"Pagos Realizados", std::to_string(t.made)},
      {"Pendiente", Balboas(t.pending_cents)},
  };
  for (const auto& [label, value] : totals) {
    worksheet_set_row(ws, row, 18, nullptr);
    worksheet_merge_range(ws, row, 0, row, 1, label, s.text_bold);
    worksheet_write_string(ws, row, 2, value.c_str(), s.money);
    ++row;
  }

  if (!d.charges.empty()) {
    // Continuing the example of three payments, this title lands on sheet row 19, the headings on
    // 20, the first charge on 21. Without charges the whole section is left out.
    row += 1;  // row 16 + n
    worksheet_set_row(ws, row, 22, nullptr);
    merged(row, 4, "CARGOS/MULTAS", s.header_left);
    headers(++row, {"Fecha", "Concepto", "Monto", "Estado", "Recibo"});
    ++row;
    for (const auto& c : d.charges) {
      worksheet_set_row(ws, row, 18, nullptr);
      worksheet_write_string(ws, row, 0, FormatDay(c.DateLogged(), d.zone).c_str(), s.center);
      worksheet_write_string(ws, row, 1, c.Concept().c_str(), s.text);
      worksheet_write_number(ws, row, 2, c.Amount().Float64(), s.money);
      // The word is fixed because the list is expected to hold confirmed charges only, as
      // FilterConfirmedChargesInRange leaves it.
      worksheet_write_string(ws, row, 3, "Confirmado", s.paid);
      worksheet_write_string(ws, row, 4, c.ChargeID().c_str(), s.center);
      ++row;
    }
    worksheet_set_row(ws, row, 20, nullptr);
    worksheet_merge_range(ws, row, 0, row, 1, "Total Cargos/Multas", s.text_bold);
    // Converted to balboas only for display, after the exact sum in cents: 2500 becomes 25.0.
    worksheet_write_number(ws, row, 2, static_cast<double>(t.charges_cents) / 100.0, s.money_bold);
  }

  const double widths[] = {14, 18, 16, 14, 30};
  // SetColumn counts columns from one, unlike the worksheet calls above, hence `c + 1`.
  for (int c = 0; c < 5; ++c) wb.SetColumn(ws, c + 1, widths[c]);
  SetPrintLayout(ws, PrintLayout{});
  return wb.Finish();
}

// Answers an empty string when there are no charges, so the caller can append the result without a
// check. The total is the caller's, already summed by TotalsOf.
std::string BuildAccountChargesHTML(const AccountStatementData& d, std::int64_t total_cents) {
  if (d.charges.empty()) return {};
  std::string h = "<hr style=\"border:none;border-top:1px solid #e2e8f0;margin:16px 0\">";
  h += TableHead("Concepto");
  const char* cell = "padding:8px;border-bottom:1px solid #e2e8f0";
  for (const auto& c : d.charges) {
    // The numbered placeholders let one cell style serve all five cells. The concept and the
    // receipt number are stored texts and are escaped.
    h += fmt::format(
        "<tr><td style=\"{0}\">{1}</td><td style=\"{0}\">{2}</td><td style=\"{0};text-align:right\">{3}</td>"
        "<td style=\"{0};text-align:center\"><span style=\"padding:4px 8px;border-radius:4px;font-weight:600;"
        "color:#166534;background:#DCFCE7\">Confirmado</span></td><td style=\"{0};font-family:monospace;"
        "font-size:12px\">{4}</td></tr>",
        cell, EscapeHTML(FormatDay(c.DateLogged(), d.zone)), EscapeHTML(c.Concept()), Balboas(c.Amount().Cents()),
        EscapeHTML(c.ChargeID()));
  }
  h += "</table>";
  h += fmt::format(
      "<table width=\"100%\" style=\"font-size:13px\"><tr><td style=\"padding:6px 10px;font-weight:600\">Total "
      "Cargos/Multas</td><td style=\"padding:6px 10px;text-align:right\">{}</td></tr></table>",
      Balboas(total_cents));
  return h;
}

std::string BuildAccountHTML(const AccountStatementData& d) {
  const Totals t = TotalsOf(d);
  const std::string caption = PeriodCaption(static_cast<int>(d.start_month), static_cast<int>(d.start_year),
                                            static_cast<int>(d.end_month), static_cast<int>(d.end_year));
  std::string b;
  b += fmt::format("<p style=\"margin:0;font-size:14px;font-weight:600\">Casa: {} — Propietario: {}</p>",
                   EscapeHTML(d.residence.ResidenceID()), EscapeHTML(d.residence.OwnerName()));
  b += fmt::format("<p style=\"margin:0 0 16px;font-size:13px;color:#64748b\">{}</p>", FeeLine(d));
  b += TableHead("Mes");
  const char* cell = "padding:8px;border-bottom:1px solid #e2e8f0";
  for (const auto& p : d.payments) {
    const StatusLook look = LookOf(p.Status());
    b += fmt::format(
        "<tr><td style=\"{0}\">{1}</td><td style=\"{0}\">{2}</td><td style=\"{0};text-align:right\">{3}</td>"
        "<td style=\"{0};text-align:center\"><span style=\"padding:4px 8px;border-radius:4px;font-weight:600;"
        "color:{4};background:{5}\">{6}</span></td><td style=\"{0};font-family:monospace;font-size:11px\">{7}</td></tr>",
        cell, EscapeHTML(FormatDay(p.DateLogged(), d.zone)), EscapeHTML(FormatMonthPaid(p.MonthPaid())),
        Balboas(p.Amount().Cents()), look.color, look.background, look.word, EscapeHTML(p.PaymentID()));
  }
  // Closes the table that TableHead opened.
  b += "</table><hr style=\"border:none;border-top:1px solid #e2e8f0;margin:16px 0\">";
  const char* td = "padding:6px 10px";
  b += fmt::format(
      "<table width=\"100%\" style=\"font-size:13px\">"
      "<tr><td style=\"{0};font-weight:600\">Total Pagado</td><td style=\"{0};text-align:right\">{1}</td></tr>"
      "<tr><td style=\"{0};font-weight:600\">Cuotas Esperadas</td><td style=\"{0};text-align:right\">{2}</td></tr>"
      "<tr><td style=\"{0};font-weight:600\">Pagos Realizados</td><td style=\"{0};text-align:right\">{3}</td></tr>"
      "<tr><td style=\"{0};font-weight:600\">Pendiente</td><td style=\"{0};text-align:right;color:#991B1B;"
      "font-weight:700\">{4}</td></tr></table>",
      td, Balboas(t.paid_cents), t.months, t.made, Balboas(t.pending_cents));
  b += BuildAccountChargesHTML(d, t.charges_cents);
  // The subtitle is passed already escaped; escaping it again in the wrapper would show "&amp;" to
  // the reader.
  return WrapReportHTML(kTitle, EscapeHTML(d.community) + " · " + EscapeHTML(caption), b);
}

// The month turns at midnight in the clock's zone, not in UTC. It uses the same PeriodKey as
// TotalsOf, which compares the two as text.
std::string CurrentMonthKey(const domain::clock::Clock& clock) {
  const base::CivilTime now = base::ToCivil(clock.Now(), clock.Location());
  return PeriodKey(now.year, now.month);
}

// A missing repository and an unknown community both give the fallback name; only a failed read is
// an error.
base::Result<std::string> CommunityName(const base::Context& ctx, domain::repository::TenantRepository* tenants,
                                        const std::string& tenant_id) {
  if (tenants == nullptr) return std::string("Urbanización");
  auto t = tenants->FindByID(ctx, tenant_id);
  if (!t) return base::Fail(t.error());
  if (!t->has_value()) return std::string("Urbanización");
  return (*t)->Name();
}

TOLVIA_DEFINE_ERROR(ErrStatementHouseNotFound, base::NotFound(), "residencia no encontrada")

base::Result<Generation> GenerateAccountStatement::Execute(const base::Context& ctx, AccountStatementInput in) {
  // The job captures these copies instead of `this`, so it shares ownership of the stores and the
  // clock while it runs.
  auto residences = residences_;
  auto payments = payments_;
  auto tenants = tenants_;
  auto charges = charges_;
  auto clock = clock_;
  // A house that does not exist is refused before any generation starts; the house read here
  // is the generation's own. When this read fails the generation reads again and reports it.
  std::optional<ent::Residence> house;
  // Invalid input skips this early read; the same check inside the job then reports it through the
  // sink.
  if (residences && !Validate(in)) {
    auto found = residences->FindByID(ctx, in.tenant_id, in.house_id);
    if (found && !found->has_value()) return base::Fail(ErrStatementHouseNotFound());
    if (found) house = std::move(**found);
  }
  std::string id = in.generation_id;
  return runner_.Start(ctx, std::move(id), "ACC", "account statement generation panicked",
                       [in, residences, payments, tenants, charges, clock, house](GenerationSink& sink) {
    const base::Zone zone = clock->Location();
    if (base::Error e = Validate(in)) return sink.Fail(e.Text());
    // A store that was never built (no cloud settings) is a fault of this generation.
    if (!residences || !payments) throw std::runtime_error("data store not configured");
    const auto& c = sink.ctx();
    auto name = CommunityName(c, tenants.get(), in.tenant_id);
    if (!name) return sink.Fail("error al obtener información de la barriada: " + name.error().Text());
    std::optional<ent::Residence> res = house;
    // Empty only when the early read failed, since an unknown house has already been refused. Past
    // this block `res` holds a house.
    if (!res) {
      auto read = residences->FindByID(c, in.tenant_id, in.house_id);
      if (!read) return sink.Fail("error al obtener residencia: " + read.error().Text());
      if (!read->has_value()) return sink.Fail(ErrStatementHouseNotFound().Text());
      res = std::move(**read);
    }
    sink.Progress(20);
    const std::string start = PeriodKey(in.start_year, in.start_month), end = PeriodKey(in.end_year, in.end_month);
    // Payments are chosen by the month keys of the period, whereas charges are read for the whole
    // house and then narrowed by the month they were logged. Without a charge store the statement
    // simply has no charges.
    auto pays = payments->FindByResidenceAndDateRange(c, in.tenant_id, in.house_id, start, end);
    if (!pays) return sink.Fail("error al obtener pagos: " + pays.error().Text());
    std::vector<ent::Charge> listed;
    if (charges) {
      auto all = charges->FindByResidence(c, in.tenant_id, in.house_id);
      if (!all) return sink.Fail("error al obtener cargos: " + all.error().Text());
      listed = FilterConfirmedChargesInRange(*all, start, end, zone);
    }
    sink.Progress(60);
    // Checked after the reads, so a cancelled generation does not go on to build the workbook.
    if (c.Done()) return sink.Fail("generación cancelada");
    AccountStatementData data{.residence = *res, .payments = std::move(*pays), .charges = std::move(listed),
                              .community = *name, .start_month = in.start_month, .start_year = in.start_year,
                              .end_month = in.end_month, .end_year = in.end_year, .zone = zone,
                              .current_month = CurrentMonthKey(*clock)};
    auto xlsx = BuildAccountExcel(data);
    if (!xlsx) return sink.Fail("error al generar Excel: " + xlsx.error().Text());
    GenerationEvent ready = MakeEvent(sink.id(), 100, kStatusReady);
    // The workbook is binary, so it travels as Base64 text in the same event as the e-mail page.
    ready.file_base64 = base::Base64Encode(*xlsx);
    ready.file_name = fmt::format("estado_cuenta_{}_{}_{}.xlsx", in.house_id, start, end);
    ready.email_html = BuildAccountHTML(data);
    sink.Send(std::move(ready));
  });
}

}  // namespace tolvia::application::report
