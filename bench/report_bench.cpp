// The collection report, 500 houses x 12 months, in two parts of one run:
//
//  1. The workbook writing alone: the report's builder against openpyxl
//     (/usr/bin/python3) writing the same sheet of the same values. Prints both
//     medians and their ratio.
//  2. The whole report on the local services: a community of 500 houses with a
//     year of payments seeded into the local table, GenerateDelinquencyReport run
//     through the real store until its ready event, with the table requests as
//     the report sends them (the community's payments in one paged query) and
//     forced one at a time at the table client. Prints the time to the ready
//     event against the 60-second deadline, the store reads, the most reads in
//     flight, whether the events came
//     in order (started, rising progress, ready) and whether the e-mail lists the
//     houses in house order with the seeded standing; then the ratio of the two.
//     Skipped with a message when the local services are not running; the seeded
//     records are removed at the end.
//
//   build/<dir>/bench/report_bench [runs] [round trip ms]
//
// runs: per figure, default 5. round trip: held before every table request (as
// against a distant service), default 0.

#include <fmt/format.h>

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "bench/counting_client.hpp"
#include "bench/local_community.hpp"
#include "bench/resident_memory.hpp"
#include "internal/application/report/delinquency_report.hpp"
#include "internal/base/memory.hpp"
#include "internal/base/random.hpp"
#include "internal/base/time.hpp"
#include "internal/cloud/dynamodb.hpp"
#include "internal/domain/clock/clock.hpp"
#include "internal/infrastructure/dynamodb/payment_repo.hpp"
#include "internal/infrastructure/dynamodb/residence_repo.hpp"
#include "internal/infrastructure/dynamodb/tenant_repo.hpp"

using namespace tolvia::application::report;
namespace tolvia_bench = tolvia::bench;

namespace {

constexpr int kHouses = 500;
double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

constexpr const char* kOpenpyxl = R"PY(
import sys, time, openpyxl
from openpyxl.styles import Font, PatternFill, Alignment
n, runs, out = int(sys.argv[1]), int(sys.argv[2]), sys.argv[3]
months = ["Ene","Feb","Mar","Abr","May","Jun","Jul","Ago","Sep","Oct","Nov","Dic"]
green = PatternFill("solid", fgColor="DCFCE7"); red = PatternFill("solid", fgColor="FEE2E2")
for _ in range(runs):
    t = time.perf_counter()
    wb = openpyxl.Workbook(); ws = wb.active; ws.title = "Detalle por Residencia"
    ws.append(["Casa","Propietario","Cuota Mensual","Deuda Total","Pagado","Pendiente"] + months + ["Estado","Mora"])
    for i in range(n):
        paid = i % 12
        row = [f"H{i}", f"Propietario {i}", 50.0, 600.0, 50.0 * paid, 50.0 * (12 - paid)]
        row += ["Pagado" if m < paid else "Pendiente" for m in range(12)] + ["Moroso" if paid < 12 else "Al día", 12 - paid]
        ws.append(row)
        r = ws.max_row
        for c in range(3, 7): ws.cell(r, c).number_format = '"B/. "#,##0.00'
        for m in range(12):
            cell = ws.cell(r, 7 + m); cell.fill = green if m < paid else red
            cell.font = Font(bold=True, size=10); cell.alignment = Alignment(horizontal="center")
    wb.save(out)
    print(time.perf_counter() - t)
)PY";

// Part 1; false when either writer failed.
bool WorkbookFigures(int runs) {
  const int houses = kHouses;
  const auto months = BuildMonthRange(1, 2025, 12, 2025);
  std::vector<ResidenceStat> stats;
  for (int i = 0; i < houses; ++i) {
    ResidenceStat s{fmt::format("H{}", i), fmt::format("Propietario {}", i), 5000, 60000, 0, 0, 0, 0, {}};
    const int paid = i % 12;
    s.total_pagado = 5000 * paid;
    s.delinquent_months = 12 - paid;
    s.pendiente = 5000 * s.delinquent_months;
    for (int m = 0; m < 12; ++m) s.month_statuses.push_back(m < paid ? MonthStatus::kPaid : MonthStatus::kUnpaid);
    stats.push_back(std::move(s));
  }
  const DelinquencyReportInput in{"B", "t", 1, 2025, 12, 2025};
  std::vector<double> ours;
  std::size_t size = 0;
  for (int r = 0; r < runs; ++r) {
    const auto t0 = std::chrono::steady_clock::now();
    auto bytes = BuildDelinquencyExcel(stats, months, "Bench", in);
    ours.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
    if (!bytes) {
      fmt::print(stderr, "workbook failed: {}\n", bytes.error().Text());
      return false;
    }
    size = bytes->size();
  }

  const auto dir = std::filesystem::temp_directory_path() / fmt::format("report-bench-{}", ::getpid());
  std::filesystem::create_directories(dir);
  std::ofstream(dir / "w.py") << kOpenpyxl;
  const std::string cmd = fmt::format("/usr/bin/python3 {} {} {} {}", (dir / "w.py").string(), houses, runs,
                                      (dir / "w.xlsx").string());
  std::vector<double> theirs;
  if (FILE* p = popen(cmd.c_str(), "r")) {
    double v = 0;
    while (fscanf(p, "%lf", &v) == 1) theirs.push_back(v);
    pclose(p);
  }
  std::filesystem::remove_all(dir);
  if (theirs.empty()) {
    fmt::print(stderr, "openpyxl did not run\n");
    return false;
  }
  const double a = Median(ours), b = Median(theirs);
  fmt::print("collection workbook, {} houses x 12 months ({} bytes), {} runs\n", houses, size, runs);
  fmt::print("  ours     {:8.1f} ms\n  openpyxl {:8.1f} ms\n  ratio    {:8.1f}x\n", a * 1e3, b * 1e3, b / a);
  return true;
}

