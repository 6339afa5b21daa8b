/*
 * Checks the workbook reader, and the writer through it, by turning workbook bytes into rows with
 * Workbook::Open and Rows and comparing the texts and cell flags that come back. The bytes come
 * from files a Python script writes, from the same files saved again by LibreOffice, from
 * SheetWriter, and from zip archives built part by part here, which can hold damage or broken
 * markup. Results are asserted before they are dereferenced, so a failed open or read ends the
 * test with its error text. Tests share no workbook: each builds its own bytes, in a temporary
 * directory where files are needed.
 */
#include "internal/xlsx/reader.hpp"

#include <gtest/gtest.h>
#include <zip.h>

#include <atomic>
#include <thread>
#include <vector>

#include "internal/testsupport/workbooks.hpp"
#include "internal/xlsx/writer.hpp"

namespace tolvia::xlsx {
namespace {

using testsupport::ReadFile;
using testsupport::TempDir;

// Row and column are 1-based. A row outside the vector reads as the empty text, so a short result
// shows up as a failed comparison and not as an index past the end. An empty answer therefore
// can't tell a missing row from an empty cell, which is why callers also check the row count.
std::string At(const std::vector<Row>& rows, int row, int col) {
  if (row < 1 || static_cast<std::size_t>(row) > rows.size()) return "";
  return rows[row - 1].At(col);
}

// The expectations are shared by the openpyxl file and its LibreOffice copy, so both must display
// the same texts. A failed ASSERT returns from this helper alone and not from the calling test, so
// the callers keep it as their last step. The size check comes first because rows[1] and rows[2]
// are indexed directly.
void ExpectFormatsSheet(const std::vector<Row>& rows) {
  ASSERT_EQ(rows.size(), 4u);
  EXPECT_EQ(At(rows, 1, 1), "texto");
  EXPECT_EQ(At(rows, 1, 2), "B/. 1,200.50");
  EXPECT_TRUE(rows[1].empty()) << "row 2 holds nothing";
  EXPECT_EQ(At(rows, 3, 1), "1,200.50");
  EXPECT_EQ(At(rows, 3, 2), "15/06/2025");
  EXPECT_EQ(At(rows, 3, 3), "2025-06-15");
  EXPECT_EQ(At(rows, 3, 4), "2025-12-31 18:05:09");
  EXPECT_EQ(At(rows, 3, 5), "TRUE");
  EXPECT_EQ(At(rows, 3, 6), "FALSE");
  EXPECT_EQ(At(rows, 3, 7), "120");
  EXPECT_EQ(At(rows, 3, 8), "80.5");
  EXPECT_EQ(At(rows, 3, 9), "25%");
  EXPECT_EQ(At(rows, 3, 10), "B/. 1,200.50");
  EXPECT_EQ(At(rows, 3, 11), "(45.00)");
  EXPECT_EQ(At(rows, 3, 12), "03");
  // Column 13 holds nothing while column 16 does: a gap must read as empty without shifting the
  // cells after it.
  EXPECT_EQ(At(rows, 3, 13), "");
  EXPECT_EQ(At(rows, 3, 16), "Activo");
  // back() on an empty vector is undefined, so the row has to be known to hold cells before the
  // next check.
  ASSERT_FALSE(rows[2].empty());
  EXPECT_EQ(rows[2].Cells().back().column, 16) << "cells stop at the last non-empty one";
  EXPECT_EQ(At(rows, 4, 1), "3/1/26");
  EXPECT_EQ(At(rows, 4, 2), "1,234,568");
  // Leading and trailing spaces belong to the text and must survive the read.
  EXPECT_EQ(At(rows, 4, 3), "  con espacios  ");
}

// GoogleTest builds a new fixture object for each test, so the script runs again for each one and
// no test sees files another has touched.
class ReaderFixtures : public ::testing::Test {
 protected:
  // A fatal failure here makes GoogleTest skip the test body, so no test goes on to open files
  // that were not written.
  void SetUp() override {
    ASSERT_TRUE(testsupport::RunPython(TOLVIA_XLSX_FIXTURE_SCRIPT, testsupport::ShellQuote(dir_.path())));
  }
  TempDir dir_;
};

TEST_F(ReaderFixtures, ReadsWhatOpenpyxlWroteAsDisplayedText) {
  auto wb = Workbook::Open(ReadFile(dir_.File("formats.xlsx")));
  // The streamed message is evaluated only when the assertion fails, so error() is not called on a
  // result that holds a workbook.
  ASSERT_TRUE(wb) << wb.error().Text();
  ASSERT_EQ(wb->SheetNames(), std::vector<std::string>{"Pagos"});
  auto rows = wb->Rows("Pagos");
  ASSERT_TRUE(rows) << rows.error().Text();
  ExpectFormatsSheet(*rows);
}

TEST_F(ReaderFixtures, ReadsTheSameTextsAfterLibreOfficeRewroteTheWorkbook) {
  TempDir out;
  std::string converted = testsupport::ConvertWithLibreOffice(dir_.File("formats.xlsx"), out.path(), "xlsx");
  // An empty path stands for a failed conversion; stopping here keeps that apart from a reader
  // failure.
  ASSERT_FALSE(converted.empty());
  auto wb = Workbook::Open(ReadFile(converted));
  ASSERT_TRUE(wb) << wb.error().Text();
  ASSERT_EQ(wb->SheetNames(), std::vector<std::string>{"Pagos"});
  auto rows = wb->Rows("Pagos");
  ASSERT_TRUE(rows) << rows.error().Text();
  ExpectFormatsSheet(*rows);
}

// What a cell holds beside what it shows, and which sheets are hidden, as
// openpyxl wrote them and as LibreOffice saved them again (it calculates the
// formula as it opens the file).
TEST_F(ReaderFixtures, KeepsWhatACellHoldsAndWhichSheetsAreHidden) {
  TempDir out;
  const std::string saved = testsupport::ConvertWithLibreOffice(dir_.File("held.xlsx"), out.path(), "xlsx");
  ASSERT_FALSE(saved.empty());
  for (const std::string& path : {dir_.File("held.xlsx"), saved}) {
    // True on the second pass only. The expectations for the formula in column 4 turn on it,
    // because the first file carries no calculated value and the second does.
    const bool calculated = path == saved;
    auto wb = Workbook::Open(ReadFile(path));
    ASSERT_TRUE(wb) << path << ": " << wb.error().Text();
    ASSERT_EQ(wb->SheetNames(), (std::vector<std::string>{"Borrador", "Pagos"})) << path;
    EXPECT_TRUE(wb->SheetHidden("Borrador")) << path;
    EXPECT_FALSE(wb->SheetHidden("Pagos")) << path;
    EXPECT_FALSE(wb->SheetHidden("Nada")) << path;
    auto rows = wb->Rows("Pagos");
    ASSERT_TRUE(rows) << path << ": " << rows.error().Text();
    ASSERT_EQ(rows->size(), 1u) << path;
    const Row& row = (*rows)[0];
    ASSERT_NE(row.Find(1), nullptr);
    // The format rounds what is shown, not what is held: the text is "86" while value stays 85.5.
    // Comparing the double exactly is sound because 85.5 has an exact binary form.
    EXPECT_EQ(row.At(1), "86") << path;
    EXPECT_TRUE(row.Find(1)->numeric && row.Find(1)->number) << path;
    EXPECT_EQ(row.Find(1)->value, 85.5) << path;
    EXPECT_FALSE(row.Find(1)->date) << path;
    for (int col : {2, 3}) {
      ASSERT_NE(row.Find(col), nullptr);
      EXPECT_TRUE(row.Find(col)->date) << path << ", column " << col;
      EXPECT_EQ(row.Find(col)->value, 46237) << path << ": 3 August 2026, column " << col;
    }
    EXPECT_EQ(row.At(2), "08/03/2026") << path;
    ASSERT_NE(row.Find(4), nullptr);
    // In the first file the formula cell is uncalculated and not numeric; in the saved copy both
    // flags flip. The number flag stays false in both, since it is kept for typed numbers.
    EXPECT_EQ(row.Find(4)->uncalculated, !calculated) << path;
    EXPECT_FALSE(row.Find(4)->number) << path << ": a formula's result is no typed number";
    EXPECT_EQ(row.Find(4)->numeric, calculated) << path;
    if (calculated) EXPECT_EQ(row.Find(4)->value, 171) << path;
  }
}

TEST_F(ReaderFixtures, ReadsInlineStringsPrefixesAnd1904Dates) {
  auto wb = Workbook::Open(ReadFile(dir_.File("inline.xlsx")));
  ASSERT_TRUE(wb) << wb.error().Text();
  ASSERT_EQ(wb->SheetNames(), (std::vector<std::string>{"Datos", "Otra"}));
  auto rows = wb->Rows("Datos");
  ASSERT_TRUE(rows) << rows.error().Text();
  ASSERT_EQ(rows->size(), 2u);
  EXPECT_EQ(At(*rows, 1, 1), "uno");
  EXPECT_EQ(At(*rows, 1, 2), "Casa 5");
  EXPECT_EQ(At(*rows, 2, 1), "uno!");
  // The date base decides the result: counted from 1904, serial 44000 is 19 June 2024, while the
  // usual 1900 system would give 18 June 2020, which is 1462 days earlier.
  EXPECT_EQ(At(*rows, 2, 2), "19/06/2024") << "44000 days after 1904-01-01";
  EXPECT_EQ(At(*rows, 2, 3), "1,200.50");
  EXPECT_EQ(At(*rows, 2, 4), "#N/A");
  auto other = wb->Rows("Otra");
  ASSERT_TRUE(other);
  ASSERT_EQ(other->size(), 2u);
  // Row 1 holds nothing but still takes index 0, so row n is found at index n - 1.
  EXPECT_TRUE((*other)[0].empty());
  EXPECT_EQ(At(*other, 2, 3), "otra");
  EXPECT_FALSE(wb->Rows("Nada"));
  // Closing comes last because the workbook can't be read afterwards. "Datos" was read without
  // error above, so the failure that follows is due to the close.
  wb->Close();
  EXPECT_FALSE(wb->Rows("Datos")) << "a closed workbook reads nothing";
}

// Both inputs must come back as failed results. An exception would fail the test as well.
TEST(Reader, RefusesBytesThatAreNotAWorkbook) {
  EXPECT_FALSE(Workbook::Open("not a zip"));
  EXPECT_FALSE(Workbook::Open(""));
}

TEST(Writer, WritesTextCellsTheReaderReadsBack) {
  SheetWriter w;
  ASSERT_TRUE(w.RenameSheet("Importación"));
  // A refused rename must leave the earlier name in place, which the sheet name check after
  // reopening confirms.
  EXPECT_FALSE(w.RenameSheet("a/b"));
  ASSERT_TRUE(w.SetCellText("B3", "NO. DE CASA"));
  ASSERT_TRUE(w.SetCellText("P3", "ESTADO"));
  ASSERT_TRUE(w.SetCellText("F5", "120.00"));
  // Digits before letters make no cell reference. The refusal must not spoil the sheet, as the
  // buffer is still written and read below.
  EXPECT_FALSE(w.SetCellText("3B", "x"));
  auto bytes = w.WriteToBuffer();
  ASSERT_TRUE(bytes) << bytes.error().Text();
  auto wb = Workbook::Open(*bytes);
  ASSERT_TRUE(wb) << wb.error().Text();
  ASSERT_EQ(wb->SheetNames(), std::vector<std::string>{"Importación"});
  auto rows = wb->Rows("Importación");
  ASSERT_TRUE(rows);
  // The highest row written is 5, so five rows come back, with rows 1, 2 and 4 empty.
  ASSERT_EQ(rows->size(), 5u);
  EXPECT_EQ(At(*rows, 3, 2), "NO. DE CASA");
  EXPECT_EQ(At(*rows, 3, 16), "ESTADO");
  // The cell was written as text, so its trailing zeros stay; read as a plain number it could show
  // "120".
  EXPECT_EQ(At(*rows, 5, 6), "120.00");
}

// Reports and import templates are written on their own threads: workbooks
// closed at the same time each keep their own cells (and share nothing in the
// library while they are written out).
TEST(Writer, WorkbooksWrittenOnSeveralThreadsAtOnceKeepTheirOwnCells) {
  constexpr int kThreads = 4, kEach = 5;
  std::atomic<int> good{0};
  // Each thread writes only to the element at its own index and the vector is not resized, so no
  // lock is needed. The success count is shared by the threads and is therefore atomic.
  std::vector<std::string> problems(kThreads);
  {
    // The enclosing block matters: leaving it destroys the jthreads, which joins them, so the
    // checks below read problems and good after the writers have finished.
    std::vector<std::jthread> writers;
    for (int t = 0; t < kThreads; ++t) {
      // t is captured by value because the loop changes it while threads run. The two references
      // stay valid because both objects outlive the block that joins the threads.
      writers.emplace_back([t, &good, &problems] {
        for (int k = 0; k < kEach; ++k) {
          const std::string text = "hilo " + std::to_string(t) + " libro " + std::to_string(k);
          SheetWriter w;
          (void)w.SetCellText("B2", text);
          auto bytes = w.WriteToBuffer();
          // A failure is carried forward as the next step's result, so the one test of rows below
          // reports the first step that failed.
          auto wb = bytes ? Workbook::Open(*bytes) : base::Result<Workbook>(base::Fail(bytes.error()));
          // The writer was not renamed, so this relies on its sheet being called "Sheet1" from the
          // start.
          auto rows = wb ? wb->Rows("Sheet1") : base::Result<std::vector<Row>>(base::Fail(wb.error()));
          if (!rows) {
            problems[t] = rows.error().Text();
          } else if (At(*rows, 2, 2) != text) {
            problems[t] = "B2 holds \"" + At(*rows, 2, 2) + "\" instead of \"" + text + "\"";
          } else {
            ++good;
          }
        }
      });
    }
  }
  for (const auto& p : problems) EXPECT_EQ(p, "");
  EXPECT_EQ(good.load(), kThreads * kEach);
}

// A workbook of one sheet ("Hoja") written part by part, every part stored
// uncompressed so that a test can damage its bytes; `shared` is the shared
// strings part, left out when empty.
std::string StoredWorkbook(const TempDir& dir, const std::string& sheet, const std::string& shared = "") {
  const std::string path = dir.File("libro.xlsx");
  // These parts are the whole archive: there is no relationships or styles part, and the sheet
  // entry carries no relationship id. Tests built on it rely on the reader finding sheet1.xml all
  // the same.
  std::vector<std::pair<std::string, std::string>> parts = {
      {"xl/workbook.xml",
       R"(<workbook xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main"><sheets><sheet name="Hoja" sheetId="1"/></sheets></workbook>)"},
      {"xl/worksheets/sheet1.xml", sheet}};
  if (!shared.empty()) parts.push_back({"xl/sharedStrings.xml", shared});
  int error = 0;
  zip_t* zip = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
  if (!zip) return "";
  for (const auto& [name, bytes] : parts) {
    // The final 0 tells libzip not to take over the buffer, and it is read when zip_close writes
    // the archive. The parts vector must therefore stay alive and unchanged until then, and the
    // loop must bind by reference, not to copies.
    zip_source_t* source = zip_source_buffer(zip, bytes.data(), bytes.size(), 0);
    zip_int64_t index = zip_file_add(zip, name.c_str(), source, ZIP_FL_OVERWRITE);
    if (index < 0) zip_source_free(source);
    zip_set_file_compression(zip, static_cast<zip_uint64_t>(index), ZIP_CM_STORE, 0);
  }
  if (zip_close(zip) != 0) return "";
  return ReadFile(path);
}

// The rows go in as given, with no escaping, so callers escape their own texts and can also pass
// broken markup on purpose.
std::string SheetXml(const std::string& rows) {
  return R"(<?xml version="1.0"?><worksheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main"><sheetData>)" +
         rows + "</sheetData></worksheet>";
}

// A sheet part many times larger than what the reader takes from the archive
// at a time: texts with entities and line ends, shared strings and markup that
// is passed over fall across the places where one read ends and the next
// begins, and each row still reads whole.
TEST(Reader, ReadsPartsMuchLargerThanOneReadOfThem) {
  constexpr int kRows = 12000;
  // The text expected after decoding: the entities become characters and the carriage return with
  // line feed becomes a single line feed, as XML requires. Row 98 has one "x", since 98 % 97 is 1;
  // the changing length moves the rows against the read boundaries.
  auto text_of = [](int r) { return "fila " + std::to_string(r) + " & " + std::string(r % 97, 'x') + "\u00e9\n<fin>"; };
  std::string rows, shared;
  for (int r = 1; r <= kRows; ++r) {
    const std::string n = std::to_string(r);
    // Shared string indexes are zero-based while rows count from 1, so row 1 refers to item 0,
    // "compartida 1".
    rows += "<row r=\"" + n + "\"><c r=\"A" + n + "\" t=\"inlineStr\"><is><t>fila " + n + " &amp; " +
            std::string(r % 97, 'x') + "&#233;\r\n&lt;fin&gt;</t></is></c><c r=\"B" + n + "\" t=\"s\"><v>" +
            std::to_string(r - 1) + "</v></c><c r=\"C" + n + "\"><v>" + n + "</v></c></row>\r\n";
    // The comment bodies are runs of dashes, 100 of them at row 1000, so the reader must not take
    // a double dash inside a comment for its end.
    if (r % 1000 == 0) rows += "<!-- " + std::string(r % 300, '-') + " -->";
    shared += "<si><t><![CDATA[compartida " + n + "]]></t></si>";
  }
  TempDir dir;
  auto wb = Workbook::Open(StoredWorkbook(dir, SheetXml(rows),
                                          R"(<sst xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main">)" +
                                              shared + "</sst>"));
  ASSERT_TRUE(wb) << wb.error().Text();
  auto read = wb->Rows("Hoja");
  ASSERT_TRUE(read) << read.error().Text();
  ASSERT_EQ(read->size(), static_cast<std::size_t>(kRows));
  for (int r = 1; r <= kRows; ++r) {
    // ASSERT stops at the first wrong row, where EXPECT could report thousands of failures for one
    // slip.
    ASSERT_EQ(At(*read, r, 1), text_of(r)) << "row " << r;
    ASSERT_EQ(At(*read, r, 2), "compartida " + std::to_string(r)) << "row " << r;
    ASSERT_EQ(At(*read, r, 3), std::to_string(r)) << "row " << r;
  }
}

