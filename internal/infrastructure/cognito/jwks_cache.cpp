/*
 * Keeps parsed signing-key sets in memory by address and downloads them with libcurl. Callers
 * Register an address and then Get or Prefetch it, while one background thread in Run sleeps until
 * the earliest entry is due and fetches it again. mu_ guards entries_ and generation_, and is
 * released during downloads so that a slow server does not hold up a Get of a cached set. A change
 * to the schedule raises generation_ and notifies changed_, which tells Run that the wake-up time
 * it worked out is stale.
 */
#include "internal/infrastructure/cognito/jwks_cache.hpp"

#include <curl/curl.h>

#include <algorithm>
#include <exception>
#include <optional>
#include <utility>

#include "internal/base/log.hpp"
#include "internal/base/text.hpp"

namespace tolvia::infrastructure::cognito {

namespace {

constexpr std::size_t kMaxDocumentBytes = 1 << 20;
// Bounds a single download and also the context Run hands to each background fetch.
constexpr std::chrono::seconds kFetchTimeout{30};

bool IsWebAddress(const std::string& url) {
  return url.starts_with("http://") || url.starts_with("https://");
}

bool Allowed(const std::vector<std::string>& allow_list, const std::string& url) {
  return std::find(allow_list.begin(), allow_list.end(), url) != allow_list.end();
}

// State shared with the two libcurl callbacks. `ctx` is borrowed and must outlive the transfer.
struct Download {
  const base::Context* ctx;
  std::string body;
  bool too_large = false;
};

// Returning fewer bytes than were offered makes libcurl end the transfer with a write error;
// too_large lets the caller tell that apart from other failures. The size is checked before
// appending: with 1,048,000 bytes held, a chunk of 1,000 would pass 1,048,576 and is refused,
// while a body of exactly 1 MiB gets through.
size_t WriteBody(char* data, size_t size, size_t count, void* user) {
  auto* d = static_cast<Download*>(user);
  const size_t n = size * count;
  if (d->body.size() + n > kMaxDocumentBytes) {
    d->too_large = true;
    return 0;
  }
  d->body.append(data, n);
  return n;
}

// A nonzero return aborts the transfer. libcurl also calls this while no data arrives, so a
// cancelled context ends a stalled download too.
int Progress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  return static_cast<Download*>(user)->ctx->Done() ? 1 : 0;
}

}  // namespace

base::Result<std::string> FetchKeySetDocument(const base::Context& ctx, const std::string& url) {
  if (base::Error err = ctx.Err()) return base::Fail(err);
  // libcurl's global setup must come before the first handle, and callers of Get can get here at
  // the same time as the background thread.
  static std::once_flag init;
  std::call_once(init, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });

  auto timeout = std::chrono::duration_cast<std::chrono::milliseconds>(kFetchTimeout);
  if (auto left = ctx.Remaining()) {
    auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(*left);
    // A remainder under one millisecond truncates to 0, which libcurl reads as "no timeout", so it
    // has to be refused here. Otherwise the shorter limit applies: 5 seconds left gives 5000 ms,
    // two minutes left gives 30000 ms.
    if (ms.count() <= 0) return base::Fail(base::ErrDeadlineExceeded());
    timeout = std::min(timeout, ms);
  }
  CURL* curl = curl_easy_init();
  if (!curl) return base::Fail("jwks fetch: could not start an HTTP request");
  Download download{&ctx, {}, false};
  curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
  curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
  // Fetch checks the allow-list against this address only, so a redirect target would go
  // unchecked. A 302 answer ends in the status check below instead.
  curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 0L);
  // Keeps libcurl from using signals for timeouts, which does not mix with several threads.
  curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, static_cast<long>(timeout.count()));
  curl_easy_setopt(curl, CURLOPT_HTTPGET, 1L);
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, WriteBody);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &download);
  // Progress callbacks are off by default; without this line Progress would not be called and
  // cancellation would go unnoticed during the transfer.
  curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
  curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, Progress);
  curl_easy_setopt(curl, CURLOPT_XFERINFODATA, &download);
  const CURLcode rc = curl_easy_perform(curl);
  long status = 0;
  curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
  curl_easy_cleanup(curl);

  if (rc != CURLE_OK) {
    // The context goes first: a cancelled transfer shows up as a callback abort, and libcurl's
    // text for that would hide the real reason.
    if (base::Error err = ctx.Err()) return base::Fail(base::Wrap(err, "jwks fetch " + url));
    if (download.too_large) return base::Fail("jwks fetch " + url + ": key set larger than 1 MiB");
    return base::Fail("jwks fetch " + url + ": " + curl_easy_strerror(rc));
  }
  if (status != 200) {
    return base::Fail("jwks fetch " + url + ": unexpected HTTP status " + std::to_string(status));
  }
  return std::move(download.body);
}

