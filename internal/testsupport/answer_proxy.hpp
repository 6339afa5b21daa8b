#pragma once
// A loopback HTTP proxy in front of a local service, for tests of requests
// that reach the service while their answer never reaches the caller. Every
// request is forwarded as it arrives (on a connection of its own to the
// service) and the service's whole answer is read; the answers of the
// operations chosen (by the request's X-Amz-Target, "<prefix>.<operation>")
// are then lost as asked, all others pass.
//
//   testsupport::AnswerLosingProxy proxy(endpoint);          // "http://127.0.0.1:8000"
//   proxy.LoseAnswers("PutItem", AnswerLosingProxy::Loss::kHalf);
//   cloud::DynamoDBClient ddb(config, proxy.Url());          // PutItem is stored, its answer stalls
//   proxy.WaitForLost(1);
//
//   proxy.LoseFirstAnswer("PutItem");                        // stored, unanswered, sent again
//
// In front of DynamoDB Local it can also page queries as the cloud service
// does (PageAsDynamoDB): the service reads at most 1 MB of items for one page
// of a query, before the query's filter; DynamoDB Local ends a filtered page
// only after 1 MB of items returned, so a list that filters most items out
// takes one or two pages there and tens in the cloud.

#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <stop_token>
#include <string>
#include <thread>
#include <vector>

#include "internal/base/context.hpp"
#include "internal/testsupport/round_trips.hpp"

namespace tolvia::testsupport {

class AnswerLosingProxy {
 public:
  enum class Loss {
    kWithhold,  // nothing of the answer is passed; the caller's connection stays open
    kHalf,      // the first half of the answer's bytes are passed, then it stalls
    kDrop,      // the caller's connection is closed without an answer
    kServerError,  // the service's answer is replaced by a 500 (an InternalFailure of the
                   // service's own), after the service carried the request out; the
                   // caller's connection stays open
  };

  // `upstream` is "http://127.0.0.1:<port>" (a path after it is ignored).
  explicit AnswerLosingProxy(const std::string& upstream);
  ~AnswerLosingProxy();
  AnswerLosingProxy(const AnswerLosingProxy&) = delete;
  AnswerLosingProxy& operator=(const AnswerLosingProxy&) = delete;

  // "http://127.0.0.1:<port>" of the proxy.
  std::string Url() const;

  // From now on the answers of `operation` are lost as `loss`, after the next
  // `pass` of them have passed; `times` of them (every one when negative),
  // then they pass again.
  void LoseAnswers(const std::string& operation, Loss loss, int pass = 0, int times = -1);
  // The next request of `operation` is carried out by the service and its
  // connection then closed without an answer (kDrop, once); what follows
  // passes. The client sends the request again and meets what the first send
  // stored: by itself when the connection was a reused one, by its retry when
  // it was fresh.
  void LoseFirstAnswer(const std::string& operation) { LoseAnswers(operation, Loss::kDrop, 0, 1); }
  // From now on every answer passes.
  void PassAll();

  // From now on the requests of `operation` are held as they arrive, after
  // the next `pass` of them have gone through: not forwarded until Release,
  // their callers left waiting.
  void HoldRequests(const std::string& operation, int pass = 0);
  // Forwards every held request (each answered as the rules say, to a caller
  // that may have given up) and holds no more.
  void Release();
  // Waits until `n` requests were held in all (the same guard as
  // WaitForLost); answers how many were.
  int WaitForHeld(int n);
  // Waits until `n` requests of `operation` were forwarded and answered by
  // the service in all; answers how many were.
  int WaitForForwarded(const std::string& operation, int n);

  // The service as if killed: requests arriving from now on are refused
  // (their connection closed, nothing forwarded), and a request forwarded
  // before is carried out but its connection closed without an answer.
  void Kill();
  // Requests reach the service again.
  void Revive();

  // The proxy stops listening and closes every caller connection: a caller's
  // next request finds its connection refused, nothing of it sent.
  void RefuseConnections();
  // Listens again on the same port.
  void AcceptConnections();