TEST(Reader, RefusesSheetPartsThatAreDamagedCutOrBeyondTheTextLimit) {
  // The markup is over 1 MB, but its texts add up to about 189,000 bytes, well under the 1 MiB
  // limit set below. The damaged and malformed cases thus fail for their own reason and not for
  // the limit.
  const std::string many_rows = [] {
    std::string rows;
    for (int r = 1; r <= 20000; ++r) rows += "<row><c t=\"inlineStr\"><is><t>casa " + std::to_string(r) + "</t></is></c></row>";
    return rows;
  }();
  const std::string whole = SheetXml(many_rows);
  // Keeps everything through the first row end tag at or after offset 400000; 6 is the length of
  // that tag. The cut falls between two rows, leaving the sheet data and worksheet elements open.
  const std::string cut = whole.substr(0, whole.find("</row>", 400000) + 6);
  struct Case {
    const char* what;
    std::string sheet;
    std::string error;
    bool damage = false;
    // A bound reached is a validation error naming the bound; damage one of
    // kDamagedField.
    std::string field = kDamagedField;
  } cases[] = {
      {"a byte changed inside the stored part", SheetXml(many_rows), "workbook part xl/worksheets/sheet1.xml is damaged",
       true},
      {"the part ends inside an element", cut,
       "sheet is not XML: the part ends inside an element"},
      {"a comment that never ends", SheetXml(many_rows) + "<!-- " + std::string(300000, 'c'),
       "sheet is not XML: unterminated comment"},
      {"an end tag without its start", SheetXml("<row><c><v>1</v></c></row></c>"),
       "sheet is not XML: an end tag without its start"},
      {"one attribute longer than the text limit", SheetXml("<row spans=\"" + std::string(3u << 20, '1') + "\"/>"),
       "workbook text exceeds 1MB limit", false, kTextLimitField},
      {"one text longer than the text limit", SheetXml("<row><c t=\"inlineStr\"><is><t>" + std::string(3u << 20, 't') +
                                                       "</t></is></c></row>"),
       "workbook text exceeds 1MB limit", false, kTextLimitField},
  };
  for (const auto& c : cases) {
    TempDir dir;
    std::string bytes = StoredWorkbook(dir, c.sheet);
    if (c.damage) {
      // Changing one letter's case leaves the XML well formed, so only the checksum the zip format
      // keeps for the entry can reveal it. The search works on the archive bytes because the part
      // is stored uncompressed.
      std::size_t at = bytes.find("casa 15000");
      ASSERT_NE(at, std::string::npos);
      bytes[at] = 'C';
    }
    // The text limit is 1 MiB, which the 3 MiB attribute and the 3 MiB text each pass. Open must
    // still succeed, since the fault lies in the sheet part and is reported by Rows.
    auto wb = Workbook::Open(bytes, Limits{1'000'000, 1u << 20});
    ASSERT_TRUE(wb) << c.what << ": " << wb.error().Text();
    auto rows = wb->Rows("Hoja");
    ASSERT_FALSE(rows) << c.what;
    EXPECT_EQ(rows.error().Text(), c.error) << c.what;
    EXPECT_EQ(rows.error().Code(), base::ErrorCode::kValidation) << c.what;
    EXPECT_EQ(rows.error().Field(), c.field) << c.what;
  }
}

