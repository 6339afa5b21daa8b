// The income statement: its events, category order, profit and loss rows, and the
// sheet read back by openpyxl.

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

#include "internal/application/report/income_statement.hpp"
#include "internal/testsupport/fake/tenant_repo.hpp"
#include "internal/base/text.hpp"

namespace tolvia::application::report {
namespace {

using domain::vo::MoneyFromCents;

// The period summary is the ledger's; here it answers given figures, or fails.
class Summary final : public finance::CalculatePeriodSummaryUseCase {
 public:
  // What Execute answers when `fail` is unset; left alone, it is a period without any movement.
  finance::PeriodSummary figures;
  base::Error fail;
  // The last input received, so a test can check the month keys the report derived from its
  // numbers.
  finance::PeriodSummaryInput seen;
  // Runs in the middle of the read, which lets a test cancel the context at that exact point.
  base::CancelFunc during;
  base::Result<finance::PeriodSummary> Execute(const base::Context&, const finance::PeriodSummaryInput& in) override {
    seen = in;
    if (during) during();
    if (fail) return base::Fail(fail);
    return figures;
  }
};

// Collects events until Receive answers nothing, so it returns only when the stream has ended.
std::vector<GenerationEvent> Drain(const Generation& g) {
  std::vector<GenerationEvent> out;
  while (auto e = g.events->Receive()) out.push_back(*e);
  return out;
}

// Writes the workbook and a small Python script to a fresh directory and returns what the script
// prints: one line per sheet row from row 5 on, with the label, the value, the number format and
// the fill, then the column widths.
std::string ReadBack(const std::string& bytes) {
  static constexpr const char* kCheck = R"PY(
import sys, openpyxl
ws = openpyxl.load_workbook(sys.argv[1])["Estado de Resultados"]
for r in range(5, ws.max_row + 1):
    print(r, repr(ws.cell(r, 1).value), repr(ws.cell(r, 2).value), ws.cell(r, 2).number_format, ws.cell(r, 1).fill.fgColor.rgb)
print("widths", ws.column_dimensions["A"].width, ws.column_dimensions["B"].width)
)PY";
  // mkdtemp replaces the X's in place, so it needs a writable buffer.
  std::string t = (std::filesystem::temp_directory_path() / "income-XXXXXX").string();
  const std::filesystem::path dir = mkdtemp(t.data());
  // The temporary stream closes at the end of the statement, so the bytes are on disk before
  // Python opens the file.
  std::ofstream(dir / "i.xlsx", std::ios::binary) << bytes;
  std::ofstream(dir / "i.py") << kCheck;
  std::string out;
  // Error output is merged in, so a Python traceback shows up in the message of the failed
  // expectation.
  if (FILE* p = popen(("/usr/bin/python3 " + (dir / "i.py").string() + " " + (dir / "i.xlsx").string() + " 2>&1").c_str(), "r")) {
    char buf[4096];
    while (std::size_t n = fread(buf, 1, sizeof buf, p)) out.append(buf, n);
    pclose(p);
  }
  std::filesystem::remove_all(dir);
  return out;
}

TEST(IncomeStatementTest, EventsFiguresAndCategoryOrder) {
  auto summary = std::make_shared<Summary>();
  summary->figures.cuotas_total = MoneyFromCents(100000);
  summary->figures.cargos_total = MoneyFromCents(2500);
  // Four names that tell byte order from alphabetical order. Together they add 1000 cents to the
  // 102500 of fees and charges.
  summary->figures.income_by_category = {{"agua", MoneyFromCents(100)}, {"Agua", MoneyFromCents(200)},
                                         {"Árboles", MoneyFromCents(300)}, {"Otros Ingresos", MoneyFromCents(400)}};
  summary->figures.expense_by_category = {{"Luz <&>", MoneyFromCents(150000)}};
  auto tenants = std::make_shared<testsupport::fake::TenantRepo>();
  GenerateIncomeStatement uc(tenants, summary);
  auto events = Drain(*uc.Execute(base::Background(), {"", "t1", 1, 2025, 6, 2025}));
  std::vector<std::int64_t> pct;
  for (const auto& e : events) pct.push_back(e.percentage);
  EXPECT_EQ(pct, (std::vector<std::int64_t>{0, 10, 80, 100}));
  EXPECT_TRUE(events[0].generation_id.starts_with("INC-"));
  EXPECT_EQ(summary->seen.start_month, "2025-01");
  EXPECT_EQ(summary->seen.end_month, "2025-06");
  const auto& ready = events.back();
  EXPECT_EQ(ready.file_name, "estado_resultados_2025-01_2025-06.xlsx");
  // Nothing was put into the fake repository, and the report falls back to the general name.
  EXPECT_NE(ready.email_html.find("Urbanización · De Enero 2025 a Junio 2025"), std::string::npos);
  EXPECT_NE(ready.email_html.find("Luz &lt;&amp;&gt;"), std::string::npos);
  EXPECT_NE(ready.email_html.find("B/. -465.00"), std::string::npos);  // 1035.00 - 1500.00

  EXPECT_EQ(SortedCategories(summary->figures.income_by_category),
            (std::vector<std::string>{"Agua", "Otros Ingresos", "agua", "Árboles"}));

  const std::string out = ReadBack(*base::Base64Decode(ready.file_base64));
  // Each text starts with its sheet row. Four categories fill rows 8 to 11, the total takes 12,
  // and the empty row after it moves the next heading to 14. The width is matched up to its
  // decimal point, as the stored value may carry a fraction.
  for (const char* w : {"5 'INGRESOS'", "6 '  Cuotas' 1000 \"B/. \"#,##0.00", "7 '  Cargos/Multas' 25 ",
                        "8 '  Agua' 2 ", "11 '  Árboles' 3 ", "12 'Total de Ingresos' 1035 ", "14 'GASTOS'",
                        "15 '  Luz <&>' 1500 ", "16 'Total de Gastos' 1500 ",
                        "18 'PÉRDIDA DEL PERIODO' -465 \"B/. \"#,##0.00 FFFEE2E2", "widths 44."}) {
    EXPECT_NE(out.find(w), std::string::npos) << w << "\n" << out;
  }
}

TEST(IncomeStatementTest, ZeroIsAProfitAndFailuresAreReported) {
  auto summary = std::make_shared<Summary>();
  GenerateIncomeStatement uc(nullptr, summary);
  auto events = Drain(*uc.Execute(base::Background(), {"G", "t1", 3, 2025, 3, 2025}));
  ASSERT_EQ(events.back().status, "ready");
  EXPECT_NE(events.back().email_html.find("UTILIDAD DEL PERIODO"), std::string::npos);
  const std::string out = ReadBack(*base::Base64Decode(events.back().file_base64));
  // Without categories the rows close up: income total on 8, expenses heading on 10, their total
  // on 11, the result on 13.
  EXPECT_NE(out.find("13 'UTILIDAD DEL PERIODO' 0 \"B/. \"#,##0.00 FFDCFCE7"), std::string::npos) << out;
  EXPECT_NE(out.find("8 'Total de Ingresos' 0 "), std::string::npos) << out;

  summary->fail = base::Error::New("period summary: payments: store down");
  events = Drain(*uc.Execute(base::Background(), {"G", "t1", 3, 2025, 3, 2025}));
  EXPECT_EQ(events.back().error, "error al calcular resumen del periodo: period summary: payments: store down");

  summary->fail = {};
  auto [ctx, cancel] = base::WithCancel(base::Background());
  // The summary still returns its figures after cancelling, so the events reach 80 and the check
  // that follows ends the run: 0, 10, 80, then the error.
  summary->during = cancel;  // cancelled while the summary is read
  events = Drain(*uc.Execute(ctx, {"G", "t1", 3, 2025, 3, 2025}));
  ASSERT_EQ(events.size(), 4u);
  EXPECT_EQ(events[2].percentage, 80);
  EXPECT_EQ(events[3].error, "generación cancelada");
}

}  // namespace
}  // namespace tolvia::application::report
