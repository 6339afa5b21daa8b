#pragma once
// The process's cloud keys: temporary keys from the identity pool, cached and
// renewed shortly before they expire with the ID token found under "token" in
// the request context. The source of credentials of the shared cloud
// configuration.
//
// Renewal margin: min(5 minutes, half the keys' lifetime), so short-lived keys
// (the local identity pool hands out 90-second ones) are not renewed on every
// request.
//
// Concurrency: at most one renewal is in flight. It runs on a task of the
// provider's own, not under the lock and not on any caller's context, so every
// caller that needs it waits for its result within its own deadline (a caller
// whose deadline passes gets its deadline error; the renewal goes on for the
// others), and while it runs, callers holding still-valid keys are served with
// them at once.

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "internal/base/context.hpp"
#include "internal/base/error.hpp"
#include "internal/base/time.hpp"
#include "internal/application/ports/sign_in.hpp"
#include "internal/cloud/credentials.hpp"

namespace tolvia::infrastructure::cognito {

class IdentityPoolClient;

inline constexpr std::chrono::minutes kCredentialsRenewalMargin{5};
// The longest a renewal may take, whoever waits for it.
inline constexpr std::chrono::seconds kCredentialsRenewalBudget{30};

// How long before their expiry keys of `lifetime` are renewed:
// min(kCredentialsRenewalMargin, lifetime / 2), never below zero.
std::chrono::system_clock::duration CredentialsRenewalMargin(std::chrono::system_clock::duration lifetime);

class DynamicCredentialsProvider final : public cloud::CredentialsProvider,
                                         public application::ports::CredentialsRefresher {
 public:
  using NowFunc = std::function<base::Time()>;

  // `now`: the clock that tells when keys fall due (the system clock unless a
  // test gives its own).
  explicit DynamicCredentialsProvider(std::shared_ptr<IdentityPoolClient> client, NowFunc now = base::Now);
  ~DynamicCredentialsProvider() override;
  DynamicCredentialsProvider(const DynamicCredentialsProvider&) = delete;
  DynamicCredentialsProvider& operator=(const DynamicCredentialsProvider&) = delete;

  // The held keys while they are not due; otherwise the result of the renewal
  // in flight (started with the context's "token" when none runs). While a
  // renewal runs, keys that are due but still valid are answered at once.
  // Faults: "unauthenticated: no token in context for credential refresh"
  // (comparable with ErrUnauthenticated()); "refresh identity pool
  // credentials: %w" (the held keys stay), also when the caller's context ends
  // before the renewal is done.
  base::Result<cloud::Credentials> Retrieve(const base::Context& ctx) override;

  // The sign-in refresh: exchanges `id_token` at once and replaces the held keys,
  // valid or not; a renewal still in flight then leaves them alone. A failure
  // leaves the held keys as they were.
  base::Status RefreshForSignIn(const base::Context& ctx, const std::string& id_token);

  // Drops the held keys (sign-out, or a sign-in that was not admitted), so no
  // later request is signed with them.
  void Clear();

  // The sign-in road's port: RefreshForSignIn with `id_token` also under
  // "token" in the context, and Clear.
  base::Status RefreshCredentials(const base::Context& ctx, const std::string& id_token) override;
  void ClearCredentials() override;

 private:
  struct Renewal;

  // Keys are held when both key parts are non-empty.
  static bool Held(const cloud::Credentials& creds);
  // Held and not yet within the renewal margin of their expiry.
  bool FreshLocked(base::Time now) const;
  // Held and not yet expired.
  bool ValidLocked(base::Time now) const;
  // The exchange alone (no lock held).
  base::Result<cloud::Credentials> Exchange(const base::Context& ctx, const std::string& id_token);
  void StoreLocked(const cloud::Credentials& creds, base::Time obtained);
  std::shared_ptr<Renewal> StartRenewalLocked(const std::string& id_token);
  void RunRenewal(const std::shared_ptr<Renewal>& renewal, const base::Context& ctx, const std::string& id_token);

  std::shared_ptr<IdentityPoolClient> client_;
  NowFunc now_;
  base::Context life_;  // ends when the provider goes
  base::CancelFunc end_life_;

  std::mutex sign_in_mu_;  // one sign-in exchange at a time; the later one wins
  mutable std::mutex mu_;  // guards everything below
  cloud::Credentials creds_;
  base::Time obtained_{};       // when the held keys arrived
  std::uint64_t generation_ = 0;  // bumped when a sign-in or Clear replaces the keys
  std::shared_ptr<Renewal> renewal_;  // the renewal in flight, if any
  std::thread renewal_task_;
};

std::shared_ptr<DynamicCredentialsProvider> NewDynamicCredentialsProvider(std::shared_ptr<IdentityPoolClient> client);

}  // namespace tolvia::infrastructure::cognito
