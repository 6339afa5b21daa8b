#include "internal/application/payment/import_reader.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "internal/application/payment/import_analysis.hpp"
#include "internal/base/context.hpp"
#include "internal/base/text.hpp"
#include "internal/testsupport/workbooks.hpp"
#include "internal/xlsx/writer.hpp"

namespace tolvia::application::payment {
namespace {

using testsupport::ReadFile;
using testsupport::TempDir;

const char* kHeader[][2] = {{"B3", "NO. DE CASA"}, {"C3", "NOMBRE"},     {"D3", "CELULAR"},   {"E3", "CORREO"},
                            {"F3", "MAYO"},        {"G3", "JUNIO"},      {"H3", "JULIO"},     {"I3", "AGOSTO"},
                            {"J3", "SEPTIEMBRE"},  {"K3", "OCTUBRE"},    {"L3", "NOVIEMBRE"}, {"M3", "DICIEMBRE"},
                            {"P3", "ESTADO"}};

// A workbook of our own writer: the header row plus the given cells.
std::string Sheet(std::vector<std::pair<std::string, std::string>> cells, bool header = true) {
  xlsx::SheetWriter w;
  if (header) {
    for (auto& h : kHeader) (void)w.SetCellText(h[0], h[1]);
  }
  for (auto& [cell, text] : cells) (void)w.SetCellText(cell, text);
  return *w.WriteToBuffer();
}

base::Time Day(int y, int m, int d) { return base::FromCivil(y, m, d); }

TEST(ImportParsers, ReadAmountsAsCents) {
  struct Case {
    const char* text;
    std::int64_t cents;
  } cases[] = {{"B/. 1,200.50", 120050}, {"$80", 8000}, {"1,50", 15000}, {"80.005", 8001}, {"1.005", 100},
               {"0", 0},                 {"-5", -500},  {" 12 ", 1200},  {"1e2", 10000},  {".5", 50}};
  for (const auto& c : cases) {
    auto got = ParseAmount(c.text);
    ASSERT_TRUE(got) << c.text;
    EXPECT_EQ(*got, c.cents) << c.text;
  }
  for (const char* bad : {"abc", "", "1.2.3", "12abc", "0x10", "1e"}) EXPECT_FALSE(ParseAmount(bad)) << bad;
  EXPECT_EQ(*ParseAmount("1e300"), 0) << "a value that does not fit counts as not positive";
  EXPECT_EQ(*ParseAmount("inf"), 0);
}

TEST(ImportParsers, ReadReferencesWithTheirDates) {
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
  };
  for (const auto& c : cases) {
    auto got = ParseReferenceFlexible(c.text);
    ASSERT_TRUE(got) << c.text << ": " << got.error().Text();
    EXPECT_EQ(got->date, c.date) << c.text;
    EXPECT_EQ(got->reference, c.reference) << c.text;
  }
  EXPECT_EQ(ParseReferenceFlexible("  ").error().Text(), "empty reference text");
  for (const char* bad : {"pagado", "31/02/2025", "15/13/2025", "15/06/202", "2025-13-01"}) {
    auto got = ParseReferenceFlexible(bad);
    ASSERT_FALSE(got) << bad;
    EXPECT_EQ(got.error().Text(), "no date found in reference");
  }
}

TEST(ImportParsers, PaymentCellTakesTheImportYearAndTheColumnMonth) {
  // Target 2025, due day 31: May falls on the 31st, June on the 30th.
  auto may = ParsePaymentCell("", "120", 5, 31, 2025);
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
  auto june_ref = **ParsePaymentCell("15/06/2025 - TRF 123", "120", 5, 5, 2025);
  EXPECT_EQ(june_ref.month, "2025-05");
  EXPECT_EQ(june_ref.reference, "TRF 123");

  auto undated = **ParsePaymentCell("pagado", "120", 5, 5, 2025);
  EXPECT_EQ(undated.paid_at, Day(2025, 5, 5));
  EXPECT_EQ(undated.reference, "pagado");

  EXPECT_FALSE(ParsePaymentCell("15/06/2025", "", 5, 5, 2025)->has_value());
  EXPECT_FALSE(ParsePaymentCell("", "0", 5, 5, 2025)->has_value());
  EXPECT_FALSE(ParsePaymentCell("", "-3", 5, 5, 2025)->has_value());
  auto bad = ParsePaymentCell("", "abc", 5, 5, 2025);
  ASSERT_FALSE(bad);
  EXPECT_TRUE(bad.error().Text().starts_with("parse amount \"abc\": ")) << bad.error().Text();
  EXPECT_EQ(ParsePaymentCell("", "1", 4, 5, 2025).error().Text(), "unknown month column 4");
}

TEST(ImportParsers, CleanContactsAndNames) {
  EXPECT_EQ(SanitizeName("  Ana \t María\n Díaz "), "Ana María Díaz");
  EXPECT_EQ(SanitizePhone("6000-0000 / 6111-1111"), "6000-0000");
  EXPECT_EQ(SanitizePhone("6000-0000\n6111-1111"), "6000-0000");
  EXPECT_EQ(GetSafeDayOfMonth(2024, 2, 31), 29);
  EXPECT_EQ(GetSafeDayOfMonth(2025, 2, 31), 28);
  EXPECT_EQ(GetSafeDayOfMonth(2025, 4, 0), 1);
  EXPECT_EQ(MonthNameFor("2025-09"), "SEPTIEMBRE");
  EXPECT_EQ(MonthNameFor("2025-13"), "2025-13");
  EXPECT_EQ(MonthNameFor("bad"), "bad");
  EXPECT_TRUE(IsCompoundHouseID("12-3"));
  EXPECT_FALSE(IsCompoundHouseID("12-3A"));
  EXPECT_FALSE(IsCompoundHouseID("12 - 3"));
  EXPECT_FALSE(IsCompoundHouseID("-3"));

  ImportRow moved;
  moved.email = "6222-2222";
  EmailFallback(moved);
  EXPECT_EQ(moved.phone, "6222-2222");
  EXPECT_EQ(moved.email, "");
  ImportRow kept;
  kept.phone = "6000-0000";
  kept.email = "6222-2222";
  EmailFallback(kept);
  EXPECT_EQ(kept.phone, "6000-0000");
  EXPECT_EQ(kept.email, "");
  // An e-mail written without "@" is no phone: it stays to be refused as an e-mail.
  ImportRow misspelt;
  misspelt.email = "juan.gmail.com";
  EmailFallback(misspelt);
  EXPECT_EQ(misspelt.phone, "");
  EXPECT_EQ(misspelt.email, "juan.gmail.com");
  SanitizeEmailSafe(misspelt);
  EXPECT_EQ(misspelt.email, "");
  ASSERT_EQ(misspelt.warnings.size(), 1u);
  EXPECT_EQ(misspelt.warnings[0], "email: invalid email format — cleared");
  ImportRow bad;
  bad.phone = "12";
  bad.email = "a@";
  SanitizePhoneSafe(bad);
  SanitizeEmailSafe(bad);
  EXPECT_EQ(bad.phone, "");
  EXPECT_EQ(bad.email, "");
  ASSERT_EQ(bad.warnings.size(), 2u);
  EXPECT_EQ(bad.warnings[0], "phone: phone number must have at least 7 digits — cleared");
  EXPECT_EQ(bad.warnings[1], "email: invalid email format — cleared");
}

TEST(ImportReader, ChecksTheHeaderRow) {
  EXPECT_TRUE(ReadImportRows(Sheet({{"C3", " nombre "}}), 12000, 5, 1, 2025));
  // Each refusal is a validation error of the field the interface words it by.
  struct Case {
    std::string file;
    std::int64_t fee;
    std::string error;  // the whole text, or its start when it ends in ": "
    const char* field;
  } cases[] = {
      {Sheet({{"B1", "x"}, {"B2", "y"}}, false), 12000, "sheet does not contain a valid header row",
       kImportHeaderRowField},
      {Sheet({{"C3", "NOMBRES"}}), 12000, "missing required column \"NOMBRE\" at position 3, got \"NOMBRES\"",
       kImportHeadersField},
      {Sheet({{"P3", ""}}), 12000, "missing required column \"ESTADO\" at position 16, got \"\"", kImportHeadersField},
      {Sheet({{"G3", "JULIO"}}), 12000, "missing required column \"JUNIO\" at position 7, got \"JULIO\"",
       kImportHeadersField},
      {Sheet({}), 0, "default monthly fee must be greater than zero", kImportFeeField},
      {"junk", 12000, "open import file: ", kImportFileField},
  };
  for (const auto& c : cases) {
    auto read = ReadImportRows(c.file, c.fee, 5, 1, 2025);
    ASSERT_FALSE(read) << c.error;
    if (c.error.ends_with(": ")) {
      EXPECT_TRUE(read.error().Text().starts_with(c.error)) << read.error().Text();
    } else {
      EXPECT_EQ(read.error().Text(), c.error);
    }
    EXPECT_EQ(read.error().Code(), base::ErrorCode::kValidation) << c.error;
    EXPECT_EQ(read.error().Field(), c.field) << c.error;
  }
}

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
  ASSERT_EQ(sheet->rows.size(), 4u);
  EXPECT_EQ(sheet->rows[0].house_id, "1");
  EXPECT_TRUE(sheet->rows[0].payments.empty());
  EXPECT_TRUE(sheet->rows[0].warnings.empty()) << "a dated reference alone is no amount";
  const ImportRow& beto = sheet->rows[1];
  EXPECT_EQ(beto.index, 5);
  ASSERT_EQ(beto.payments.size(), 1u);
  EXPECT_EQ(beto.payments[0].month, "2025-07");
  EXPECT_EQ(beto.payments[0].amount, 8000);
  ASSERT_EQ(beto.warnings.size(), 1u);
  EXPECT_TRUE(beto.warnings[0].starts_with("columna 7: parse amount \"abc\": ")) << beto.warnings[0];
  EXPECT_TRUE(beto.warnings[0].ends_with(" — pago omitido"));
  ASSERT_EQ(sheet->skip_reasons.size(), 1u);
  EXPECT_EQ(sheet->skip_reasons[0].index, 7);
  EXPECT_EQ(sheet->skip_reasons[0].reason, "compound house ID: 12-3");
  EXPECT_EQ(sheet->rows[2].house_id, "12-3A");
  const ImportRow& above = sheet->rows[3];
  EXPECT_TRUE(above.payments.empty());
  ASSERT_EQ(above.warnings.size(), 1u);
  EXPECT_EQ(above.warnings[0],
            "columna 6: amount \"120\" is in the house row and no amount row follows it — pago omitido");
}

