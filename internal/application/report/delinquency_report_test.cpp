// The collection report: progress order, month states against the current month,
// one "Al día"/"Moroso" criterion, and both sheets read back by openpyxl.

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <limits>

#include "internal/application/payment/annual_overview.hpp"
#include "internal/application/payment/dashboard.hpp"
#include "internal/application/report/account_statement.hpp"
#include "internal/application/report/delinquency_report.hpp"
#include "internal/testsupport/fake/charge_repo.hpp"
#include "internal/testsupport/fake/fixed_clock.hpp"
#include "internal/testsupport/fake/payment_repo.hpp"
#include "internal/testsupport/fake/residence_repo.hpp"
#include "internal/testsupport/fake/tenant_repo.hpp"
#include "internal/base/text.hpp"

namespace tolvia::application::report {
namespace {

namespace ent = domain::entity;
using domain::vo::MoneyFromCents;

// Builds a stored payment of community t1. The ID joins house and month, so two payments of a
// house for one month share it. The date is the same for all, since the report goes by the month
// paid for.
ent::Payment Pay(const char* house, const char* month, std::int64_t cents, const ent::PaymentStatus& status) {
  return ent::ReconstructPayment(std::string("P-") + house + month, "t1", house, MoneyFromCents(cents), month,
                                 base::FromCivil(2025, 1, 2), status, "", "u");
}

// A community of four houses that between them cover paid, condoned, short, cancelled, absent and
// early payments. Tests replace a store or add to it before they build the use case.
struct Fixture {
  std::shared_ptr<testsupport::fake::ResidenceRepo> residences = std::make_shared<testsupport::fake::ResidenceRepo>();
  std::shared_ptr<testsupport::fake::PaymentRepo> payments = std::make_shared<testsupport::fake::PaymentRepo>();
  std::shared_ptr<testsupport::fake::TenantRepo> tenants = std::make_shared<testsupport::fake::TenantRepo>();
  // Now: 15 March 2025 in Panama.
  std::shared_ptr<testsupport::fake::FixedClock> clock;
  Fixture() {
    auto zone = base::LoadZone("America/Panama");
    clock = std::make_shared<testsupport::fake::FixedClock>(base::FromCivil(2025, 3, 15, 12, 0, 0, *zone), *zone);
    // Stored out of natural order, so a report that skipped the sort would start with 10 and not
    // with 2. The angle brackets in the owner names show whether the e-mail escapes them.
    for (const char* h : {"10", "2", "a2", "A1"}) {
      // a2 pays a fee of 0: it can have overdue months and yet no money pending, which separates
      // the two ways of counting arrears.
      residences->Put(*ent::NewResidence("t1", h, std::string("Dueño <") + h + ">", "x@example.com",
                                         MoneyFromCents(std::string(h) == "a2" ? 0 : 5000), ""));
    }
    tenants->Put(ent::ReconstructTenant("t1", "Villa & Sol", 5, 3, "", ""));
    payments->Put(Pay("2", "2025-01", 5000, ent::kPaymentStatusConfirmed));
    // A condoned month carries no money, so house 2 totals 5000 + 4000 = 9000 paid.
    payments->Put(Pay("2", "2025-02", 0, ent::kPaymentStatusSettled));
    // Less than the fee of 5000, yet confirmed, so the month counts as paid and nothing stays
    // pending.
    payments->Put(Pay("2", "2025-03", 4000, ent::kPaymentStatusConfirmed));
    // A cancelled payment does not cover its month: house 10 owes January to March, 15000 in all.
    payments->Put(Pay("10", "2025-01", 5000, ent::kPaymentStatusCancelled));
    payments->Put(Pay("A1", "2025-01", 5000, ent::kPaymentStatusConfirmed));
    payments->Put(Pay("A1", "2025-02", 5000, ent::kPaymentStatusConfirmed));
    payments->Put(Pay("A1", "2025-03", 5000, ent::kPaymentStatusConfirmed));
    payments->Put(Pay("A1", "2025-05", 5000, ent::kPaymentStatusConfirmed));  // paid ahead
  }
};

// Collects the events in the order sent until Receive yields none. Callers then look at back(),
// the event that tells how the run ended.
std::vector<GenerationEvent> Drain(const Generation& g) {
  std::vector<GenerationEvent> out;
  while (auto e = g.events->Receive()) out.push_back(*e);
  return out;
}

TEST(DelinquencyReportTest, ProgressFollowsHouseOrderAndMonthsAfterTheCurrentOneAreNotDebt) {
  Fixture f;
  GenerateDelinquencyReport uc(f.residences, f.payments, f.tenants, f.clock);
  // The fields are the generation ID, the community, then start month and year and end month and
  // year. The empty ID makes the run create its own, which the "REP-" check below looks for.
  auto events = Drain(*uc.Execute(base::Background(), {"", "t1", 1, 2025, 6, 2025}));
  std::vector<std::int64_t> pct;
  for (const auto& e : events) pct.push_back(e.percentage);
  // Four houses: 5 once the residences are read, then 5 + 10 * i / 4 gives 7, 10, 12 and 15, and
  // 15 + 70 * i / 4 gives 32, 50, 67 and 85, with fractions dropped. The 100 comes with the
  // finished event.
  EXPECT_EQ(pct, (std::vector<std::int64_t>{0, 5, 7, 10, 12, 15, 32, 50, 67, 85, 100}));
  ASSERT_EQ(events.back().status, "ready");
  EXPECT_TRUE(events.back().generation_id.starts_with("REP-"));
  EXPECT_EQ(events.back().file_name, "estado_cobranza_2025-01_2025-06.xlsx");

  const auto months = BuildMonthRange(1, 2025, 6, 2025);
  // Computed directly from two payments, without the fixture's March one, so March is left owed
  // here while the full report shows house 2 up to date.
  const auto stat = ComputeResidenceStat(*ent::NewResidence("t1", "2", "x", "x@example.com", MoneyFromCents(5000), ""),
                                         {Pay("2", "2025-01", 5000, ent::kPaymentStatusConfirmed),
                                          Pay("2", "2025-02", 0, ent::kPaymentStatusSettled)},
                                         months, "2025-03");
  EXPECT_EQ(stat.delinquent_months, 1);  // March only; April to June are not due yet
  EXPECT_EQ(stat.pendiente, 5000);
  EXPECT_EQ(stat.total_deuda, 15000);   // January to March due, February condoned among them
  EXPECT_EQ(stat.settled_months, 1);
  // Index 3 is April, the first month after the current one.
  EXPECT_EQ(stat.month_statuses[3], MonthStatus::kNotDue);

  const std::string html = events.back().email_html;
  EXPECT_NE(html.find("Dueño &lt;10&gt;"), std::string::npos);
  EXPECT_NE(html.find("Por vencer"), std::string::npos);
  // a2 has a fee of 0 and unpaid months: "Moroso" in the e-mail as in the workbook.
  const auto a2 = html.find(">a2<");
  ASSERT_NE(a2, std::string::npos);
  EXPECT_NE(html.find(">Moroso<", a2), std::string::npos);
  // The first "Moroso" after a2 must come before that row ends; otherwise it would belong to a
  // later house.
  EXPECT_LT(html.find(">Moroso<", a2), html.find("</tr>", a2));
  // A1 paid May ahead: it owes the three months due, paid four, and nothing is pending,
  // in the e-mail as in the workbook.
  const auto a1 = html.find(">A1<");
  ASSERT_NE(a1, std::string::npos);
  // Cuts the text from the house cell to the end of its row, so the checks below cannot match
  // another house.
  const std::string row = html.substr(a1, html.find("</tr>", a1) - a1);
  // Fee, owed, paid and pending in one piece: including the markup between the cells fixes their
  // order, which four separate searches would not.
  EXPECT_NE(row.find(">B/. 50.00</td><td style=\"padding:8px 12px;border-bottom:1px solid #e2e8f0;text-align:right\">"
                     "B/. 150.00</td><td style=\"padding:8px 12px;border-bottom:1px solid #e2e8f0;text-align:right\">"
                     "B/. 200.00</td><td style=\"padding:8px 12px;border-bottom:1px solid #e2e8f0;text-align:right\">"
                     "B/. 0.00</td>"),
            std::string::npos)
      << row;
  EXPECT_NE(row.find(">Por vencer<"), std::string::npos);
}

// Now is March 2025; the range is January to June at a fee of 50.00.
// Now is March 2025; the range is January to June at a fee of 50.00: the total owed is
// three months' fees whatever was paid, condoned or paid ahead.
TEST(DelinquencyReportTest, TheTotalOwedIsTheFeeOfEveryMonthDue) {
  using S = MonthStatus;
  // Short names let each case's statuses be read as one line from January to June: paid, condoned,
  // unpaid, not due.
  const auto P = S::kPaid, C = S::kSettled, U = S::kUnpaid, N = S::kNotDue;
  // deuda, pagado and pendiente are in cents; delinquent is a number of months.
  struct Case {
    const char* name;
    std::vector<ent::Payment> payments;
    std::vector<MonthStatus> statuses;
    std::int64_t deuda, pagado, pendiente, delinquent;
  };
  const auto paid = ent::kPaymentStatusConfirmed;
  const auto settled = ent::kPaymentStatusSettled;
  // In the third case January and June bring 10000 while February and March stay open, 2 * 5000 =
  // 10000 pending. In the fourth, May is condoned ahead and keeps that state although it is not
  // due. In the fifth, the 10000 paid above January's fee do not cover February or March.
  const Case cases[] = {
      {"a month paid ahead is paid but not yet due",
       {Pay("h", "2025-01", 5000, paid), Pay("h", "2025-02", 5000, paid), Pay("h", "2025-03", 5000, paid),
        Pay("h", "2025-04", 5000, paid)},
       {P, P, P, P, N, N}, 15000, 20000, 0, 0},
      {"unpaid months after the current one are not yet due",
       {}, {U, U, U, N, N, N}, 15000, 0, 15000, 3},
      {"paid ahead while a due month is owed",
       {Pay("h", "2025-01", 5000, paid), Pay("h", "2025-06", 5000, paid)},
       {P, U, U, N, N, P}, 15000, 10000, 10000, 2},
      {"a condoned month owes its fee in the total and nothing pending; a short payment counts what was paid",
       {Pay("h", "2025-01", 4000, paid), Pay("h", "2025-02", 0, settled), Pay("h", "2025-05", 0, settled)},
       {P, C, U, N, C, N}, 15000, 4000, 5000, 1},
      {"an overpaid month raises what was paid, not what is owed",
       {Pay("h", "2025-01", 15000, paid)},
       {P, U, U, N, N, N}, 15000, 15000, 10000, 2},
      {"pending and cancelled payments leave the month owed, or not due ahead",
       {Pay("h", "2025-01", 5000, ent::kPaymentStatusPending), Pay("h", "2025-04", 5000, ent::kPaymentStatusCancelled)},
       {U, U, U, N, N, N}, 15000, 0, 15000, 3},
  };
  const auto months = BuildMonthRange(1, 2025, 6, 2025);
  const auto home = *ent::NewResidence("t1", "h", "x", "x@example.com", MoneyFromCents(5000), "");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto s = ComputeResidenceStat(home, c.payments, months, "2025-03");
    EXPECT_EQ(s.month_statuses, c.statuses);
    EXPECT_EQ(s.total_deuda, c.deuda);
    EXPECT_EQ(s.total_pagado, c.pagado);
    EXPECT_EQ(s.pendiente, c.pendiente);
    EXPECT_EQ(s.delinquent_months, c.delinquent);
  }
}

// On 20 January a house that paid January owes nothing for the year: the account
// statement, the collection report and the dashboard agree, and February onward is not
// due yet.
TEST(DelinquencyReportTest, TheStatementAndTheReportAgreeEarlyInTheYear) {
  auto zone = base::LoadZone("America/Panama");
  ASSERT_TRUE(zone);
  auto clock = std::make_shared<testsupport::fake::FixedClock>(base::FromCivil(2026, 1, 20, 9, 0, 0, *zone), *zone);
  auto residences = std::make_shared<testsupport::fake::ResidenceRepo>();
  auto payments = std::make_shared<testsupport::fake::PaymentRepo>();
  auto tenants = std::make_shared<testsupport::fake::TenantRepo>();
  tenants->Put(ent::ReconstructTenant("t1", "Villa Sol", 5, 3, "", ""));
  residences->Put(*ent::NewResidence("t1", "7", "Dueña", "d@example.com", MoneyFromCents(5000), ""));
  payments->Put(ent::ReconstructPayment("P-7", "t1", "7", MoneyFromCents(5000), "2026-01", base::FromCivil(2026, 1, 8),
                                        ent::kPaymentStatusConfirmed, "", "u"));

  GenerateAccountStatement statement(residences, payments, tenants, nullptr, clock);
  // The range runs to December on purpose: eleven of its twelve months lie ahead, and a report
  // that counted them would show a debt.
  auto account = Drain(*statement.Execute(base::Background(), {"", "t1", "7", 1, 2026, 12, 2026}));
  ASSERT_EQ(account.back().status, "ready") << account.back().error;
  const std::string& html = account.back().email_html;
  // One expected fee: January is the sole month due.
  EXPECT_NE(html.find("Cuotas Esperadas</td><td style=\"padding:6px 10px;text-align:right\">1<"), std::string::npos) << html;
  EXPECT_NE(html.find("font-weight:700\">B/. 0.00<"), std::string::npos) << "nothing pending:\n" << html;
  // 550.00 would be February to December at 50.00, the debt shown if months ahead counted as owed.
  EXPECT_EQ(html.find("B/. 550.00"), std::string::npos);

  const auto months = BuildMonthRange(1, 2026, 12, 2026);
  // All() can stand in for a query by house because the store holds a single house;
  // ComputeResidenceStat does not filter by house itself.
  const auto stat = ComputeResidenceStat(*residences->Get("t1", "7"), payments->All(), months,
                                         CurrentMonthKey(*clock));
  EXPECT_EQ(stat.pendiente, 0);
  EXPECT_EQ(stat.delinquent_months, 0);
  EXPECT_EQ(stat.total_deuda, 5000) << "January alone is due";
  EXPECT_EQ(std::count(stat.month_statuses.begin(), stat.month_statuses.end(), MonthStatus::kNotDue), 11);
  // Built on the same residence and payment stores and the same clock, so a difference from the
  // report would come from the rules and not from the data.
  auto dashboard = application::payment::NewGetDashboardKPIs(application::payment::NewSeparateListsLedger(residences, payments),
                                                             tenants, std::make_shared<testsupport::fake::ChargeRepo>(), clock)
                       ->Execute(base::Background(), {"t1"});
  ASSERT_TRUE(dashboard) << dashboard.error().Text();
  EXPECT_EQ(dashboard->total_outstanding, 0);
  EXPECT_TRUE(dashboard->top_delinquent.empty());

  // In March the same house owes February and March in both.
  clock->Set(base::FromCivil(2026, 3, 2, 9, 0, 0, *zone));
  // The same statement object runs again after the clock has moved, so the current month has to be
  // read at each run and not kept from construction.
  auto march = Drain(*statement.Execute(base::Background(), {"", "t1", "7", 1, 2026, 12, 2026}));
  ASSERT_EQ(march.back().status, "ready");
  EXPECT_NE(march.back().email_html.find("font-weight:700\">B/. 100.00<"), std::string::npos);
  // Two months at 5000, matching the statement's 100.00.
  EXPECT_EQ(ComputeResidenceStat(*residences->Get("t1", "7"), payments->All(), months, CurrentMonthKey(*clock)).pendiente,
            10000);
}

TEST(DelinquencyReportTest, EdgeRangesAndEmptyCommunity) {
  // Crosses December, where the month returns to 1 and the year goes up.
  EXPECT_EQ(BuildMonthRange(11, 2024, 2, 2025), (std::vector<std::string>{"2024-11", "2024-12", "2025-01", "2025-02"}));
  // Twelve months of 2024 and three of 2025.
  EXPECT_EQ(BuildMonthRange(1, 2024, 3, 2025).size(), 15u);
  EXPECT_EQ(BuildMonthRange(3, 2024, 3, 2024), (std::vector<std::string>{"2024-03"}));

  Fixture f;
  // An empty tenant store, so the community name cannot be found in either run of this test.
  f.tenants = std::make_shared<testsupport::fake::TenantRepo>();
  GenerateDelinquencyReport uc(f.residences, f.payments, f.tenants, f.clock);
  auto events = Drain(*uc.Execute(base::Background(), {"G", "nobody", 3, 2024, 3, 2024}));
  // The start, the step at 50 and the finished event: with no houses neither loop reports
  // progress, and the file is still produced.
  ASSERT_EQ(events.size(), 3u);
  EXPECT_EQ(events[1].percentage, 50);
  EXPECT_EQ(events[2].file_name, "estado_cobranza_2024-03_2024-03.xlsx");
  // The general word that takes the place of a community name that was not found.
  EXPECT_NE(events[2].email_html.find("Urbanización"), std::string::npos);

  // Set after the first run, so that one still read its payments normally. The error names house
  // 2, the first in natural order, although 10 was stored first.
  f.payments->fail_reads = true;
  events = Drain(*uc.Execute(base::Background(), {"G", "t1", 1, 2025, 2, 2025}));
  EXPECT_EQ(events.back().error, "error al obtener pagos de 2: payment list failed: store down");
}

// A store that counts its reads: the report reads the range's payments of the
// whole community in one call, beside the residences, never a house alone; a
// failed read is told with the first house's ID.
class CountingPayments final : public testsupport::fake::PaymentRepo {
 public:
  base::Result<std::vector<ent::Payment>> FindByMonthRange(const base::Context& ctx, std::string_view t,
                                                           std::string_view first, std::string_view last) override {
    // Counted before the failure is returned, so a failed read still counts as one. The call comes
    // from a worker thread, which the job joins before its last event; the test looks at the
    // counter after draining.
    ++together;
    if (fail) return base::Fail("find failed: store down");
    return PaymentRepo::FindByMonthRange(ctx, t, first, last);
  }
  base::Result<std::vector<ent::Payment>> FindByResidenceAndDateRange(const base::Context& ctx, std::string_view t,
                                                                     std::string_view h, std::string_view a,
                                                                     std::string_view b) override {
    // Both reads by house raise the same counter and still answer, so a report that used them
    // would fail on the count and not on missing data.
    ++alone;
    return PaymentRepo::FindByResidenceAndDateRange(ctx, t, h, a, b);
  }
  std::vector<domain::repository::HousePayments> FindByResidencesAndDateRange(
      const base::Context& ctx, std::string_view t, const std::vector<std::string>& houses, std::string_view first,
      std::string_view last) override {
    ++alone;
    return PaymentRepo::FindByResidencesAndDateRange(ctx, t, houses, first, last);
  }
  bool fail = false;
  int together = 0;
  int alone = 0;
};

TEST(DelinquencyReportTest, TheCommunitysPaymentsAreReadInOneCallAndAFailedReadNamesTheFirstHouse) {
  for (const bool fail : {false, true}) {
    SCOPED_TRACE(fail ? "failed" : "read");
    Fixture f;
    auto counting = std::make_shared<CountingPayments>();
    counting->fail = fail;
    // The payments are copied out of the fixture's store, so this leaves the counters at zero. a2
    // is left out because it has no payments.
    for (const char* h : {"2", "10", "A1"}) {
      auto stored = f.payments->FindByResidence(base::Background(), "t1", h);
      ASSERT_TRUE(stored);
      for (const auto& p : *stored) counting->Put(p);
    }
    GenerateDelinquencyReport uc(f.residences, counting, f.tenants, f.clock);
    auto events = Drain(*uc.Execute(base::Background(), {"G", "t1", 1, 2025, 6, 2025}));
    EXPECT_EQ(counting->together, 1);
    EXPECT_EQ(counting->alone, 0) << "no read per house";
    if (!fail) {
      ASSERT_EQ(events.back().status, "ready") << events.back().error;
      // 200.00 is A1's four payments of 50.00, an amount that appears if the single read was split
      // correctly by house.
      EXPECT_NE(events.back().email_html.find("B/. 200.00"), std::string::npos) << "A1's payments reached its row";
    } else {
      EXPECT_EQ(events.back().error, "error al obtener pagos de 2: find failed: store down");
    }
  }
}

TEST(DelinquencyReportTest, CancellingStopsBeforeTheNextRead) {
  Fixture f;
  GenerateDelinquencyReport uc(f.residences, f.payments, f.tenants, f.clock);
  auto [ctx, cancel] = base::WithCancel(base::Background());
  // Cancelled before Execute is called, so the job finds the context done at its first test.
  // Earlier events may still arrive, but none may be "ready".
  cancel();
  auto events = Drain(*uc.Execute(ctx, {"G", "t1", 1, 2025, 2, 2025}));
  EXPECT_EQ(events.back().error, "generación cancelada");
  for (const auto& e : events) EXPECT_NE(e.status, "ready");
}

// Prints what the workbook holds as plain text for the test to search. Rows and columns count from
// 1: headings in row 5, four houses in rows 6 to 9, and 14 columns made of six fixed, six months
// and two at the end. The ten statistics start at row 5 of their sheet.
constexpr const char* kCheck = R"PY(
import sys, openpyxl
wb = openpyxl.load_workbook(sys.argv[1])
print("sheets", wb.sheetnames, wb.active.title)
ws = wb["Detalle por Residencia"]
print("heads", [ws.cell(5, c).value for c in range(1, 15)])
for r in range(6, 10):
    print("row", [ws.cell(r, c).value for c in range(1, 15)])
print("fmt", ws["C6"].number_format, ws["G6"].fill.fgColor.rgb)
print("merged", sorted(str(r) for r in ws.merged_cells.ranges))
print("widths", ws.column_dimensions["B"].width, ws.column_dimensions["G"].width, ws.column_dimensions["N"].width)
st = wb["Estadísticas"]
print("stats", [(st.cell(r, 1).value, st.cell(r, 2).value) for r in range(5, 15)])
)PY";