JWKSCache::JWKSCache(base::Context ctx, Fetcher fetch)
    : fetch_(fetch ? std::move(fetch) : Fetcher(FetchKeySetDocument)) {
  auto [child, cancel] = base::WithCancel(ctx);
  ctx_ = std::move(child);
  cancel_ = std::move(cancel);
  // Started last, because Run uses ctx_ and must not see it before the assignments above.
  refresher_ = std::jthread([this](std::stop_token stop) { Run(std::move(stop)); });
}

JWKSCache::~JWKSCache() { Stop(); }

// Cancelling first cuts short a fetch in flight, and the stop request then wakes Run from either
// of its waits, so the join does not sit out a long refresh interval. The thread id check covers a
// Stop called from the background thread itself, for example by a Fetcher, since a thread cannot
// join itself.
void JWKSCache::Stop() {
  if (cancel_) cancel_();
  refresher_.request_stop();
  if (refresher_.joinable() && refresher_.get_id() != std::this_thread::get_id()) refresher_.join();
}

base::Status JWKSCache::Register(const std::string& url, std::chrono::nanoseconds refresh_interval,
                                 std::vector<std::string> allow_list) {
  if (!IsWebAddress(url)) return base::Fail("jwks cache: invalid key-set address " + base::Quote(url));
  if (!Allowed(allow_list, url)) {
    return base::Fail("jwks cache: " + base::Quote(url) + " is not in the fetch allow-list");
  }
  // With a zero interval an entry would be due again at once and Run would fetch without pause.
  if (refresh_interval <= std::chrono::nanoseconds::zero()) {
    return base::Fail("jwks cache: refresh interval must be positive");
  }
  std::lock_guard lock(mu_);
  if (entries_.contains(url)) return base::Ok();
  Entry entry;
  entry.interval = refresh_interval;
  entry.allow_list = std::move(allow_list);
  // Run needs no wake-up here: an entry with neither a set nor a prefetch mark gives it nothing to
  // schedule.
  entries_.emplace(url, std::move(entry));
  return base::Ok();
}

bool JWKSCache::IsRegistered(const std::string& url) const {
  std::lock_guard lock(mu_);
  return entries_.contains(url);
}

// Takes no lock, so callers must have released mu_ before the download. The list is checked again
// on each fetch, background ones included.
base::Result<std::shared_ptr<const KeySet>> JWKSCache::Fetch(
    const base::Context& ctx, const std::string& url, const std::vector<std::string>& allow_list) const {
  if (!Allowed(allow_list, url)) {
    return base::Fail("jwks cache: fetching " + base::Quote(url) + " is not allowed");
  }
  TOLVIA_TRY_ASSIGN(auto document, fetch_(ctx, url));
  return KeySet::Parse(document);
}

base::Result<std::shared_ptr<const KeySet>> JWKSCache::Get(const base::Context& ctx,
                                                           const std::string& url) {
  std::vector<std::string> allow_list;
  {
    std::lock_guard lock(mu_);
    auto it = entries_.find(url);
    if (it == entries_.end()) return base::Fail("jwks cache: " + base::Quote(url) + " is not registered");
    if (it->second.set) return it->second.set;
    // Copied so that the download below can run without the mutex.
    allow_list = it->second.allow_list;
  }
  TOLVIA_TRY_ASSIGN(auto fetched, Fetch(ctx, url, allow_list));
  std::lock_guard lock(mu_);
  Entry& entry = entries_[url];
  // Two first Gets of one address may both download. The first to finish stores its set; the other
  // drops its own copy and returns the stored one, so both callers share one set.
  if (!entry.set) {
    entry.set = std::move(fetched);
    entry.next_refresh = SteadyClock::now() + entry.interval;
    ++generation_;
    // Wakes Run so that it schedules this entry's first refresh.
    changed_.notify_all();
  }
  return entry.set;
}

