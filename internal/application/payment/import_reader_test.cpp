/*
 * Tests the payment import at three levels: the parsers of single cells, the reader that pairs a
 * house row with the amount row below it, and the split of amounts above the monthly fee.
 * Workbooks come from the in-process writer or from Python scripts, some of them rewritten by
 * LibreOffice. Many tests give the same bytes to ReadImportRows and to AnalyzeSheet, since the dry
 * run has to judge cells as the reader does. Amounts and fees are in cents. Row numbers are those
 * of the sheet, with the header in row 3 and houses from row 4.
 */
#include "internal/application/payment/import_reader.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "internal/application/payment/import_analysis.hpp"
#include "internal/base/context.hpp"
#include "internal/base/text.hpp"
#include "internal/testsupport/import_notes.hpp"
#include "internal/testsupport/workbooks.hpp"
#include "internal/xlsx/writer.hpp"

namespace tolvia::application::payment {
namespace {

using testsupport::NoteArgsLine;
using testsupport::AllNoteLines;
using testsupport::NoteLines;
using testsupport::ReadFile;
using Lines = std::vector<std::string>;
using testsupport::TempDir;

// Pairs of cell and title, all in row 3. F to M hold May to December, so column number minus one
// gives the month, and N and O have no title.
const char* kHeader[][2] = {{"B3", "NO. DE CASA"}, {"C3", "NOMBRE"},     {"D3", "CELULAR"},   {"E3", "CORREO"},
                            {"F3", "MAYO"},        {"G3", "JUNIO"},      {"H3", "JULIO"},     {"I3", "AGOSTO"},
                            {"J3", "SEPTIEMBRE"},  {"K3", "OCTUBRE"},    {"L3", "NOVIEMBRE"}, {"M3", "DICIEMBRE"},
                            {"P3", "ESTADO"}};

// A workbook of our own writer: the header row plus the given cells.
std::string Sheet(std::vector<std::pair<std::string, std::string>> cells, bool header = true) {
  xlsx::SheetWriter w;
  // The header goes in before the given cells, so a test can replace a title by naming its cell:
  // {"C3", "NOMBRES"} spoils the name column. With header set to false only the given cells exist.
  if (header) {
    for (auto& h : kHeader) (void)w.SetCellText(h[0], h[1]);
  }
  for (auto& [cell, text] : cells) (void)w.SetCellText(cell, text);
  return *w.WriteToBuffer();
}

// Builds expected dates straight from year, month and day, apart from the parsers under test.
base::Time Day(int y, int m, int d) { return base::FromCivil(y, m, d); }

TEST(ImportParsers, ReadAmountsAsCents) {
  struct Case {
    const char* text;
    std::int64_t cents;
  } cases[] = {
      {"B/. 1,200.50", 120050}, {"$80", 8000}, {"80.0051", 8001}, {"1.0049", 100}, {"0", 0}, {"-5", -500},
      {" 12 ", 1200}, {"1e2", 10000}, {".5", 50},
      // A decimal comma has two decimals at most; points then stand between groups of three.
      {"85,00", 8500}, {"1,50", 150}, {"0,5", 50}, {"B/. 85,00", 8500}, {"-85,00", -8500}, {"1.250,50", 125050},
      {"$1.250,5", 125050}, {"1.250.000,00", 125000000}, {"1.250.000", 125000000},
      // Commas between groups of three, a point for the decimals.
      {"1,250.50", 125050}, {"1,250,000", 125000000}, {"12,345,678.9", 1234567890}, {"85.00", 8500}, {"85", 8500},
      // A lone point before other than three digits, or after a lone zero or
      // more than three digits, is the decimal point.
      {"1.25", 125}, {"1.2505", 125}, {"0.250", 25}, {"1250.500", 125050}, {"85.5", 8550},
  };
  for (const auto& c : cases) {
    auto got = ParseAmount(c.text);
    ASSERT_TRUE(got) << c.text << ": " << got.error().Text();
    EXPECT_EQ(*got, c.cents) << c.text;
  }
  // These texts have no valid reading at all, for instance groups that are not of three digits
  // ("1,25,000") or three digits after a decimal comma ("1.250,505"). They must not report the
  // ambiguous error, because the reader notes the two kinds under different codes.
  for (const char* bad : {"abc", "", "1.2.3", "12abc", "0x10", "1e", "1,2345", "1,2,3", "1.250,505", "1,250.000,5",
                          ",5", "1,", "85,00.5", "1,25,000", "1.25,00", "1,250e3", "1 250,00", "1,,50"}) {
    auto got = ParseAmount(bad);
    ASSERT_FALSE(got) << bad;
    EXPECT_FALSE(base::Is(got.error(), ErrAmbiguousAmount())) << bad;
  }
  // A lone comma or point before three digits: 1,250.00 or 1.25.
  for (const char* ambiguous : {"1,250", "12,345", "B/. 999,000", "-1,250", "1.250", "80.005", "1.005", "$ 999.000",
                                "-1.250"}) {
    // These have two valid readings a thousandfold apart, so the parser refuses to choose and says
    // so with an error of its own. A sign or a currency prefix does not settle the question.
    auto got = ParseAmount(ambiguous);
    ASSERT_FALSE(got) << ambiguous;
    EXPECT_TRUE(base::Is(got.error(), ErrAmbiguousAmount())) << ambiguous;
  }
  // Zero is enough to keep such a value out, as ParsePaymentCell makes no payment of an amount
  // that is not positive.
  EXPECT_EQ(*ParseAmount("1e300"), 0) << "a value that does not fit counts as not positive";
  EXPECT_EQ(*ParseAmount("inf"), 0);
}

// Numeric dates are read day first unless they begin with the year: 03/01/2026 is 3 January.
// Whatever follows the date, without its separator, becomes the reference, and "IMPORTADO" stands
// in when nothing follows.
TEST(ImportParsers, ReadReferencesWithTheirDates) {
  // Years of two digits turn at 69: "1/2/69" is 1969 and "1/2/68" is 2068. A year padded with
  // zeros such as 0025 is treated like 25 and gives 2025.
  struct Case {
    const char* text;
    base::Time date;
    const char* reference;
  } cases[] = {
      {"15/06/2025 - TRF 123", Day(2025, 6, 15), "TRF 123"},
      {"03/01/2026", Day(2026, 1, 3), "IMPORTADO"},
      {"5-6-25", Day(2025, 6, 5), "IMPORTADO"},
      {"2025-06-15", Day(2025, 6, 15), "IMPORTADO"},
      {"2025/6/5 recibo 9", Day(2025, 6, 5), "recibo 9"},
      {"1/2/69", Day(1969, 2, 1), "IMPORTADO"},
      {"1/2/68", Day(2068, 2, 1), "IMPORTADO"},
      {"01/02/0025", Day(2025, 2, 1), "IMPORTADO"},
      {"  15/06/2025-TRF  ", Day(2025, 6, 15), "TRF"},
      // The month as a word, Spanish or as a date cell's format shows it.
      {"10-jul-2026", Day(2026, 7, 10), "IMPORTADO"},
      {"10-Jul-2026", Day(2026, 7, 10), "IMPORTADO"},
      {"3 ENE 2026 TRF 55", Day(2026, 1, 3), "TRF 55"},
      {"3/ene/26", Day(2026, 1, 3), "IMPORTADO"},
      {"1-sept.-2025 - recibo 4", Day(2025, 9, 1), "recibo 4"},
      {"1 sep 2025", Day(2025, 9, 1), "IMPORTADO"},
      {"15-ago-2025", Day(2025, 8, 15), "IMPORTADO"},
      {"15-aug-2025", Day(2025, 8, 15), "IMPORTADO"},
      {"2 abr 2025", Day(2025, 4, 2), "IMPORTADO"},
      {"31-dic-2025", Day(2025, 12, 31), "IMPORTADO"},
      {"10 de julio de 2026", Day(2026, 7, 10), "IMPORTADO"},
      {"5 de Noviembre de 2025 - transferencia", Day(2025, 11, 5), "transferencia"},
      {"7-mayo-2025", Day(2025, 5, 7), "IMPORTADO"},
      {"7-feb-2025", Day(2025, 2, 7), "IMPORTADO"},
      {"7-mar-2025", Day(2025, 3, 7), "IMPORTADO"},
      {"7-jun-2025", Day(2025, 6, 7), "IMPORTADO"},
      {"7-oct-2025", Day(2025, 10, 7), "IMPORTADO"},
  };
  for (const auto& c : cases) {
    auto got = ParseReferenceFlexible(c.text);
    ASSERT_TRUE(got) << c.text << ": " << got.error().Text();
    EXPECT_EQ(got->date, c.date) << c.text;
    EXPECT_EQ(got->reference, c.reference) << c.text;
  }
  // Blank text has an error of its own, apart from text in which no date is found.
  EXPECT_EQ(ParseReferenceFlexible("  ").error().Text(), "empty reference text");
  // A date must exist in the calendar (no 31 February, no month 13), have a day, a month and a
  // year, and a year of two or four digits. Month words must match as a whole, so "julios" is
  // refused although it begins with a month's name.
  for (const char* bad : {"pagado", "31/02/2025", "15/13/2025", "15/06/202", "2025-13-01", "31-feb-2026", "10-jul",
                          "10-julios-2026", "10-jul-202", "10-jul-20261", "jul-2026", "10 de de 2026", "julio 10 2026"}) {
    auto got = ParseReferenceFlexible(bad);
    ASSERT_FALSE(got) << bad;
    EXPECT_EQ(got.error().Text(), "no date found in reference");
  }
}

// The payment's month comes from the column and the import year, while the date in the reference
// sets only the day it was paid. The two may therefore lie in different months or years.
TEST(ImportParsers, PaymentCellTakesTheImportYearAndTheColumnMonth) {
  // Target 2025, due day 31: May falls on the 31st, June on the 30th.
  auto may = ParsePaymentCell("", "120", 5, 31, 2025);
  // The parser answers with a result around an optional: an error for a cell it cannot read, an
  // empty optional for no payment, or the payment. The result has to be checked before the
  // optional inside it.
  ASSERT_TRUE(may && may->has_value());
  EXPECT_EQ((*may)->month, "2025-05");
  EXPECT_EQ((*may)->paid_at, Day(2025, 5, 31));
  EXPECT_EQ((*may)->reference, "IMPORTADO");
  EXPECT_EQ((**ParsePaymentCell("", "120", 6, 31, 2025)).paid_at, Day(2025, 6, 30));

  // A December payment made in January stays December of the import's year.
  auto december = ParsePaymentCell("03/01/2026", "120", 12, 5, 2025);
  ASSERT_TRUE(december && december->has_value());
  EXPECT_EQ((*december)->month, "2025-12");
  EXPECT_EQ((*december)->paid_at, Day(2026, 1, 3));
  // A June date under the May column leaves the payment in May.
  auto june_ref = **ParsePaymentCell("15/06/2025 - TRF 123", "120", 5, 5, 2025);
  EXPECT_EQ(june_ref.month, "2025-05");
  EXPECT_EQ(june_ref.reference, "TRF 123");

  // Text without a date is not lost: the payment takes the due day as its date and keeps the whole
  // text as its reference.
  auto undated = **ParsePaymentCell("pagado", "120", 5, 5, 2025);
  EXPECT_EQ(undated.paid_at, Day(2025, 5, 5));
  EXPECT_EQ(undated.reference, "pagado");

  // An empty, zero or negative amount means that nothing was paid. That is no error, even when the
  // reference holds a valid date.
  EXPECT_FALSE(ParsePaymentCell("15/06/2025", "", 5, 5, 2025)->has_value());
  EXPECT_FALSE(ParsePaymentCell("", "0", 5, 5, 2025)->has_value());
  EXPECT_FALSE(ParsePaymentCell("", "-3", 5, 5, 2025)->has_value());
  auto bad = ParsePaymentCell("", "abc", 5, 5, 2025);
  ASSERT_FALSE(bad);
  EXPECT_TRUE(bad.error().Text().starts_with("parse amount \"abc\": ")) << bad.error().Text();
  // The sheet's month columns start with May, so month 4 has no column and is refused.
  EXPECT_EQ(ParsePaymentCell("", "1", 4, 5, 2025).error().Text(), "unknown month column 4");
}

// The cleaners work on one row in place. They either keep a value, move it to where it belongs, or
// clear it and leave a note with the cell it came from.
TEST(ImportParsers, CleanContactsAndNames) {
  EXPECT_EQ(SanitizeName("  Ana \t María\n Díaz "), "Ana María Díaz");
  // Of two numbers in one cell, divided by a slash or a line break, the first is kept.
  EXPECT_EQ(SanitizePhone("6000-0000 / 6111-1111"), "6000-0000");
  EXPECT_EQ(SanitizePhone("6000-0000\n6111-1111"), "6000-0000");
  // The day is clamped to the month at both ends: 31 becomes 29 in February 2024, a leap year, and
  // 28 in 2025, and 0 becomes 1.
  EXPECT_EQ(GetSafeDayOfMonth(2024, 2, 31), 29);
  EXPECT_EQ(GetSafeDayOfMonth(2025, 2, 31), 28);
  EXPECT_EQ(GetSafeDayOfMonth(2025, 4, 0), 1);
  EXPECT_EQ(MonthNameFor("2025-09"), "SEPTIEMBRE");
  // A key that is no valid month comes back unchanged, so a caller always has some text to show.
  EXPECT_EQ(MonthNameFor("2025-13"), "2025-13");
  EXPECT_EQ(MonthNameFor("bad"), "bad");
  // A compound ID is digits, one hyphen and digits, with nothing else. A letter suffix or blanks
  // around the hyphen make it an ordinary ID, and "12-3A" is indeed read as a house further down.
  EXPECT_TRUE(IsCompoundHouseID("12-3"));
  EXPECT_FALSE(IsCompoundHouseID("12-3A"));
  EXPECT_FALSE(IsCompoundHouseID("12 - 3"));
  EXPECT_FALSE(IsCompoundHouseID("-3"));

  // A phone number typed into the e-mail column moves to the phone when the phone is empty.
  ImportRow moved;
  moved.email = "6222-2222";
  EmailFallback(moved);
  EXPECT_EQ(moved.phone, "6222-2222");
  EXPECT_EQ(moved.email, "");
  // With a phone already present, the number in the e-mail column is dropped without replacing
  // that phone.
  ImportRow kept;
  kept.phone = "6000-0000";
  kept.email = "6222-2222";
  EmailFallback(kept);
  EXPECT_EQ(kept.phone, "6000-0000");
  EXPECT_EQ(kept.email, "");
  // An e-mail written without "@" is no phone: it stays to be refused as an e-mail.
  ImportRow misspelt;
  // The index is the sheet row, and the note builds its cell from it: e-mails are in column E, so
  // row 7 gives E7.
  misspelt.index = 7;
  misspelt.email = "juan.gmail.com";
  EmailFallback(misspelt);
  EXPECT_EQ(misspelt.phone, "");
  EXPECT_EQ(misspelt.email, "juan.gmail.com");
  SanitizeEmailSafe(misspelt);
  EXPECT_EQ(misspelt.email, "");
  EXPECT_EQ(NoteLines(misspelt.warnings), Lines{"EMAIL_CLEARED cell=E7 value=juan.gmail.com"});
  ImportRow bad;
  bad.index = 9;
  bad.phone = "12";
  bad.email = "a@";
  // Notes are appended in the order of the calls, so the phone's note comes before the e-mail's.
  // Clearing the field and noting the old value go together, which lets the note still show "12"
  // after the phone is empty.
  SanitizePhoneSafe(bad);
  SanitizeEmailSafe(bad);
  EXPECT_EQ(bad.phone, "");
  EXPECT_EQ(bad.email, "");
  EXPECT_EQ(NoteLines(bad.warnings), (Lines{"PHONE_CLEARED cell=D9 value=12", "EMAIL_CLEARED cell=E9 value=a@"}));
}

TEST(ImportReader, ChecksTheHeaderRow) {
  // Titles are compared without regard to case or outer blanks, so " nombre " passes for NOMBRE.
  EXPECT_TRUE(ReadImportRows(Sheet({{"C3", " nombre "}}), 12000, 5, 1, 2025));
  // Each refusal is a validation error of the field the interface words it by.
  struct Case {
    std::string file;
    std::int64_t fee;
    std::string error;  // the whole text, or its start when it ends in ": "
    const char* field;
  } cases[] = {
      {Sheet({{"B1", "x"}, {"B2", "y"}}, false), 12000, "sheet does not contain a valid header row (sheet \"Sheet1\")",
       kImportHeaderRowField},
      {Sheet({{"C3", "NOMBRES"}}), 12000, "missing required column \"NOMBRE\" at position 3, got \"NOMBRES\" (sheet \"Sheet1\")",
       kImportHeadersField},
      {Sheet({{"P3", ""}}), 12000, "missing required column \"ESTADO\" at position 16, got \"\" (sheet \"Sheet1\")",
       kImportHeadersField},
      {Sheet({{"G3", "JULIO"}}), 12000, "missing required column \"JUNIO\" at position 7, got \"JULIO\" (sheet \"Sheet1\")",
       kImportHeadersField},
      {Sheet({}), 0, "default monthly fee must be greater than zero", kImportFeeField},
      {"junk", 12000, "open import file: ", kImportFileField},
  };
  // The cases cover a missing header row, wrong or empty titles, a fee of zero and bytes that are
  // no workbook. Positions in the messages count from 1, so C is 3 and P is 16.
  for (const auto& c : cases) {
    auto read = ReadImportRows(c.file, c.fee, 5, 1, 2025);
    ASSERT_FALSE(read) << c.error;
    // The text after "open import file: " comes from the layer below, so only the start is
    // compared. The other messages must match in full.
    if (c.error.ends_with(": ")) {
      EXPECT_TRUE(read.error().Text().starts_with(c.error)) << read.error().Text();
    } else {
      EXPECT_EQ(read.error().Text(), c.error);
    }
    EXPECT_EQ(read.error().Code(), base::ErrorCode::kValidation) << c.error;
    EXPECT_EQ(read.error().Field(), c.field) << c.error;
  }
}

// Walks one sheet through the ways a house row and its amount row can meet. A row with a house ID
// begins a house, and the row right below gives its amounts only if it does not begin another
// house. Row 5 begins house 2, so house 1 has a reference and no payment.
TEST(ImportReader, WalksHouseRowsWithTheirAmountRows) {
  auto sheet = ReadImportRows(Sheet({
                                  {"B4", "1"}, {"C4", "Ana"}, {"F4", "15/06/2025 - TRF"},  // no amount row follows
                                  {"B5", "2"}, {"C5", "Beto"}, {"G5", "ref"},
                                  {"G6", "abc"}, {"H6", "80"},                               // amount row of house 2
                                  {"B7", "12-3"}, {"C7", "Compuesta"},
                                  {"F8", "120"},                                             // consumed by 12-3
                                  {"C9", "Sin casa"},                                        // dropped
                                  {"F10", "50"},                                             // orphan amount row
                                  {"B11", "12-3A"}, {"C11", "Letra"},
                                  {"B12", "7"}, {"C12", "Monto arriba"}, {"F12", "120"},   // amount in the house row
                              }),
                              12000, 5, 1, 2025);
  ASSERT_TRUE(sheet) << sheet.error().Text();
  // Houses 1, 2, 12-3A and 7 remain. The compound 12-3 is skipped with a reason and takes its
  // amount row 8 with it, and rows 9 and 10 belong to no house.
  ASSERT_EQ(sheet->rows.size(), 4u);
  EXPECT_EQ(sheet->rows[0].house_id, "1");
  EXPECT_TRUE(sheet->rows[0].payments.empty());
  EXPECT_TRUE(sheet->rows[0].warnings.empty()) << "a dated reference alone is no amount";
  const ImportRow& beto = sheet->rows[1];
  EXPECT_EQ(beto.index, 5);
  // The unreadable G6 costs only its own month: H6 is still read, as 8000 cents for July. Both
  // cells leave a note, the second because its payment has no date and takes the due day's.
  ASSERT_EQ(beto.payments.size(), 1u);
  EXPECT_EQ(beto.payments[0].month, "2025-07");
  EXPECT_EQ(beto.payments[0].amount, 8000);
  EXPECT_EQ(AllNoteLines(beto.warnings),
            (Lines{"AMOUNT_UNREADABLE cell=G6 value=abc", "DATE_DUE_DAY cell=H6 value=80 date=2025-07-05"}));
  ASSERT_EQ(sheet->skip_reasons.size(), 1u);
  EXPECT_EQ(sheet->skip_reasons[0].index, 7);
  EXPECT_EQ(sheet->skip_reasons[0].reason, "compound house ID: 12-3");
  EXPECT_EQ(sheet->rows[2].house_id, "12-3A");
  // An amount typed in the house row itself is never taken as a payment. It is noted with its
  // cell, so the keeper can move it one row down.
  const ImportRow& above = sheet->rows[3];
  EXPECT_TRUE(above.payments.empty());
  EXPECT_EQ(NoteLines(above.warnings), Lines{"AMOUNT_IN_HOUSE_ROW cell=F12 value=120"});
}

// Rows of totals under the houses (or between them) are no houses and no
// amount rows: the reader skips them with a reason, the dry run warns naming
// the label's cell, and the houses around them read as usual.
TEST(ImportReader, TotalsRowsAreSkippedWithANote) {
  using Cells = std::vector<std::pair<std::string, std::string>>;
  // The usual first house, in rows 4 and 5. It is put before a case's cells to show that a totals
  // row leaves the house above it as it was.
  const Cells house = {{"B4", "1"}, {"C4", "Ana"}, {"F5", "120"}};
  struct Case {
    const char* what;
    Cells cells;
    std::vector<int> house_rows;
    std::vector<std::string> skipped;  // "<row>:<reason>"
    std::vector<std::string> warnings;  // TOTALS_ROW issues, as lines
  } cases[] = {
      {"TOTAL in the house column", {{"B6", "TOTAL"}, {"F6", "120"}}, {4}, {"6:totals row: TOTAL"},
       {"6 TOTALS_ROW cell=B6 value=TOTAL"}},
      {"its sums in a row of their own", {{"B6", "Total:"}, {"F7", "120"}}, {4}, {"6:totals row: Total:"},
       {"6 TOTALS_ROW cell=B6 value=Total:"}},
      {"TOTALES in the owner column", {{"C6", "Totales"}, {"F6", "120"}}, {4}, {"6:totals row: Totales"},
       {"6 TOTALS_ROW cell=C6 value=Totales"}},
      {"Total general in column A", {{"A6", "Total general"}, {"F6", "120"}}, {4}, {"6:totals row: Total general"},
       {"6 TOTALS_ROW cell=A6 value=Total general"}},
      // Under a house without amount row, the sums are no amounts of that house.
      {"under a house without amounts", {{"B4", "1"}, {"C4", "Ana"}, {"A5", "TOTAL"}, {"F5", "120"}}, {4},
       {"5:totals row: TOTAL"}, {"5 TOTALS_ROW cell=A5 value=TOTAL"}},
      {"between the houses", {{"B6", "TOTAL"}, {"F6", "120"}, {"B7", "2"}, {"C7", "Beto"}, {"F8", "120"}}, {4, 7},
       {"6:totals row: TOTAL"}, {"6 TOTALS_ROW cell=B6 value=TOTAL"}},
      // A house whose owner's name begins with the word is a house.
      {"an owner named Total", {{"B6", "2"}, {"C6", "Total Construcciones"}, {"F7", "80"}}, {4, 6}, {}, {}},
      {"a house number that only begins like it", {{"B6", "TOTALMENTE"}, {"C6", "Eva"}, {"F7", "80"}}, {4, 6}, {},
       {}},
  };
  for (const auto& c : cases) {
    Cells cells = c.cells;
    // A case whose first cell is B4 brings its own first house and gets no other. A new case of
    // that kind must therefore list B4 first, or it would get the usual amount in F5 as well.
    if (c.cells.front().first != "B4") cells.insert(cells.begin(), house.begin(), house.end());
    const std::string bytes = Sheet(cells);
    auto sheet = ReadImportRows(bytes, 12000, 5, 1, 2025);
    ASSERT_TRUE(sheet) << c.what << ": " << sheet.error().Text();
    // Compares the sheet rows of the houses that were read, so both a totals row taken for a house
    // and a house taken for totals would show.
    std::vector<int> read;
    for (const auto& row : sheet->rows) {
      read.push_back(row.index);
      // Amounts without a date, each taking the due day's, and nothing else.
      for (const auto& note : row.warnings) EXPECT_EQ(note.code, note::kDateOfDueDay) << c.what << ", row " << row.index;
    }
    EXPECT_EQ(read, c.house_rows) << c.what;
    std::vector<std::string> skipped;
    // Joins row and reason into one text such as "6:totals row: TOTAL", with the label as the
    // sheet has it, including a colon or lower case.
    for (const auto& r : sheet->skip_reasons) skipped.push_back(std::to_string(r.index) + ":" + r.reason);
    EXPECT_EQ(skipped, c.skipped) << c.what;
    auto analysis = AnalyzeSheet(bytes, 12000, 5, 2025, Day(2026, 1, 1), nullptr);
    ASSERT_TRUE(analysis) << c.what << ": " << analysis.error().Text();
    // The error's code is streamed only when the check fails, which is when the list has a first
    // element to show.
    EXPECT_TRUE(analysis->errors.empty()) << c.what << ": " << analysis->errors.front().code;
    std::vector<std::string> totals;
    for (const auto& w : analysis->warnings) {
      // The other warnings are passed over, since these houses have no phone or e-mail.
      // NoteArgsLine begins with a blank of its own, which gives "6 TOTALS_ROW cell=B6
      // value=TOTAL".
      if (w.code == "TOTALS_ROW") totals.push_back(std::to_string(w.index) + " " + w.code + NoteArgsLine(w.args));
    }
    EXPECT_EQ(totals, c.warnings) << c.what;
  }
}

// Each amount cell is read as its writer meant it, or is left out naming its
// cell; the dry run judges the same cells the same way.
TEST(ImportReader, AmountCellsAreReadAsWrittenOrLeftOutNamingTheirCell) {
  struct Case {
    const char* amount;
    std::int64_t cents;       // the payment read, 0 for none
    const char* note;         // the row's note, "" for none
    const char* issue;        // the dry run's issue of the cell ("" for none)
  } cases[] = {
      {"85,00", 8500, "", ""},
      {"1.250,50", 125050, "", "OVERSIZE_PAYMENT"},
      {"1,250.50", 125050, "", "OVERSIZE_PAYMENT"},
      {"85.00", 8500, "", ""},
      {"85", 8500, "", ""},
      {"1,250", 0, "AMOUNT_AMBIGUOUS cell=F5 value=1,250", "AMOUNT_AMBIGUOUS"},
      {"85,000", 0, "AMOUNT_AMBIGUOUS cell=F5 value=85,000", "AMOUNT_AMBIGUOUS"},
      {"8,5,00", 0, "AMOUNT_UNREADABLE cell=F5 value=8,5,00", "INVALID_AMOUNT"},
  };
  for (const auto& c : cases) {
    // The reference in F4 is a full date of the import year, so no date note mixes with the notes
    // on the amount.
    const std::string bytes = Sheet({{"B4", "1"}, {"C4", "Ana"}, {"F4", "10/05/2025"}, {"F5", c.amount}});
    // A fee above the amounts, so that none is split.
    auto sheet = ReadImportRows(bytes, 8500, 5, 1, 2025);
    ASSERT_TRUE(sheet) << c.amount << ": " << sheet.error().Text();
    ASSERT_EQ(sheet->rows.size(), 1u) << c.amount;
    const ImportRow& row = sheet->rows[0];
    // Adds up the payments because 125050 cents exceed the fee of 8500 and are spread over months:
    // 14 parts of 8500 make 119000, and a last part holds the remaining 6050. The sum must equal
    // the amount in the cell.
    std::int64_t paid = 0;
    for (const auto& p : row.payments) paid += p.amount;
    EXPECT_EQ(paid, c.cents) << c.amount;
    Lines notes;
    for (const auto& line : NoteLines(row.warnings)) {
      // A split says nothing about how the cell was read, so its notes are left out of the
      // comparison.
      if (!line.starts_with("PAYMENT_SPLIT")) notes.push_back(line);
    }
    EXPECT_EQ(notes, *c.note ? Lines{c.note} : Lines{}) << c.amount;
    auto analysis = AnalyzeSheet(bytes, 8500, 5, 2025, Day(2026, 1, 1), nullptr);
    ASSERT_TRUE(analysis) << c.amount;
    Lines issues;
    // Errors and warnings are gathered into one list, so the table needs to name only the code.
    // The house has no contacts, and the two warnings about that are passed over.
    for (const auto* list : {&analysis->errors, &analysis->warnings}) {
      for (const auto& i : *list) {
        if (i.code == "MISSING_EMAIL" || i.code == "MISSING_PHONE") continue;
        issues.push_back(i.code);
        EXPECT_EQ(i.args.cell, "F5") << c.amount << " " << i.code;
        EXPECT_EQ(i.args.value, c.amount) << c.amount << " " << i.code;
      }
    }
    EXPECT_EQ(issues, *c.issue ? Lines{c.issue} : Lines{}) << c.amount;
  }
}

// A reference whose date cannot be read: the payment takes the due day's date,
// and the note (and the dry run's warning) names the cell and that date.
TEST(ImportReader, AReferenceWithoutADateIsNotedWithItsCellAndTheDateUsed) {
  // G4 has a full date, while H4 lacks the year and so counts as undated. The first payment keeps
  // its June column although it was paid on 10 July, and the second takes the due day, 5 July,
  // with a note.
  const std::string bytes = Sheet({{"B4", "1"}, {"C4", "Ana"}, {"G4", "10-jul-2026"}, {"H4", "10-julio"},
                                   {"G5", "120"}, {"H5", "120"}});
  auto sheet = ReadImportRows(bytes, 12000, 5, 1, 2026);
  ASSERT_TRUE(sheet) << sheet.error().Text();
  ASSERT_EQ(sheet->rows.size(), 1u);
  const ImportRow& row = sheet->rows[0];
  ASSERT_EQ(row.payments.size(), 2u);
  EXPECT_EQ(row.payments[0].paid_at, Day(2026, 7, 10));
  EXPECT_EQ(row.payments[1].paid_at, Day(2026, 7, 5));
  EXPECT_EQ(NoteLines(row.warnings), Lines{"AMBIGUOUS_DATE cell=H4 value=10-julio date=2026-07-05"});
  // The day given to the analysis lies after both payment dates, so neither is in the future.
  auto analysis = AnalyzeSheet(bytes, 12000, 5, 2026, Day(2026, 12, 1), nullptr);
  ASSERT_TRUE(analysis);
  Lines dates;
  for (const auto& w : analysis->warnings) {
    if (w.code == "AMBIGUOUS_DATE") dates.push_back(w.code + NoteArgsLine(w.args));
  }
  EXPECT_EQ(dates, Lines{"AMBIGUOUS_DATE cell=H4 value=10-julio date=2026-07-05"});
}

// Rows without cells between the houses: the reader drops them with the amount
// row below them, the dry run names the amounts below a blank row as an error
// (AMOUNTS_WITHOUT_HOUSE on the amounts' row), and the houses after them read
// as usual.
TEST(ImportReader, RowsWithoutCellsAreDroppedWithTheAmountRowBelowThem) {
  using Cells = std::vector<std::pair<std::string, std::string>>;
  // With the header in row 3, a sheet whose first cells are in row 5 has an empty row 4. Amounts
  // below such a gap must not be given to the next house, so each house read is expected to have
  // exactly one payment.
  struct Case {
    const char* what;
    Cells cells;
    std::vector<int> house_rows;  // the house rows read, with a payment each
    std::vector<std::string> errors;  // "<row>:<code>" of the dry run
  } cases[] = {
      {"empty rows before the house", {{"B9", "1"}, {"C9", "Ana"}, {"F10", "120"}}, {9}, {}},
      {"an amount row below an empty row", {{"F5", "120"}, {"B6", "1"}, {"C6", "Ana"}, {"F7", "120"}}, {6},
       {"5:AMOUNTS_WITHOUT_HOUSE"}},
      {"two amount rows below an empty row",
       {{"F5", "120"}, {"F6", "80"}, {"B7", "1"}, {"C7", "Ana"}, {"F8", "120"}}, {7}, {"5:AMOUNTS_WITHOUT_HOUSE"}},
      {"empty rows between the houses",
       {{"B4", "1"}, {"C4", "Ana"}, {"F5", "120"}, {"B40", "2"}, {"C40", "Beto"}, {"G41", "120"}}, {4, 40}, {}},
  };
  // With two amount rows below one gap, the dry run reports the first alone: rows 5 and 6 both
  // hold amounts, and the expected error is the one on row 5.
  for (const auto& c : cases) {
    const std::string bytes = Sheet(c.cells);
    auto sheet = ReadImportRows(bytes, 12000, 5, 1, 2025);
    ASSERT_TRUE(sheet) << c.what << ": " << sheet.error().Text();
    std::vector<int> read;
    for (const auto& row : sheet->rows) {
      read.push_back(row.index);
      // A second payment here would mean that amounts from the dropped row had reached a house.
      EXPECT_EQ(row.payments.size(), 1u) << c.what << ", row " << row.index;
    }
    EXPECT_EQ(read, c.house_rows) << c.what;
    auto analysis = AnalyzeSheet(bytes, 12000, 5, 2025, Day(2026, 1, 1), nullptr);
    ASSERT_TRUE(analysis) << c.what << ": " << analysis.error().Text();
    std::vector<std::string> errors;
    for (const auto& issue : analysis->errors) errors.push_back(std::to_string(issue.index) + ":" + issue.code);
    EXPECT_EQ(errors, c.errors) << c.what;
  }
}

// The generated template must pass the import's own header check and give its sample house back.
// The template is made without a year, so the payment takes May of the year given to the reader.
TEST(ImportReader, TemplateReadsBackAsItsSamplePayment) {
  auto bytes = GenerateImportTemplate();
  ASSERT_TRUE(bytes) << bytes.error().Text();
  auto sheet = ReadImportRows(*bytes, 12000, 5, 1, 2025);
  ASSERT_TRUE(sheet) << sheet.error().Text();
  ASSERT_EQ(sheet->rows.size(), 1u);
  const ImportRow& row = sheet->rows[0];
  EXPECT_EQ(row.house_id, "1");
  EXPECT_EQ(row.owner_name, "Juan Pérez");
  EXPECT_EQ(row.phone, "6000-0000");
  EXPECT_EQ(row.email, "juan.perez@ejemplo.com");
  // The sample amount has no reference, so its date is the due day, 5 May 2025, and its reference
  // is the default one.
  EXPECT_EQ(AllNoteLines(row.warnings), Lines{"DATE_DUE_DAY cell=F5 value=120.00 date=2025-05-05"});
  ASSERT_EQ(row.payments.size(), 1u);
  EXPECT_EQ(row.payments[0].month, "2025-05");
  EXPECT_EQ(row.payments[0].amount, 12000);
  EXPECT_EQ(row.payments[0].reference, "IMPORTADO");
}

// Builds payments from month and amount alone, with the same date and reference for all. The last
// field is the batch ID, left empty so that a filled one afterwards must come from the split.
std::vector<ImportPayment> Pays(std::vector<std::pair<const char*, std::int64_t>> list) {
  std::vector<ImportPayment> out;
  for (auto& [m, a] : list) out.push_back({m, a, Day(2025, 5, 5), "IMPORTADO", ""});
  return out;
}

// Keeps the order of the result, so the comparisons below also fix the order in which the split
// returns its parts.
std::vector<std::string> Months(const SplitResult& r) {
  std::vector<std::string> out;
  for (const auto& p : r.payments) out.push_back(p.month + "=" + std::to_string(p.amount));
  return out;
}

TEST(OversizeSplit, SpreadsAmountsOverFreeMonths) {
  using V = std::vector<std::string>;
  // 36000 at a fee of 12000 fills three months from the payment's own. One note records the split
  // as a whole.
  auto three = SplitOversizePayments(Pays({{"2025-05", 36000}}), 12000, 1);
  EXPECT_EQ(Months(three), (V{"2025-05=12000", "2025-06=12000", "2025-07=12000"}));
  ASSERT_EQ(NoteLines(three.notes), V{"PAYMENT_SPLIT month=2025-05 count=3 amount=36000"});
  // The batch ID holds the first and last month as year and month, 2505 and 2507, and a tail of
  // four characters. All parts of one split share it, which ties them together afterwards.
  EXPECT_TRUE(three.payments[0].batch_id.starts_with("LOTE-2505-2507-")) << three.payments[0].batch_id;
  EXPECT_EQ(three.payments[0].batch_id.size(), std::string("LOTE-2505-2507-").size() + 4);
  EXPECT_EQ(three.payments[2].batch_id, three.payments[0].batch_id);

  // What is left over goes into the last month: 30000 is two fees and 6000.
  EXPECT_EQ(Months(SplitOversizePayments(Pays({{"2025-05", 30000}}), 12000, 1)),
            (V{"2025-05=12000", "2025-06=12000", "2025-07=6000"}));
  // An amount equal to the fee is no oversize, so it gets neither a note nor a batch ID. One cent
  // more is enough to open a second month.
  auto exact = SplitOversizePayments(Pays({{"2025-05", 12000}}), 12000, 1);
  EXPECT_EQ(Months(exact), V{"2025-05=12000"});
  EXPECT_TRUE(exact.notes.empty());
  EXPECT_TRUE(exact.payments[0].batch_id.empty());
  EXPECT_EQ(Months(SplitOversizePayments(Pays({{"2025-05", 12001}}), 12000, 1)), (V{"2025-05=12000", "2025-06=1"}));
  // June is held by a payment that fits the fee, so the split steps over it to July and August.
  // The result follows the order of the payments given, which puts June last.
  EXPECT_EQ(Months(SplitOversizePayments(Pays({{"2025-05", 36000}, {"2025-06", 12000}}), 12000, 1)),
            (V{"2025-05=12000", "2025-07=12000", "2025-08=12000", "2025-06=12000"}));
  // A payment that is itself oversize does not hold its month in advance. May's 24000 takes May
  // and June, and June's 24000 then finds July and August free.
  EXPECT_EQ(Months(SplitOversizePayments(Pays({{"2025-05", 24000}, {"2025-06", 24000}}), 12000, 1)),
            (V{"2025-05=12000", "2025-06=12000", "2025-07=12000", "2025-08=12000"}));
  // The last argument is the earliest month a split may use: with 9, the parts of a May payment
  // start in September.
  EXPECT_EQ(Months(SplitOversizePayments(Pays({{"2025-05", 24000}}), 12000, 9)), (V{"2025-09=12000", "2025-10=12000"}));
  // The split crosses the end of the year and goes on in January.
  EXPECT_EQ(Months(SplitOversizePayments(Pays({{"2025-12", 36000}}), 12000, 1)),
            (V{"2025-12=12000", "2026-01=12000", "2026-02=12000"}));
  // The earliest month binds only splits, so a payment within the fee stays in July.
  EXPECT_EQ(Months(SplitOversizePayments(Pays({{"2025-07", 6000}}), 12000, 9)), V{"2025-07=6000"});
  // A fee of zero gives no size to split by, and the payment comes back whole.
  EXPECT_EQ(Months(SplitOversizePayments(Pays({{"2025-05", 36000}}), 0, 1)), V{"2025-05=36000"});
}

TEST(OversizeSplit, StopsAtTheEndOfTheFollowingYear) {
  // 100 fees from December: December 2025 and the twelve months of 2026 take
  // 13 of them; the rest is left out with a note.
  auto r = SplitOversizePayments(Pays({{"2025-12", 100 * 1000}}), 1000, 1);
  ASSERT_EQ(r.payments.size(), 13u);
  EXPECT_EQ(r.payments.back().month, "2026-12");
  EXPECT_EQ(NoteLines(r.notes), (Lines{"PAYMENT_SPLIT month=2025-12 count=13 amount=100000",
                                       "PAYMENT_SPLIT_REST month=2025-12 year=2026 amount=100000 rest=87000"}));
}

class ImportWorkbooks : public ::testing::Test {
 protected:
  void SetUp() override {
    // The script writes the workbook anew before each test, into a directory that belongs to the
    // test's own fixture object.
    ASSERT_TRUE(testsupport::RunPython(TOLVIA_IMPORT_WORKBOOK_SCRIPT,
                                       "typical " + testsupport::ShellQuote(dir_.File("typical.xlsx"))));
  }
  // Holds the expectations for the typical workbook in one place, so that both writers are held to
  // the same result. A failed ASSERT leaves only this helper, which is enough as the tests call it
  // last.
  static void ExpectTypical(const ImportSheet& sheet) {
    ASSERT_EQ(sheet.rows.size(), 4u);
    const ImportRow& ana = sheet.rows[0];
    EXPECT_EQ(ana.index, 4);
    EXPECT_EQ(ana.owner_name, "Ana María Díaz");
    EXPECT_EQ(ana.phone, "6000-0000");
    EXPECT_EQ(ana.email, "ana@example.com");
    ASSERT_EQ(ana.payments.size(), 3u);
    EXPECT_EQ(ana.payments[0].month, "2025-05");
    EXPECT_EQ(ana.payments[0].paid_at, Day(2025, 5, 10));
    EXPECT_EQ(ana.payments[0].amount, 12000);
    EXPECT_EQ(ana.payments[1].month, "2025-06");
    EXPECT_EQ(ana.payments[1].reference, "TRF 123");
    // A December payment made on 3 January 2026 stays in December 2025, the month of its column.
    EXPECT_EQ(ana.payments[2].month, "2025-12");
    EXPECT_EQ(ana.payments[2].paid_at, Day(2026, 1, 3));

    ASSERT_EQ(sheet.skip_reasons.size(), 1u);
    EXPECT_EQ(sheet.skip_reasons[0].reason, "compound house ID: 12-3");

    const ImportRow& luis = sheet.rows[1];
    EXPECT_EQ(luis.house_id, "A-7");
    EXPECT_EQ(luis.phone, "6222-2222");
    EXPECT_EQ(luis.email, "");
    // One amount of 36000 under July, at a fee of 12000, becomes payments for July, August and
    // September. The note on the undated reference comes before the one on the split, since cells
    // are read before amounts are spread.
    ASSERT_EQ(luis.payments.size(), 3u);
    EXPECT_EQ(luis.payments[0].month, "2025-07");
    EXPECT_EQ(luis.payments[2].month, "2025-09");
    EXPECT_EQ(luis.payments[0].reference, "pagado");
    EXPECT_EQ(NoteLines(luis.warnings), (Lines{"AMBIGUOUS_DATE cell=H8 value=pagado date=2025-07-05",
                                              "PAYMENT_SPLIT month=2025-07 count=3 amount=36000"}));

    // The amount stands in the house's own row 10, so it is noted and not taken. The broken e-mail
    // is cleared, which does not keep the house from being read.
    const ImportRow& nine = sheet.rows[2];
    EXPECT_EQ(nine.house_id, "9");
    EXPECT_TRUE(nine.payments.empty());
    EXPECT_EQ(NoteLines(nine.warnings),
              (Lines{"EMAIL_CLEARED cell=E10 value=malo@", "AMOUNT_IN_HOUSE_ROW cell=F10 value=120.00"}));
    // A house without an owner's name is still read, with an empty name.
    EXPECT_EQ(sheet.rows[3].house_id, "10");
    EXPECT_EQ(sheet.rows[3].owner_name, "");
  }
  TempDir dir_;
};

TEST_F(ImportWorkbooks, ReadsAWorkbookWrittenByOpenpyxl) {
  auto sheet = ReadImportRows(ReadFile(dir_.File("typical.xlsx")), 12000, 5, 1, 2025);
  ASSERT_TRUE(sheet) << sheet.error().Text();
  ExpectTypical(*sheet);
}

TEST_F(ImportWorkbooks, ReadsTheSameWorkbookRewrittenByLibreOffice) {
  // The converted file goes to a directory of its own, away from the workbook it is made from.
  TempDir out;
  std::string converted = testsupport::ConvertWithLibreOffice(dir_.File("typical.xlsx"), out.path(), "xlsx");
  ASSERT_FALSE(converted.empty());
  auto sheet = ReadImportRows(ReadFile(converted), 12000, 5, 1, 2025);
  ASSERT_TRUE(sheet) << sheet.error().Text();
  ExpectTypical(*sheet);
}

// Workbooks kept by hand: the data sheet after a sheet of instructions,
// amounts typed as texts with a decimal comma, a date with the month's name and
// a TOTAL row, read alike as openpyxl wrote them and as LibreOffice rewrote them.
class HandKeptWorkbooks : public ::testing::Test {
 protected:
  void SetUp() override {
    // Both workbooks are written for each test, although a test reads just one of them. The last
    // argument is the year, the same as the tests pass to the reader.
    ASSERT_TRUE(testsupport::RunPython(TOLVIA_IMPORT_WORKBOOK_SCRIPT,
                                       "handkept " + testsupport::ShellQuote(dir_.File("handkept.xlsx")) + " 2026"));
    ASSERT_TRUE(testsupport::RunPython(TOLVIA_IMPORT_WORKBOOK_SCRIPT,
                                       "misnamed " + testsupport::ShellQuote(dir_.File("misnamed.xlsx"))));
  }
  // Both workbooks as openpyxl wrote them and as LibreOffice rewrote them.
  std::vector<std::pair<std::string, std::string>> Versions(const std::string& name) {
    std::string converted = testsupport::ConvertWithLibreOffice(dir_.File(name + ".xlsx"), out_.path(), "xlsx");
    // An EXPECT is used because a function that returns a value cannot contain an ASSERT. A failed
    // conversion is recorded here, and the caller still goes on.
    EXPECT_FALSE(converted.empty());
    return {{"openpyxl", ReadFile(dir_.File(name + ".xlsx"))}, {"LibreOffice", ReadFile(converted)}};
  }
  TempDir dir_;
  TempDir out_;
};

TEST_F(HandKeptWorkbooks, ReadsTheDataSheetAsItsKeeperMeantIt) {
  // The name of the writer goes into each message, as the same checks run on both versions.
  for (const auto& [writer, bytes] : Versions("handkept")) {
    auto sheet = ReadImportRows(bytes, 8500, 5, 1, 2026);
    ASSERT_TRUE(sheet) << writer << ": " << sheet.error().Text();
    ASSERT_EQ(sheet->rows.size(), 2u) << writer;
    const ImportRow& ana = sheet->rows[0];
    ASSERT_GE(ana.payments.size(), 2u) << writer;
    EXPECT_EQ(ana.payments[0].month, "2026-05") << writer;
    EXPECT_EQ(ana.payments[0].amount, 8500) << writer << ": \"85,00\" is 85.00";
    // Paid on 10 July for the May column: the date with the month's name is read, and the month
    // stays that of the column.
    EXPECT_EQ(ana.payments[0].paid_at, Day(2026, 7, 10)) << writer;
    std::int64_t june = 0;
    // Adds up what is not in May, as the June amount is spread over months. 125050 at 8500 gives
    // 14 full parts and one of 6050, the 15 of the note below.
    for (const auto& p : ana.payments) june += p.month == "2026-05" ? 0 : p.amount;
    EXPECT_EQ(june, 125050) << writer << ": \"1.250,50\" is 1,250.50, spread from June";
    EXPECT_EQ(NoteLines(ana.warnings), (Lines{"AMOUNT_AMBIGUOUS cell=H5 value=1,250",
                                              "PAYMENT_SPLIT month=2026-06 count=15 amount=125050"}))
        << writer;
    const ImportRow& beto = sheet->rows[1];
    ASSERT_EQ(beto.payments.size(), 1u) << writer;
    EXPECT_EQ(beto.payments[0].amount, 8500) << writer;
    EXPECT_EQ(beto.payments[0].paid_at, Day(2026, 5, 4)) << writer;
    ASSERT_EQ(sheet->skip_reasons.size(), 1u) << writer;
    // The TOTAL in row 8 is skipped with a reason and is not counted among the two houses.
    EXPECT_EQ(sheet->skip_reasons[0].index, 8) << writer;
    EXPECT_EQ(sheet->skip_reasons[0].reason, "totals row: TOTAL") << writer;

    auto analysis = AnalyzeSheet(bytes, 8500, 5, 2026, Day(2026, 12, 1), nullptr);
    ASSERT_TRUE(analysis) << writer << ": " << analysis.error().Text();
    EXPECT_TRUE(analysis->errors.empty()) << writer << ": " << analysis->errors.front().code;
    Lines warnings;
    for (const auto& w : analysis->warnings) warnings.push_back(std::to_string(w.index) + " " + w.code + NoteArgsLine(w.args));
    // The dry run reports the June amount as oversize under its own cell, where the reader notes
    // the finished split. Issues come in the order of the rows, and the ambiguous H5 is reported
    // by both.
    EXPECT_EQ(warnings, (Lines{"4 OVERSIZE_PAYMENT cell=G5 value=1.250,50 month=2026-06 amount=125050",
                               "4 AMOUNT_AMBIGUOUS cell=H5 value=1,250", "8 TOTALS_ROW cell=B8 value=TOTAL"}))
        << writer;
  }
}

TEST_F(HandKeptWorkbooks, AHeaderThatDoesNotMatchNamesTheSheetItRead) {
  for (const auto& [writer, bytes] : Versions("misnamed")) {
    auto sheet = ReadImportRows(bytes, 8500, 5, 1, 2026);
    ASSERT_FALSE(sheet) << writer;
    EXPECT_EQ(sheet.error().Text(),
              "missing required column \"NOMBRE\" at position 3, got \"NOMBRES\" (sheet \"Pagos\")")
        << writer;
    // The reader refuses a wrong header outright, while the dry run succeeds and carries it as its
    // single error. The cell, the title found, the sheet and the title expected travel as separate
    // arguments, so a message can be worded from them.
    auto analysis = AnalyzeSheet(bytes, 8500, 5, 2026, Day(2026, 12, 1), nullptr);
    ASSERT_TRUE(analysis) << writer;
    ASSERT_EQ(analysis->errors.size(), 1u) << writer;
    const ValidationIssue& issue = analysis->errors[0];
    EXPECT_EQ(issue.code, "MISSING_HEADERS") << writer;
    EXPECT_EQ(NoteArgsLine(issue.args), " cell=C3 value=NOMBRES sheet=Pagos expected=NOMBRE") << writer;
  }
}

// Workbooks as a treasurer keeps them: a sheet per year, in either order and
// with or without the year in its name; amounts typed "1.250"; formula cells
// that openpyxl stores without a calculated value; a date cell showing its
// bare serial number; amounts without a date and dates of another year. Each
// as openpyxl wrote it and as LibreOffice rewrote it.
class TreasurerWorkbooks : public ::testing::Test {
 protected:
  std::vector<std::pair<std::string, std::string>> Versions(const std::string& mode, const std::string& args = "") {
    // The counter gives each call a file of its own. One test asks for the same mode several times
    // with other arguments, and would otherwise write over the earlier workbook.
    const std::string path = dir_.File(mode + std::to_string(++made_) + ".xlsx");
    EXPECT_TRUE(testsupport::RunPython(TOLVIA_IMPORT_WORKBOOK_SCRIPT,
                                       mode + " " + testsupport::ShellQuote(path) + (args.empty() ? "" : " " + args)));
    std::string converted = testsupport::ConvertWithLibreOffice(path, out_.path(), "xlsx");
    EXPECT_FALSE(converted.empty());
    return {{"openpyxl", ReadFile(path)}, {"LibreOffice", ReadFile(converted)}};
  }
  // Counts payments by the year at the start of their month key, not by the day they were paid,
  // which may lie in another year.
  static std::size_t Payments(const ImportSheet& sheet, int year) {
    std::size_t n = 0;
    for (const auto& row : sheet.rows) {
      for (const auto& p : row.payments) n += p.month.starts_with(std::to_string(year) + "-") ? 1 : 0;
    }
    return n;
  }
  TempDir dir_;
  TempDir out_;
  int made_ = 0;
};

TEST_F(TreasurerWorkbooks, TheSheetOfTheChosenYearIsReadAndNamed) {
  // In the named cases the year stands in the sheet's name. In the plain ones Hoja A is the first
  // sheet whatever year it holds, so the expected names change with the order.
  struct Case {
    const char* order;
    const char* named;
    std::string sheet2025, sheet2026;
  } cases[] = {
      {"2025-first", "named", "Cuotas 2025", "Cuotas 2026"},
      {"2026-first", "named", "Cuotas 2025", "Cuotas 2026"},
      {"2025-first", "plain", "Hoja A", "Hoja B"},  // by the year of its dates
      {"2026-first", "plain", "Hoja B", "Hoja A"},
  };
  for (const auto& c : cases) {
    for (const auto& [writer, bytes] : Versions("yearsheets", std::string(c.order) + " " + c.named)) {
      const std::string what = writer + " " + c.order + " " + c.named;
      auto y2026 = ReadImportRows(bytes, 8500, 5, 1, 2026);
      ASSERT_TRUE(y2026) << what << ": " << y2026.error().Text();
      EXPECT_EQ(y2026->sheet, c.sheet2026) << what;
      // The two sheets differ in size, 10 houses with 41 payments against 2 with 3, so reading the
      // wrong one cannot pass by chance.
      EXPECT_EQ(y2026->rows.size(), 10u) << what;
      EXPECT_EQ(Payments(*y2026, 2026), 41u) << what;
      auto y2025 = ReadImportRows(bytes, 8500, 5, 1, 2025);
      ASSERT_TRUE(y2025) << what;
      EXPECT_EQ(y2025->sheet, c.sheet2025) << what;
      EXPECT_EQ(y2025->rows.size(), 2u) << what;
      EXPECT_EQ(Payments(*y2025, 2025), 3u) << what;

      auto analysis = AnalyzeSheet(bytes, 8500, 5, 2026, Day(2026, 12, 31), nullptr);
      ASSERT_TRUE(analysis) << what;
      EXPECT_EQ(analysis->sheet, c.sheet2026) << what;
      for (const auto& w : analysis->warnings) EXPECT_NE(w.code, issue::kSheetOtherYear) << what;
      // No sheet of 2027: the first is of another year, an error; the reader refuses it.
      auto other = AnalyzeSheet(bytes, 8500, 5, 2027, Day(2027, 12, 31), nullptr);
      ASSERT_TRUE(other) << what;
      // When no sheet fits the year, the issue names the first sheet and its year, which depends
      // on the order in the workbook.
      const bool first_is_2025 = std::string(c.order) == "2025-first";
      ASSERT_FALSE(other->errors.empty()) << what;
      EXPECT_EQ(other->errors[0].code, issue::kSheetOtherYear) << what;
      EXPECT_EQ(NoteArgsLine(other->errors[0].args),
                " sheet=" + (first_is_2025 ? c.sheet2025 : c.sheet2026) + " year=" + (first_is_2025 ? "2025" : "2026"))
          << what;
      // The same case in the reader is a refusal, and its field tells the interface that the year
      // of the sheet is the reason.
      auto y2027 = ReadImportRows(bytes, 8500, 5, 1, 2027);
      ASSERT_FALSE(y2027) << what;
      EXPECT_EQ(y2027.error().Field(), kImportSheetYearField) << what;
    }
  }
}

TEST_F(TreasurerWorkbooks, EveryCellTheImportCannotTakeAsWrittenIsNoted) {
  for (const auto& [writer, bytes] : Versions("treasurer")) {
    auto sheet = ReadImportRows(bytes, 8500, 5, 1, 2026);
    ASSERT_TRUE(sheet) << writer << ": " << sheet.error().Text();
    ASSERT_EQ(sheet->rows.size(), 2u) << writer;
    // The only difference expected between the two versions: the formula cells I5 and F7 have a
    // value after LibreOffice, and none as openpyxl stores them.
    const bool calculated = writer == "LibreOffice";  // it calculates the formulas as it opens the file
    const ImportRow& ana = sheet->rows[0];
    Lines months;
    for (const auto& p : ana.payments) months.push_back(p.month + " " + base::FormatDate(p.paid_at) + " " + std::to_string(p.amount));
    // Each line holds the month, the day paid and the cents. The date of December 2025 is kept as
    // written and only noted, as a payment may well have been made in another year than the
    // import's.
    Lines expected_months = {"2026-05 2026-06-10 8500", "2026-06 2025-12-28 8500", "2026-07 2026-07-05 8500"};
    if (calculated) expected_months.push_back("2026-08 2026-08-05 8500");
    EXPECT_EQ(months, expected_months) << writer << ": the serial number 46183 is 10 June 2026";
    Lines notes = AllNoteLines(ana.warnings);
    // Cuts the value out of each note and keeps the date: "DATE_FROM_NUMBER cell=F4 value=46183
    // date=2026-06-10" becomes "DATE_FROM_NUMBER cell=F4 date=2026-06-10". A note without a value
    // stays whole, since the cut then finds nothing.
    for (auto& n : notes) n = n.substr(0, n.find(" value=")) + (n.find(" date=") == std::string::npos ? "" : n.substr(n.find(" date=")));
    Lines expected = {"DATE_FROM_NUMBER cell=F4 date=2026-06-10", "DATE_OTHER_YEAR cell=G4 date=2025-12-28",
                      "DATE_DUE_DAY cell=H5 date=2026-07-05",
                      calculated ? "DATE_DUE_DAY cell=I5 date=2026-08-05" : "FORMULA_WITHOUT_VALUE cell=I5",
                      "AMOUNT_AMBIGUOUS cell=J5"};
    EXPECT_EQ(notes, expected) << writer;
    // One note is compared in full, so the serial number the cell showed is checked as well.
    EXPECT_EQ(AllNoteLines(ana.warnings)[0], "DATE_FROM_NUMBER cell=F4 value=46183 date=2026-06-10") << writer;
    const ImportRow& beto = sheet->rows[1];
    // A formula without a stored value gives no payment and a note on its cell. It must not pass
    // for an empty cell, or the amount would be lost without a word.
    if (calculated) {
      ASSERT_EQ(beto.payments.size(), 1u) << writer;
      EXPECT_EQ(beto.payments[0].amount, 8500) << writer;
      EXPECT_TRUE(beto.warnings.empty()) << writer;
    } else {
      EXPECT_TRUE(beto.payments.empty()) << writer;
      EXPECT_EQ(AllNoteLines(beto.warnings), Lines{"FORMULA_WITHOUT_VALUE cell=F7"}) << writer;
    }

    auto analysis = AnalyzeSheet(bytes, 8500, 5, 2026, Day(2026, 12, 31), nullptr);
    ASSERT_TRUE(analysis) << writer;
    EXPECT_TRUE(analysis->errors.empty()) << writer << ": " << analysis->errors.front().code;
    Lines warnings;
    for (const auto& w : analysis->warnings) {
      if (w.code != issue::kMissingEmail && w.code != issue::kMissingPhone) {
        warnings.push_back(std::to_string(w.index) + " " + w.code + " " + w.args.cell);
      }
    }
    Lines expected_warnings = {"4 DATE_FROM_NUMBER F4", "4 DATE_OTHER_YEAR G4", "4 DATE_DUE_DAY H5",
                               calculated ? "4 DATE_DUE_DAY I5" : "4 FORMULA_WITHOUT_VALUE I5", "4 AMOUNT_AMBIGUOUS J5",
                               calculated ? "" : "6 FORMULA_WITHOUT_VALUE F7"};
    // The last entry is an empty text when the formulas have values, as F7 then gives no warning.
    // It has to be removed before the lists are compared.
    if (calculated) expected_warnings.pop_back();
    EXPECT_EQ(warnings, expected_warnings) << writer;
  }
}

// The reader under workbooks built to break it: dates the calendar cannot
// hold, numbers no format can show, shared-string indices that are not
// numbers, rows out to the last column, more rows and cells than the import
// takes, and calls whose context has ended.

// References whose date the import cannot hold, or that are no whole date.
const char* kNoDate[] = {"15/05/9999", "15/07/2263", "15/05/1677", "1000/06/15", "15/06/20251",
                         "15/06/2025X", "31/12/1899", "01/01/2201"};

// The refused dates lie outside the years 1900 to 2200 or are followed directly by more
// characters. They fail with the same error as text without any date, so callers need only one
// fallback.
TEST(ImportHostileReferences, DatesOutsideTheCalendarOrNotWholeAreNoDate) {
  for (const char* text : kNoDate) {
    auto got = ParseReferenceFlexible(text);
    ASSERT_FALSE(got) << text << " read as " << base::FormatDate(got->date);
    EXPECT_EQ(got.error().Text(), "no date found in reference") << text;
  }
  // The day or the year is complete here, but a digit, a slash or a letter comes right after it.
  // The parser must refuse the whole text and not read the part that fits.
  for (const char* text : {"2025-06-155", "15/06/2025/7", "2025/06/15abc"}) {
    EXPECT_FALSE(ParseReferenceFlexible(text)) << text;
  }
  // The first and last day of the accepted range still pass. After a full date a hyphen starts the
  // reference, so "15/06/2025-1" gives the reference "1", and a no-break space, written as its two
  // UTF-8 bytes, does the same.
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

// Each payment must survive its bad reference: it keeps the month of its column, takes the due day
// and carries the original text as its reference.
TEST(ImportHostileReferences, ARowWithDatesOutOfRangeFallsBackToTheDueDay) {
  // One house paying 120 every month, each month's reference one of the dates above.
  std::vector<std::pair<std::string, std::string>> cells = {{"B4", "1"}, {"C4", "Dueño Uno"}};
  const std::string columns = "FGHIJKLM";
  // Row 4 gets the references and row 5 the amounts, one column for each entry of kNoDate. A
  // further entry would need a further month column.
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
    const int month = 5 + static_cast<int>(k);
    EXPECT_EQ(payments[k].month, fmt::format("2025-{:02d}", month)) << kNoDate[k];
    // The due day 31 is clamped to each month's length, which gives 31 May and then 30 June.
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
  // One warning is expected for each column, so none may be merged or dropped. The number in the
  // message is the column counted from 1, and F is 6.
  ASSERT_EQ(ambiguous.size(), columns.size());
  EXPECT_EQ(ambiguous[0], "column 6: could not parse a date from \"15/05/9999\", using due-day fallback");
  // The fallback dates all lie in 2025, before the day passed to the analysis. A future date could
  // only come from one of the bad references having been accepted.
  for (const auto& e : analysis->errors) EXPECT_NE(e.code, "FUTURE_DATE") << e.message;
}

// The year 9999 has to end in an error and not in a date that has wrapped round. The second check
// shows that the clamping to the month's end still works for years within range.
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
  // The workbooks are large, up to a million rows, so they are written once and shared. No test
  // may change them.
  static void SetUpTestSuite() {
    dir_ = new TempDir();
    ASSERT_TRUE(testsupport::RunPython(TOLVIA_HOSTILE_WORKBOOK_SCRIPT, testsupport::ShellQuote(dir_->path())));
  }
  // Deletes the directory object after the last test of the suite and clears the pointer with it.
  static void TearDownTestSuite() {
    delete dir_;
    dir_ = nullptr;
  }
  static std::string Bytes(const std::string& name) { return ReadFile(dir_->File(name + ".xlsx")); }
  static TempDir* dir_;
};
TempDir* HostileWorkbooks::dir_ = nullptr;

// The sheet holds 3 rows down to the header and 20000 more, each with a single cell in column
// 16384. Rows must be kept as lists of the cells they have, as filling the gaps would take about
// 328 million cells.
TEST_F(HostileWorkbooks, RowsKeepOnlyTheirCellsOutToTheLastColumn) {
  auto rows = ReadFirstSheet(Bytes("xfd_rows"));
  ASSERT_TRUE(rows) << rows.error().Text();
  ASSERT_EQ(rows->size(), 20003u);
  for (std::size_t r = 3; r < rows->size(); ++r) {
    const auto& cells = (*rows)[r].Cells();
    ASSERT_EQ(cells.size(), 1u) << "row " << r + 1;
    EXPECT_EQ(cells[0].column, 16384);
    EXPECT_EQ(cells[0].text, "1");
  }
  auto sheet = ReadImportRows(Bytes("xfd_rows"), 12000, 5, 1, 2025);
  ASSERT_TRUE(sheet) << sheet.error().Text();
  // A lone value in the last column is neither a house nor an amount in a month column, so the
  // import reads no rows and raises no error.
  EXPECT_TRUE(sheet->rows.empty());
}

// A workbook over a bound is refused as a whole, not cut short, and the message names the bound.
// The field tells the cell limit of the workbook layer from the import's own limit of house rows.
TEST_F(HostileWorkbooks, WorkbooksBeyondTheImportsBoundsAreRefusedNamingTheBound) {
  struct Case {
    const char* workbook;
    const char* error;
    const char* field;  // of the validation error
  } cases[] = {
      {"million_rows", "read sheet \"Pagos\": workbook cells exceed 400000 limit", xlsx::kCellLimitField},
      {"house_rows_over_limit", "house rows exceed 10000 limit", kImportHouseRowsField},
  };
  for (const auto& c : cases) {
    const std::string bytes = Bytes(c.workbook);
    auto sheet = ReadImportRows(bytes, 12000, 5, 1, 2025);
    ASSERT_FALSE(sheet) << c.workbook;
    EXPECT_EQ(sheet.error().Text(), c.error) << c.workbook;
    EXPECT_EQ(sheet.error().Code(), base::ErrorCode::kValidation) << c.workbook;
    EXPECT_EQ(sheet.error().Field(), c.field) << c.workbook;
  }
  // Rows without cells do not count towards the cell limit, so this sheet is read to its end.
  auto empty = ReadImportRows(Bytes("empty_rows"), 12000, 5, 1, 2025);
  ASSERT_TRUE(empty) << empty.error().Text();
  EXPECT_TRUE(empty->rows.empty()) << "a million rows without cells hold no house";
}

// The same first number limits cells and shared strings. To reach the text limit, the second case
// raises the cells to 3'000'000 and lowers the text to 2 shifted by 20 bits, which is 2097152
// bytes or 2 MB.
TEST_F(HostileWorkbooks, TheReaderStopsAtItsLimitsOfCellsTextAndSharedStrings) {
  struct Case {
    const char* workbook;
    xlsx::Limits limits;
    const char* error;
    const char* field;  // of the validation error
  } cases[] = {
      {"xfd_rows", {100, 64u << 20}, "workbook cells exceed 100 limit", xlsx::kCellLimitField},
      {"million_rows", {3'000'000, 2u << 20}, "workbook text exceeds 2MB limit", xlsx::kTextLimitField},
      {"shared_index", {1, 64u << 20}, "workbook shared strings exceed 1 limit", xlsx::kSharedStringLimitField},
  };
  for (const auto& c : cases) {
    auto wb = xlsx::Workbook::Open(Bytes(c.workbook), c.limits);
    // The limit may be hit while opening or while reading the rows. Both errors end up in one
    // result, so the checks of text, code and field need no second branch.
    auto rows = wb ? wb->Rows("Pagos") : base::Result<std::vector<xlsx::Row>>(base::Fail(wb.error()));
    ASSERT_FALSE(rows) << c.workbook;
    EXPECT_EQ(rows.error().Text(), c.error) << c.workbook;
    EXPECT_EQ(rows.error().Code(), base::ErrorCode::kValidation) << c.workbook;
    EXPECT_EQ(rows.error().Field(), c.field) << c.workbook;
    // Opened for the import, the workbook's refusal keeps the bound it names.
    if (!wb) EXPECT_EQ(ImportOpenFailureKind(wb.error()).field, c.field) << c.workbook;
  }
}

// An index that is not made of decimal digits alone gives an empty cell and not the string that
// its leading digits would name. Indices start at 0, so "1" is the second shared string.
TEST_F(HostileWorkbooks, ASharedStringIndexIsAWholeDecimalNumber) {
  auto rows = ReadFirstSheet(Bytes("shared_index"));
  ASSERT_TRUE(rows) << rows.error().Text();
  ASSERT_EQ(rows->size(), 4u);
  const xlsx::Row& row = (*rows)[3];
  // B..F hold "0x1", "0.5", "1e0", "-0", " 1x": empty cells; G holds "1".
  for (int col = 2; col <= 6; ++col) EXPECT_EQ(row.At(col), "") << "column " << col;
  EXPECT_EQ(row.At(7), "Dueño");
}

// Each pair of cells in rows 4 and 5 differs in how much it shows: 9.9E+307 above is 9.90E+307
// below. Column 6 + k walks from F to M.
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
  // Whatever such numbers lead to, a payment that is read must have a valid month key and a date
  // in a year the calendar holds.
  for (const auto& p : sheet->rows[0].payments) {
    EXPECT_TRUE(base::ParseMonthKey(p.month)) << p.month;
    EXPECT_TRUE(base::IsCalendarYear(base::ToCivil(p.paid_at).year)) << base::FormatDate(p.paid_at);
  }
}

// The cap keeps the answer small while the count stays exact: with 20000 warnings in all, the
// closing entry gives the number beyond kMaxListedIssues. It is the last element and has row 0.
TEST_F(HostileWorkbooks, TheDryRunListsTheFirstIssuesAndCountsTheRest) {
  auto analysis = AnalyzeSheet(Bytes("many_warnings"), 12000, 5, 2025, Day(2026, 1, 1), nullptr);
  ASSERT_TRUE(analysis) << analysis.error().Text();
  EXPECT_TRUE(analysis->errors.empty());
  ASSERT_EQ(analysis->warnings.size(), kMaxListedIssues + 1);
  EXPECT_EQ(analysis->warnings[0].code, "MISSING_EMAIL");
  EXPECT_EQ(analysis->warnings[0].index, 4);
  const auto& rest = analysis->warnings.back();
  EXPECT_EQ(rest.code, "MORE_ISSUES");
  EXPECT_EQ(rest.index, 0);
  EXPECT_EQ(rest.message, fmt::format("{} more warnings not listed", 20000 - kMaxListedIssues));
}

// Cancelling first means that both calls see an ended context from the start. Each must return an
// error that contains the cancellation text and no partial result.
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
  // Shows that the refusal came from the context, as the same bytes are read by the overload that
  // takes none.
  EXPECT_TRUE(ReadImportRows(bytes, 12000, 5, 1, 2025)) << "the same workbook reads on a live context";
}

}  // namespace
}  // namespace tolvia::application::payment