// Rows without cells between the houses: the reader drops them with the amount
// row below them, the dry run says "missing or invalid house ID" only where an
// amount row follows one, and the houses after them read as usual.
TEST(ImportReader, RowsWithoutCellsAreDroppedWithTheAmountRowBelowThem) {
  using Cells = std::vector<std::pair<std::string, std::string>>;
  struct Case {
    const char* what;
    Cells cells;
    std::vector<int> house_rows;  // the house rows read, with a payment each
    std::vector<std::string> errors;  // "<row>:<code>" of the dry run
  } cases[] = {
      {"empty rows before the house", {{"B9", "1"}, {"C9", "Ana"}, {"F10", "120"}}, {9}, {}},
      {"an amount row below an empty row", {{"F5", "120"}, {"B6", "1"}, {"C6", "Ana"}, {"F7", "120"}}, {6},
       {"4:INVALID_HOUSE_ID"}},
      {"two amount rows below an empty row",
       {{"F5", "120"}, {"F6", "80"}, {"B7", "1"}, {"C7", "Ana"}, {"F8", "120"}}, {7}, {"4:INVALID_HOUSE_ID"}},
      {"empty rows between the houses",
       {{"B4", "1"}, {"C4", "Ana"}, {"F5", "120"}, {"B40", "2"}, {"C40", "Beto"}, {"G41", "120"}}, {4, 40}, {}},
  };
  for (const auto& c : cases) {
    const std::string bytes = Sheet(c.cells);
    auto sheet = ReadImportRows(bytes, 12000, 5, 1, 2025);
    ASSERT_TRUE(sheet) << c.what << ": " << sheet.error().Text();
    std::vector<int> read;
    for (const auto& row : sheet->rows) {
      read.push_back(row.index);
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
  EXPECT_TRUE(row.warnings.empty());
  ASSERT_EQ(row.payments.size(), 1u);
  EXPECT_EQ(row.payments[0].month, "2025-05");
  EXPECT_EQ(row.payments[0].amount, 12000);
  EXPECT_EQ(row.payments[0].reference, "IMPORTADO");
}

std::vector<ImportPayment> Pays(std::vector<std::pair<const char*, std::int64_t>> list) {
  std::vector<ImportPayment> out;
  for (auto& [m, a] : list) out.push_back({m, a, Day(2025, 5, 5), "IMPORTADO", ""});
  return out;
}

std::vector<std::string> Months(const SplitResult& r) {
  std::vector<std::string> out;
  for (const auto& p : r.payments) out.push_back(p.month + "=" + std::to_string(p.amount));
  return out;
}

TEST(OversizeSplit, SpreadsAmountsOverFreeMonths) {
  using V = std::vector<std::string>;
  auto three = SplitOversizePayments(Pays({{"2025-05", 36000}}), 12000, 1);
  EXPECT_EQ(Months(three), (V{"2025-05=12000", "2025-06=12000", "2025-07=12000"}));
  ASSERT_EQ(three.notes, V{"Pago de B/.360.00 en MAYO dividido en 3 mes(es)"});
  EXPECT_TRUE(three.payments[0].batch_id.starts_with("LOTE-2505-2507-")) << three.payments[0].batch_id;
  EXPECT_EQ(three.payments[0].batch_id.size(), std::string("LOTE-2505-2507-").size() + 4);
  EXPECT_EQ(three.payments[2].batch_id, three.payments[0].batch_id);

  EXPECT_EQ(Months(SplitOversizePayments(Pays({{"2025-05", 30000}}), 12000, 1)),
            (V{"2025-05=12000", "2025-06=12000", "2025-07=6000"}));
  auto exact = SplitOversizePayments(Pays({{"2025-05", 12000}}), 12000, 1);
  EXPECT_EQ(Months(exact), V{"2025-05=12000"});
  EXPECT_TRUE(exact.notes.empty());
  EXPECT_TRUE(exact.payments[0].batch_id.empty());
  EXPECT_EQ(Months(SplitOversizePayments(Pays({{"2025-05", 12001}}), 12000, 1)), (V{"2025-05=12000", "2025-06=1"}));
  EXPECT_EQ(Months(SplitOversizePayments(Pays({{"2025-05", 36000}, {"2025-06", 12000}}), 12000, 1)),
            (V{"2025-05=12000", "2025-07=12000", "2025-08=12000", "2025-06=12000"}));
  EXPECT_EQ(Months(SplitOversizePayments(Pays({{"2025-05", 24000}, {"2025-06", 24000}}), 12000, 1)),
            (V{"2025-05=12000", "2025-06=12000", "2025-07=12000", "2025-08=12000"}));
  EXPECT_EQ(Months(SplitOversizePayments(Pays({{"2025-05", 24000}}), 12000, 9)), (V{"2025-09=12000", "2025-10=12000"}));
  EXPECT_EQ(Months(SplitOversizePayments(Pays({{"2025-12", 36000}}), 12000, 1)),
            (V{"2025-12=12000", "2026-01=12000", "2026-02=12000"}));
  EXPECT_EQ(Months(SplitOversizePayments(Pays({{"2025-07", 6000}}), 12000, 9)), V{"2025-07=6000"});
  EXPECT_EQ(Months(SplitOversizePayments(Pays({{"2025-05", 36000}}), 0, 1)), V{"2025-05=36000"});
}

TEST(OversizeSplit, StopsAtTheEndOfTheFollowingYear) {
  // 100 fees from December: December 2025 and the twelve months of 2026 take
  // 13 of them; the rest is left out with a note.
  auto r = SplitOversizePayments(Pays({{"2025-12", 100 * 1000}}), 1000, 1);
  ASSERT_EQ(r.payments.size(), 13u);
  EXPECT_EQ(r.payments.back().month, "2026-12");
  ASSERT_EQ(r.notes.size(), 2u);
  EXPECT_EQ(r.notes[0], "Pago de B/.1000.00 en DICIEMBRE dividido en 13 mes(es)");
  EXPECT_EQ(r.notes[1],
            "Pago de B/.1000.00 en DICIEMBRE: B/.870.00 sin distribuir, no quedan meses libres hasta diciembre de 2026");
}

class ImportWorkbooks : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(testsupport::RunPython(TOLVIA_IMPORT_WORKBOOK_SCRIPT,
                                       "typical " + testsupport::ShellQuote(dir_.File("typical.xlsx"))));
  }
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
    EXPECT_EQ(ana.payments[2].month, "2025-12");
    EXPECT_EQ(ana.payments[2].paid_at, Day(2026, 1, 3));

    ASSERT_EQ(sheet.skip_reasons.size(), 1u);
    EXPECT_EQ(sheet.skip_reasons[0].reason, "compound house ID: 12-3");

    const ImportRow& luis = sheet.rows[1];
    EXPECT_EQ(luis.house_id, "A-7");
    EXPECT_EQ(luis.phone, "6222-2222");
    EXPECT_EQ(luis.email, "");
    ASSERT_EQ(luis.payments.size(), 3u);
    EXPECT_EQ(luis.payments[0].month, "2025-07");
    EXPECT_EQ(luis.payments[2].month, "2025-09");
    EXPECT_EQ(luis.payments[0].reference, "pagado");
    ASSERT_EQ(luis.warnings.size(), 1u);
    EXPECT_EQ(luis.warnings[0], "Pago de B/.360.00 en JULIO dividido en 3 mes(es)");

    const ImportRow& nine = sheet.rows[2];
    EXPECT_EQ(nine.house_id, "9");
    EXPECT_TRUE(nine.payments.empty());
    ASSERT_EQ(nine.warnings.size(), 2u);
    EXPECT_EQ(nine.warnings[0], "email: invalid email format — cleared");
    EXPECT_EQ(nine.warnings[1],
              "columna 6: amount \"120.00\" is in the house row and no amount row follows it — pago omitido");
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
  TempDir out;
  std::string converted = testsupport::ConvertWithLibreOffice(dir_.File("typical.xlsx"), out.path(), "xlsx");
  ASSERT_FALSE(converted.empty());
  auto sheet = ReadImportRows(ReadFile(converted), 12000, 5, 1, 2025);
  ASSERT_TRUE(sheet) << sheet.error().Text();
  ExpectTypical(*sheet);
}

