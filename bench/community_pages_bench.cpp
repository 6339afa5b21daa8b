// The screens and reports that read a whole community, counted as DynamoDB
// pages them: a community of 2,000 houses with 10 years of monthly payments
// (about 240,000 items) seeded into the local table, every table request going
// through the proxy that pages queries as the cloud service does (a page ends
// after 1 MB of items read, before the filter) and holds each request for a
// round trip (50 ms unless told):
//
//   the residence list, the dashboard, the annual overview, the collection
//   report over 24 months, the income statement over 24 months
//
// For each, before and after: the requests in sequence (each waiting on the one
// before), all the requests, and the wall time at this round trip. "Before" is
// the previous build's reads replayed through the same proxy: each list as one
// walk over every page (the residence list one walk; the collection report the
// residences, then every house's payments; the income statement the confirmed
// payments, then the transactions, then the charges), the dashboard and the
// overview as the one walk their ledger read made when unsplit.
//
//   build/<dir>/bench/community_pages_bench [houses] [years] [round trip ms] [after]   (2000 10 50)
//
// "after" leaves the replays of the previous build out (each is some 90 pages
// one after another at the full size).
//
// Skips when the local services are not running; removes what it seeded.

#include <fmt/format.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "bench/local_community.hpp"
#include "internal/application/finance/period_summary.hpp"
#include "internal/application/payment/annual_overview.hpp"
#include "internal/application/payment/dashboard.hpp"
#include "internal/application/report/delinquency_report.hpp"
#include "internal/application/report/generation.hpp"
#include "internal/application/report/income_statement.hpp"
#include "internal/application/residence/residence.hpp"
#include "internal/base/random.hpp"
#include "internal/base/time.hpp"
#include "internal/cloud/attr.hpp"
#include "internal/cloud/dynamodb.hpp"
#include "internal/domain/clock/clock.hpp"
#include "internal/domain/entity/payment.hpp"
#include "internal/infrastructure/dynamodb/charge_repo.hpp"
#include "internal/infrastructure/dynamodb/keys.hpp"
#include "internal/infrastructure/dynamodb/payment_repo.hpp"
#include "internal/infrastructure/dynamodb/payment_repo_ledger.hpp"
#include "internal/infrastructure/dynamodb/query.hpp"
#include "internal/infrastructure/dynamodb/residence_repo.hpp"
#include "internal/infrastructure/dynamodb/tenant_repo.hpp"
#include "internal/infrastructure/dynamodb/transaction_repo.hpp"
#include "internal/testsupport/answer_proxy.hpp"
#include "internal/testsupport/round_trips.hpp"

namespace {

using namespace tolvia;
namespace entity = domain::entity;
namespace store = infrastructure::dynamodb;
using store::Json;

struct Measured {
  int chain = 0;
  int requests = 0;
  double wall = 0;
  bool ok = false;
};

Measured Measure(testsupport::RoundTrips& trips, const std::function<bool()>& run) {
  trips.Reset();
  const auto start = std::chrono::steady_clock::now();
  Measured m;
  m.ok = run();
  m.wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  m.chain = trips.Chain();
  m.requests = trips.Requests();
  return m;
}

// Mostly confirmed, some settled or pending, a month unpaid here and there.
std::optional<entity::PaymentStatus> Mixed(int house, int month) {
  const int pick = (house * 7 + month) % 20;
  if (pick == 0) return std::nullopt;
  return pick == 1 ? entity::kPaymentStatusPending
         : pick == 2 ? entity::kPaymentStatusSettled
                     : entity::kPaymentStatusConfirmed;
}

// Every item of a query, one page after another (the previous build's walk).
bool Walk(store::TableClient& client, Json request) {
  return static_cast<bool>(store::QueryAllPages(base::Background(), client, std::move(request)));
}

// The filtered query of the community's house keys the previous build walked.
Json HouseQuery(const std::string& table, const std::string& tenant, const std::string& filter, Json names,
                Json values) {
  Json request = store::PrefixQuery(table, store::kGSI1Keys, store::GSI1PK(tenant), "HOUSE#");
  request["FilterExpression"] = filter;
  request["ExpressionAttributeNames"].update(names);
  request["ExpressionAttributeValues"].update(values);
  return request;
}

// Waits for a report generation's last event; true when it was "ready".
bool Ready(base::Result<application::report::Generation> generation) {
  if (!generation) return false;
  bool ready = false;
  while (auto e = generation->events->Receive()) {
    if (e->status == application::report::kStatusReady) ready = true;
    if (e->status == application::report::kStatusError) std::printf("    report error: %s\n", e->error.c_str());
  }
  generation->cancel();
  return ready;
}

}  // namespace

