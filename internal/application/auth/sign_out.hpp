#pragma once
// Signing out: the session store emptied and the process's cloud keys dropped.

#include <memory>
#include <string>

#include "internal/application/ports/sign_in.hpp"

namespace tolvia::application::ports {
class SessionStore;
}

namespace tolvia::application::auth {

// The contract through which the sign-in controller signs out.
class SignOutUseCase {
 public:
  virtual ~SignOutUseCase();
  // Given the ID token of the page that signs out, only when it is the
  // session's: a page whose session a later sign-in took over leaves that
  // one alone. Empty: the session, whoever holds it.
  virtual void Execute(const std::string& id_token) = 0;
};

class SignOut final : public SignOutUseCase {
 public:
  // `session` null: the process-wide store; `refresher` may be null.
  SignOut(std::shared_ptr<ports::SessionStore> session, std::shared_ptr<ports::CredentialsRefresher> refresher);
  void Execute(const std::string& id_token) override;

 private:
  std::shared_ptr<ports::SessionStore> session_;
  std::shared_ptr<ports::CredentialsRefresher> refresher_;
};

std::shared_ptr<SignOut> NewSignOut(std::shared_ptr<ports::SessionStore> session,
                                    std::shared_ptr<ports::CredentialsRefresher> refresher);

}  // namespace tolvia::application::auth
