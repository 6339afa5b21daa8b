// The three long lists of a community (ListResidences, ListTransactions,
// ListStaff) through their controllers, as the bridge runs them (the bound
// method's JSON answer written as the text the window receives), side by side
// with a raw replay of the same HTTP requests, byte for byte, by a plain HTTP
// client against the same local table (bench/list_replay.py, python3 on PATH:
// the exchanges alone, nothing decoded while timed). Every list is read
// `rounds` times on each side, the sides taking turns round by round (so
// that both run under the same load); the medians and their ratio are printed, and of
// the program's time the part spent inside the table requests (transport and
// the answer's parse) against the rest (decoding items, mapping, the bridge's
// JSON). The program also runs each round on the road of the build before (each
// answer read as a JSON tree and its items decoded from the tree, where the
// long lists now read their items from the answer's parse), and that road's
// ratio is printed beside. Removes what it wrote.
//
//   build/<dir>/bench/list_bench [items] [rounds]     (defaults 5000, 20)
//
// Each round runs on a thread of its own, as the window runs bound calls. Also
// prints the process's resident memory after the first round of each list and
// after its last, and the growth a call between them.
//
// Skips with a message when the local services are not running. Meant for a
// Release build (a debug build with the sanitizers is several times slower).

#include <fmt/format.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <optional>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>
#include <vector>

#include "bench/local_community.hpp"
#include "bench/resident_memory.hpp"
#include "internal/adapters/controller/finance_controller.hpp"
#include "internal/adapters/controller/residence_controller.hpp"
#include "internal/adapters/controller/staff_controller.hpp"
#include "internal/application/finance/transactions.hpp"
#include "internal/application/ports/request_context.hpp"
#include "internal/application/residence/residence.hpp"
#include "internal/application/staff/staff.hpp"
#include "internal/base/json.hpp"
#include "internal/base/memory.hpp"
#include "internal/base/random.hpp"
#include "internal/base/time.hpp"
#include "internal/cloud/config.hpp"
#include "internal/cloud/dynamodb.hpp"
#include "internal/cloud/http.hpp"
#include "internal/domain/entity/residence.hpp"
#include "internal/domain/entity/staff.hpp"
#include "internal/domain/entity/transaction.hpp"
#include "internal/infrastructure/dynamodb/client.hpp"
#include "internal/infrastructure/dynamodb/items.hpp"
#include "internal/infrastructure/dynamodb/residence_repo.hpp"
#include "internal/infrastructure/dynamodb/staff_repo.hpp"
#include "internal/infrastructure/dynamodb/transaction_repo.hpp"

#ifndef TOLVIA_LIST_REPLAY_SCRIPT
#error "TOLVIA_LIST_REPLAY_SCRIPT must name bench/list_replay.py"
#endif