// Reads the file with a separate program, so a workbook that is malformed, or a cell in the wrong
// place, shows up. It needs /usr/bin/python3 with openpyxl installed.
TEST(DelinquencyReportTest, WorkbookReadsBackInOpenpyxl) {
  Fixture f;
  GenerateDelinquencyReport uc(f.residences, f.payments, f.tenants, f.clock);
  auto events = Drain(*uc.Execute(base::Background(), {"G", "t1", 1, 2025, 6, 2025}));
  ASSERT_EQ(events.back().status, "ready") << events.back().error;
  auto bytes = base::Base64Decode(events.back().file_base64);
  ASSERT_TRUE(bytes);
  // mkdtemp replaces the six X in place, so the template must be a string that can be written to.
  std::string t = (std::filesystem::temp_directory_path() / "collection-XXXXXX").string();
  const std::filesystem::path dir = mkdtemp(t.data());
  // The stream is a temporary that closes at the end of the statement, so the file is complete
  // before Python opens it.
  std::ofstream(dir / "c.xlsx", std::ios::binary) << *bytes;
  std::ofstream(dir / "c.py") << kCheck;
  std::string out;
  // 2>&1 puts Python's errors into the same output, so a missing module or a failed load appears
  // in the message of the failed check.
  if (FILE* p = popen(("/usr/bin/python3 " + (dir / "c.py").string() + " " + (dir / "c.xlsx").string() + " 2>&1").c_str(), "r")) {
    char buf[4096];
    while (std::size_t n = fread(buf, 1, sizeof buf, p)) out.append(buf, n);
    pclose(p);
  }
  // Removed before the checks, so nothing is left on disk when one of them fails.
  std::filesystem::remove_all(dir);
  // Pieces to be found anywhere in the output; widths are matched up to the decimal point. Owed is
  // 3 * 150 = 450 as a2 adds nothing, collected is 90 + 200 = 290, and pending is house 10's 150.
  // One house of four in arrears gives 25.0%, and 3 + 3 overdue months over four give 1.5.
  const char* want[] = {
      "sheets ['Detalle por Residencia', 'Estadísticas'] Detalle por Residencia",
      "heads ['Casa', 'Propietario', 'Cuota Mensual', 'Deuda Total', 'Pagado', 'Pendiente', 'Ene', 'Feb', 'Mar', "
      "'Abr', 'May', 'Jun', 'Estado', 'Mora']",
      "row ['2', 'Dueño <2>', 50, 150, 90, 0, 'Pagado', 'Condonado', 'Pagado', 'Por vencer', 'Por vencer', "
      "'Por vencer', 'Al día', 0]",
      "row ['10', 'Dueño <10>', 50, 150, 0, 150, 'Pendiente', 'Pendiente', 'Pendiente', 'Por vencer',",
      "'Moroso', 3]",
      "row ['a2', 'Dueño <a2>', 0, 0, 0, 0, 'Pendiente',",
      "row ['A1', 'Dueño <A1>', 50, 150, 200, 0, 'Pagado', 'Pagado', 'Pagado', 'Por vencer', 'Pagado', 'Por vencer', "
      "'Al día', 0]",
      "fmt \"B/. \"#,##0.00 FFDCFCE7",
      "'B1:N1'", "widths 28.", "11.", "7.",
      "('Total Residencias', '4')", "('Deuda Total', 'B/. 450.00')", "('Recaudado', 'B/. 290.00')",
      "('Pendiente', 'B/. 150.00')", "('Residencias Morosas', '1')", "('Tasa de Morosidad', '25.0%')",
      "('Residencias con Condonación', '1')", "('Promedio Meses en Mora', '1.5')",
  };
  for (const char* w : want) EXPECT_NE(out.find(w), std::string::npos) << w << "\n" << out;
}