// The reader under workbooks built to break it: dates the calendar cannot
// hold, numbers no format can show, shared-string indices that are not
// numbers, rows out to the last column, more rows and cells than the import
// takes, and calls whose context has ended.

// References whose date the import cannot hold, or that are no whole date.
const char* kNoDate[] = {"15/05/9999", "15/07/2263", "15/05/1677", "1000/06/15", "15/06/20251",
                         "15/06/2025X", "31/12/1899", "01/01/2201"};

TEST(ImportHostileReferences, DatesOutsideTheCalendarOrNotWholeAreNoDate) {
  for (const char* text : kNoDate) {
    auto got = ParseReferenceFlexible(text);
    ASSERT_FALSE(got) << text << " read as " << base::FormatDate(got->date);
    EXPECT_EQ(got.error().Text(), "no date found in reference") << text;
  }
  for (const char* text : {"2025-06-155", "15/06/2025/7", "2025/06/15abc"}) {
    EXPECT_FALSE(ParseReferenceFlexible(text)) << text;
  }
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

TEST(ImportHostileReferences, ARowWithDatesOutOfRangeFallsBackToTheDueDay) {
  // One house paying 120 every month, each month's reference one of the dates above.
  std::vector<std::pair<std::string, std::string>> cells = {{"B4", "1"}, {"C4", "Dueño Uno"}};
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
  EXPECT_EQ(ambiguous[0], "column 6: could not parse a date from \"15/05/9999\", using due-day fallback");
  for (const auto& e : analysis->errors) EXPECT_NE(e.code, "FUTURE_DATE") << e.message;
}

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
  static void SetUpTestSuite() {
    dir_ = new TempDir();
    ASSERT_TRUE(testsupport::RunPython(TOLVIA_HOSTILE_WORKBOOK_SCRIPT, testsupport::ShellQuote(dir_->path())));
  }
  static void TearDownTestSuite() {
    delete dir_;
    dir_ = nullptr;
  }
  static std::string Bytes(const std::string& name) { return ReadFile(dir_->File(name + ".xlsx")); }
  static TempDir* dir_;
};
TempDir* HostileWorkbooks::dir_ = nullptr;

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
  EXPECT_TRUE(sheet->rows.empty());
}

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
  auto empty = ReadImportRows(Bytes("empty_rows"), 12000, 5, 1, 2025);
  ASSERT_TRUE(empty) << empty.error().Text();
  EXPECT_TRUE(empty->rows.empty()) << "a million rows without cells hold no house";
}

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
    auto rows = wb ? wb->Rows("Pagos") : base::Result<std::vector<xlsx::Row>>(base::Fail(wb.error()));
    ASSERT_FALSE(rows) << c.workbook;
    EXPECT_EQ(rows.error().Text(), c.error) << c.workbook;
    EXPECT_EQ(rows.error().Code(), base::ErrorCode::kValidation) << c.workbook;
    EXPECT_EQ(rows.error().Field(), c.field) << c.workbook;
    // Opened for the import, the workbook's refusal keeps the bound it names.
    if (!wb) EXPECT_EQ(ImportOpenFailureKind(wb.error()).field, c.field) << c.workbook;
  }
}

TEST_F(HostileWorkbooks, ASharedStringIndexIsAWholeDecimalNumber) {
  auto rows = ReadFirstSheet(Bytes("shared_index"));
  ASSERT_TRUE(rows) << rows.error().Text();
  ASSERT_EQ(rows->size(), 4u);
  const xlsx::Row& row = (*rows)[3];
  // B..F hold "0x1", "0.5", "1e0", "-0", " 1x": empty cells; G holds "1".
  for (int col = 2; col <= 6; ++col) EXPECT_EQ(row.At(col), "") << "column " << col;
  EXPECT_EQ(row.At(7), "Dueño");
}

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
  ASSERT_EQ(analysis->warnings.size(), kMaxListedIssues + 1);
  EXPECT_EQ(analysis->warnings[0].code, "MISSING_EMAIL");
  EXPECT_EQ(analysis->warnings[0].index, 4);
  const auto& rest = analysis->warnings.back();
  EXPECT_EQ(rest.code, "MORE_ISSUES");
  EXPECT_EQ(rest.index, 0);
  EXPECT_EQ(rest.message, fmt::format("{} more warnings not listed", 20000 - kMaxListedIssues));
}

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
