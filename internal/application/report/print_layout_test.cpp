// The three report workbooks as they print: converted to PDF by LibreOffice and read back
// page by page with poppler's pdfinfo and pdftotext. A sheet that prints one page wide shows
// its first and its last column on every page; every page carries the printed page header,
// and every page of the collection report its column headings and its house columns.

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <string>
#include <vector>

#include "internal/application/report/account_statement.hpp"
#include "internal/application/report/delinquency_report.hpp"
#include "internal/application/report/income_statement.hpp"
#include "internal/testsupport/workbooks.hpp"

namespace tolvia::application::report {
namespace {

namespace ent = domain::entity;
using domain::vo::MoneyFromCents;
using testsupport::TempDir;

// A default value, with no pages, stands for a conversion that failed; the tests' page counts then
// stop them before they index a page.
struct Printed {
  std::string page_size;           // pdfinfo's "Page size" line
  std::vector<std::string> pages;  // the text of each page
};

// The workbook printed to PDF by LibreOffice, as poppler reads it.
Printed Print(const TempDir& dir, const std::string& name, const std::string& workbook) {
  Printed printed;
  const std::string xlsx = dir.File(name + ".xlsx");
  // ADD_FAILURE with a return is used because the fatal ASSERT macros need a function that returns
  // void.
  if (!testsupport::WriteFile(xlsx, workbook)) {
    ADD_FAILURE() << "cannot write " << xlsx;
    return printed;
  }
  const std::string pdf = testsupport::ConvertWithLibreOffice(xlsx, dir.path(), "pdf");
  if (pdf.empty()) return printed;
  std::string info;
  EXPECT_EQ(testsupport::RunCommand("pdfinfo " + testsupport::ShellQuote(pdf), &info), 0) << info;
  // Stays 0 if pdfinfo fails or prints no page count, and then no page is read.
  int pages = 0;
  // Walks the output line by line. A last line without a newline runs to the end of the text, and
  // `end + 1` then ends the loop.
  for (std::size_t at = 0; at < info.size();) {
    std::size_t end = info.find('\n', at);
    if (end == std::string::npos) end = info.size();
    const std::string line = info.substr(at, end - at);
    // The label must open the line, so the same word elsewhere in the output is not taken for the
    // count; stoi skips the padding before the number.
    if (line.rfind("Pages:", 0) == 0) pages = std::stoi(line.substr(6));
    if (line.rfind("Page size:", 0) == 0) printed.page_size = line;
    at = end + 1;
  }
  for (int p = 1; p <= pages; ++p) {
    std::string text;
    // First and last page are the same number, so each run gives the text of one page, and "-"
    // sends it to standard output. The layout option keeps the words of a table row on one line.
    EXPECT_EQ(testsupport::RunCommand(fmt::format("pdftotext -layout -f {0} -l {0} {1} -", p,
                                                  testsupport::ShellQuote(pdf)),
                                      &text),
              0)
        << text;
    printed.pages.push_back(text);
  }
  return printed;
}

bool Has(const std::string& page, const std::string& text) { return page.find(text) != std::string::npos; }

// Letter paper, upright or on its side.
void ExpectLetter(const Printed& printed, bool landscape) {
  // Letter is 8.5 by 11 inches, which at 72 points an inch is 612 by 792; on its side the two
  // numbers swap.
  EXPECT_NE(printed.page_size.find(landscape ? "792 x 612" : "612 x 792"), std::string::npos) << printed.page_size;
}

// Makes houses C001, C002 and so on, whose figures agree with their month marks. House 2 over 12
// months owes 2 of them: 102600 due in total, 17100 pending, 85500 paid.
std::vector<ResidenceStat> Houses(int count, int months) {
  std::vector<ResidenceStat> stats;
  for (int i = 1; i <= count; ++i) {
    ResidenceStat s;
    s.house_id = fmt::format("C{:03d}", i);
    s.owner_name = fmt::format("Propietaria Número {} de Apellido Largo", i);
    s.monthly_fee = 8550;
    s.total_deuda = 8550LL * months;
    s.delinquent_months = i % 3;
    s.pendiente = 8550LL * s.delinquent_months;
    s.total_pagado = s.total_deuda - s.pendiente;
    for (int m = 0; m < months; ++m) {
      // The unpaid months come first; after them every fifth month is settled and the rest are
      // paid. With 2 unpaid months out of 12, indexes 0 and 1 are unpaid, and 4 and 9 settled.
      s.month_statuses.push_back(m < s.delinquent_months ? MonthStatus::kUnpaid
                                 : m % 5 == 4          ? MonthStatus::kSettled
                                                       : MonthStatus::kPaid);
    }
    stats.push_back(std::move(s));
  }
  return stats;
}

// The month list sets both the sheet's columns and the length of each house's marks, so the two
// always match.
Printed PrintCollection(const TempDir& dir, const std::string& name, int houses, const DelinquencyReportInput& in) {
  const auto months = BuildMonthRange(in.start_month, in.start_year, in.end_month, in.end_year);
  auto bytes = BuildDelinquencyExcel(Houses(houses, static_cast<int>(months.size())), months, "Villa del Sol", in);
  if (!bytes) {
    ADD_FAILURE() << bytes.error().Text();
    return {};
  }
  return Print(dir, name, *bytes);
}

// Income is 12,345.50 + 25.00 + 300.00 = 12,670.50, and less 999.99 of expenses leaves 11,670.51.
// Finding these amounts on a single page shows that the second column was not pushed to another
// one.
TEST(ReportPrintTest, IncomeStatementPrintsOnePageWithItsAmounts) {
  finance::PeriodSummary s;
  s.cuotas_total = MoneyFromCents(1234550);
  s.cargos_total = MoneyFromCents(2500);
  s.income_by_category = {{"Alquiler del salón comunal", MoneyFromCents(30000)}};
  s.expense_by_category = {{"Jardinería y mantenimiento de áreas verdes", MoneyFromCents(99999)}};
  auto bytes = BuildIncomeExcel(s, "Residencial Villa del Sol", {"", "t1", 1, 2025, 12, 2025});
  ASSERT_TRUE(bytes) << bytes.error().Text();
  TempDir dir;
  const Printed printed = Print(dir, "estado_resultados", *bytes);
  ASSERT_EQ(printed.pages.size(), 1u);
  ExpectLetter(printed, false);
  const std::string& page = printed.pages[0];
  for (const char* text : {"TOLVIA — Estado de Resultados", "Residencial Villa del Sol", "De Enero 2025 a Diciembre 2025",
                           "INGRESOS", "B/. 12,345.50", "Total de Ingresos", "B/. 12,670.50", "GASTOS", "B/. 999.99",
                           "UTILIDAD DEL PERIODO", "B/. 11,670.51"}) {
    EXPECT_TRUE(Has(page, text)) << text << "\n" << page;
  }
}

TEST(ReportPrintTest, AccountStatementPrintsOnePageWideWithTheReceiptColumn) {
  AccountStatementData d{
      .residence = *ent::NewResidence("t1", "A12", "Ana Pérez", "ana@example.com", MoneyFromCents(8550), ""),
      .payments = {},
      .charges = {ent::ReconstructCharge("CHG-2025-000000000001", "t1", "A12", MoneyFromCents(2500), "Multa por ruido",
                                         base::FromCivil(2025, 3, 31, 12), domain::vo::kChargeStatusConfirmed, "u")},
      .community = "Residencial Villa del Sol",
      .start_month = 1,
      .start_year = 2025,
      .end_month = 12,
      .end_year = 2025,
      .zone = nullptr,
      .current_month = ""};
  // One payment a month, with the month in its number as well as in its date, so the first and the
  // last receipt can be told apart in the printed text.
  for (int m = 1; m <= 12; ++m) {
    d.payments.push_back(ent::ReconstructPayment(fmt::format("PAY-2025{:02d}-0000000000000{:02d}", m, m), "t1", "A12",
                                                 MoneyFromCents(8550), fmt::format("2025-{:02d}", m),
                                                 base::FromCivil(2025, m, 5, 12), ent::kPaymentStatusConfirmed, "", "u"));
  }
  auto bytes = BuildAccountExcel(d);
  ASSERT_TRUE(bytes) << bytes.error().Text();
  TempDir dir;
  const Printed printed = Print(dir, "estado_cuenta", *bytes);
  ASSERT_EQ(printed.pages.size(), 1u);
  ExpectLetter(printed, false);
  const std::string& page = printed.pages[0];
  // Dates print day first: 05/01/2025 is the payment of 5 January. The long receipt numbers must
  // appear whole, so a column that cut them off would fail here.
  for (const char* text : {"TOLVIA — Estado de Cuenta", "Fecha", "Recibo", "05/01/2025", "PAY-202501-000000000000001",
                           "PAY-202512-000000000000012", "Total Pagado", "CARGOS/MULTAS", "CHG-2025-000000000001"}) {
    EXPECT_TRUE(Has(page, text)) << text << "\n" << page;
  }
}

TEST(ReportPrintTest, CollectionReportOfAYearPrintsOnePageWideWithItsHeadingsOnEveryPage) {
  TempDir dir;
  // 120 houses take several pages down; each shows every column and the heading row.
  const Printed printed = PrintCollection(dir, "cobranza_12", 120, {"", "t1", 1, 2025, 12, 2025});
  ASSERT_GE(printed.pages.size(), 3u);  // detail pages and the statistics sheet
  ExpectLetter(printed, true);
  // The statistics sheet is expected as the last page; the loop below leaves it out and checks the
  // detail pages before it.
  const std::string& stats = printed.pages.back();
  EXPECT_TRUE(Has(stats, "TOLVIA — Estadísticas de Cobranza")) << stats;
  EXPECT_TRUE(Has(stats, "Tasa de Morosidad")) << stats;
  std::size_t houses_seen = 0;
  for (std::size_t p = 0; p + 1 < printed.pages.size(); ++p) {
    const std::string& page = printed.pages[p];
    for (const char* text : {"TOLVIA — Estado de Cobranza", "Casa", "Propietario", "Cuota Mensual", "Ene", "Dic",
                             "Estado", "Mora"}) {
      EXPECT_TRUE(Has(page, text)) << "page " << p + 1 << " lacks " << text << "\n" << page;
    }
    // The space after the number makes sure the id was printed as a word of its own. Has counts a
    // page once for a house, however often the id appears on it.
    for (int i = 1; i <= 120; ++i) houses_seen += Has(page, fmt::format("C{:03d} ", i));
  }
  // A house missing from the pages lowers the sum, and one repeated on a second page raises it;
  // were the columns split over two pages, the count would go past 120.
  EXPECT_EQ(houses_seen, 120u);  // every house printed once: nothing split off to a page of its own
}

TEST(ReportPrintTest, CollectionReportOfLongRangesRepeatsItsHeadingsAndHouseColumns) {
  struct Case {
    const char* name;
    DelinquencyReportInput in;
    // How many pages side by side one set of rows takes: 2 for 16 and 24 months, 3 for 30.
    std::size_t pages_across;
    std::vector<const char*> last_months;  // the last month and column, on the rightmost pages
  };
  const Case cases[] = {
      {"cobranza_16", {"", "t1", 1, 2025, 4, 2026}, 2, {"Abr", "Estado"}},
      {"cobranza_24", {"", "t1", 1, 2025, 12, 2026}, 2, {"Dic", "Estado"}},
      {"cobranza_30", {"", "t1", 7, 2024, 12, 2026}, 3, {"Dic", "Estado"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    const Printed printed = PrintCollection(dir, c.name, 60, c.in);
    ExpectLetter(printed, true);
    // At least one full set of detail pages plus the statistics sheet; this also keeps the
    // subtraction below from wrapping around on an empty result.
    ASSERT_GE(printed.pages.size(), c.pages_across + 1);
    const std::size_t detail_pages = printed.pages.size() - 1;  // the statistics sheet is last
    // Each set of rows must fill the same number of pages across, so the detail pages divide
    // evenly.
    EXPECT_EQ(detail_pages % c.pages_across, 0u) << detail_pages;
    std::size_t first_blocks = 0, last_blocks = 0;
    for (std::size_t p = 0; p < detail_pages; ++p) {
      const std::string& page = printed.pages[p];
      // With 60 houses the ids run from C001 to C060, so "C0" is found wherever the house column
      // is repeated.
      for (const char* text : {"TOLVIA — Estado de Cobranza", "Casa", "Propietario", "C0"}) {
        EXPECT_TRUE(Has(page, text)) << "page " << p + 1 << " lacks " << text << "\n" << page;
      }
      // The monthly fee column is not repeated, so it marks the leftmost page of a set, as the
      // arrears column marks the rightmost.
      first_blocks += Has(page, "Cuota Mensual");
      if (Has(page, "Mora")) {
        ++last_blocks;
        for (const char* month : c.last_months) EXPECT_TRUE(Has(page, month)) << month << "\n" << page;
        // Both columns on one page would mean that the range was not split across pages at all.
        EXPECT_FALSE(Has(page, "Cuota Mensual")) << page;
      }
    }
    // One leftmost and one rightmost page for each set: with 3 pages across, 6 detail pages would
    // have to give 2 of each.
    EXPECT_EQ(first_blocks, detail_pages / c.pages_across);
    EXPECT_EQ(last_blocks, detail_pages / c.pages_across);
  }
}

}  // namespace
}  // namespace tolvia::application::report
