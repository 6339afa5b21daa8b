// The account statement's workbook read back by openpyxl and LibreOffice, its e-mail
// page, and the shared header codes, captions and month texts.

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "internal/application/report/account_statement.hpp"
#include "internal/application/report/workbook.hpp"

namespace tolvia::application::report {
namespace {

namespace ent = domain::entity;
using domain::vo::MoneyFromCents;

// A scratch directory for one test. The destructor removes it with its contents, also when a
// failed ASSERT leaves the test early.
struct TempDir {
  std::filesystem::path path;
  TempDir() {
    std::string t = (std::filesystem::temp_directory_path() / "report-test-XXXXXX").string();
    // mkdtemp replaces the six X characters inside the buffer it is given, so the template must be
    // a writable string of our own.
    path = mkdtemp(t.data());
  }
  ~TempDir() { std::filesystem::remove_all(path); }
};

// Runs a command and returns its standard output. Error output is included only when the command
// redirects it, and a non-zero status is appended so that it shows in the failure message. If the
// pipe cannot be opened the result is empty.
std::string Shell(const std::string& command) {
  std::string out;
  FILE* p = popen(command.c_str(), "r");
  if (p == nullptr) return out;
  char buf[4096];
  while (std::size_t n = fread(buf, 1, sizeof buf, p)) out.append(buf, n);
  int rc = pclose(p);
  if (rc != 0) out += "\n(exit " + std::to_string(rc) + ")";
  return out;
}

// `current_month` stays empty, so all three months are due and the pending figure does not depend
// on today's date. The cancelled payment's large amount must stay out of the paid total and also
// exercises the thousands separators. The markup and ampersands in the texts check escaping.
AccountStatementData ThreeMonths() {
  // Fee 50.00; January confirmed 50.00, February settled, March pending; one charge.
  return AccountStatementData{
      .residence = *ent::NewResidence("t1", "A12", "Ana <b>Pérez</b>", "ana@example.com", MoneyFromCents(5000), ""),
      .payments = {ent::ReconstructPayment("P1", "t1", "A12", MoneyFromCents(5000), "2025-01",
                                           base::FromCivil(2025, 1, 10, 12), ent::kPaymentStatusConfirmed, "", "u"),
                   ent::ReconstructPayment("P2", "t1", "A12", MoneyFromCents(0), "2025-02",
                                           base::FromCivil(2025, 2, 1, 3), ent::kPaymentStatusSettled, "", "u"),
                   ent::ReconstructPayment("P3", "t1", "A12", MoneyFromCents(123456789), "2025-03",
                                           base::FromCivil(2025, 3, 5, 12), ent::kPaymentStatusCancelled, "", "u")},
      .charges = {ent::ReconstructCharge("C1", "t1", "A12", MoneyFromCents(2500), "Multa & ruido",
                                         base::FromCivil(2025, 3, 31, 12), domain::vo::kChargeStatusConfirmed, "u")},
      .community = "Villa & Sol",
      .start_month = 1, .start_year = 2025, .end_month = 3, .end_year = 2025};
}

// Prints the value and number format of chosen cells, one per line, for the test to search. The
// cell references assume three payments and one charge; another number of either moves the rows.
// The raw parts of the zip archive are read for the picture's anchor and the exact header codes.
constexpr const char* kCheck = R"PY(
import sys, openpyxl
wb = openpyxl.load_workbook(sys.argv[1])
print("sheets", wb.sheetnames)
ws = wb["Estado de Cuenta"]
for ref in ["B1","B2","B3","A5","A6","A8","A9","E9","A10","B10","C10","D10","E10","C12","D12","A14","C14","C15","C16","C17","A19","B21","C21","A22","C22"]:
    c = ws[ref]
    print(ref, repr(c.value), c.number_format)
print("merged", sorted(str(r) for r in ws.merged_cells.ranges))
print("widths", [ws.column_dimensions[k].width for k in "ABCDE"])
print("fill", ws["A1"].fill.fgColor.rgb, ws["A3"].fill.fgColor.rgb, ws["B3"].fill.fgColor.rgb, ws["D10"].fill.fgColor.rgb)
print("heights", ws.row_dimensions[1].height, ws.row_dimensions[2].height, ws.row_dimensions[3].height)
print("header", repr(ws.oddHeader.center.text), ws.oddHeader.center.size, ws.oddHeader.center.color)
import zipfile, re
z = zipfile.ZipFile(sys.argv[1])
print("media", [n for n in z.namelist() if n.startswith("xl/media/")])
drawing = z.read("xl/drawings/drawing1.xml").decode()
print("anchor", re.findall(r"<xdr:from><xdr:col>(\d+)</xdr:col>.*?<xdr:row>(\d+)</xdr:row>", drawing))
print("codes", re.search(r"<oddHeader>(.*?)</oddHeader>", z.read("xl/worksheets/sheet1.xml").decode(), re.S).group(1))
)PY";

TEST(AccountStatementTest, WorkbookReadsBackInOpenpyxlAndLibreOffice) {
  auto bytes = BuildAccountExcel(ThreeMonths());
  ASSERT_TRUE(bytes) << bytes.error().Text();
  TempDir dir;
  const auto xlsx = dir.path / "estado.xlsx";
  // Both streams are temporaries, closed at the end of their statements, so the files are complete
  // before Python opens them. Binary mode keeps the workbook's bytes unchanged.
  std::ofstream(xlsx, std::ios::binary) << *bytes;
  std::ofstream(dir.path / "check.py") << kCheck;

  const std::string out =
      Shell("/usr/bin/python3 " + (dir.path / "check.py").string() + " " + xlsx.string() + " 2>&1");
  // These are fragments, not whole lines: "C21 25 " leaves the number format open, and "widths
  // [14." accepts whatever decimals the file stores. The totals are quoted because they are text
  // cells, while the amounts of payments and charges are numbers.
  const char* want[] = {
      "sheets ['Estado de Cuenta']",
      "B1 'Estado de Cuenta'",
      "B2 'Villa & Sol'",
      "B3 'De Enero 2025 a Marzo 2025'",
      "A5 'Casa: A12 — Propietario: Ana <b>Pérez</b>'",
      "A6 'Cuota Mensual: B/. 50.00'",
      "A8 'DETALLE DE PAGOS'",
      "A9 'Fecha'", "E9 'Recibo'",
      "A10 '10/01/2025'", "B10 'Enero 2025'",
      "C10 50 \"B/. \"#,##0.00", "D10 'Confirmado'", "E10 'P1'",
      "C12 1234567.89 \"B/. \"#,##0.00", "D12 'Anulado'",
      "A14 'Total Pagado'", "C14 'B/. 50.00'", "C15 '3'", "C16 '2'",
      "C17 'B/. 50.00'",  // fee × (3 − 2): a settled month is not owed
      "A19 'CARGOS/MULTAS'", "B21 'Multa & ruido'", "C21 25 ",
      "A22 'Total Cargos/Multas'", "C22 25 ",
      "'A14:B14'", "'A19:E19'", "'A5:E5'", "'B1:E1'", "'B2:E2'", "'B3:E3'",
      "widths [14.", "fill FF224A39 FF224A39 FF224A39 FFDCFCE7",
      "heights 24.0 36.0 20.0", "media ['xl/media/image1.png']", "anchor [('0', '1')]",
      "header 'TOLVIA — Estado de Cuenta\\nVilla && Sol\\nDe Enero 2025 a Marzo 2025'",
      "codes &amp;C&amp;\"Calibri,Bold\"&amp;18&amp;K224A39TOLVIA — Estado de Cuenta\n&amp;\"Calibri,Regular\"&amp;10"
      "&amp;K224A39Villa &amp;&amp; Sol\n&amp;\"Calibri,Regular\"&amp;9&amp;K64748BDe Enero 2025 a Marzo 2025",
  };
  // Looks for each fragment anywhere in the output, so the order of the list does not matter; a
  // miss prints the whole output, including any Python traceback.
  for (const char* w : want) EXPECT_NE(out.find(w), std::string::npos) << w << "\n" << out;

  // LibreOffice converts it without complaint and shows the formatted figures.
  const std::string conv = Shell("cd " + dir.path.string() + " && HOME=" + dir.path.string() +
                               " timeout 180 soffice --headless --norestore --convert-to 'csv:Text - txt - csv (StarCalc):44,34,76,1,,0,false,true,true' --outdir " +
                               dir.path.string() + " " + xlsx.string() + " 2>&1");
  // The proof of the conversion is that the CSV exists. Its name comes from estado.xlsx, and HOME
  // points into the scratch directory so that LibreOffice's profile is removed with it.
  std::ifstream csv(dir.path / "estado.csv");
  ASSERT_TRUE(csv) << conv;
  std::stringstream text;
  text << csv.rdbuf();
  // The large amount is in quotation marks because it contains commas. "Pendiente,,B/. 50.00" has
  // an empty field because the label is merged over columns A and B.
  for (const char* w : {"10/01/2025,Enero 2025,B/. 50.00,Confirmado,P1", "\"B/. 1,234,567.89\"", "Total Pagado",
                        "Pendiente,,B/. 50.00", "Multa & ruido"}) {
    EXPECT_NE(text.str().find(w), std::string::npos) << w << "\n" << text.str();
  }
}

TEST(AccountStatementTest, HtmlSharesThePendingFigureAndEscapesStoredTexts) {
  const std::string html = BuildAccountHTML(ThreeMonths());
  EXPECT_NE(html.find("Ana &lt;b&gt;Pérez&lt;/b&gt;"), std::string::npos);
  EXPECT_NE(html.find("Villa &amp; Sol · De Enero 2025 a Marzo 2025"), std::string::npos);
  // In the page, the weight 700 directly before the amount marks the pending cell; the other
  // totals carry no such style on their value.
  EXPECT_NE(html.find("font-weight:700\">B/. 50.00</td>"), std::string::npos) << "pending as in the workbook";
  EXPECT_NE(html.find(">Anulado</span>"), std::string::npos);
  EXPECT_NE(html.find("Total Cargos/Multas"), std::string::npos);

  // Reduced to January with its confirmed payment, the statement owes 1 − 1 = 0 months, so pending
  // must read 0.00.
  auto overpaid = ThreeMonths();
  overpaid.end_month = 1;
  overpaid.payments.erase(overpaid.payments.begin() + 1, overpaid.payments.end());
  overpaid.charges.clear();
  const std::string one = BuildAccountHTML(overpaid);
  EXPECT_NE(one.find("font-weight:700\">B/. 0.00</td>"), std::string::npos);
  // With no charges the section must vanish entirely, including its total line.
  EXPECT_EQ(one.find("CARGOS"), std::string::npos);
  EXPECT_EQ(one.find("Total Cargos/Multas"), std::string::npos);
}

TEST(AccountStatementTest, EnteredDaysStayOnTheirDayAndMomentsAreReadInTheZone) {
  auto zone = base::LoadZone("America/Panama");
  ASSERT_TRUE(zone);
  // 03:00 UTC on 1 February is still 31 January in Panama; a day entered as 1 February
  // (stored at midnight UTC) is 1 February.
  EXPECT_EQ(FormatDay(base::FromCivil(2025, 2, 1, 3), *zone), "31/01/2025");
  // Panama is five hours behind UTC, so an ordinary conversion of this midnight would show
  // 31/01/2025.
  EXPECT_EQ(FormatDay(*base::ParseDate("2025-02-01"), *zone), "01/02/2025");
  EXPECT_EQ(FormatDay(*base::ParseDate("2024-03-05"), *zone), "05/03/2024");
  // The ids describe the date or status under test; the other fields are fillers.
  auto charge = [](const char* id, base::Time at, const domain::vo::ChargeStatus& status) {
    return ent::ReconstructCharge(id, "t1", "A", MoneyFromCents(1), "x", at, status, "");
  };
  const auto confirmed = domain::vo::kChargeStatusConfirmed;
  std::vector<ent::Charge> charges = {
      charge("moment-31-jan", base::FromCivil(2025, 2, 1, 3), confirmed),
      charge("reverted", base::FromCivil(2025, 1, 15), domain::vo::kChargeStatusReverted),
      charge("feb", base::FromCivil(2025, 2, 15), confirmed),
      charge("entered-2026-01-01", *base::ParseDate("2026-01-01"), confirmed),
      charge("entered-2026-12-31", *base::ParseDate("2026-12-31"), confirmed),
      charge("entered-2027-01-01", *base::ParseDate("2027-01-01"), confirmed),
      charge("entered-2025-12-31", *base::ParseDate("2025-12-31"), confirmed)};
  // `from` and `to` are inclusive month keys, and `kept` lists the expected ids in input order.
  struct Case {
    const char *from, *to;
    std::vector<std::string> kept;
  };
  // The entered days sit on both sides of each New Year, so a shift by one zone offset would move
  // them into the wrong year. "reverted" lies inside the first range and must be dropped for its
  // status; "feb" lies in none of the ranges.
  const Case cases[] = {
      {"2025-01", "2025-01", {"moment-31-jan"}},
      {"2026-01", "2026-12", {"entered-2026-01-01", "entered-2026-12-31"}},
      {"2027-01", "2027-12", {"entered-2027-01-01"}},
      {"2025-12", "2025-12", {"entered-2025-12-31"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.from) + ".." + c.to);
    std::vector<std::string> ids;
    for (const auto& k : FilterConfirmedChargesInRange(charges, c.from, c.to, *zone)) ids.push_back(k.ChargeID());
    EXPECT_EQ(ids, c.kept);
  }
}

TEST(AccountStatementTest, MonthTextsAndHeaderCodes) {
  // Besides two valid months, these cover a month out of range, a text too short and a year that
  // is not a number; the last three kinds must come back unchanged.
  const std::pair<const char*, const char*> months[] = {
      {"2025-03", "Marzo 2025"}, {"2025-13", "2025-13"}, {"2025-1", "2025-1"}, {"abcd-03", "abcd-03"},
      {"2025-12", "Diciembre 2025"}};
  for (auto [in, want] : months) EXPECT_EQ(FormatMonthPaid(in), want) << in;

  EXPECT_EQ(CellName(1, 1), "A1");
  // After the 26 single letters, column 27 starts the two-letter names.
  EXPECT_EQ(CellName(27, 10), "AA10");
  // Doubled, the 300 ampersands take 600 characters, well over the 255 that Excel allows in a
  // header, so the name has to be cut.
  const std::string codes = PageHeaderCodes("Estado de Cuenta", std::string(300, '&'), "De Enero 2025 a Junio 2025");
  std::size_t chars = 0;
  // Counts characters rather than bytes by skipping UTF-8 continuation bytes: the dash in the
  // header takes three bytes but counts once.
  for (unsigned char c : codes) chars += (c & 0xC0) != 0x80;
  EXPECT_LE(chars, 255u);
  // One character below the limit is accepted, because a doubled ampersand that does not fit must
  // be dropped as a pair.
  EXPECT_GE(chars, 254u);
  std::size_t trailing = 0;
  while (trailing < codes.size() && codes[codes.size() - 1 - trailing] == '&') ++trailing;
  // The caption does not end in an ampersand, so a trailing one shows that the cut fell inside the
  // community name.
  EXPECT_GT(trailing, 0u);
  EXPECT_EQ(trailing % 2, 0u) << "a cut never leaves half of a doubled ampersand";
  EXPECT_NE(PageHeaderCodes("T", "A&B", "c").find("A&&B"), std::string::npos);
}

}  // namespace
}  // namespace tolvia::application::report
