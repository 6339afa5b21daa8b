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

namespace tolvia::application::ports {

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

  // Empties all three values at once: a sign-out, or the start of a sign-in, so
  // that a sign-in that fails or is refused never leaves the previous user's
  // session behind.
  void Clear();

  // Signs the current user out: the ID token held is remembered as signed out
  // until it expires (a copy of it that a page or anyone else still holds must
  // not work again), then the store is cleared.
  void SignOut();
  // True for an ID token signed out in this process that has not expired yet.
  bool IsSignedOut(const std::string& id_token) const;

 private:
  mutable std::shared_mutex mu_;
  std::string id_token_;
  std::string access_token_;
  std::string active_tenant_;
  std::uint64_t number_ = 0;
  // Signed-out ID tokens and when they expire; expired ones are dropped at the
  // next sign-out.
  std::map<std::string, std::chrono::system_clock::time_point> signed_out_;
};

// The process-wide store shared by the access wrappers and the sign-in and
// community controllers.
std::shared_ptr<SessionStore> ProcessSessionStore();

}  // namespace tolvia::application::ports
