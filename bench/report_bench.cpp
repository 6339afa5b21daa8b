// Workbook writing of the collection report alone: 500 houses × 12 months written by
// the report's builder against openpyxl (/usr/bin/python3) writing the same sheet of
// the same values, in one run. Prints both medians and their ratio.
//
//   build/<dir>/bench/report_bench [runs]     (default 5)

#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <vector>

#include "internal/application/report/delinquency_report.hpp"

using namespace tolvia::application::report;

namespace {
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
}  // namespace

int main(int argc, char** argv) {
  const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
  const int houses = 500;
  const auto months = BuildMonthRange(1, 2025, 12, 2025);
  std::vector<ResidenceStat> stats;
  for (int i = 0; i < houses; ++i) {
    ResidenceStat s{fmt::format("H{}", i), fmt::format("Propietario {}", i), 5000, 60000};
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
      return 1;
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
    return 1;
  }
  const double a = Median(ours), b = Median(theirs);
  fmt::print("collection workbook, {} houses x 12 months ({} bytes), {} runs\n", houses, size, runs);
  fmt::print("  ours     {:8.1f} ms\n  openpyxl {:8.1f} ms\n  ratio    {:8.1f}x\n", a * 1e3, b * 1e3, b / a);
  return 0;
}