namespace {

using namespace tolvia;
namespace entity = domain::entity;
namespace store = infrastructure::dynamodb;
using store::Json;
using Clock = std::chrono::steady_clock;

double Since(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

double Median(std::vector<double> v) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

// Passes every request to the table and sums the time spent inside the Query
// calls (the long lists' own reads among them). Through trees, the lists' reads
// take the road of the build before: each answer read as a JSON tree (Query),
// its items decoded from the tree.
class RecordingClient final : public store::ForwardingClient {
 public:
  explicit RecordingClient(std::shared_ptr<store::TableClient> inner) : ForwardingClient(std::move(inner)) {}

  double TakeQuerySeconds() { return std::exchange(query_seconds_, 0.0); }
  void ReadThroughTrees(bool on) { through_trees_ = on; }

  base::Result<Json> Query(const base::Context& c, const Json& r) override {
    const auto start = Clock::now();
    auto answer = Target().Query(c, r);
    query_seconds_ += Since(start);
    return answer;
  }
  base::Result<cloud::QueryPage> QueryItems(const base::Context& c, const Json& r) override {
    if (through_trees_) return TableClient::QueryItems(c, r);  // timed in Query
    const auto start = Clock::now();
    auto page = Target().QueryItems(c, r);
    query_seconds_ += Since(start);
    return page;
  }

 private:
  double query_seconds_ = 0;
  bool through_trees_ = false;
};

// Hands every request to the program's HTTP client; keeps the requests while
// recording (the signed requests as sent, for the replay).
class RecordingHttp final : public cloud::HttpClient {
 public:
  explicit RecordingHttp(std::shared_ptr<cloud::HttpClient> inner) : inner_(std::move(inner)) {}

  void Record(bool on) {
    std::lock_guard lock(mu_);
    recording_ = on;
  }
  std::vector<cloud::HttpRequest> TakeRecorded() {
    std::lock_guard lock(mu_);
    return std::exchange(recorded_, {});
  }

  base::Result<cloud::HttpResponse> Do(const base::Context& ctx, const cloud::HttpRequest& request) override {
    {
      std::lock_guard lock(mu_);
      if (recording_) recorded_.push_back(request);
    }
    return inner_->Do(ctx, request);
  }

 private:
  std::shared_ptr<cloud::HttpClient> inner_;
  std::mutex mu_;
  bool recording_ = false;
  std::vector<cloud::HttpRequest> recorded_;
};

// Admits every call as an administrator of `tenant`.
class AdminOf final : public base::HandlerWrapper {
 public:
  explicit AdminOf(std::string tenant) : tenant_(std::move(tenant)) {}
  base::Handler Wrap(base::Handler next) const override {
    return [tenant = tenant_, next](const base::Context& ctx, const base::Request& request) {
      base::Context admitted = base::WithValue(ctx, application::ports::kTenantIDKey, tenant);
      admitted = base::WithValue(admitted, application::ports::kRoleKey, entity::kStaffRoleAdmin);
      return next(admitted, request);
    };
  }

 private:
  std::string tenant_;
};

// Writes the items 25 a request, sending again what the table leaves unprocessed.
bool WriteItems(store::TableClient& client, const std::string& table, const std::vector<Json>& items) {
  for (std::size_t start = 0; start < items.size(); start += 25) {
    Json requests = Json::array();
    for (std::size_t i = start; i < std::min(items.size(), start + 25); ++i) {
      requests.push_back({{"PutRequest", {{"Item", items[i]}}}});
    }
    for (int attempt = 0; !requests.empty(); ++attempt) {
      if (attempt == 8) return false;
      auto answer = client.BatchWriteItem(base::Background(), {{"RequestItems", {{table, requests}}}});
      if (!answer) {
        std::printf("list_bench: seeding failed: %s\n", answer.error().Text().c_str());
        return false;
      }
      auto left = answer->find("UnprocessedItems");
      requests = (left != answer->end() && left->contains(table)) ? (*left)[table] : Json::array();
    }
  }
  return true;
}

std::string KeyText(const Json& item, const char* name) { return item.at(name).at("S").get<std::string>(); }

// `count` residences, transactions and memberships of one community, as the
// program writes them (its item builders), with every optional attribute set.
std::vector<Json> CommunityItems(const std::string& tenant, int count) {
  std::vector<Json> items;
  const auto email = [](std::string_view local) { return *domain::vo::NewEmail(fmt::format("{}@example.com", local)); };
  const base::Time first_day = base::FromCivil(2025, 1, 1);
  for (int i = 1; i <= count; ++i) {
    const std::string house = fmt::format("{}", i);
    auto residence = entity::ReconstructResidence(
        tenant, house, fmt::format("Propietaria Núñez {}", i), email(fmt::format("casa{}", i)),
        *domain::vo::NewPhoneNumber(fmt::format("6{:07d}", i)), domain::vo::MoneyFromCents(7500 + i % 50),
        i % 10 ? entity::kResidenceStatusActive : entity::kResidenceStatusInactive, "admin@example.com");
    items.push_back(*store::ResidenceToItem(residence));

    auto transaction = entity::ReconstructTransaction(
        fmt::format("TX-{:06d}", i), tenant, i % 3 ? domain::vo::kTransactionTypeExpense : domain::vo::kTransactionTypeIncome,
        domain::vo::MoneyFromCents(1000 + i), fmt::format("Pago de mantenimiento de áreas comunes {}", i),
        i % 2 ? "Mantenimiento" : "Seguridad", first_day + std::chrono::hours(i), "tesoreria@example.com");
    items.push_back(*store::TransactionToItem(transaction));

    auto member = entity::ReconstructStaffWithVersion(
        tenant, fmt::format("Colaborador {}", i), email(fmt::format("staff{}", i)),
        i % 4 ? entity::kStaffRoleTreasurer : entity::kStaffRoleAdmin, entity::kStaffStatusActive, "1.4.2",
        "linux", first_day + std::chrono::minutes(i));
    items.push_back(*store::StaffToItem(member));
  }
  return items;
}

// The replay (bench/list_replay.py) as a process of its own that runs one round
// of a list each time it is asked, so that its rounds and the program's take
// turns under the same load.
class Replayer {
 public:
  explicit Replayer(const std::string& spec) {
    int to_child[2], from_child[2];
    if (::pipe(to_child) != 0) return;
    if (::pipe(from_child) != 0) {
      ::close(to_child[0]);
      ::close(to_child[1]);
      return;
    }
    pid_ = ::fork();
    if (pid_ == 0) {
      ::dup2(to_child[0], STDIN_FILENO);
      ::dup2(from_child[1], STDOUT_FILENO);
      for (int fd : {to_child[0], to_child[1], from_child[0], from_child[1]}) ::close(fd);
      ::execlp("python3", "python3", TOLVIA_LIST_REPLAY_SCRIPT, spec.c_str(), static_cast<char*>(nullptr));
      ::_exit(127);
    }
    ::close(to_child[0]);
    ::close(from_child[1]);
    in_ = ::fdopen(to_child[1], "w");
    out_ = ::fdopen(from_child[0], "r");
  }
  ~Replayer() {
    if (in_) std::fclose(in_);
    if (out_) std::fclose(out_);
    if (pid_ > 0) ::waitpid(pid_, nullptr, 0);
  }

  // One round of the list `name`: its seconds and the items it read; nullopt
  // when the replay failed.
  std::optional<std::pair<double, long>> Round(const std::string& name) {
    if (!in_ || !out_) return std::nullopt;
    std::fprintf(in_, "%s\n", name.c_str());
    std::fflush(in_);
    char line[256];
    if (!std::fgets(line, sizeof line, out_)) return std::nullopt;
    auto answer = base::ParseJson(line);
    if (!answer || !answer->is_object()) return std::nullopt;
    return std::make_pair(answer->value("seconds", 0.0), answer->value("items", 0L));
  }

 private:
  pid_t pid_ = -1;
  FILE* in_ = nullptr;
  FILE* out_ = nullptr;
};

struct ListCall {
  std::string name;
  std::string key;  // the answer's array
  std::function<base::Result<Json>()> call;
};

}  // namespace

int main(int argc, char** argv) {
  const int count = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5000;
  const int rounds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 20;
  auto services = bench::ConnectLocalServices("list_bench", TOLVIA_DEFAULT_SERVICES_ENV);
  if (!services) return 0;

  auto http = std::make_shared<RecordingHttp>(services->config.http ? services->config.http : cloud::NewHttpClient());
  cloud::Config config = services->config;
  config.http = http;
  auto service = std::make_shared<cloud::DynamoDBClient>(config);
  auto client = std::make_shared<RecordingClient>(std::make_shared<store::ServiceClient>(service));
  const std::string& table = services->table;
  const std::string tenant = "bench-lists-" + base::RandomHex(4).value_or("0");

  std::printf("list_bench: %d residences, transactions and staff of one community; %d rounds a side\n", count,
              rounds);
#ifndef NDEBUG
  std::printf("  (a debug build: the program's figures are not its own speed; build bench/ in Release)\n");
#endif
  const auto items = CommunityItems(tenant, count);
  const auto seed_start = Clock::now();
  if (!WriteItems(*client, table, items)) return 1;
  std::printf("  seeded %zu items in %.1f s\n", items.size(), Since(seed_start));

  auto residences = store::NewResidenceRepo(client, table);
  auto transactions = store::NewTransactionRepo(client, table);
  auto staff = store::NewStaffRepo(client, table);
  auto admin = std::make_shared<AdminOf>(tenant);

  adapters::controller::ResidenceUseCases residence_uc;
  residence_uc.list_residences = application::residence::NewListResidencesByTenant(residences);
  adapters::controller::ResidenceController residence_controller(residence_uc, admin, admin);
  adapters::controller::FinanceUseCases finance_uc;
  finance_uc.list_transactions = application::finance::NewListTransactions(transactions);
  adapters::controller::FinanceController finance_controller(finance_uc, admin);
  adapters::controller::StaffUseCases staff_uc;
  staff_uc.list_staff_by_tenant = application::staff::NewListStaffByTenant(staff);
  adapters::controller::StaffController staff_controller(staff_uc, admin);

  const base::Request no_args(Json{{"token", "bench"}});
  std::vector<ListCall> lists = {
      {"ListResidences", "residences", [&] { return residence_controller.ListResidences(no_args); }},
      {"ListTransactions", "transactions", [&] { return finance_controller.ListTransactions(no_args); }},
      {"ListStaff", "staff", [&] { return staff_controller.ListStaff(no_args); }},
  };

  int status = 0;
  Json replay = {{"url", ""}, {"lists", Json::object()}};
  std::vector<double> program(lists.size()), in_requests(lists.size()), before(lists.size());
  std::vector<std::size_t> pages(lists.size()), answer_bytes(lists.size());
  std::vector<double> resident_first(lists.size()), resident_last(lists.size());
  for (std::size_t l = 0; l < lists.size(); ++l) {
    http->Record(true);
    auto first = lists[l].call();
    http->Record(false);
    client->TakeQuerySeconds();
    if (!first) {
      std::printf("list_bench: %s failed: %s\n", lists[l].name.c_str(), first.error().Text().c_str());
      status = 1;
      break;
    }
    const std::size_t got = (*first)[lists[l].key].size();
    if (got != static_cast<std::size_t>(count)) {
      std::printf("list_bench: %s answered %zu of %d items\n", lists[l].name.c_str(), got, count);
      status = 1;
    }
    Json requests = Json::array();
    for (const cloud::HttpRequest& sent : http->TakeRecorded()) {
      replay["url"] = sent.url;
      requests.push_back({{"headers", sent.headers}, {"body", sent.body}});
    }
    pages[l] = requests.size();
    replay["lists"][lists[l].name] = std::move(requests);
  }

  // The rounds: each of the program (on a thread of its own, as the window runs
  // bound calls), then one of the program on the road of the build before (the
  // answers read as JSON trees), then one of the replay.
  const auto dir = std::filesystem::temp_directory_path() / ("list_bench_" + tenant);
  std::filesystem::create_directories(dir);
  const auto spec = dir / "requests.json";
  std::ofstream(spec) << replay.dump();
  std::vector<double> raw(lists.size());
  std::vector<long> replay_items(lists.size());
  bool replayed = true;
  {
    Replayer replayer(spec.string());
    for (std::size_t l = 0; status == 0 && replayed && l < lists.size(); ++l) {
      std::vector<double> seconds, inside, trees, theirs;
      // One call of the list and its answer's text: its seconds.
      const auto run = [&](bool through_trees) {
        double took = 0;
        client->ReadThroughTrees(through_trees);
        std::thread([&] {
          const auto start = Clock::now();
          auto answer = lists[l].call();
          std::string text = answer ? base::EncodeCompact(*answer) : std::string();
          took = Since(start);
          answer_bytes[l] = text.size();
          if (!answer) status = 1;
        }).join();
        // What the call's thread left is taken over, as the window's main
        // thread does once the answer is handed to the page.
        base::ReturnEndedThreadsMemory();
        client->ReadThroughTrees(false);
        return took;
      };
      for (int r = 0; r < rounds; ++r) {
        seconds.push_back(run(false));
        inside.push_back(client->TakeQuerySeconds());
        if (r == 0) resident_first[l] = bench::ResidentMiB();
        trees.push_back(run(true));
        client->TakeQuerySeconds();
        auto round = replayer.Round(lists[l].name);
        if (!round) {
          replayed = false;
          break;
        }
        theirs.push_back(round->first);
        replay_items[l] = round->second;
      }
      resident_last[l] = bench::ResidentMiB();
      program[l] = Median(seconds);
      in_requests[l] = Median(inside);
      before[l] = Median(trees);
      raw[l] = Median(theirs);
    }
  }
  std::filesystem::remove_all(dir);

  std::vector<std::pair<std::string, std::string>> keys;
  for (const Json& item : items) keys.emplace_back(KeyText(item, "PK"), KeyText(item, "SK"));
  bench::RemoveRecords(*client, table, keys);

  if (status != 0) return status;
  if (!replayed) {
    std::printf("list_bench: the replay answered no figures (python3 on PATH?)\n");
    return 1;
  }
  std::printf("  %-17s %5s %10s %12s %12s %12s %12s %8s %8s %14s\n", "list", "pages", "answer", "program s",
              "in requests", "before s", "replay s", "ratio", "before", "per item us");
  for (std::size_t l = 0; l < lists.size(); ++l) {
    if (replay_items[l] != count) {
      std::printf("  (the replay of %s read %ld items)\n", lists[l].name.c_str(), replay_items[l]);
    }
    std::printf("  %-17s %5zu %9.1fK %12.4f %12.4f %12.4f %12.4f %7.2fx %7.2fx %6.1f / %5.1f\n", lists[l].name.c_str(),
                pages[l], answer_bytes[l] / 1024.0, program[l], in_requests[l], before[l], raw[l],
                raw[l] > 0 ? program[l] / raw[l] : 0.0, raw[l] > 0 ? before[l] / raw[l] : 0.0, program[l] / count * 1e6,
                raw[l] / count * 1e6);
  }
  std::printf("  ratio: the program's median over the replay's; before: the same of the build before's road (every\n"
              "  answer read as a JSON tree, items decoded from it); per item: program / replay\n");
  std::printf("  %-17s %14s %14s %8s %12s\n", "resident memory", "after call 1", fmt::format("after call {}", rounds).c_str(), "ratio", "a call");
  for (std::size_t l = 0; l < lists.size(); ++l) {
    std::printf("  %-17s %10.1f MiB %10.1f MiB %7.2fx %+8.2f MiB\n", lists[l].name.c_str(), resident_first[l],
                resident_last[l], resident_first[l] > 0 ? resident_last[l] / resident_first[l] : 0.0,
                rounds > 1 ? (resident_last[l] - resident_first[l]) / (rounds - 1) : 0.0);
  }
  return 0;
}
