#pragma once
// The program as it starts (NewApp) on the local services, with the table and
// the queue each behind a loopback proxy that can hold every request for a
// round trip and records it (round_trips.hpp): the roads a user takes, from
// sign-in on, measured in the requests they make and in those that wait on
// each other. Shared by the road tests and the round-trip bench.
//
//   auto program = ProgramRoads::Start({.houses = 20});   // after LoadServicesEnv()
//   program->trips().Reset();
//   program->SignIn();
//   program->trips().Chain();
//
// One community of its own per program (houses "C01", "C02", ... each with an
// owner's address, and when asked the payments of the months up to this one),
// its administrator signed in through the user pool (the user pool and the
// identity pool behind a third recording proxy), and a queue of its own for
// the receipts (deleted at the end). The table's proxy can page queries as
// DynamoDB does (AnswerLosingProxy::PageAsDynamoDB). The settings the
// program reads are set while it is built and put back when it is destroyed;
// one program at a time per process.

#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "internal/base/context.hpp"
#include "internal/base/error.hpp"
#include "internal/base/json.hpp"
#include "internal/testsupport/answer_proxy.hpp"
#include "internal/testsupport/round_trips.hpp"

namespace tolvia::main {
struct Composition;
}
namespace tolvia::cloud {
class SQSClient;
}

namespace tolvia::testsupport {

namespace fake {
class Runtime;
}  // namespace fake

class ProgramRoads {
 public:
  struct Options {
    int houses = 10;
    std::int64_t fee_cents = 5000;
    // Confirmed payments of each house for this many months up to the current one.
    int paid_months = 0;
    // The table's proxy pages queries as DynamoDB does, with this budget (0: it does not).
    std::size_t page_bytes = 0;
  };

  // Seeds the community, builds and starts the program and signs its
  // administrator's account up in the user pool (not in: SignIn does);
  // answers once the program has fetched the pool's key set, as it does when
  // it starts.
  static base::Result<std::unique_ptr<ProgramRoads>> Start(const Options& options);
  ~ProgramRoads();
  ProgramRoads(const ProgramRoads&) = delete;
  ProgramRoads& operator=(const ProgramRoads&) = delete;

  // The operation the pools' proxy records for the fetch of the user pool's
  // key set (a plain GET, no operation header).
  static constexpr const char* kKeySetRequest = "";

  // Every table, queue and user- and identity-pool request since the last
  // Reset, answered in rounds (RoundTrips::AnswerInRounds).
  RoundTrips& trips() { return *trips_; }
  // Holds every table and queue request that long (0: none).
  void HoldEach(std::chrono::milliseconds round_trip);

  std::string House(int i) const;  // "C01" for 1
  const std::string& TenantID() const { return tenant_; }
  const std::string& AdminEmail() const { return email_; }
  const std::string& QueueURL() const { return queue_url_; }
  // The proxies' own addresses, for requests made beside the program's.
  std::string TableProxyURL() const { return table_proxy_->Url(); }
  std::string QueueProxyURL() const { return queue_proxy_->Url(); }
  std::string PoolProxyURL() const { return pool_proxy_->Url(); }

  // Login, then GetProfile, then the dashboard's two reads at the same time,
  // as the sign-in page and the dashboard make them; `after_login`, when
  // given, runs between Login and GetProfile.
  base::Status SignIn(const std::function<base::Status()>& after_login = nullptr);
  // One payment (the house's fee) or one settled month, with its receipt.
  base::Result<base::Json> RegisterPayment(const std::string& house, const std::string& month);
  base::Result<base::Json> SettleMonth(const std::string& house, const std::string& month);
  // The months from `from` to `to` for the first `houses` houses.
  base::Result<base::Json> MonthRange(int houses, const std::string& from, const std::string& to);
  // The bulk settlement of `months` for the first `houses` houses, until its
  // completion event and then until the queue holds `receipts` more messages
  // than before (a guard of two minutes only keeps a broken run from hanging).
  // Answers the completion event.
  base::Result<base::Json> BulkSettle(int houses, const std::vector<std::string>& months, int receipts);

  // The messages the program's queue holds.
  base::Result<int> QueuedMessages() const;

  // A bound call with one request object, the signed-in token added.
  base::Result<base::Json> Call(const std::string& object, const std::string& method, base::Json request);

 private:
  ProgramRoads();

  std::shared_ptr<RoundTrips> trips_ = std::make_shared<RoundTrips>();
  std::unique_ptr<AnswerLosingProxy> table_proxy_;
  std::unique_ptr<AnswerLosingProxy> queue_proxy_;
  std::unique_ptr<AnswerLosingProxy> pool_proxy_;
  std::unique_ptr<main::Composition> program_;
  std::shared_ptr<fake::Runtime> events_;  // the events the program emits
  std::unique_ptr<cloud::SQSClient> sqs_;
  base::Context shell_ctx_;
  std::map<std::string, std::optional<std::string>> saved_env_;
  std::string tenant_, email_, token_, queue_url_;
  std::int64_t fee_cents_ = 0;
};

}  // namespace tolvia::testsupport
