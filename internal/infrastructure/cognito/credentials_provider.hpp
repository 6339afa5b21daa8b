#pragma once
// The process's cloud keys: temporary keys from the identity pool, cached and
// renewed 5 minutes before they expire with the ID token found under "token" in
// the request context. The source of credentials of the shared cloud
// configuration. A renewal runs entirely under the write lock after a re-check,
// so a burst of concurrent requests causes one exchange.

#include <chrono>
#include <memory>
#include <shared_mutex>
#include <string>

#include "internal/base/context.hpp"
#include "internal/base/error.hpp"
#include "internal/application/ports/sign_in.hpp"
#include "internal/cloud/credentials.hpp"

namespace tolvia::infrastructure::cognito {

class IdentityPoolClient;

inline constexpr std::chrono::minutes kCredentialsRenewalMargin{5};

class DynamicCredentialsProvider final : public cloud::CredentialsProvider,
                                         public application::ports::CredentialsRefresher {
 public:
  explicit DynamicCredentialsProvider(std::shared_ptr<IdentityPoolClient> client);

  // The held keys while they are not due; otherwise an exchange of the context's
  // "token". Faults: "unauthenticated: no token in context for credential
  // refresh" (comparable with ErrUnauthenticated()); "refresh identity pool
  // credentials: %w" (the held keys stay).
  base::Result<cloud::Credentials> Retrieve(const base::Context& ctx) override;

  // The sign-in refresh: exchanges `id_token` at once and replaces the held keys,
  // valid or not. A failure leaves the held keys as they were.
  base::Status RefreshForSignIn(const base::Context& ctx, const std::string& id_token);

  // Drops the held keys (sign-out, or a sign-in that was not admitted), so no
  // later request is signed with them.
  void Clear();

  // The sign-in road's port: RefreshForSignIn with `id_token` also under
  // "token" in the context, and Clear.
  base::Status RefreshCredentials(const base::Context& ctx, const std::string& id_token) override;
  void ClearCredentials() override;

 private:
  // Keys are held when both key parts are non-empty.
  static bool Held(const cloud::Credentials& creds);
  // True when the keys can expire and now is after their expiry minus the margin.
  static bool NeedsRefresh(const cloud::Credentials& creds);
  // Exchange and store; the caller holds the write lock.
  base::Result<cloud::Credentials> ExchangeLocked(const base::Context& ctx, const std::string& id_token);

  std::shared_ptr<IdentityPoolClient> client_;
  mutable std::shared_mutex mu_;
  cloud::Credentials creds_;
};

std::shared_ptr<DynamicCredentialsProvider> NewDynamicCredentialsProvider(std::shared_ptr<IdentityPoolClient> client);

}  // namespace tolvia::infrastructure::cognito