void JWKSCache::Prefetch(const std::string& url) {
  {
    std::lock_guard lock(mu_);
    auto it = entries_.find(url);
    // An unregistered address is ignored without an error, and a cached set is left to its normal
    // refresh.
    if (it == entries_.end() || it->second.set) return;
    it->second.prefetch = true;
    ++generation_;
  }
  changed_.notify_all();
}

void JWKSCache::Run(std::stop_token stop) {
  // An exception that left the thread function would terminate the program. Caught here, it ends
  // background refreshing, while Get still answers from the cache.
  try {
    std::unique_lock lock(mu_);
    while (!stop.stop_requested()) {
      // Read under the mutex together with the entries, so a change made after this scan differs
      // from `seen` and ends the wait below.
      const unsigned long long seen = generation_;
      std::optional<SteadyClock::time_point> next;
      for (const auto& [url, entry] : entries_) {
        // The smallest time point marks a prefetch as due now, ahead of any refresh time.
        if (!entry.set && entry.prefetch) next = SteadyClock::time_point::min();
        if (entry.set && (!next || entry.next_refresh < *next)) next = entry.next_refresh;
      }
      if (!next) {
        changed_.wait(lock, stop, [&] { return generation_ != seen; });
        continue;
      }
      if (SteadyClock::now() < *next) {
        changed_.wait_until(lock, stop, *next, [&] { return generation_ != seen; });
        // Goes back to rescan after a timeout as well as after a change; an entry whose time has
        // come is then picked up below.
        continue;
      }
      // Addresses and allow-lists are copied because the fetches run unlocked while other threads
      // may change the map.
      std::vector<std::pair<std::string, std::vector<std::string>>> due;
      const auto now = SteadyClock::now();
      for (auto& [url, entry] : entries_) {
        if (!entry.set && entry.prefetch) {
          // Once: a failed prefetch leaves the fetch to the next Get.
          entry.prefetch = false;
          due.emplace_back(url, entry.allow_list);
        } else if (entry.set && entry.next_refresh <= now) {
          due.emplace_back(url, entry.allow_list);
        }
      }
      lock.unlock();
      for (const auto& [url, allow_list] : due) {
        if (stop.stop_requested()) break;
        // A child of ctx_, so Stop aborts this fetch as well as the timeout.
        auto [fetch_ctx, cancel] = base::WithTimeout(ctx_, kFetchTimeout);
        auto fetched = Fetch(fetch_ctx, url, allow_list);
        cancel();
        std::lock_guard relock(mu_);
        Entry& entry = entries_[url];
        // A fetch that failed because of Stop is expected and is not logged.
        if (!fetched && !stop.stop_requested()) {
          base::log::Default()->Warn(entry.set ? "jwks refresh failed" : "jwks prefetch failed",
                                     {{"url", url}, {"error", fetched.error()}});
        }
        if (!fetched && !entry.set) continue;  // the next Get fetches it
        if (fetched) entry.set = std::move(*fetched);
        // Set after a failed refresh too, so the next try waits a full interval: with one hour, a
        // failure at 12:00 is retried about 13:00 and the old set serves until then.
        entry.next_refresh = SteadyClock::now() + entry.interval;
      }
      lock.lock();
    }
  } catch (const std::exception& e) {
    base::log::Default()->Error("jwks refresh stopped", {{"error", e.what()}});
  } catch (...) {
    base::log::Default()->Error("jwks refresh stopped", {{"error", "unknown exception"}});
  }
}

}  // namespace tolvia::infrastructure::cognito
