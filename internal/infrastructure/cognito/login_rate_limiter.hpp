#pragma once
// Caps sign-in attempts per user name: at most `max` admitted attempts within any
// `window`. The name is counted trimmed and lower-cased, so the same account
// typed with other letter case or surrounding spaces shares one count. State is
// in memory only; one mutex guards it.

#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "internal/base/time.hpp"

namespace tolvia::infrastructure::cognito {

class LoginRateLimiter {
 public:
  using NowFunc = std::function<base::Time()>;

  // `now` defaults to the system clock (tests pass their own).
  LoginRateLimiter(int max, std::chrono::nanoseconds window, NowFunc now = nullptr);

  // Admits and records the attempt when fewer than `max` recorded attempts of the
  // name are strictly newer than now - window; a refused attempt is not recorded.
  bool Allow(std::string_view username);
  // Forgets the name's attempts.
  void Reset(std::string_view username);

 private:
  std::mutex mu_;
  std::unordered_map<std::string, std::vector<base::Time>> attempts_;
  int max_;
  std::chrono::nanoseconds window_;
  NowFunc now_;
};

// The limiter of the user-pool client: 5 attempts per user name in 15 minutes.
inline constexpr int kLoginMaxAttempts = 5;
inline constexpr std::chrono::minutes kLoginWindow{15};
std::shared_ptr<LoginRateLimiter> NewLoginRateLimiter(int max = kLoginMaxAttempts,
                                                      std::chrono::nanoseconds window = kLoginWindow);

}  // namespace tolvia::infrastructure::cognito