namespace base = tolvia::base;
namespace entity = tolvia::domain::entity;
namespace store = tolvia::infrastructure::dynamodb;
using tolvia_bench::CountingClient;

double Since(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// The seeded year: house h (0-based) paid its first h % 13 months; every fourth
// house with a month left had the next one condoned; of the months after that,
// every third house holds pending payments, the others nothing.
std::optional<entity::PaymentStatus> Planned(int house, int month) {
  const int paid = house % 13;
  if (month <= paid) return entity::kPaymentStatusConfirmed;
  if (month == paid + 1 && house % 4 == 0) return entity::kPaymentStatusSettled;
  if (house % 3 == 0) return entity::kPaymentStatusPending;
  return std::nullopt;
}

// Up to date ("Al día") when every month of the past year is paid or condoned.
bool PlannedUpToDate(int house) {
  for (int m = 1; m <= 12; ++m) {
    const auto s = Planned(house, m);
    if (!s || (*s != entity::kPaymentStatusConfirmed && *s != entity::kPaymentStatusSettled)) return false;
  }
  return true;
}

// The events a generation over `houses` houses must send, in order: "started" 0;
// 5 once the houses are read; after the payments of house i of n 5 + 10(i+1)/n;
// after its statistics 15 + 70(i+1)/n; "ready" 100.
std::vector<std::pair<std::string_view, std::int64_t>> ExpectedEvents(std::int64_t houses) {
  std::vector<std::pair<std::string_view, std::int64_t>> out{{kStatusStarted, 0}, {kStatusGenerating, 5}};
  for (std::int64_t i = 0; i < houses; ++i) out.emplace_back(kStatusGenerating, 5 + (10 * (i + 1)) / houses);
  for (std::int64_t i = 0; i < houses; ++i) out.emplace_back(kStatusGenerating, 15 + (70 * (i + 1)) / houses);
  out.emplace_back(kStatusReady, 100);
  return out;
}

// Whether the e-mail lists "H1".."Hn" in that order, each with its seeded standing.
bool ListsHousesInOrder(const std::string& html, int houses) {
  std::size_t at = 0;
  for (int h = 0; h < houses; ++h) {
    at = html.find(fmt::format(">H{}</td>", h + 1), at);
    if (at == std::string::npos) return false;
    const std::size_t end = html.find("</tr>", at);
    const std::size_t standing = html.find(PlannedUpToDate(h) ? ">Al día<" : ">Moroso<", at);
    if (end == std::string::npos || standing == std::string::npos || standing > end) return false;
    at = end;
  }
  return true;
}

struct ReportRun {
  double seconds = -1;  // to the ready event; -1 when none came
  long reads = 0, peak_reads = 0;
  bool events_in_order = false, houses_in_order = false;
  std::string error;
};

ReportRun RunReport(GenerateDelinquencyReport& report, CountingClient& counting, const std::string& tenant,
                    int year) {
  ReportRun out;
  counting.Reset();
  const auto start = std::chrono::steady_clock::now();
  auto generation = report.Execute(base::Background(), {"", tenant, 1, year, 12, year});
  if (!generation) {
    out.error = generation.error().Text();
    return out;
  }
  std::vector<std::pair<std::string, std::int64_t>> seen;
  while (auto e = generation->events->Receive()) {
    if (e->status == kStatusReady) {
      out.seconds = Since(start);
      out.houses_in_order = !e->file_base64.empty() && ListsHousesInOrder(e->email_html, kHouses);
    }
    if (e->status == kStatusError) out.error = e->error;
    seen.emplace_back(e->status, e->percentage);
  }
  generation->cancel();
  out.reads = counting.Reads();
  out.peak_reads = counting.PeakReads();
  const auto expected = ExpectedEvents(kHouses);
  out.events_in_order = seen.size() == expected.size() &&
                        std::equal(seen.begin(), seen.end(), expected.begin(), [](const auto& a, const auto& b) {
                          return a.first == b.first && a.second == b.second;
                        });
  return out;
}

// The median run by time to ready; a failed run (no ready event) wins, so it shows.
ReportRun MedianRun(std::vector<ReportRun> runs) {
  std::sort(runs.begin(), runs.end(), [](const ReportRun& a, const ReportRun& b) { return a.seconds < b.seconds; });
  return runs.front().seconds < 0 ? runs.front() : runs[runs.size() / 2];
}

void PrintRun(const char* road, const ReportRun& r) {
  if (r.seconds < 0) {
    fmt::print("  {:<34} FAILED: {}\n", road, r.error.empty() ? "no ready event" : r.error);
    return;
  }
  fmt::print("  {:<34} {:7.3f} s ({:4.1f}% of 60 s)  {:4} reads, at most {} in flight  events {}  houses {}\n", road,
             r.seconds, r.seconds / 60.0 * 100.0, r.reads, r.peak_reads, r.events_in_order ? "in order" : "OUT OF ORDER",
             r.houses_in_order ? "in order" : "WRONG");
}

// Part 2; false when a run failed or broke the order.
bool ReportFigures(int runs, std::chrono::milliseconds round_trip) {
  auto services = tolvia_bench::ConnectLocalServices("report_bench", TOLVIA_DEFAULT_SERVICES_ENV);
  if (!services) return true;
  auto service = std::make_shared<tolvia::cloud::DynamoDBClient>(services->config);
  auto counting = std::make_shared<CountingClient>(std::make_shared<store::ServiceClient>(service));
  const std::string& table = services->table;
  auto clock = tolvia::domain::clock::NewFromSetting("America/Panama");
  const int year = base::ToCivil(clock->Now(), clock->Location()).year - 1;  // every month due
  const std::string tenant = fmt::format("bench-report-{}-{}", ::getpid(), base::RandomHex(3).value_or("x"));

  const auto seeding = std::chrono::steady_clock::now();
  auto seeded = tolvia_bench::SeedCommunity(counting, table, tenant, {kHouses, year, 5000, Planned});
  if (!seeded) {
    fmt::print(stderr, "report_bench: {}\n", seeded.error().Text());
    return false;
  }
  int up_to_date = 0;
  for (int h = 0; h < kHouses; ++h) up_to_date += PlannedUpToDate(h);
  fmt::print("\ncollection report, {} houses x 12 months of {} ({} payments, {} up to date) seeded in {:.1f} s\n",
             kHouses, year, seeded->payments, up_to_date, Since(seeding));
  fmt::print("  table {} at {}, round trip {} ms, {} runs (median)\n", table, services->endpoint, round_trip.count(),
             runs);

  GenerateDelinquencyReport report(store::NewResidenceRepo(counting, table), store::NewPaymentRepo(counting, table),
                                   store::NewTenantRepo(counting, table), clock);
  counting->SetRoundTrip(round_trip);
  std::vector<ReportRun> parallel, serial;
  for (int i = 0; i < runs; ++i) {
    counting->SetOneAtATime(false);
    parallel.push_back(RunReport(report, *counting, tenant, year));
    counting->SetOneAtATime(true);
    serial.push_back(RunReport(report, *counting, tenant, year));
  }
  counting->SetOneAtATime(false);
  counting->SetRoundTrip(std::chrono::milliseconds(0));
  const ReportRun p = MedianRun(parallel), s = MedianRun(serial);
  PrintRun("reads as the report runs them", p);
  PrintRun("table requests one at a time", s);
  if (p.seconds > 0 && s.seconds > 0) fmt::print("  ratio    {:8.1f}x (one at a time / as run)\n", s.seconds / p.seconds);

  // Memory after repeated reports: the resident size after the first of `kMemoryCalls`
  // reports in a row and after the last, and what each report kept on average.
  constexpr int kMemoryCalls = 20;
  double first = 0;
  bool memory_sound = true;
  for (int call = 1; call <= kMemoryCalls; ++call) {
    const ReportRun r = RunReport(report, *counting, tenant, year);
    // What the report's threads left is taken over here, as the program's
    // main thread does after each call.
    base::ReturnEndedThreadsMemory();
    memory_sound = memory_sound && r.seconds >= 0;
    if (call == 1) first = tolvia_bench::ResidentMiB();
  }
  const double last = tolvia_bench::ResidentMiB();
  fmt::print("  resident memory after {} reports in a row: {:.1f} MiB after the first, {:.1f} MiB after the last "
             "({:.2f}x, {:+.2f} MiB a report)\n",
             kMemoryCalls, first, last, first > 0 ? last / first : 0.0, (last - first) / (kMemoryCalls - 1));

  tolvia_bench::RemoveRecords(*counting, table, seeded->keys);
  if (!memory_sound) return false;
  auto sound = [](const ReportRun& r) { return r.seconds >= 0 && r.events_in_order && r.houses_in_order; };
  return std::all_of(parallel.begin(), parallel.end(), sound) && std::all_of(serial.begin(), serial.end(), sound);
}

}  // namespace

int main(int argc, char** argv) {
  const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
  const auto round_trip = std::chrono::milliseconds(argc > 2 ? std::max(0, std::atoi(argv[2])) : 0);
  const bool workbook = WorkbookFigures(runs);
  const bool report = ReportFigures(runs, round_trip);
  return workbook && report ? 0 : 1;
}
