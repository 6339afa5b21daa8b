#pragma once
// The sign-in state of the process: the ID token and access token of the user
// who signed in last, and the community that user works on. The desktop program
// serves one user at a time, so one store serves the whole process; every getter
// and setter takes the lock for its own read or write only.

#include <memory>
#include <shared_mutex>
#include <string>

namespace tolvia::application::ports {

class SessionStore {
 public:
  void SetToken(std::string id_token);
  std::string GetToken() const;
  void SetAccessToken(std::string access_token);
  std::string GetAccessToken() const;
  void SetActiveTenant(std::string tenant_id);
  std::string GetActiveTenant() const;

  // Empties all three values at once: a sign-out, or the start of a sign-in, so
  // that a sign-in that fails or is refused never leaves the previous user's
  // session behind.
  void Clear();

 private:
  mutable std::shared_mutex mu_;
  std::string id_token_;
  std::string access_token_;
  std::string active_tenant_;
};

// The process-wide store shared by the access wrappers and the sign-in and
// community controllers.
std::shared_ptr<SessionStore> ProcessSessionStore();

}  // namespace tolvia::application::ports
