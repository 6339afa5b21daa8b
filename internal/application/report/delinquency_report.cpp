/*
 * Turns a community's residences and payments over a range of months into an Excel workbook and
 * two e-mail bodies. Execute starts a job that reads the residences, the payments and the
 * community name at the same time, sorts the houses and groups the payments by house.
 * ComputeResidenceStat reduces a house to one row, and the builders format those rows without
 * reading any store. Rows and month keys must come from the same range, since statuses are matched
 * to headings by position. Money stays in whole cents until a cell or text is written.
 */
#include "internal/application/report/delinquency_report.hpp"

#include <fmt/format.h>

#include <stdexcept>
#include <xlsxwriter.h>

#include <algorithm>
#include <optional>
#include <thread>
#include <unordered_map>

#include "internal/application/report/account_statement.hpp"
#include "internal/application/report/workbook.hpp"
#include "internal/base/text.hpp"
#include "internal/base/thread_group.hpp"
#include "internal/xsort/natural.hpp"

namespace tolvia::application::report {

namespace ent = domain::entity;

namespace {
constexpr std::string_view kTitle = "Estado de Cobranza";

constexpr std::string_view kStatsTitle = "Estadísticas de Cobranza";

// Reads the month from the text after the fifth character of a "YYYY-MM" key, so "2025-03" gives
// the third short name. The offset is not checked, so a key needs at least five characters; a
// month outside 1 to 12 gives empty text.
const char* ShortName(const std::string& key) {
  int month = std::atoi(key.c_str() + 5);
  return month >= 1 && month <= 12 ? kShortMonthNames[month - 1] : "";
}

// How one month state is shown. The e-mail table uses the text and both colours; the workbook
// takes the text alone and picks its cell format from ExcelStyles.
struct Label {
  const char* text;
  const char* color;
  const char* background;
};
Label LabelOf(MonthStatus s) {
  switch (s) {
    case MonthStatus::kPaid: return {"Pagado", "#166534", "#DCFCE7"};
    case MonthStatus::kSettled: return {"Condonado", "#1D4ED8", "#DBEAFE"};
    case MonthStatus::kNotDue: return {"Por vencer", "#64748b", "#F1F5F9"};
    // kUnpaid lands here, and so would a state added to MonthStatus without its own case: it would
    // read as owed.
    default: return {"Pendiente", "#991B1B", "#FEE2E2"};
  }
}

// One criterion for the workbook and the e-mail: a residence owing a due month is "Moroso".
bool UpToDate(const ResidenceStat& s) { return s.delinquent_months < 1; }

double Units(std::int64_t cents) { return static_cast<double>(cents) / 100.0; }

// The detail sheet prints landscape with its heading row on every page: one page wide up to
// a year of months; a longer range one page across for every further twelve months (or part
// of them), with the house and owner columns repeated on each.
constexpr int kMonthsAcross = 12;
PrintLayout DetailPrintLayout(int months) {
  PrintLayout layout;
  layout.landscape = true;
  // Rows are counted from 1 here, so 5 is the heading row that BuildDelinquencyExcel writes at
  // index 4.
  layout.repeat_rows_first = layout.repeat_rows_last = 5;
  if (months <= kMonthsAcross) return layout;
  // Rounds up: 13 months give (13 + 11) / 12 = 2 pages and 25 give 3.
  layout.pages_wide = (months + kMonthsAcross - 1) / kMonthsAcross;
  layout.repeat_columns_first = 1;
  layout.repeat_columns_last = 2;
  return layout;
}
}  // namespace

// Lists the month keys from start to end, both included, in calendar order. The result has at
// least one key, which lets Execute take front() and back() without a test.
std::vector<std::string> BuildMonthRange(std::int64_t start_month, std::int64_t start_year, std::int64_t end_month,
                                         std::int64_t end_year) {
  std::vector<std::string> keys;
  std::int64_t m = start_month, y = start_year;
  for (;;) {
    keys.push_back(PeriodKey(y, m));
    // Tested after the push, so a one-month range gives one key. The year test ends the loop when
    // the end month is never met, as with an end before the start.
    if ((y == end_year && m == end_month) || y > end_year) return keys;
    if (++m > 12) m = 1, ++y;
  }
}

// The total owed is the fee of every month due in the range (up to the current month),
// condoned months included; months not due yet owe nothing, even when paid ahead. Pending
// is the fee of each due month without a confirmed or settled payment.
ResidenceStat ComputeResidenceStat(const ent::Residence& r, const std::vector<ent::Payment>& payments,
                                   const std::vector<std::string>& months, std::string_view current_month) {
  // Indexes the payments by the month they pay for; those outside the range are never looked up.
  // House IDs are not compared, so the caller must pass this residence's payments alone, or
  // another house's would cover its months.
  std::map<std::string, const ent::Payment*> by_month;
  for (const auto& p : payments) by_month[p.MonthPaid()] = &p;  // the later of two counts
  ResidenceStat s;
  s.house_id = r.ResidenceID();
  s.owner_name = r.OwnerName();
  s.monthly_fee = r.MonthlyFee().Cents();
  std::int64_t due_months = 0;
  for (const auto& key : months) {
    // Keys are zero-padded with the year first, so comparing text compares dates: "2025-09" sorts
    // before "2025-10".
    if (key <= current_month) ++due_months;
    auto it = by_month.find(key);
    const ent::Payment* p = it == by_month.end() ? nullptr : it->second;
    MonthStatus st;
    // The payment is looked at before the date, so a month paid or condoned ahead shows that state
    // and not "not due". A pending or cancelled payment matches neither branch, and the month is
    // then judged by its date as if nothing had been paid.
    if (p != nullptr && p->Status() == ent::kPaymentStatusSettled) {
      st = MonthStatus::kSettled;
      ++s.settled_months;
    } else if (p != nullptr && p->Status() == ent::kPaymentStatusConfirmed) {
      st = MonthStatus::kPaid;
      // Adds the amount paid, not the fee: 4000 against a fee of 5000 still marks the month paid,
      // and the other 1000 does not enter pendiente.
      s.total_pagado = domain::vo::AddCents(s.total_pagado, p->Amount().Cents());
    } else if (key > current_month) {
      st = MonthStatus::kNotDue;  // not owed yet
    } else {
      st = MonthStatus::kUnpaid;
      ++s.delinquent_months;
    }
    // One state per key keeps month_statuses as long as months and in the same order, which the
    // builders rely on to line cells up with headings.
    s.month_statuses.push_back(st);
  }
  // Both amounts are a month count times the fee. At 5000, with three months due and one of them
  // unpaid, pendiente is 5000 and total_deuda 15000. The max keeps a negative fee from giving a
  // negative debt.
  s.pendiente = std::max<std::int64_t>(0, domain::vo::MulCents(s.monthly_fee, s.delinquent_months));
  s.total_deuda = std::max<std::int64_t>(0, domain::vo::MulCents(s.monthly_fee, due_months));
  return s;
}

namespace {
// The statistics of the report's rows: label and value, as the "Estadísticas" sheet
// and the summary e-mail show them.
std::vector<std::pair<const char*, std::string>> CollectionTotals(const std::vector<ResidenceStat>& stats) {
  std::int64_t deuda = 0, pagado = 0, pendiente = 0, morosas = 0, condonadas = 0, settled = 0, delinquent = 0;
  for (const auto& r : stats) {
    deuda = domain::vo::AddCents(deuda, r.total_deuda);
    pagado = domain::vo::AddCents(pagado, r.total_pagado);
    pendiente = domain::vo::AddCents(pendiente, r.pendiente);
    // Counts by money pending, while UpToDate goes by months: a house with a fee of 0 and three
    // unpaid months is not counted here, though its row reads "Moroso".
    morosas += r.pendiente > 0;
    condonadas += r.settled_months > 0;
    settled += r.settled_months;
    delinquent += r.delinquent_months;
  }
  const double n = static_cast<double>(stats.size());
  // With no houses the averages and the rate are 0.0 instead of a division by zero. Otherwise 1
  // house in arrears of 4 gives 25.0%, and 6 overdue months over 4 houses give 1.5.
  auto avg = [&](double v) { return stats.empty() ? 0.0 : v / n; };
  return {
      {"Total Residencias", std::to_string(stats.size())},
      {"Deuda Total", Balboas(deuda)},
      {"Recaudado", Balboas(pagado)},
      {"Pendiente", Balboas(pendiente)},
      {"Residencias Morosas", std::to_string(morosas)},
      {"Tasa de Morosidad", fmt::format("{:.1f}%", avg(static_cast<double>(morosas) * 100.0))},
      {"Residencias con Condonación", std::to_string(condonadas)},
      {"Meses Condonados (total)", std::to_string(settled)},
      {"Promedio Meses Condonados", fmt::format("{:.1f}", avg(static_cast<double>(settled)))},
      {"Promedio Meses en Mora", fmt::format("{:.1f}", avg(static_cast<double>(delinquent)))},
  };
}
}  // namespace

base::Result<std::string> BuildDelinquencyExcel(const std::vector<ResidenceStat>& stats,
                                                const std::vector<std::string>& months, std::string_view community,
                                                const DelinquencyReportInput& in) {
  Workbook wb;
  if (wb.OpenError()) return base::Fail(wb.OpenError());
  lxw_worksheet* ws = wb.AddSheet("Detalle por Residencia");
  const ExcelStyles s = NewExcelStyles(wb);
  const std::string caption = PeriodCaption(static_cast<int>(in.start_month), static_cast<int>(in.start_year),
                                            static_cast<int>(in.end_month), static_cast<int>(in.end_year));
  const int m = static_cast<int>(months.size());
  // Six fixed columns, the months, then "Estado" and "Mora": 6 months give 14, which is column N
  // counted from 1.
  const int last = m + 8;
  AddBrandHeader(wb, ws, "Detalle por Residencia", kTitle, community, caption, last);
  AddPageHeader(ws, "Detalle por Residencia", kTitle, community, caption);

  // The worksheet calls count rows and columns from 0, so this is the fifth row; wb.SetColumn
  // below counts from 1, hence its c + 1 and 7 + i.
  worksheet_set_row(ws, 4, 22, nullptr);
  const char* fixed[] = {"Casa", "Propietario", "Cuota Mensual", "Deuda Total", "Pagado", "Pendiente"};
  for (int c = 0; c < 6; ++c) worksheet_write_string(ws, 4, static_cast<lxw_col_t>(c), fixed[c], s.header);
  // Headings and month cells share the offset 6 + i. Adding a fixed column means changing both,
  // along with the widths, last, and the m + 6 and m + 7 positions.
  for (int i = 0; i < m; ++i) worksheet_write_string(ws, 4, static_cast<lxw_col_t>(6 + i), ShortName(months[i]), s.header);
  worksheet_write_string(ws, 4, static_cast<lxw_col_t>(m + 6), "Estado", s.header);
  worksheet_write_string(ws, 4, static_cast<lxw_col_t>(m + 7), "Mora", s.header);

  lxw_row_t row = 5;
  for (const auto& r : stats) {
    worksheet_write_string(ws, row, 0, r.house_id.c_str(), s.center);
    worksheet_write_string(ws, row, 1, r.owner_name.c_str(), s.text);
    worksheet_write_number(ws, row, 2, Units(r.monthly_fee), s.money);
    worksheet_write_number(ws, row, 3, Units(r.total_deuda), s.money);
    worksheet_write_number(ws, row, 4, Units(r.total_pagado), s.money);
    worksheet_write_number(ws, row, 5, Units(r.pendiente), s.money);
    for (int i = 0; i < m; ++i) {
      // The index is unchecked: a row must hold at least as many states as there are months.
      const MonthStatus st = r.month_statuses[static_cast<std::size_t>(i)];
      lxw_format* f = st == MonthStatus::kPaid      ? s.paid
                      : st == MonthStatus::kSettled ? s.settled
                      : st == MonthStatus::kNotDue  ? s.center
                                                    : s.pending;
      worksheet_write_string(ws, row, static_cast<lxw_col_t>(6 + i), LabelOf(st).text, f);
    }
    worksheet_write_string(ws, row, static_cast<lxw_col_t>(m + 6), UpToDate(r) ? "Al día" : "Moroso",
                           UpToDate(r) ? s.paid : s.pending);
    worksheet_write_number(ws, row, static_cast<lxw_col_t>(m + 7), static_cast<double>(r.delinquent_months), s.center);
    ++row;
  }
  const double fixed_widths[] = {12, 28, 16, 16, 16, 16};
  for (int c = 0; c < 6; ++c) wb.SetColumn(ws, c + 1, fixed_widths[c]);
  for (int i = 0; i < m; ++i) wb.SetColumn(ws, 7 + i, 11);
  wb.SetColumn(ws, m + 7, 10);
  wb.SetColumn(ws, m + 8, 7);
  SetPrintLayout(ws, DetailPrintLayout(m));

  lxw_worksheet* st = wb.AddSheet("Estadísticas");
  AddBrandHeader(wb, st, "Estadísticas", kStatsTitle, community, caption, 2);
  AddPageHeader(st, "Estadísticas", kStatsTitle, community, caption);
  const auto lines = CollectionTotals(stats);
  lxw_row_t r = 4;
  for (const auto& [label, value] : lines) {
    worksheet_write_string(st, r, 0, label, s.text_bold);
    worksheet_write_string(st, r, 1, value.c_str(), s.text);
    ++r;
  }
  wb.SetColumn(st, 1, 28);
  wb.SetColumn(st, 2, 30);
  SetPrintLayout(st, PrintLayout{});
  worksheet_activate(ws);
  return wb.Finish();
}

// Builds the table with the columns of the detail sheet in the same order. House, owner and
// community pass through EscapeHTML, since a name such as "Dueño <2>" would otherwise be read as a
// tag; amounts and labels are made by the program and go in unescaped.
std::string BuildDelinquencyHTML(const std::vector<ResidenceStat>& stats, const std::vector<std::string>& months,
                                 std::string_view community, const DelinquencyReportInput& in) {
  const std::string caption = PeriodCaption(static_cast<int>(in.start_month), static_cast<int>(in.start_year),
                                            static_cast<int>(in.end_month), static_cast<int>(in.end_year));
  std::string b = "<table width=\"100%\" style=\"border-collapse:collapse;font-size:13px\"><tr style=\"background:"
                  "#224A39;color:#ffffff\">";
  for (const char* h : {"Casa", "Propietario"}) b += fmt::format("<th style=\"padding:10px 12px;text-align:left\">{}</th>", h);
  for (const char* h : {"Cuota", "Deuda", "Pagado", "Pendiente"}) {
    b += fmt::format("<th style=\"padding:10px 12px;text-align:right\">{}</th>", h);
  }
  for (const auto& k : months) {
    b += fmt::format("<th style=\"padding:6px 4px;text-align:center;font-size:10px\">{}</th>", ShortName(k));
  }
  for (const char* h : {"Estado", "Mora"}) b += fmt::format("<th style=\"padding:10px 12px;text-align:center\">{}</th>", h);
  b += "</tr>";
  const char* cell = "padding:8px 12px;border-bottom:1px solid #e2e8f0";
  for (const auto& r : stats) {
    b += fmt::format("<tr><td style=\"{0}\">{1}</td><td style=\"{0}\">{2}</td>", cell, EscapeHTML(r.house_id),
                     EscapeHTML(r.owner_name));
    for (std::int64_t v : {r.monthly_fee, r.total_deuda, r.total_pagado, r.pendiente}) {
      b += fmt::format("<td style=\"{};text-align:right\">{}</td>", cell, Balboas(v));
    }
    for (MonthStatus st : r.month_statuses) {
      const Label l = LabelOf(st);
      b += fmt::format("<td style=\"padding:4px 6px;text-align:center;color:{};background:{};font-size:11px;"
                       "font-weight:600\">{}</td>",
                       l.color, l.background, l.text);
    }
    const bool ok = UpToDate(r);
    b += fmt::format("<td style=\"padding:4px 8px;border-bottom:1px solid #e2e8f0;text-align:center;color:{};"
                     "background:{};border-radius:4px;font-weight:600\">{}</td>",
                     ok ? "#166534" : "#991B1B", ok ? "#DCFCE7" : "#FEE2E2", ok ? "Al día" : "Moroso");
    b += fmt::format("<td style=\"{};text-align:center\">{}</td></tr>", cell, r.delinquent_months);
  }
  b += "</table>";
  return WrapReportHTML(kTitle, EscapeHTML(community) + " · " + EscapeHTML(caption), b);
}

// Takes its figures from CollectionTotals, as the statistics sheet does, so mail and attachment
// agree. Of months it uses the length alone.
std::string BuildDelinquencySummaryHTML(const std::vector<ResidenceStat>& stats, const std::vector<std::string>& months,
                                        std::string_view community, const DelinquencyReportInput& in,
                                        std::string_view file_name) {
  const std::string caption = PeriodCaption(static_cast<int>(in.start_month), static_cast<int>(in.start_year),
                                            static_cast<int>(in.end_month), static_cast<int>(in.end_year));
  std::string b = fmt::format(
      "<p style=\"margin:0 0 16px;font-size:14px;color:#475569;line-height:1.6\">Resumen de {} residencias y {} "
      "meses. El detalle por residencia va en el archivo adjunto <strong>{}</strong>.</p>",
      stats.size(), months.size(), EscapeHTML(file_name));
  b += "<table width=\"100%\" style=\"border-collapse:collapse;font-size:13px\"><tr style=\"background:#224A39;"
       "color:#ffffff\"><th colspan=\"2\" style=\"padding:10px 12px;text-align:left\">Estad&iacute;sticas de "
       "Cobranza</th></tr>";
  const char* cell = "padding:8px 12px;border-bottom:1px solid #e2e8f0";
  for (const auto& [label, value] : CollectionTotals(stats)) {
    b += fmt::format("<tr><td style=\"{0};font-weight:600\">{1}</td><td style=\"{0};text-align:right\">{2}</td></tr>",
                     cell, EscapeHTML(label), EscapeHTML(value));
  }
  b += "</table>";
  return WrapReportHTML(kTitle, EscapeHTML(community) + " · " + EscapeHTML(caption), b);
}

base::Result<Generation> GenerateDelinquencyReport::Execute(const base::Context& ctx, DelinquencyReportInput in) {
  // The job captures copies of the shared pointers instead of this, so the stores and the clock
  // live as long as the job does.
  auto residences = residences_;
  auto payments = payments_;
  auto tenants = tenants_;
  auto clock = clock_;
  std::string id = in.generation_id;
  return runner_.Start(ctx, std::move(id), "REP", "report generation panicked",
                       [in, residences, payments, tenants, clock](GenerationSink& sink) {
    if (base::Error e = Validate(in)) return sink.Fail(e.Text());
    // A store that was never built (no cloud settings) is a fault of this generation.
    if (!residences || !payments) throw std::runtime_error("data store not configured");
    const auto& c = sink.ctx();
    const auto months = BuildMonthRange(in.start_month, in.start_year, in.end_month, in.end_year);
    const std::string first = months.front(), last = months.back();
    // The residences, the community and the range's payments of every house
    // are read at the same time (the residences and the payments are each a
    // read of the whole community); their failures are told in that order.
    std::optional<base::Result<std::vector<ent::Payment>>> paid;
    std::optional<base::Result<std::string>> community;
    std::optional<base::Result<std::vector<ent::Residence>>> found;
    {
      // Both threads write to locals declared outside the block, and the jthread destructors join
      // them at its closing brace, so no optional is read while still being written. The joins
      // also happen if FindByTenant throws on this thread.
      std::jthread read_payments([&] {
        base::RunGuarded("payment read failed", [&] { paid = payments->FindByMonthRange(c, in.tenant_id, first, last); });
      });
      std::jthread read_community([&] {
        base::RunGuarded("community read failed", [&] { community = CommunityName(c, tenants.get(), in.tenant_id); });
      });
      found = residences->FindByTenant(c, in.tenant_id);
    }
    if (!*found) return sink.Fail("error al obtener residencias: " + found->error().Text());
    std::vector<ent::Residence> list = std::move(**found);
    // Natural order puts "2" before "10". It must come before positions are taken, because
    // by_house and stats follow the order of list.
    std::sort(list.begin(), list.end(),
              [](const auto& a, const auto& b) { return xsort::NaturalLess(a.ResidenceID(), b.ResidenceID()); });
    // With no houses the loops below report nothing, so 50 is the one step before the end.
    // Otherwise the first loop covers 5 to 15 and the second 15 to 85.
    sink.Progress(list.empty() ? 50 : 5);
    // Empty means the guarded read stored no result at all, which is kept apart from a stored
    // result that holds an error.
    if (!community) throw std::runtime_error("community read failed");
    if (!*community) return sink.Fail("error al obtener información de la barriada: " + community->error().Text());
    const std::string name = std::move(**community);
    const std::int64_t n = static_cast<std::int64_t>(list.size());

    // Each house answers for itself, in house order, from the one read; a read
    // that failed (a cancellation while it ran among them) is told as the first
    // house's, as when each house was read after the residences.
    if (!paid) throw std::runtime_error("payment read failed");
    if (c.Done() && *paid) return sink.Fail("generación cancelada");
    std::vector<std::vector<ent::Payment>> by_house(list.size());
    std::unordered_map<std::string, std::size_t> position;
    for (std::size_t i = 0; i < list.size(); ++i) position.emplace(list[i].ResidenceID(), i);
    if (*paid) {
      // In key order: by house, then by month, as each house's own read gives them.
      for (ent::Payment& p : **paid) {
        // Payments are moved out, so after this loop *paid serves for its success test alone. A
        // payment whose house is not in the list is dropped.
        if (auto it = position.find(p.HouseID()); it != position.end()) by_house[it->second].push_back(std::move(p));
      }
    }
    for (std::size_t i = 0; i < list.size(); ++i) {
      // The first house skips this test so that a failed read is reported with its own error, even
      // when the context was cancelled.
      if (i > 0 && c.Done()) return sink.Fail("generación cancelada");
      if (!*paid) {
        return sink.Fail(fmt::format("error al obtener pagos de {}: {}", list[i].ResidenceID(), paid->error().Text()));
      }
      // Multiplying before the integer division keeps the steps even: four houses give 7, 10, 12
      // and 15. n cannot be zero inside the loop.
      sink.Progress(5 + (10 * (static_cast<std::int64_t>(i) + 1)) / n);
    }

    // Read once, in the clock's own zone, so all houses are judged against the same month even if
    // midnight passes during the run.
    const base::CivilTime now = base::ToCivil(clock->Now(), clock->Location());
    const std::string current = PeriodKey(now.year, now.month);  // as CurrentMonthKey(*clock)
    std::vector<ResidenceStat> stats;
    for (std::size_t i = 0; i < list.size(); ++i) {
      if (c.Done()) return sink.Fail("generación cancelada");
      stats.push_back(ComputeResidenceStat(list[i], by_house[i], months, current));
      sink.Progress(15 + (70 * (static_cast<std::int64_t>(i) + 1)) / n);
    }
    if (c.Done()) return sink.Fail("generación cancelada");
    auto xlsx = BuildDelinquencyExcel(stats, months, name, in);
    if (!xlsx) return sink.Fail("error al generar Excel: " + xlsx.error().Text());
    GenerationEvent ready = MakeEvent(sink.id(), 100, kStatusReady);
    ready.file_base64 = base::Base64Encode(*xlsx);
    ready.file_name = fmt::format("estado_cobranza_{}_{}.xlsx", first, last);
    ready.email_html = BuildDelinquencyHTML(stats, months, name, in);
    // Quotes ready.file_name, which must therefore be set first. The event carries both e-mail
    // bodies; which one is mailed is not decided here.
    ready.email_summary_html = BuildDelinquencySummaryHTML(stats, months, name, in, ready.file_name);
    sink.Send(std::move(ready));
  });
}

}  // namespace tolvia::application::report
