#include "internal/application/ports/session_store.hpp"

#include <mutex>
#include <optional>
#include <utility>

#include <nlohmann/json.hpp>

#include "internal/base/jwt.hpp"

namespace tolvia::application::ports {

void SessionStore::SetToken(std::string id_token) {
  std::unique_lock lock(mu_);
  if (id_token != id_token_) ++number_;
  id_token_ = std::move(id_token);
}

std::string SessionStore::GetToken() const {
  std::shared_lock lock(mu_);
  return id_token_;
}

SessionStore::Held SessionStore::GetHeld() const {
  std::shared_lock lock(mu_);
  return {id_token_, number_};
}

std::uint64_t SessionStore::Number() const {
  std::shared_lock lock(mu_);
  return number_;
}

void SessionStore::SetAccessToken(std::string access_token) {
  std::unique_lock lock(mu_);
  access_token_ = std::move(access_token);
}

std::string SessionStore::GetAccessToken() const {
  std::shared_lock lock(mu_);
  return access_token_;
}

void SessionStore::SetActiveTenant(std::string tenant_id) {
  std::unique_lock lock(mu_);
  active_tenant_ = std::move(tenant_id);
}

std::string SessionStore::GetActiveTenant() const {
  std::shared_lock lock(mu_);
  return active_tenant_;
}

namespace {

// The verifier's allowance for clock differences.
constexpr auto kTokenClockSkew = std::chrono::minutes(5);

// The "exp" claim of a token's payload, when it can be read (nothing is verified here).
std::optional<double> ExpiryClaim(const std::string& id_token) {
  const auto claims = base::ReadJWTClaims(id_token);
  if (!claims) return std::nullopt;
  const auto exp = claims->find("exp");
  if (exp == claims->end() || !exp->is_number()) return std::nullopt;
  return exp->get<double>();
}

// Until when a token could still pass the verifier: its "exp" plus the clock
// skew. The token is read, not trusted: a token whose expiry cannot be read is
// refused by the verifier anyway and is kept for the skew only; an expiry past
// any real one (a forged token) is capped at a day, the longest an ID token of
// the pool lives.
std::chrono::system_clock::time_point AcceptedUntil(const std::string& id_token) {
  const auto now = std::chrono::system_clock::now();
  const auto longest = now + std::chrono::hours(24) + kTokenClockSkew;
  const std::optional<double> exp = ExpiryClaim(id_token);
  if (!exp) return now + kTokenClockSkew;
  const double seconds = *exp;
  const double longest_seconds =
      std::chrono::duration<double>(longest.time_since_epoch()).count();
  if (!(seconds < longest_seconds)) return longest;
  if (!(seconds > 0)) return now + kTokenClockSkew;
  return std::chrono::system_clock::time_point(std::chrono::seconds(static_cast<long long>(seconds))) +
         kTokenClockSkew;
}

}  // namespace

base::Error SessionEnded(const base::Error& fixed, std::string_view reason) {
  return base::WithKind(fixed, base::ErrorKind{fixed.Code(), {}, std::string(reason)});
}

void SessionStore::EndHeldToken(TokenEnd how) {
  const auto now = std::chrono::system_clock::now();
  std::erase_if(ended_, [&](const auto& entry) { return entry.second.until <= now; });
  if (!id_token_.empty()) ended_[id_token_] = Ended{AcceptedUntil(id_token_), how};
  ++number_;
  id_token_.clear();
  access_token_.clear();
  active_tenant_.clear();
}

void SessionStore::SignIn(std::string id_token, std::string access_token, std::string active_tenant) {
  std::unique_lock lock(mu_);
  if (id_token != id_token_) EndHeldToken(TokenEnd::kReplaced);
  id_token_ = std::move(id_token);
  access_token_ = std::move(access_token);
  active_tenant_ = std::move(active_tenant);
}

void SessionStore::Clear() {
  std::unique_lock lock(mu_);
  EndHeldToken(TokenEnd::kReplaced);
}

void SessionStore::SignOut() {
  std::unique_lock lock(mu_);
  EndHeldToken(TokenEnd::kSignedOut);
}

TokenEnd SessionStore::EndOf(const std::string& id_token) const {
  std::shared_lock lock(mu_);
  auto it = ended_.find(id_token);
  if (it == ended_.end() || it->second.until <= std::chrono::system_clock::now()) return TokenEnd::kNone;
  return it->second.how;
}

bool SessionStore::IsSignedOut(const std::string& id_token) const { return EndOf(id_token) != TokenEnd::kNone; }

std::shared_ptr<SessionStore> ProcessSessionStore() {
  static const std::shared_ptr<SessionStore> store = std::make_shared<SessionStore>();
  return store;
}

}  // namespace tolvia::application::ports
