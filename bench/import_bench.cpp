// The yearly payment import, timed:
//  1. parsing a 500-house, 12-month workbook written by openpyxl: our reader
//     (cells as displayed texts, then the import's rows and payments) against
//     openpyxl's read-only mode on the same file, in the same run;
//  2. the whole import of that workbook on the local services, with the number
//     of table requests it makes, against the same payments written with one
//     conditional put each (8 in flight) into a second community.
//
//   build/<dir>/bench/import_bench [houses] [round trip ms]   (default 500, 0)
//
// With a round trip every table request of part 2 is held that long before it
// is sent. Part 2 is skipped with a message when the local services are not
// running. The communities are fresh ones per run ("bench-import-...").

#include <fmt/format.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "bench/counting_client.hpp"
#include "internal/application/payment/import_payments.hpp"
#include "internal/application/payment/import_reader.hpp"
#include "internal/base/env.hpp"
#include "internal/base/random.hpp"
#include "internal/base/text.hpp"
#include "internal/cloud/config.hpp"
#include "internal/cloud/dynamodb.hpp"
#include "internal/domain/clock/clock.hpp"
#include "internal/domain/entity/payment.hpp"
#include "internal/infrastructure/dynamodb/client.hpp"
#include "internal/infrastructure/dynamodb/payment_repo.hpp"
#include "internal/infrastructure/dynamodb/residence_repo.hpp"
#include "internal/xlsx/reader.hpp"
#include "main/import_wiring.hpp"

