#pragma once
// The user pool's service operations (infrastructure::cognito::
// CognitoIdentityProvider) as a test double: each operation answers from a
// queue of scripted answers, and with none left either passes the call on to
// the service behind it (when one was given) or answers the empty object.
// Every call is recorded, from any thread.

#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "internal/base/error.hpp"
#include "internal/infrastructure/cognito/client.hpp"

namespace tolvia::testsupport::fake {

class CloudUserPool final : public infrastructure::cognito::CognitoIdentityProvider {
 public:
  struct Call {
    std::string operation;
    nlohmann::json input;
  };

  // Scripted calls only; or in front of `behind` (the real service), counting.
  CloudUserPool() = default;
  explicit CloudUserPool(std::shared_ptr<infrastructure::cognito::CognitoIdentityProvider> behind)
      : behind_(std::move(behind)) {}

  // The next call of `op` answers `answer`.
  void Script(const std::string& op, base::Result<nlohmann::json> answer) {
    std::lock_guard lock(mu_);
    answers_[op].push_back(std::move(answer));
  }
  // The calls so far, in order.
  std::vector<Call> Calls() const {
    std::lock_guard lock(mu_);
    return calls_;
  }
  // How many calls of `op` were made.
  int Count(const std::string& op) const {
    std::lock_guard lock(mu_);
    int n = 0;
    for (const auto& c : calls_) n += c.operation == op ? 1 : 0;
    return n;
  }

#define TOLVIA_FAKE_POOL_OP(Op)                                                                \
  base::Result<nlohmann::json> Op(const base::Context& ctx, const nlohmann::json& in) override { \
    if (auto scripted = Scripted(#Op, in)) return std::move(*scripted);                        \
    if (behind_) return behind_->Op(ctx, in);                                                  \
    return nlohmann::json::object();                                                           \
  }
  TOLVIA_FAKE_POOL_OP(AdminAddUserToGroup)
  TOLVIA_FAKE_POOL_OP(AdminCreateUser)
  TOLVIA_FAKE_POOL_OP(AdminDeleteUser)
  TOLVIA_FAKE_POOL_OP(AdminGetUser)
  TOLVIA_FAKE_POOL_OP(AdminListGroupsForUser)
  TOLVIA_FAKE_POOL_OP(AdminRemoveUserFromGroup)
  TOLVIA_FAKE_POOL_OP(AdminSetUserPassword)
  TOLVIA_FAKE_POOL_OP(AdminUpdateUserAttributes)
  TOLVIA_FAKE_POOL_OP(AssociateSoftwareToken)
  TOLVIA_FAKE_POOL_OP(GetUser)
  TOLVIA_FAKE_POOL_OP(InitiateAuth)
  TOLVIA_FAKE_POOL_OP(RespondToAuthChallenge)
  TOLVIA_FAKE_POOL_OP(SetUserMFAPreference)
  TOLVIA_FAKE_POOL_OP(VerifySoftwareToken)
#undef TOLVIA_FAKE_POOL_OP

 private:
  // Records the call; its scripted answer, if one is left.
  std::optional<base::Result<nlohmann::json>> Scripted(const std::string& op, const nlohmann::json& in) {
    std::lock_guard lock(mu_);
    calls_.push_back({op, in});
    auto& queue = answers_[op];
    if (queue.empty()) return std::nullopt;
    auto answer = std::move(queue.front());
    queue.pop_front();
    return answer;
  }

  std::shared_ptr<infrastructure::cognito::CognitoIdentityProvider> behind_;
  mutable std::mutex mu_;
  std::vector<Call> calls_;
  std::map<std::string, std::deque<base::Result<nlohmann::json>>> answers_;
};

}  // namespace tolvia::testsupport::fake
