// The import reader under workbooks built to break it: dates the calendar
// cannot hold, numbers no format can show, shared-string indices that are not
// numbers, rows out to the last column, more rows and cells than the import
// takes, and calls whose context has ended.

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "internal/application/payment/import_analysis.hpp"
#include "internal/application/payment/import_reader.hpp"
#include "internal/base/context.hpp"
#include "internal/base/text.hpp"
#include "internal/testsupport/workbooks.hpp"
#include "internal/xlsx/writer.hpp"

namespace tolvia::application::payment {
namespace {

using testsupport::ReadFile;
using testsupport::TempDir;

// The header sits in row 3 and leaves N and O empty. The months run from F (column 6, May) to M
// (column 13, December), so a month column's number is its month plus one.
const char* kHeader[][2] = {{"B3", "NO. DE CASA"}, {"C3", "NOMBRE"},     {"D3", "CELULAR"},   {"E3", "CORREO"},
                            {"F3", "MAYO"},        {"G3", "JUNIO"},      {"H3", "JULIO"},     {"I3", "AGOSTO"},
                            {"J3", "SEPTIEMBRE"},  {"K3", "OCTUBRE"},    {"L3", "NOVIEMBRE"}, {"M3", "DICIEMBRE"},
                            {"P3", "ESTADO"}};

// Builds a workbook in memory with the header first and the given cells after it. Results of the
// single cell writes are discarded, so a cell that failed to be written would show only as a
// missing value in the test that uses it.
std::string Sheet(const std::vector<std::pair<std::string, std::string>>& cells) {
  xlsx::SheetWriter w;
  for (auto& h : kHeader) (void)w.SetCellText(h[0], h[1]);
  for (auto& [cell, text] : cells) (void)w.SetCellText(cell, text);
  return *w.WriteToBuffer();
}

// Dereferences the checked calendar result, so it may only be called with days the calendar
// accepts.
base::Time Day(int y, int m, int d) { return *base::CalendarDay(y, m, d); }

// References whose date the import cannot hold, or that are no whole date.
const char* kNoDate[] = {"15/05/9999", "15/07/2263", "15/05/1677", "1000/06/15", "15/06/20251",
                         "15/06/2025X", "31/12/1899", "01/01/2201"};

// The accepted range is 1 January 1900 to 31 December 2200, both included: 31/12/1899 and
// 01/01/2201 lie one day outside it and are refused.
TEST(ImportHostileReferences, DatesOutsideTheCalendarOrNotWholeAreNoDate) {
  for (const char* text : kNoDate) {
    auto got = ParseReferenceFlexible(text);
    ASSERT_FALSE(got) << text << " read as " << base::FormatDate(got->date);
    EXPECT_EQ(got.error().Text(), "no date found in reference") << text;
  }
  // A complete date must not run on into further digits, letters or a second slash. Otherwise
  // "2025-06-155" would pass as 15 June with a stray 5.
  for (const char* text : {"2025-06-155", "15/06/2025/7", "2025/06/15abc"}) {
    EXPECT_FALSE(ParseReferenceFlexible(text)) << text;
  }
  // A hyphen or a no-break space (the bytes C2 A0 in UTF-8) does end a date, and what follows
  // becomes the reference. Without any rest the reference is "IMPORTADO".
  struct Case {
    const char* text;
    base::Time date;
    const char* reference;
  } kept[] = {
      {"01/01/1900", Day(1900, 1, 1), "IMPORTADO"},
      {"31/12/2200", Day(2200, 12, 31), "IMPORTADO"},
      {"15/06/2025-1", Day(2025, 6, 15), "1"},
      {"15/06/2025\xC2\xA0TRF 9", Day(2025, 6, 15), "TRF 9"},
  };
  for (const auto& c : kept) {
    auto got = ParseReferenceFlexible(c.text);
    ASSERT_TRUE(got) << c.text;
    EXPECT_EQ(got->date, c.date) << c.text;
    EXPECT_EQ(got->reference, c.reference) << c.text;
  }
}

// The due day is 31, so the fallback date also has to be clamped in the shorter months. The fee of
// 12000 cents equals each amount, which keeps payments from being split.
TEST(ImportHostileReferences, ARowWithDatesOutOfRangeFallsBackToTheDueDay) {
  // One house paying 120 every month, each month's reference one of the dates above.
  std::vector<std::pair<std::string, std::string>> cells = {{"B4", "1"}, {"C4", "Dueño Uno"}};
  // Eight columns stand for eight entries of kNoDate. The loops index both with k, so the two must
  // keep the same length.
  const std::string columns = "FGHIJKLM";
  for (std::size_t k = 0; k < columns.size(); ++k) {
    cells.push_back({std::string(1, columns[k]) + "4", kNoDate[k]});
    cells.push_back({std::string(1, columns[k]) + "5", "120"});
  }
  const std::string bytes = Sheet(cells);
  auto sheet = ReadImportRows(bytes, 12000, 31, 1, 2025);
  ASSERT_TRUE(sheet) << sheet.error().Text();
  ASSERT_EQ(sheet->rows.size(), 1u);
  const auto& payments = sheet->rows[0].payments;
  ASSERT_EQ(payments.size(), columns.size());
  for (std::size_t k = 0; k < payments.size(); ++k) {
    // The first column read is F, which is May, hence 5 + k. For k = 1 the due day 31 becomes 30
    // June.
    const int month = 5 + static_cast<int>(k);
    EXPECT_EQ(payments[k].month, fmt::format("2025-{:02d}", month)) << kNoDate[k];
    EXPECT_EQ(payments[k].paid_at, Day(2025, month, GetSafeDayOfMonth(2025, month, 31))) << kNoDate[k];
    EXPECT_EQ(payments[k].reference, kNoDate[k]);
  }

  // The dry run names each as a reference without a date.
  auto analysis = AnalyzeSheet(bytes, 12000, 31, 2025, Day(2026, 1, 1), nullptr);
  ASSERT_TRUE(analysis) << analysis.error().Text();
  std::vector<std::string> ambiguous;
  for (const auto& w : analysis->warnings) {
    if (w.code == "AMBIGUOUS_DATE") ambiguous.push_back(w.message);
  }
  ASSERT_EQ(ambiguous.size(), columns.size());
  // The column in the message counts from 1, so F is column 6.
  EXPECT_EQ(ambiguous[0], "column 6: could not parse a date from \"15/05/9999\", using due-day fallback");
  // The latest fallback date is 31 December 2025, one day before the day given to the analysis. A
  // reference such as 15/05/9999 taken as a real date would turn up here.
  for (const auto& e : analysis->errors) EXPECT_NE(e.code, "FUTURE_DATE") << e.message;
}

// With an empty reference ParsePaymentCell needs the due day's date, so a year the calendar cannot
// hold has to come back through it as the same error that DueDayDate gives.
TEST(ImportHostileReferences, ADueDayOutsideTheCalendarIsAnErrorNotAWrappedYear) {
  EXPECT_EQ(DueDayDate(9999, 5, 5).error().Text(), "date 9999-05-05 is out of range");
  EXPECT_EQ(*DueDayDate(2025, 2, 31), Day(2025, 2, 28));
  auto cell = ParsePaymentCell("", "120", 5, 5, 9999);
  ASSERT_FALSE(cell);
  EXPECT_EQ(cell.error().Text(), "date 9999-05-05 is out of range");
}

// The workbooks of the hostile set, written once for the suite.
class HostileWorkbooks : public ::testing::Test {
 protected:
  // Runs once before the first test of the suite. The script fills the directory with the
  // workbooks, and the tests only read them, so they can run in any order.
  static void SetUpTestSuite() {
    dir_ = new TempDir();
    ASSERT_TRUE(testsupport::RunPython(TOLVIA_HOSTILE_WORKBOOK_SCRIPT, testsupport::ShellQuote(dir_->path())));
  }
  // The directory lives as long as the suite. Resetting the pointer lets a later SetUpTestSuite
  // start from a clean state.
  static void TearDownTestSuite() {
    delete dir_;
    dir_ = nullptr;
  }
  static std::string Bytes(const std::string& name) { return ReadFile(dir_->File(name + ".xlsx")); }
  static TempDir* dir_;
};
TempDir* HostileWorkbooks::dir_ = nullptr;

// Column 16384 (XFD) is the last one a sheet has. Storing rows densely would need 20000 times
// 16384 cells, about 328 million, so each row must hold just the one cell it has.
TEST_F(HostileWorkbooks, RowsKeepOnlyTheirCellsOutToTheLastColumn) {
  auto rows = ReadFirstSheet(Bytes("xfd_rows"));
  ASSERT_TRUE(rows) << rows.error().Text();
  ASSERT_EQ(rows->size(), 20003u);
  // Index 3 is sheet row 4, the first below the header, which is why the message prints r + 1.
  for (std::size_t r = 3; r < rows->size(); ++r) {
    const auto& cells = (*rows)[r].Cells();
    ASSERT_EQ(cells.size(), 1u) << "row " << r + 1;
    EXPECT_EQ(cells[0].column, 16384);
    EXPECT_EQ(cells[0].text, "1");
  }
  auto sheet = ReadImportRows(Bytes("xfd_rows"), 12000, 5, 1, 2025);
  ASSERT_TRUE(sheet) << sheet.error().Text();
  EXPECT_TRUE(sheet->rows.empty());
}

TEST_F(HostileWorkbooks, WorkbooksBeyondTheImportsBoundsAreRefusedNamingTheBound) {
  struct Case {
    const char* workbook;
    const char* error;
  } cases[] = {
      {"million_rows", "read sheet \"Pagos\": workbook cells exceed 400000 limit"},
      {"house_rows_over_limit", "house rows exceed 10000 limit"},
  };
  for (const auto& c : cases) {
    const std::string bytes = Bytes(c.workbook);
    auto sheet = ReadImportRows(bytes, 12000, 5, 1, 2025);
    ASSERT_FALSE(sheet) << c.workbook;
    EXPECT_EQ(sheet.error().Text(), c.error) << c.workbook;
  }
  // The cell bound counts cells, not rows, so a sheet of empty rows is read and simply yields no
  // houses.
  auto empty = ReadImportRows(Bytes("empty_rows"), 12000, 5, 1, 2025);
  ASSERT_TRUE(empty) << empty.error().Text();
  EXPECT_TRUE(empty->rows.empty()) << "a million rows without cells hold no house";
}

// The first limit bounds the cells and also the shared strings, the second the bytes of text. Each
// case sets one bound low enough to be hit and leaves the other wide: 3'000'000 cells let the 2 MB
// of text run out first.
TEST_F(HostileWorkbooks, TheReaderStopsAtItsLimitsOfCellsTextAndSharedStrings) {
  struct Case {
    const char* workbook;
    xlsx::Limits limits;
    const char* error;
  } cases[] = {
      {"xfd_rows", {100, 64u << 20}, "workbook cells exceed 100 limit"},
      {"million_rows", {3'000'000, 2u << 20}, "workbook text exceeds 2MB limit"},
      {"shared_index", {1, 64u << 20}, "workbook shared strings exceed 1 limit"},
  };
  for (const auto& c : cases) {
    auto wb = xlsx::Workbook::Open(Bytes(c.workbook), c.limits);
    // A workbook may be refused on opening or on reading its rows. Turning the opening error into
    // the type of the rows lets one check cover both.
    auto rows = wb ? wb->Rows("Pagos") : base::Result<std::vector<xlsx::Row>>(base::Fail(wb.error()));
    ASSERT_FALSE(rows) << c.workbook;
    EXPECT_EQ(rows.error().Text(), c.error) << c.workbook;
  }
}

TEST_F(HostileWorkbooks, ASharedStringIndexIsAWholeDecimalNumber) {
  auto rows = ReadFirstSheet(Bytes("shared_index"));
  ASSERT_TRUE(rows) << rows.error().Text();
  ASSERT_EQ(rows->size(), 4u);
  const xlsx::Row& row = (*rows)[3];
  // B..F hold "0x1", "0.5", "1e0", "-0", " 1x": empty cells; G holds "1".
  for (int col = 2; col <= 6; ++col) EXPECT_EQ(row.At(col), "") << "column " << col;
  // Shared strings are counted from 0, so index "1" names the second one.
  EXPECT_EQ(row.At(7), "Dueño");
}

// Rows 4 and 5 show their numbers in two formats, so 2958466 stays whole in the reference row and
// becomes 2.96E+06 in the amount row.
TEST_F(HostileWorkbooks, NumbersNoFormatCanShowAreShownInTheGeneralForm) {
  auto rows = ReadFirstSheet(Bytes("numbers"));
  ASSERT_TRUE(rows) << rows.error().Text();
  ASSERT_EQ(rows->size(), 5u);
  const char* references[] = {"1E+15", "#NUM!", "#NUM!", "-#NUM!", "#NUM!", "1E+308", "9.9E+307", "2958466"};
  const char* amounts[] = {"1.00E+15", "#NUM!", "#NUM!", "-#NUM!", "#NUM!", "1.00E+308", "9.90E+307", "2.96E+06"};
  for (int k = 0; k < 8; ++k) {
    EXPECT_EQ((*rows)[3].At(6 + k), references[k]) << "column " << 6 + k;
    EXPECT_EQ((*rows)[4].At(6 + k), amounts[k]) << "column " << 6 + k;
  }
  auto sheet = ReadImportRows(Bytes("numbers"), 12000, 5, 1, 2025);
  ASSERT_TRUE(sheet) << sheet.error().Text();
  ASSERT_EQ(sheet->rows.size(), 1u);
  for (const auto& p : sheet->rows[0].payments) {
    EXPECT_TRUE(base::ParseMonthKey(p.month)) << p.month;
    EXPECT_TRUE(base::IsCalendarYear(base::ToCivil(p.paid_at).year)) << base::FormatDate(p.paid_at);
  }
}

TEST_F(HostileWorkbooks, TheDryRunListsTheFirstIssuesAndCountsTheRest) {
  auto analysis = AnalyzeSheet(Bytes("many_warnings"), 12000, 5, 2025, Day(2026, 1, 1), nullptr);
  ASSERT_TRUE(analysis) << analysis.error().Text();
  EXPECT_TRUE(analysis->errors.empty());
  // The list holds the first kMaxListedIssues warnings plus one closing entry that counts the
  // others. That entry has index 0 as it belongs to no row.
  ASSERT_EQ(analysis->warnings.size(), kMaxListedIssues + 1);
  EXPECT_EQ(analysis->warnings[0].code, "MISSING_EMAIL");
  EXPECT_EQ(analysis->warnings[0].index, 4);
  const auto& rest = analysis->warnings.back();
  EXPECT_EQ(rest.code, "MORE_ISSUES");
  EXPECT_EQ(rest.index, 0);
  EXPECT_EQ(rest.message, fmt::format("{} more warnings not listed", 20000 - kMaxListedIssues));
}

// The context is cancelled before either call. The error is searched for the cancellation text,
// not compared with it, so wrapping text around it is allowed.
TEST_F(HostileWorkbooks, AnEndedContextStopsTheReadingAndTheAnalysis) {
  auto [ctx, cancel] = base::WithCancel(base::Background());
  cancel();
  const std::string bytes = Bytes("many_warnings");
  auto sheet = ReadImportRows(ctx, bytes, 12000, 5, 1, 2025);
  ASSERT_FALSE(sheet);
  EXPECT_TRUE(base::Contains(sheet.error().Text(), base::ErrCanceled().Text())) << sheet.error().Text();
  auto analysis = AnalyzeSheet(ctx, bytes, 12000, 5, 2025, Day(2026, 1, 1), nullptr);
  ASSERT_FALSE(analysis);
  EXPECT_TRUE(base::Contains(analysis.error().Text(), base::ErrCanceled().Text())) << analysis.error().Text();
  EXPECT_TRUE(ReadImportRows(bytes, 12000, 5, 1, 2025)) << "the same workbook reads on a live context";
}

}  // namespace
}  // namespace tolvia::application::payment