namespace {

using namespace tolvia;
namespace payment = application::payment;

// Seconds elapsed since start, read from the steady clock, so a change of the system time during a
// run cannot distort a figure.
double Since(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Reads in binary mode because the workbook is a zip container whose bytes must arrive unchanged.
// A file that cannot be opened gives an empty string, not an error.
std::string Slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// Returns what the command wrote to stdout and ignores its exit status. A command that cannot be
// started or prints nothing gives an empty string, so the caller sees a failure only as missing
// output.
std::string Run(const std::string& command) {
  std::string out;
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return out;
  char buf[4096];
  while (std::size_t n = fread(buf, 1, sizeof buf, pipe)) out.append(buf, n);
  pclose(pipe);
  return out;
}

// Takes its own copy, so sorting leaves the caller's order alone. Needs at least one value: with
// seven timings it returns index 3, the middle one, and with an even count the upper of the two
// middle ones.
double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

// openpyxl in read-only mode reading every cell value of the first sheet, timed
// inside the interpreter (its start-up is not counted), best of `rounds`.
constexpr const char* kOpenpyxl = R"PY(
import sys, time, openpyxl
path, rounds = sys.argv[1], int(sys.argv[2])
times = []
for _ in range(rounds):
    t = time.perf_counter()
    wb = openpyxl.load_workbook(path, read_only=True, data_only=True)
    ws = wb[wb.sheetnames[0]]
    n = 0
    for row in ws.iter_rows(values_only=True):
        for v in row:
            if v is not None:
                n += 1
    wb.close()
    times.append(time.perf_counter() - t)
times.sort()
print(times[len(times) // 2], n)
)PY";

}  // namespace

int main(int argc, char** argv) {
  int houses = argc > 1 ? std::atoi(argv[1]) : 500;
  // atoi yields 0 for text that is not a number, so such an argument falls back to 500 here just
  // as zero or a negative count does.
  if (houses <= 0) houses = 500;
  const auto rtt = std::chrono::milliseconds(argc > 2 ? std::atol(argv[2]) : 0);
  // mkdtemp replaces the X characters in place, so this must be a writable array, and the folder's
  // name may be copied from it only after the call.
  char dir_template[] = "/tmp/tolvia-import-bench-XXXXXX";
  if (!mkdtemp(dir_template)) return 1;
  const std::string dir = dir_template;
  const std::string workbook = dir + "/pagos.xlsx";
  const std::string script = dir + "/read.py";
  // The temporary stream is closed at the end of this statement, so the script is complete on disk
  // before the interpreter is started on it.
  std::ofstream(script) << kOpenpyxl;
  const int year = base::ToCivil(base::Now(), nullptr).year - 1;
  const std::string make = fmt::format("/usr/bin/python3 {} houses {} {} {}", TOLVIA_IMPORT_WORKBOOK_SCRIPT, workbook,
                                       houses, year);
  if (std::system(make.c_str()) != 0) {
    std::printf("import_bench: cannot write the workbook with openpyxl (/usr/bin/python3, python3-openpyxl)\n");
    return 1;
  }
  const std::string bytes = Slurp(workbook);
  std::printf("import_bench: %d houses x 12 months (amounts May-December), %zu bytes, written by openpyxl\n\n",
              houses, bytes.size());

  // 1. Parsing.
  constexpr int kRounds = 7;
  std::vector<double> cells_times, import_times;
  std::size_t cells = 0, payments = 0;
  // Each round parses again from the raw bytes, so no round profits from an earlier one. The two
  // counts start from zero every time and therefore describe one round, not the sum of all.
  for (int r = 0; r < kRounds; ++r) {
    auto start = std::chrono::steady_clock::now();
    auto wb = xlsx::Workbook::Open(bytes);
    auto rows = wb->Rows(wb->SheetNames().front());
    // The time is taken before the cells are counted, which keeps the counting loop out of the
    // reader's figure.
    cells_times.push_back(Since(start));
    cells = 0;
    for (const auto& row : *rows) {
      for (const auto& c : row) cells += c.empty() ? 0 : 1;
    }
    start = std::chrono::steady_clock::now();
    // Starts from the workbook's bytes again, so this timing contains the reading of the sheet as
    // well as the import's own work. The two figures overlap and must not be added.
    auto sheet = payment::ReadImportRows(bytes, 12000, 5, 1, year);
    import_times.push_back(Since(start));
    payments = 0;
    for (const auto& row : sheet->rows) payments += row.payments.size();
  }
  const std::string py = Run(fmt::format("/usr/bin/python3 {} {} {}", script, workbook, kRounds));
  double openpyxl_seconds = 0;
  long openpyxl_cells = 0;
  // The script prints its median time and its cell count on one line. If it printed nothing, both
  // variables keep their zeros and the table shows 0.
  std::sscanf(py.c_str(), "%lf %ld", &openpyxl_seconds, &openpyxl_cells);
  const double ours = Median(cells_times);
  const double ours_import = Median(import_times);
  std::printf("  parse, median of %d:\n", kRounds);
  std::printf("    our reader, every cell as displayed text      %9.4f s  (%zu cells)\n", ours, cells);
  std::printf("    our reader + import rows, parsers and split   %9.4f s  (%zu payments)\n", ours_import, payments);
  std::printf("    openpyxl read-only, every cell value          %9.4f s  (%ld cells)\n", openpyxl_seconds, openpyxl_cells);
  if (ours > 0 && ours_import > 0) {
    std::printf("    ratio openpyxl / ours: %.1fx (cells), %.1fx (with the import's parsing)\n\n",
                openpyxl_seconds / ours, openpyxl_seconds / ours_import);
  }

  // 2. The whole import on the local services.
  std::string env_file = base::Getenv("TOLVIA_SERVICES_ENV");
  if (env_file.empty()) env_file = TOLVIA_DEFAULT_SERVICES_ENV;
  // The settings file has to be loaded first, since it may be what sets the endpoint. Without an
  // endpoint no configuration is loaded at all, so the import cannot go to the real cloud service
  // by default.
  auto config = base::LoadDotEnv(env_file) && !base::Getenv("AWS_ENDPOINT_URL").empty()
                    ? cloud::LoadDefaultConfig()
                    : base::Result<cloud::Config>(base::Fail("local cloud services are not running"));
  if (!config) {
    std::printf("  import: skipped: %s (scripts/services up)\n", config.error().Text().c_str());
    std::system(("rm -rf " + dir).c_str());
    // Missing services are not a failure: the parsing figures are already printed, so the exit
    // code stays 0.
    return 0;
  }
  std::string table = base::Getenv("DYNAMODB_TOLVIA_TABLE");
  if (table.empty()) table = "tolvia";
  auto service = std::make_shared<cloud::DynamoDBClient>(*config);
  // The import and the repositories below share this one client, so their table requests all pass
  // through the same counters and the same simulated round trip.
  auto counting =
      std::make_shared<bench::CountingClient>(std::make_shared<infrastructure::dynamodb::ServiceClient>(service));
  // The process id and the random part keep runs apart; if no random bytes can be had, "x" takes
  // their place and the process id alone does so.
  const std::string tenant = fmt::format("bench-import-{}-{}", ::getpid(), base::RandomHex(3).value_or("x"));
  auto uc = main::InitPaymentImport({counting, table, infrastructure::dynamodb::NewPaymentRepo(counting, table),
                                     infrastructure::dynamodb::NewResidenceRepo(counting, table), nullptr,
                                     domain::clock::New(nullptr), nullptr, nullptr});
  payment::ImportPaymentsInput in{tenant, bytes, 12000, "bench@example.com", 1, year,
                                  payment::StoredPayment::kSkip, nullptr};
  // Counters are cleared and the round trip is set before the clock starts, so the figures cover
  // the import alone.
  counting->Reset();
  counting->SetRoundTrip(rtt);
  auto start = std::chrono::steady_clock::now();
  auto [ctx, cancel] = base::WithTimeout(base::Background(), std::chrono::seconds(300));
  auto result = uc.import_payments->Execute(ctx, in);
  const double seconds = Since(start);
  // The hold is lifted so that the later read of the stored payments is not slowed. The count and
  // the figures are copied now, before that read adds to them.
  counting->SetRoundTrip(std::chrono::milliseconds(0));
  const long requests = counting->Requests();
  const auto figures = counting->Figures();
  cancel();
  if (!result) {
    std::printf("  import failed: %s\n", result.error().Text().c_str());
    return 1;
  }
  // The table's own endpoint setting wins over the shared one, as in the cloud configuration.
  const std::string table_endpoint = base::GetenvOr("AWS_ENDPOINT_URL_DYNAMODB", base::Getenv("AWS_ENDPOINT_URL"));
  std::printf("  whole import on %s (table %s), round trip %ld ms:\n", table_endpoint.c_str(), table.c_str(),
              static_cast<long>(rtt.count()));
  std::printf("    %d rows, %d succeeded, %d failed; %d residences, %d residents, %d payments\n", result->total,
              result->succeeded, result->failed, result->residence_count, result->resident_count,
              result->payment_count);
  std::printf("    import (payments by conditional batch creation)  %8.2f s %6ld table requests, verification: %s\n",
              seconds, requests,
              result->verification ? fmt::format("{} issue(s)", result->verification->issues.size()).c_str()
                                   : "none");
  // Summed time against span shows the concurrency: ten requests of 50 ms, five at a time, give
  // 0.5 s summed over a span of about 0.1 s.
  for (const auto& [op, f] : figures) {
    std::printf("      %-20s %5ld requests, %8.2f s summed, %8.2f s from the first to the last\n", op.c_str(),
                f.requests, f.seconds, f.Span());
  }

  // The same payments, one conditional put each, 8 in flight, into a second community.
  auto repo = infrastructure::dynamodb::NewPaymentRepo(counting, table);
  // Reads back what the import stored, so both ways write the same payments. If this read fails,
  // the comparison is left out and the program still ends normally.
  auto stored = repo->FindByTenantAndYear(base::Background(), tenant, year);
  if (stored) {
    const std::string other = tenant + "-one-by-one";
    std::vector<domain::entity::Payment> copies;
    for (const auto& p : *stored) {
      // Only the community differs from the stored payment; every other value passed on is the
      // original's.
      copies.push_back(domain::entity::ReconstructPayment(p.PaymentID(), other, p.HouseID(), p.Amount(), p.MonthPaid(),
                                                          p.DateLogged(), p.Status(), p.BatchID(), p.CreatedBy()));
    }
    // Clears the read above from the counters, so the printed requests are those of the puts.
    counting->Reset();
    counting->SetRoundTrip(rtt);
    std::atomic<std::size_t> next{0};
    std::atomic<long> written{0};
    auto one_by_one_start = std::chrono::steady_clock::now();
    {
      // The workers are joined when this vector leaves the block, so the time below is taken after
      // the last put has returned. The counters and copies they use by reference are declared
      // outside and outlive them.
      std::vector<std::jthread> workers;
      for (int w = 0; w < 8; ++w) {
        workers.emplace_back([&] {
          // The atomic increment hands each index to exactly one worker. With three copies,
          // indexes 0 to 2 are written and whoever draws 3 or more stops.
          for (std::size_t k = next++; k < copies.size(); k = next++) {
            // A failed put is not retried and does not stop its worker; it shows only as a lower
            // payment count in the printed line.
            if (repo->Create(base::Background(), copies[k])) ++written;
          }
        });
      }
    }
    const double one_by_one = Since(one_by_one_start);
    counting->SetRoundTrip(std::chrono::milliseconds(0));
    std::printf("    one conditional put per payment, 8 in flight     %8.2f s %6ld table requests (%ld payments)\n",
                one_by_one, counting->Requests(), written.load());
    // Above 1 the import was faster: 6 s one by one against 2 s for the import prints 3.00x.
    if (seconds > 0) std::printf("    ratio one-by-one / import: %.2fx\n", one_by_one / seconds);
  }
  std::system(("rm -rf " + dir).c_str());
  return 0;
}