TEST(DelinquencyReportTest, StoredAmountsAtTheEndOfTheRangeNeverWrapTheTotals) {
  // Amounts another program stored with the largest count: the sums hold at it.
  constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
  Fixture f;
  f.payments->Put(Pay("A1", "2025-01", kMax, ent::kPaymentStatusConfirmed));
  f.payments->Put(Pay("A1", "2025-02", kMax, ent::kPaymentStatusConfirmed));
  f.payments->Put(Pay("2", "2025-01", kMax, ent::kPaymentStatusConfirmed));
  // A fee at the limit makes the products overflow too: three due months times kMax.
  f.residences->Put(ent::ReconstructResidence("t1", "10", "Dueño", {}, {}, MoneyFromCents(kMax),
                                              ent::kResidenceStatusActive, ""));

  const auto months = BuildMonthRange(1, 2025, 6, 2025);
  const auto paid = ComputeResidenceStat(*ent::NewResidence("t1", "A1", "x", "", MoneyFromCents(5000), ""),
                                         {Pay("A1", "2025-01", kMax, ent::kPaymentStatusConfirmed),
                                          Pay("A1", "2025-02", kMax, ent::kPaymentStatusConfirmed)},
                                         months, "2025-03");
  // Two payments of kMax would wrap to a negative number with plain addition; the sum must stay at
  // kMax.
  EXPECT_EQ(paid.total_pagado, kMax);
  const auto owed = ComputeResidenceStat(ent::ReconstructResidence("t1", "10", "x", {}, {}, MoneyFromCents(kMax),
                                                                   ent::kResidenceStatusActive, ""),
                                         {}, months, "2025-03");
  EXPECT_EQ(owed.total_deuda, kMax);
  EXPECT_EQ(owed.pendiente, kMax);

  GenerateDelinquencyReport uc(f.residences, f.payments, f.tenants, f.clock);
  auto events = Drain(*uc.Execute(base::Background(), {"G", "t1", 1, 2025, 6, 2025}));
  ASSERT_EQ(events.back().status, "ready") << events.back().error;
  // Goes through the whole run with the same amounts: a wrapped total would print a minus sign
  // after the currency.
  EXPECT_EQ(events.back().email_html.find("B/. -"), std::string::npos) << "a total wrapped below zero";
}

}  // namespace
}  // namespace tolvia::application::report
