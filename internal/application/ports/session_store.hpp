#pragma once
// The sign-in state of the process: the ID token and access token of the user
// who signed in last, and the community that user works on. The desktop program
// serves one user at a time, so one store serves the whole process; every getter
// and setter takes the lock for its own read or write only.

#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <shared_mutex>
#include <string>
#include <string_view>

#include "internal/base/error.hpp"

namespace tolvia::application::ports {

// Why a refused call's session ended (or a sign-in was refused for its e-mail or
// password), as the reason of the refusal's kind (its code stays "unauthenticated"
// or "forbidden" and its text the fixed text): the interface tells the person in
// their own words by this name, never by the text.
//
//   "credentials" a sign-in refused for its e-mail or password
//   "expired"     the ID token's time is up
//   "clock"       the machine's clock disagrees with the sign-in service's
//   "replaced"    another sign-in took the process's session
//   "signed_out"  the session was signed out (from another page of the same program)
//   "withdrawn"   the caller's membership of the community is gone or inactive
//   "role"        the caller's role no longer admits the call
namespace session_end {
inline constexpr std::string_view kCredentials = "credentials";
inline constexpr std::string_view kExpired = "expired";
inline constexpr std::string_view kClock = "clock";
inline constexpr std::string_view kReplaced = "replaced";
inline constexpr std::string_view kSignedOut = "signed_out";
inline constexpr std::string_view kWithdrawn = "withdrawn";
inline constexpr std::string_view kRole = "role";
}  // namespace session_end

// `fixed` (ErrUnauthenticated(), ErrForbidden()) with the reason as its kind's
// reason (and no field): the same text and code, and base::Is still finds `fixed`.
base::Error SessionEnded(const base::Error& fixed, std::string_view reason);

// How a session that once held an ID token ended.
enum class TokenEnd { kNone, kSignedOut, kReplaced };

class SessionStore {
 public:
  // The ID token held and the number of the sign-in it belongs to, read together.
  struct Held {
    std::string id_token;
    std::uint64_t number = 0;
  };

  void SetToken(std::string id_token);
  std::string GetToken() const;
  Held GetHeld() const;
  // A number that names the sign-in the store holds now: it changes with every
  // new token, every Clear and every SignOut (a sign-out followed by a sign-in
  // of the same person is a new number), and with nothing else (a switch of
  // community keeps it). What a sign-in started is told apart by it.
  std::uint64_t Number() const;
  void SetAccessToken(std::string access_token);
  std::string GetAccessToken() const;
  void SetActiveTenant(std::string tenant_id);
  std::string GetActiveTenant() const;

  // A sign-in that succeeded: the three values are set at once. The ID token
  // held before, when it is another, is remembered as replaced until it
  // expires: the page that still holds it is told that another sign-in ended
  // its session. A sign-in that fails or is refused never comes here, so the
  // session it did not replace goes on as it was.
  void SignIn(std::string id_token, std::string access_token, std::string active_tenant);

  // Empties all three values at once, the ID token held remembered as
  // replaced (as SignIn does).
  void Clear();

  // Signs the current user out: the ID token held is remembered as signed out
  // until it expires (a copy of it that a page or anyone else still holds must
  // not work again), then the store is cleared.
  void SignOut();
  // True for an ID token signed out or replaced in this process that has not
  // expired yet.
  bool IsSignedOut(const std::string& id_token) const;
  // How the session of that ID token ended (kNone: it did not, or it expired
  // long enough ago that the verifier refuses it anyway).
  TokenEnd EndOf(const std::string& id_token) const;

 private:
  mutable std::shared_mutex mu_;
  std::string id_token_;
  std::string access_token_;
  std::string active_tenant_;
  std::uint64_t number_ = 0;
  struct Ended {
    std::chrono::system_clock::time_point until;
    TokenEnd how;
  };
  // Caller holds the write lock: remembers the held ID token as ended `how`
  // and drops the entries past their time.
  void EndHeldToken(TokenEnd how);
  // Signed-out and replaced ID tokens and until when they could still verify.
  std::map<std::string, Ended> ended_;
};

// The process-wide store shared by the access wrappers and the sign-in and
// community controllers.
std::shared_ptr<SessionStore> ProcessSessionStore();

}  // namespace tolvia::application::ports
