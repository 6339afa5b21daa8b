// The roads a user takes, through the program as it starts on the local
// services, with every table and queue request held by a proxy for a round
// trip (50 ms unless told), as a distant service would hold it:
//
//   sign-in to the dashboard (Login, GetProfile, the dashboard's two reads)
//   RegisterPayment with its receipt; SettleMonth with its receipt
//   a month range (two months) for 10 houses, until its answer
//   BulkSettle of 20 houses x 2 months, until its last receipt is queued
//
// For each road: the requests in sequence (each waiting on the one before:
// the round trips the road costs at any distance), all the requests it made,
// their ratio, and the wall time at this round trip. The requests in sequence
// are printed beside the figure each road had on the build before this bench
// (the same proxy and round trip), as a ratio.
//
//   build/<dir>/bench/round_trips_bench [round trip ms]   (default 50)
//
// Skips when the services are not running. Each road runs on a community of
// its own; its receipts go to a queue made for the run and deleted after it.

#include <fmt/format.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "internal/testsupport/program_roads.hpp"
#include "internal/testsupport/services.hpp"

namespace {

using tolvia::testsupport::ProgramRoads;
using tolvia::testsupport::RoundTrips;

struct Road {
  std::string name;
  int houses;
  int before;  // requests in sequence on the build before
  std::function<tolvia::base::Status(ProgramRoads&)> run;
};

}  // namespace

int main(int argc, char** argv) {
  const long hold_ms = argc > 1 ? std::atol(argv[1]) : 50;
  if (!tolvia::testsupport::LoadServicesEnv()) {
    std::printf("round_trips_bench: local services not running (scripts/services up); skipped\n");
    return 0;
  }
  const std::vector<Road> roads = {
      {"sign-in to the dashboard", 3, 12, [](ProgramRoads& p) { return p.SignIn(); }},
      {"RegisterPayment with its receipt", 2, 7,
       [](ProgramRoads& p) -> tolvia::base::Status {
         TOLVIA_TRY(p.RegisterPayment(p.House(1), "2026-03"));
         return tolvia::base::Ok();
       }},
      {"SettleMonth with its receipt", 2, 7,
       [](ProgramRoads& p) -> tolvia::base::Status {
         TOLVIA_TRY(p.SettleMonth(p.House(2), "2026-03"));
         return tolvia::base::Ok();
       }},
      {"month range, 10 houses x 2 months", 10, 24,
       [](ProgramRoads& p) -> tolvia::base::Status {
         TOLVIA_TRY(p.MonthRange(10, "2026-01", "2026-02"));
         return tolvia::base::Ok();
       }},
      {"BulkSettle, 20 houses x 2 months", 20, 65,
       [](ProgramRoads& p) -> tolvia::base::Status {
         TOLVIA_TRY(p.BulkSettle(20, {"2025-11", "2025-12"}, 20));
         return tolvia::base::Ok();
       }},
  };

  std::printf("round trip %ld ms per table and queue request\n", hold_ms);
  std::printf("  %-36s %9s %9s %7s %9s %11s %14s\n", "road", "in seq.", "requests", "ratio", "wall s",
              "before seq.", "after/before");
  for (const Road& road : roads) {
    auto program = ProgramRoads::Start({.houses = road.houses});
    if (!program) {
      std::printf("  %-36s failed to start: %s\n", road.name.c_str(), program.error().Text().c_str());
      return 1;
    }
    ProgramRoads& p = **program;
    // Every road but the sign-in starts signed in.
    if (road.name.rfind("sign-in", 0) != 0) {
      if (auto st = p.SignIn(); !st) {
        std::printf("  %-36s sign-in failed: %s\n", road.name.c_str(), st.error().Text().c_str());
        return 1;
      }
    }
    p.HoldEach(std::chrono::milliseconds(hold_ms));
    p.trips().Reset();
    const auto start = std::chrono::steady_clock::now();
    auto st = road.run(p);
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (!st) {
      std::printf("  %-36s failed: %s\n", road.name.c_str(), st.error().Text().c_str());
      return 1;
    }
    const int chain = p.trips().Chain();
    const int total = p.trips().Requests();
    std::printf("  %-36s %9d %9d %7.2f %9.2f %11d %14.2f\n", road.name.c_str(), chain, total,
                total > 0 ? static_cast<double>(chain) / total : 0.0, wall, road.before,
                static_cast<double>(chain) / road.before);
    std::printf("    %s\n", p.trips().Describe().c_str());
  }
  return 0;
}
