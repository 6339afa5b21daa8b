#pragma once
// A cache of signing-key sets, one per registered address. The first Get of an
// address fetches its set within the caller's context, unless a Prefetch has
// already brought it; after that Get answers the cached set and a background
// thread fetches it again every refresh interval (a failed refresh keeps the
// set it had). Each registration carries a fetch
// allow-list: the cache fetches nothing outside it and follows no redirect.
// The background thread runs until Stop (or destruction); Stop also aborts a
// fetch in flight.

#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <stop_token>
#include <string>
#include <thread>
#include <vector>

#include "internal/base/context.hpp"
#include "internal/base/error.hpp"
#include "internal/infrastructure/cognito/key_set.hpp"

namespace tolvia::infrastructure::cognito {

class JWKSCache {
 public:
  // Fetches the document at an address (the default is an HTTP GET that accepts
  // only a 200 answer of at most 1 MiB).
  using Fetcher = std::function<base::Result<std::string>(const base::Context&, const std::string& url)>;

  // Background fetches run on a child of `ctx` that Stop cancels.
  explicit JWKSCache(base::Context ctx, Fetcher fetch = nullptr);
  ~JWKSCache();
  JWKSCache(const JWKSCache&) = delete;
  JWKSCache& operator=(const JWKSCache&) = delete;

  // Fails for an address that is not http(s) or not in its own allow-list.
  // Registering an address again keeps what it has.
  base::Status Register(const std::string& url, std::chrono::nanoseconds refresh_interval,
                        std::vector<std::string> allow_list);
  bool IsRegistered(const std::string& url) const;

  // The set of a registered address (fetched now when none is cached yet).
  base::Result<std::shared_ptr<const KeySet>> Get(const base::Context& ctx, const std::string& url);

  // Fetches the set of a registered address on the background thread when none
  // is cached yet, and returns at once. A failed prefetch is logged and leaves
  // the address as it was: the next Get fetches it. A Get meanwhile does not
  // wait for it.
  void Prefetch(const std::string& url);

  // Ends the background refresh and waits for it. Idempotent.
  void Stop();

 private:
  using SteadyClock = std::chrono::steady_clock;
  struct Entry {
    std::chrono::nanoseconds interval{};
    std::vector<std::string> allow_list;
    std::shared_ptr<const KeySet> set;
    SteadyClock::time_point next_refresh{};
    bool prefetch = false;  // fetched on the background thread while no set is cached
  };

  base::Result<std::shared_ptr<const KeySet>> Fetch(const base::Context& ctx, const std::string& url,
                                                    const std::vector<std::string>& allow_list) const;
  void Run(std::stop_token stop);

  base::Context ctx_;
  base::CancelFunc cancel_;
  Fetcher fetch_;
  mutable std::mutex mu_;
  std::condition_variable_any changed_;
  std::map<std::string, Entry> entries_;
  unsigned long long generation_ = 0;  // bumped when the refresh schedule changes
  std::jthread refresher_;  // last: starts after the members above exist
};

// HTTP GET of a key-set document (no redirects, 200 only, at most 1 MiB), bounded
// by the context's deadline and by 30 seconds; ends early when the context ends.
base::Result<std::string> FetchKeySetDocument(const base::Context& ctx, const std::string& url);

}  // namespace tolvia::infrastructure::cognito
