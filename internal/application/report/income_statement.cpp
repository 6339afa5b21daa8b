/*
 * Turns a period's figures into an Excel workbook and an HTML body for email, and reports the work
 * as a stream of progress events. Execute validates the input, reads the community's name and the
 * period summary side by side, then gives both to the two builders and sends their output in one
 * final event. The builders share the helper that adds up the totals and walk the categories in
 * the same order, so the sheet and the email agree. Sums stay in integer cents until a cell or a
 * text is written.
 */
#include "internal/application/report/income_statement.hpp"

#include <fmt/format.h>

#include <stdexcept>
#include <xlsxwriter.h>

#include <optional>
#include <thread>

#include "internal/application/report/account_statement.hpp"
#include "internal/application/report/workbook.hpp"
#include "internal/base/text.hpp"
#include "internal/base/thread_group.hpp"

namespace tolvia::application::report {

namespace {
// Also the worksheet's name, which Excel limits to 31 characters; a longer title would need a
// separate sheet name.
constexpr std::string_view kTitle = "Estado de Resultados";

// Totals of the period in cents. The net is negative for a loss: 103500 - 150000 gives -46500.
struct Figures {
  std::int64_t income = 0, expenses = 0;
  std::int64_t net() const { return domain::vo::SubCents(income, expenses); }
};
// Income is fees plus charges plus the income categories: 100000 + 2500 + 1000 cents gives 103500.
// An empty category map adds nothing, so a period without records yields zeros.
Figures FiguresOf(const finance::PeriodSummary& s) {
  Figures f;
  f.income = s.cuotas_total.Add(s.cargos_total).Cents();
  for (const auto& [k, v] : s.income_by_category) f.income = domain::vo::AddCents(f.income, v.Cents());
  for (const auto& [k, v] : s.expense_by_category) f.expenses = domain::vo::AddCents(f.expenses, v.Cents());
  return f;
}
// For number cells alone: 46500 becomes 465.0. Adding happens before this step, so no
// floating-point error builds up in the totals.
double Units(std::int64_t cents) { return static_cast<double>(cents) / 100.0; }
std::string Caption(const IncomeStatementInput& in) {
  return PeriodCaption(static_cast<int>(in.start_month), static_cast<int>(in.start_year),
                       static_cast<int>(in.end_month), static_cast<int>(in.end_year));
}
}  // namespace

// Byte order puts capitals before small letters and accented UTF-8 letters after both: Agua, Otros
// Ingresos, agua, Árboles.
std::vector<std::string> SortedCategories(const std::map<std::string, domain::vo::Money>& categories) {
  std::vector<std::string> names;
  for (const auto& [k, v] : categories) names.push_back(k);  // std::map keeps byte order
  return names;
}

base::Result<std::string> BuildIncomeExcel(const finance::PeriodSummary& s, std::string_view community,
                                           const IncomeStatementInput& in) {
  Workbook wb;
  if (wb.OpenError()) return base::Fail(wb.OpenError());
  lxw_worksheet* ws = wb.AddSheet(kTitle);
  const ExcelStyles st = NewExcelStyles(wb);
  const std::string caption = Caption(in);
  AddBrandHeader(wb, ws, kTitle, kTitle, community, caption, 2);
  AddPageHeader(ws, kTitle, kTitle, community, caption);
  const Figures f = FiguresOf(s);

  // Rows count from zero here, so the first heading lands on sheet row 5, below the brand header.
  // The lambdas below share this counter and advance it, so the order of their calls is the order
  // of the rows.
  lxw_row_t row = 4;
  auto heading = [&](const char* text) {
    worksheet_set_row(ws, row, 22, nullptr);
    worksheet_merge_range(ws, row, 0, row, 1, text, st.header_left);
    ++row;
  };
  auto line = [&](const std::string& label, std::int64_t cents) {
    worksheet_set_row(ws, row, 18, nullptr);
    worksheet_write_string(ws, row, 0, label.c_str(), st.text);
    worksheet_write_number(ws, row, 1, Units(cents), st.money);
    ++row;
  };
  auto total = [&](const char* label, std::int64_t cents) {
    worksheet_set_row(ws, row, 20, nullptr);
    worksheet_write_string(ws, row, 0, label, st.text_bold);
    worksheet_write_number(ws, row, 1, Units(cents), st.money_bold);
    row += 2;  // and one empty row
  };
  heading("INGRESOS");
  line("  Cuotas", s.cuotas_total.Cents());
  line("  Cargos/Multas", s.cargos_total.Cents());
  // The names come from the same map, so at() finds each of them. The two leading spaces indent
  // the label under its heading.
  for (const auto& name : SortedCategories(s.income_by_category)) line("  " + name, s.income_by_category.at(name).Cents());
  total("Total de Ingresos", f.income);
  heading("GASTOS");
  for (const auto& name : SortedCategories(s.expense_by_category)) line("  " + name, s.expense_by_category.at(name).Cents());
  total("Total de Gastos", f.expenses);

  // A net of exactly zero counts as a profit; this one flag picks the wording, the text colour and
  // the fill.
  const bool profit = f.net() >= 0;
  // Makes a new format per call, because a libxlsxwriter format applies in its final state to
  // every cell that uses it: changing one shared format for the amount would also change the
  // label. The two align calls don't overwrite each other, since horizontal and vertical alignment
  // are held separately.
  auto result_style = [&](uint8_t align, bool money) {
    lxw_format* x = wb.AddFormat();
    format_set_bold(x);
    format_set_font_size(x, 11);
    format_set_font_color(x, profit ? 0x166534 : 0x991B1B);
    format_set_pattern(x, LXW_PATTERN_SOLID);
    format_set_bg_color(x, profit ? 0xDCFCE7 : 0xFEE2E2);
    format_set_align(x, align);
    format_set_align(x, LXW_ALIGN_VERTICAL_CENTER);
    // The currency prefix is part of the number format, so the cell still holds a plain number
    // that formulas can use.
    if (money) format_set_num_format(x, "\"B/. \"#,##0.00");
    return x;
  };
  worksheet_set_row(ws, row, 26, nullptr);
  worksheet_write_string(ws, row, 0, profit ? "UTILIDAD DEL PERIODO" : "PÉRDIDA DEL PERIODO",
                         result_style(LXW_ALIGN_LEFT, false));
  worksheet_write_number(ws, row, 1, Units(f.net()), result_style(LXW_ALIGN_RIGHT, true));
  // SetColumn counts columns from 1, unlike the zero-based worksheet calls above: this is column
  // A, the labels.
  wb.SetColumn(ws, 1, 44);
  wb.SetColumn(ws, 2, 30);
  SetPrintLayout(ws, PrintLayout{});
  return wb.Finish();
}

std::string BuildIncomeHTML(const finance::PeriodSummary& s, std::string_view community,
                            const IncomeStatementInput& in) {
  const Figures f = FiguresOf(s);
  const char* head = "padding:10px 12px;background:#224A39;color:#ffffff;font-weight:600;font-size:12px";
  std::string b = "<table width=\"100%\" style=\"border-collapse:collapse;font-size:13px\">";
  auto heading = [&](const char* text) { b += fmt::format("<tr><td colspan=\"2\" style=\"{}\">{}</td></tr>", head, text); };
  // The label goes into the markup as it stands, so callers must escape category names first; the
  // fixed labels need no escaping.
  auto line = [&](const std::string& label, std::int64_t cents, bool muted) {
    b += fmt::format("<tr><td style=\"padding:8px 12px{}\">{}</td><td style=\"padding:8px 12px;text-align:right\">{}</td></tr>",
                     muted ? ";color:#64748b" : "", label, Balboas(cents));
  };
  auto total = [&](const char* label, std::int64_t cents) {
    b += fmt::format("<tr style=\"font-weight:600;border-top:2px solid #224A39\"><td style=\"padding:8px 12px\">{}</td>"
                     "<td style=\"padding:8px 12px;text-align:right\">{}</td></tr>"
                     "<tr><td colspan=\"2\" style=\"height:16px\"></td></tr>",
                     label, Balboas(cents));
  };
  heading("INGRESOS");
  line("Cuotas", s.cuotas_total.Cents(), false);
  line("Cargos/Multas", s.cargos_total.Cents(), false);
  for (const auto& n : SortedCategories(s.income_by_category)) line(EscapeHTML(n), s.income_by_category.at(n).Cents(), true);
  total("Total de Ingresos", f.income);
  heading("GASTOS");
  for (const auto& n : SortedCategories(s.expense_by_category)) line(EscapeHTML(n), s.expense_by_category.at(n).Cents(), true);
  total("Total de Gastos", f.expenses);
  const bool profit = f.net() >= 0;
  const char* color = profit ? "#166534" : "#991B1B";
  b += fmt::format("<tr style=\"background:{0}\"><td style=\"padding:12px;font-weight:700;color:{1};font-size:14px\">{2}</td>"
                   "<td style=\"padding:12px;text-align:right;font-weight:700;color:{1};font-size:14px\">{3}</td></tr>",
                   profit ? "#DCFCE7" : "#FEE2E2", color, profit ? "UTILIDAD DEL PERIODO" : "PÉRDIDA DEL PERIODO",
                   Balboas(f.net()));
  b += "</table>";
  return WrapReportHTML(kTitle, EscapeHTML(community) + " · " + EscapeHTML(Caption(in)), b);
}

// The work captures its own copies of the input and the shared pointers instead of `this`, so the
// stores stay alive for as long as the closure does.
base::Result<Generation> GenerateIncomeStatement::Execute(const base::Context& ctx, IncomeStatementInput in) {
  auto tenants = tenants_;
  auto summary = summary_;
  std::string id = in.generation_id;
  return runner_.Start(ctx, std::move(id), "INC", "income statement generation panicked",
                       [in, tenants, summary](GenerationSink& sink) {
    if (base::Error e = Validate(in)) return sink.Fail(e.Text());
    // A store that was never built (no cloud settings) is a fault of this generation.
    if (!summary) throw std::runtime_error("data store not configured");
    sink.Progress(10);
    const auto& c = sink.ctx();
    const std::string first = PeriodKey(in.start_year, in.start_month), last = PeriodKey(in.end_year, in.end_month);
    // The community's name and the period's figures are read at the same
    // time; the name's failure is told first.
    std::optional<base::Result<std::string>> name;
    // Two levels of failure: an empty optional means the read never produced a result, while a
    // filled one may still hold an error. The figures are assigned on this thread, so past the
    // block they are set.
    std::optional<base::Result<finance::PeriodSummary>> figures;
    {
      // The jthread joins at the end of the block, also when the summary throws, so `name` is
      // neither read early nor destroyed while the thread may still write it. If the read throws,
      // `name` stays empty and the check after the block raises the error on this thread.
      std::jthread read_community([&] {
        base::RunGuarded("community read failed", [&] { name = CommunityName(c, tenants.get(), in.tenant_id); });
      });
      figures = summary->Execute(c, {in.tenant_id, first, last});
    }
    if (!name) throw std::runtime_error("community read failed");
    if (!*name) return sink.Fail("error al obtener información de la barriada: " + name->error().Text());
    if (!*figures) return sink.Fail("error al calcular resumen del periodo: " + figures->error().Text());
    sink.Progress(80);
    // Checked after the reads and before the workbook is built, so a cancelled request ends with
    // an error event instead of a finished report.
    if (c.Done()) return sink.Fail("generación cancelada");
    auto xlsx = BuildIncomeExcel(**figures, **name, in);
    if (!xlsx) return sink.Fail("error al generar Excel: " + xlsx.error().Text());
    GenerationEvent ready = MakeEvent(sink.id(), 100, kStatusReady);
    ready.file_base64 = base::Base64Encode(*xlsx);
    ready.file_name = fmt::format("estado_resultados_{}_{}.xlsx", first, last);
    ready.email_html = BuildIncomeHTML(**figures, **name, in);
    sink.Send(std::move(ready));
  });
}

}  // namespace tolvia::application::report
