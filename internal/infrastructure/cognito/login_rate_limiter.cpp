/*
 * Keeps the times of admitted attempts per folded name and decides on each call by dropping
 * expired times and counting the rest.
 */
#include "internal/infrastructure/cognito/login_rate_limiter.hpp"

#include <utility>
#include <vector>

#include "internal/base/text.hpp"

namespace tolvia::infrastructure::cognito {

namespace {
std::string LimiterKey(std::string_view username) { return base::ToLower(base::TrimSpace(username)); }
}  // namespace

LoginRateLimiter::LoginRateLimiter(int max, std::chrono::nanoseconds window, NowFunc now)
    : max_(max), window_(window), now_(now ? std::move(now) : NowFunc(base::Now)) {}

bool LoginRateLimiter::Allow(std::string_view username) {
  std::lock_guard lock(mu_);
  // Read under the lock, so a caller cannot act on a time taken before it had to wait.
  const base::Time now = now_();
  const base::Time cutoff = now - std::chrono::duration_cast<base::Time::duration>(window_);
  std::vector<base::Time>& times = attempts_[LimiterKey(username)];
  // Has to run before the count. With a 15-minute window and attempts at minutes 0, 2, 4, 6 and 8,
  // a call at minute 15 drops the first and is admitted.
  std::erase_if(times, [&](base::Time t) { return !(t > cutoff); });
  if (static_cast<long long>(times.size()) < max_) {
    times.push_back(now);
    return true;
  }
  return false;
}

void LoginRateLimiter::Reset(std::string_view username) {
  std::lock_guard lock(mu_);
  attempts_.erase(LimiterKey(username));
}

std::shared_ptr<LoginRateLimiter> NewLoginRateLimiter(int max, std::chrono::nanoseconds window) {
  return std::make_shared<LoginRateLimiter>(max, window);
}

}  // namespace tolvia::infrastructure::cognito