int main(int argc, char** argv) {
  const int houses = argc > 1 ? std::atoi(argv[1]) : 2000;
  const int years = argc > 2 ? std::atoi(argv[2]) : 10;
  const auto hold = std::chrono::milliseconds(argc > 3 ? std::atol(argv[3]) : 50);
  const bool after_only = argc > 4 && std::string(argv[4]) == "after";
  auto services = bench::ConnectLocalServices("community_pages_bench", TOLVIA_DEFAULT_SERVICES_ENV);
  if (!services) return 0;
  const std::string& table = services->table;
  auto direct = std::make_shared<store::ServiceClient>(std::make_shared<cloud::DynamoDBClient>(services->config));
  auto clock = domain::clock::NewFromSetting("America/Panama");
  const base::CivilTime today = base::ToCivil(clock->Now(), clock->Location());
  const std::string tenant = fmt::format("pages-{}-{}", ::getpid(), base::RandomHex(3).value_or("x"));

  std::printf("community_pages_bench: %d houses x %d years, round trip %ld ms, pages of 1 MB read\n", houses, years,
              static_cast<long>(hold.count()));
  const auto seed_start = std::chrono::steady_clock::now();
  auto seeded = bench::SeedCommunity(direct, table, tenant, {houses, today.year, 5000, Mixed, years});
  if (!seeded) {
    std::printf("community_pages_bench: %s\n", seeded.error().Text().c_str());
    return 1;
  }
  std::printf("  seeded %ld residences and %ld payments in %.0f s\n", seeded->residences, seeded->payments,
              std::chrono::duration<double>(std::chrono::steady_clock::now() - seed_start).count());

  testsupport::AnswerLosingProxy proxy(services->endpoint);
  auto trips = std::make_shared<testsupport::RoundTrips>();
  proxy.PageAsDynamoDB();
  proxy.RecordInto(trips);
  proxy.HoldEach(hold);
  auto paged = std::make_shared<store::ServiceClient>(
      std::make_shared<cloud::DynamoDBClient>(services->config, proxy.Url()));

  auto residences = store::NewResidenceRepo(paged, table);
  auto payments = store::NewPaymentRepo(paged, table);
  auto tenants = store::NewTenantRepo(paged, table);
  auto charges = store::NewChargeRepo(paged, table);
  auto transactions = store::NewTransactionRepo(paged, table);
  auto ledger = store::NewCommunityLedgerRepo(paged, table);
  auto list = application::residence::NewListResidencesByTenant(residences);
  auto dashboard = application::payment::NewGetDashboardKPIs(ledger, tenants, charges, clock);
  auto overview = application::payment::NewGetAnnualOverview(ledger, tenants, clock);
  application::report::GenerateDelinquencyReport collection(residences, payments, tenants, clock);
  application::report::GenerateIncomeStatement income(
      tenants, application::finance::NewCalculatePeriodSummary(transactions, payments, charges, clock->Location()));

  // 24 months up to this one.
  const int start_year = today.month == 12 ? today.year - 1 : today.year - 2;
  const int start_month = today.month == 12 ? 1 : today.month + 1;
  const std::string first = fmt::format("{}-{:02d}", start_year, start_month);
  const std::string last = base::MonthKey(today.year, today.month);
  const auto [dash_first, dash_last] = application::payment::DashboardMonthRange(today);
  const base::Context ctx = base::Background();

  using cloud::attr::S;
  const Json residence_walk = [&] {
    Json q = HouseQuery(table, tenant, "SK = :metadata", Json::object(), {{":metadata", S("METADATA")}});
    return q;
  }();
  auto ledger_walk = [&](const std::string& filter, Json values) {
    values[":metadata"] = S("METADATA");
    return HouseQuery(table, tenant, "#main_sk = :metadata OR " + filter,
                      {{"#main_sk", "SK"}, {"#monthPaid", "monthPaid"}}, std::move(values));
  };

  struct Road {
    const char* name;
    std::function<bool()> before;
    std::function<bool()> after;
  };
  const std::vector<Road> roads = {
      {"residence list", [&] { return Walk(*paged, residence_walk); },
       [&] {
         auto got = list->Execute(ctx, {tenant});
         if (!got) std::printf("    residence list: %s\n", got.error().Text().c_str());
         return got && static_cast<int>(got->size()) == houses;
       }},
      {"dashboard",
       [&] {
         return Walk(*paged, ledger_walk("#monthPaid BETWEEN :startMonth AND :endMonth",
                                         {{":startMonth", S(dash_first)}, {":endMonth", S(dash_last)}}));
       },
       [&] {
         auto got = dashboard->Execute(ctx, {tenant});
         if (!got) std::printf("    dashboard: %s\n", got.error().Text().c_str());
         return got && got->historical_trend.size() == 12;
       }},
      {"annual overview",
       [&] {
         return Walk(*paged, ledger_walk("begins_with(#monthPaid, :year_prefix)",
                                         {{":year_prefix", S(std::to_string(today.year) + "-")}}));
       },
       [&] {
         auto got = overview->Execute(ctx, {tenant, today.year});
         if (!got) std::printf("    annual overview: %s\n", got.error().Text().c_str());
         return got && got->total_residences == houses;
       }},
      {"collection report, 24 months",
       [&] {
         return Walk(*paged, residence_walk) && tenants->FindByID(ctx, tenant) &&
                Walk(*paged, HouseQuery(table, tenant, "#main_sk BETWEEN :from AND :to", {{"#main_sk", "SK"}},
                                        {{":from", S("PAYMENT#" + first)}, {":to", S("PAYMENT#" + last)}}));
       },
       [&] {
         return Ready(collection.Execute(ctx, {"", tenant, start_month, start_year, today.month, today.year}));
       }},
      {"income statement, 24 months",
       [&] {
         Json confirmed = HouseQuery(
             table, tenant, "#monthPaid BETWEEN :startMonth AND :endMonth AND #status IN (:confirmed, :settled)",
             {{"#monthPaid", "monthPaid"}, {"#status", "status"}},
             {{":startMonth", S(first)}, {":endMonth", S(last)}, {":confirmed", S("confirmed")},
              {":settled", S("settled")}});
         if (!tenants->FindByID(ctx, tenant) || !Walk(*paged, confirmed)) return false;
         auto from = base::ParseMonthKey(first);
         if (!transactions->FindByPeriod(ctx, tenant, base::FromCivil(from->year, from->month, 1), clock->Now())) {
           return false;
         }
         return static_cast<bool>(charges->FindConfirmedChargesByMonthRange(ctx, tenant, first, last));
       },
       [&] {
         return Ready(income.Execute(ctx, {"", tenant, start_month, start_year, today.month, today.year}));
       }},
  };

  std::printf("  %-30s %17s %17s %19s %14s\n", "figure", "in seq. b/a", "requests b/a", "wall s b/a",
              "seq. x RT b/a");
  bool failed = false;
  for (const Road& road : roads) {
    const Measured before = after_only ? Measured{0, 0, 0, true} : Measure(*trips, road.before);
    const Measured after = Measure(*trips, road.after);
    failed = failed || !before.ok || !after.ok;
    // The wall time here includes the local service's own work (and the
    // proxy's sizing of each page); the round trips in sequence alone cost:
    const double rt = static_cast<double>(hold.count()) / 1000.0;
    std::printf("  %-30s %8d / %-6d %8d / %-6d %8.2f / %-8.2f %5.2f / %-5.2f%s\n", road.name, before.chain,
                after.chain, before.requests, after.requests, before.wall, after.wall, before.chain * rt,
                after.chain * rt, before.ok && after.ok ? "" : "  FAILED");
    std::fflush(stdout);
  }

  bench::RemoveRecords(*direct, table, seeded->keys);
  return failed ? 1 : 0;
}
