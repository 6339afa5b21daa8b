#pragma once
// Who started a background job (a bulk registration, a settlement, a month range,
// a communication batch, a report generation, an import): the staff member, the
// community, and the sign-in that was holding the window.
//
// A job answers to the staff member and community that started it: every call
// that names a job by its identifier treats anyone else's job as unknown. Its
// events reach the page only while the sign-in that started it still holds the
// window: a job started before a sign-out runs to its end unseen by whoever signs
// in next, and what it did goes to the log.
//
// The access wrapper puts the sign-in's mark into the context of every call it
// admits (under "session"); JobOwnerFrom reads the three parts from there.

#include <cstdint>
#include <memory>
#include <string>

#include "internal/base/context.hpp"

namespace tolvia::application::ports {

class SessionStore;

inline constexpr const char* kSessionKey = "session";

// One sign-in of a session store, as a job remembers it.
class SessionMark {
 public:
  // No store: a call that no session store admitted (tests, tools); always current.
  SessionMark() = default;
  SessionMark(std::shared_ptr<const SessionStore> store, std::uint64_t number)
      : store_(std::move(store)), number_(number) {}
  // True while the store still holds the sign-in this mark was taken of.
  bool Current() const;

 private:
  std::shared_ptr<const SessionStore> store_;
  std::uint64_t number_ = 0;
};

struct JobOwner {
  std::string tenant_id;
  std::string staff_email;
  SessionMark session;

  // True when `caller` is the same staff member in the same community (the
  // sign-in does not matter: the same person may sign in again).
  bool Admits(const JobOwner& caller) const {
    return tenant_id == caller.tenant_id && staff_email == caller.staff_email;
  }
};

// Adds the sign-in's mark (under "session") to the context.
base::Context WithSession(const base::Context& parent, SessionMark mark);
// The mark under "session", or nullptr when absent.
const SessionMark* SessionFrom(const base::Context& ctx);

// The caller of an admitted call as a job's owner: "tenant_id" (empty when
// absent), the e-mail of "staff" (empty when absent) and the sign-in's mark
// (always current when absent).
JobOwner JobOwnerFrom(const base::Context& ctx);

}  // namespace tolvia::application::ports
