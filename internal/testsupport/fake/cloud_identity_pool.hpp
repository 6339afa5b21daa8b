#pragma once
// The identity pool as test doubles, at its two levels:
//  - IdentityPoolAPI: the service's two operations (infrastructure::cognito::
//    IdentityPoolAPI), answering what the test set and recording each request;
//  - KeysExchange: the token-for-keys exchange (infrastructure::cognito::
//    IdentityPoolClient), handing out keys "AK<n>" of itself or passing each
//    exchange on to the real client behind it, counting the exchanges and the
//    tokens given, and able to fail or to hold an exchange until released.

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "internal/base/error.hpp"
#include "internal/base/time.hpp"
#include "internal/infrastructure/cognito/identity_pool.hpp"

namespace tolvia::testsupport::fake {

class IdentityPoolAPI final : public infrastructure::cognito::IdentityPoolAPI {
 public:
  // GetId answers a new identity id each call ("us-east-1:identity-<n>"), or
  // fails with `get_id_fault`; GetCredentialsForIdentity answers `answer`.
  base::Result<nlohmann::json> GetId(const base::Context&, const nlohmann::json& in) override {
    get_id.push_back(in);
    if (get_id_fault) return base::Fail(*get_id_fault);
    return nlohmann::json{{"IdentityId", "us-east-1:identity-" + std::to_string(get_id.size())}};
  }
  base::Result<nlohmann::json> GetCredentialsForIdentity(const base::Context&, const nlohmann::json& in) override {
    get_credentials.push_back(in);
    return answer;
  }
  std::vector<nlohmann::json> get_id, get_credentials;
  std::optional<base::Error> get_id_fault;
  nlohmann::json answer;
};

// While held (Hold), an exchange (of the named token only, when one is named)
// waits until Release.
class KeysExchange final : public infrastructure::cognito::IdentityPoolClient {
 public:
  KeysExchange() = default;
  explicit KeysExchange(std::shared_ptr<infrastructure::cognito::IdentityPoolClient> behind)
      : behind_(std::move(behind)) {}

  base::Result<infrastructure::cognito::AWSCredentials> GetCredentials(const base::Context& ctx,
                                                                       const std::string& id_token) override {
    std::unique_lock lock(mu_);
    tokens.push_back(id_token);
    const int n = ++exchanges_;
    changed_.notify_all();
    if (hold_ && (hold_token_.empty() || hold_token_ == id_token)) changed_.wait(lock, [&] { return !hold_; });
    if (fail) return base::Fail("identity pool get id: boom");
    if (behind_) {
      lock.unlock();
      return behind_->GetCredentials(ctx, id_token);
    }
    infrastructure::cognito::AWSCredentials creds{"AK" + std::to_string(n), "SK" + std::to_string(n),
                                                  "ST" + std::to_string(n), {}};
    if (lifetime) creds.expiration = base::Now() + *lifetime;
    return creds;
  }
  void Hold(std::string token = "") {
    std::lock_guard lock(mu_);
    hold_ = true;
    hold_token_ = std::move(token);
  }
  void Release() {
    {
      std::lock_guard lock(mu_);
      hold_ = false;
    }
    changed_.notify_all();
  }
  // Until `n` exchanges have begun.
  void AwaitExchanges(int n) {
    std::unique_lock lock(mu_);
    changed_.wait(lock, [&] { return exchanges_ >= n; });
  }
  int Exchanges() {
    std::lock_guard lock(mu_);
    return exchanges_;
  }

  // How long the keys it hands out of itself hold (none: no expiry).
  std::optional<std::chrono::seconds> lifetime = std::chrono::hours(1);
  bool fail = false;  // every exchange fails
  std::vector<std::string> tokens;

 private:
  std::shared_ptr<infrastructure::cognito::IdentityPoolClient> behind_;
  bool hold_ = false;
  std::string hold_token_;
  int exchanges_ = 0;
  std::mutex mu_;
  std::condition_variable changed_;
};

}  // namespace tolvia::testsupport::fake