// Markup passed over is passed over in a loop: a sheet of nothing but
// comments and processing instructions reads as an empty sheet.
TEST(Reader, PassesOverAnyRunOfCommentsAndInstructions) {
  std::string markup;
  // Odd steps add an empty comment and even steps an instruction, 100,000 of each. Handling them
  // by recursion, one call per item, could exhaust the stack.
  for (int k = 0; k < 200000; ++k) markup += k % 2 ? "<!---->" : "<?p?>";
  TempDir dir;
  // The markup stands on both sides of the row. The cell has no reference, so it must land in
  // column 1, and the row number 2 makes an empty row 1 come before it.
  auto wb = Workbook::Open(StoredWorkbook(dir, SheetXml(markup + "<row r=\"2\"><c><v>7</v></c></row>" + markup)));
  ASSERT_TRUE(wb) << wb.error().Text();
  auto rows = wb->Rows("Hoja");
  ASSERT_TRUE(rows) << rows.error().Text();
  ASSERT_EQ(rows->size(), 2u);
  EXPECT_EQ(At(*rows, 2, 1), "7");
}

// A formula stored without its calculated value is kept as an empty cell
// marked uncalculated, even alone in its row; a formula with a value shows it;
// a number cell keeps its value beside its text.
TEST(Reader, KeepsFormulaCellsWithoutAValueAndNumberValues) {
  TempDir dir;
  // Row 1 sets the cases side by side: a typed number, a formula without a value, one with a value
  // (46183 * 2 = 92366), digits as text, and two formulas whose value is empty. F1 is left out,
  // and row 2 holds a lone formula.
  auto wb = Workbook::Open(StoredWorkbook(
      dir, SheetXml("<row r=\"1\"><c r=\"A1\"><v>46183</v></c><c r=\"B1\"><f>SUM(A1:A1)</f></c>"
                    "<c r=\"C1\"><f>A1*2</f><v>92366</v></c><c r=\"D1\" t=\"inlineStr\"><is><t>46183</t></is></c>"
                    "<c r=\"E1\" t=\"str\"><f>\"\"</f><v></v></c><c r=\"G1\"><f>A1</f><v></v></c></row>"
                    "<row r=\"2\"><c r=\"F2\"><f>F1+1</f></c></row>")));
  ASSERT_TRUE(wb) << wb.error().Text();
  auto rows = wb->Rows("Hoja");
  ASSERT_TRUE(rows) << rows.error().Text();
  ASSERT_EQ(rows->size(), 2u) << "a row holding only a formula without a value is kept";
  const Row& first = (*rows)[0];
  ASSERT_NE(first.Find(1), nullptr);
  EXPECT_TRUE(first.Find(1)->number);
  EXPECT_EQ(first.Find(1)->value, 46183);
  ASSERT_NE(first.Find(2), nullptr);
  EXPECT_TRUE(first.Find(2)->uncalculated);
  // The text alone looks like an absent cell; only Find tells an uncalculated formula from nothing
  // at all.
  EXPECT_EQ(first.At(2), "");
  ASSERT_NE(first.Find(3), nullptr);
  EXPECT_EQ(first.At(3), "92366");
  EXPECT_FALSE(first.Find(3)->uncalculated);
  EXPECT_FALSE(first.Find(3)->number) << "a formula's result is no typed number";
  EXPECT_TRUE(first.Find(3)->numeric) << "but it holds a number";
  EXPECT_EQ(first.Find(3)->value, 92366);
  ASSERT_NE(first.Find(4), nullptr);
  EXPECT_FALSE(first.Find(4)->number) << "a text of digits is no number";
  // E1 and G1 both store an empty value, and the type decides. E1 is declared a string, so empty
  // is its real result and no cell is kept; G1 has no type, so a number is still missing and the
  // cell stays, marked.
  EXPECT_EQ(first.Find(5), nullptr) << "a formula whose value is the empty text shows nothing";
  ASSERT_NE(first.Find(7), nullptr);
  EXPECT_TRUE(first.Find(7)->uncalculated) << "an empty value of a number formula is none";
  ASSERT_NE((*rows)[1].Find(6), nullptr);
  EXPECT_TRUE((*rows)[1].Find(6)->uncalculated);
}

// Letters count in base 26 without a zero: "AB" is 1 * 26 + 2 = 28. Digits after the letters are
// ignored, so "P12" gives 16. CellName takes the column first, the reverse of the At helper above.
TEST(CellNames, ConvertBetweenLettersAndNumbers) {
  EXPECT_EQ(ColumnNumber("A"), 1);
  EXPECT_EQ(ColumnNumber("P12"), 16);
  EXPECT_EQ(ColumnNumber("AB"), 28);
  EXPECT_EQ(ColumnName(28), "AB");
  EXPECT_EQ(CellName(16, 3), "P3");
}

}  // namespace
}  // namespace tolvia::xlsx