  // From now on the answers that pass keep the caller's connection open even
  // when the service closes its own after each answer (moto does): the
  // caller's next request then goes on a connection it reuses, as it would
  // with the cloud service.
  void KeepCallerConnections();

  // From now on every Query is paged as DynamoDB pages it: the proxy first
  // reads, unrecorded and unfiltered, the items the query's key condition
  // gives from where the query starts, sizes them as the service sizes items
  // (names and values, in bytes) and forwards the query with a Limit of the
  // items that fit in `page_bytes` (the query's own Limit when smaller), which
  // DynamoDB Local applies before the filter. A smaller budget pages a small
  // table as the full one pages a large table. 0: queries pass unchanged.
  void PageAsDynamoDB(std::size_t page_bytes = kDynamoDBPageBytes);
  static constexpr std::size_t kDynamoDBPageBytes = 1024 * 1024;

  // From now on every request is held this long before it is forwarded, as
  // a distant service would keep its caller waiting (0: not held).
  void HoldEach(std::chrono::milliseconds round_trip);
  // From now on every request answered is recorded in `trips` (its arrival
  // and the moment its answer was passed on), together with the requests of
  // other proxies recording into the same record.
  void RecordInto(std::shared_ptr<RoundTrips> trips);

  // Requests of `operation` forwarded to the service so far.
  int Forwarded(const std::string& operation) const;
  // Requests of `operation` let through so far, counted before they go on to
  // the service: once the service has what one carried, it is counted here
  // (Forwarded counts it only when its answer is back).
  int Arrived(const std::string& operation) const;
  // Answers lost so far.
  int Lost() const;
  // Waits until `n` answers were lost; the guard of two minutes only keeps a
  // broken run from hanging. Answers how many were lost.
  int WaitForLost(int n);
  // The same, also ending when `stop` is requested.
  int WaitForLost(int n, std::stop_token stop);

 private:
  struct Rule {
    Loss loss = Loss::kWithhold;
    int pass = 0;
    int times = -1;
  };

  void Listen();
  void Accept();
  void Serve(int client);

  int upstream_port_ = 0;
  int listen_fd_ = -1;
  int port_ = 0;
  mutable std::mutex mu_;
  std::condition_variable_any cv_;
  std::map<std::string, Rule> rules_;
  std::map<std::string, int> forwarded_;
  std::map<std::string, int> arrived_;
  std::map<std::string, int> holding_;  // operation -> requests still let through
  int held_ = 0;
  bool killed_ = false;
  int lost_ = 0;
  bool closing_ = false;
  bool keep_caller_connections_ = false;
  std::chrono::milliseconds round_trip_{0};
  std::size_t page_bytes_ = 0;
  std::shared_ptr<RoundTrips> trips_;
  std::vector<int> clients_;
  std::vector<std::thread> servers_;
  std::thread acceptor_;
};

// Runs `action` on a thread of its own once `proxy` has lost `n` answers in
// all (counting those lost before); destroying it gives up the wait.
class OnLoss {
 public:
  OnLoss(AnswerLosingProxy& proxy, int n, std::function<void()> action)
      : watcher_([&proxy, n, action = std::move(action)](std::stop_token stop) {
          if (proxy.WaitForLost(n, stop) >= n) action();
        }) {}

 private:
  std::jthread watcher_;
};

// A context that is cancelled once `proxy` has lost `n` answers in all, as a
// call's deadline would end it while an answer is on its way.
class CancelOnLoss {
 public:
  CancelOnLoss(AnswerLosingProxy& proxy, int n)
      : pair_(base::WithCancel(base::Background())), watch_(proxy, n, pair_.second) {}
  const base::Context& ctx() const { return pair_.first; }

 private:
  std::pair<base::Context, base::CancelFunc> pair_;
  OnLoss watch_;
};

}  // namespace tolvia::testsupport
