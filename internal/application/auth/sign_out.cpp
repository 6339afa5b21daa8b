/*
 * Signs a user out by emptying the session store and then dropping the refresher's credentials,
 * unless the caller names a token that is no longer the session's.
 */
#include "internal/application/auth/sign_out.hpp"

#include <utility>

#include "internal/application/ports/session_store.hpp"

namespace tolvia::application::auth {

SignOutUseCase::~SignOutUseCase() = default;

SignOut::SignOut(std::shared_ptr<ports::SessionStore> session, std::shared_ptr<ports::CredentialsRefresher> refresher)
    : session_(session ? std::move(session) : ports::ProcessSessionStore()), refresher_(std::move(refresher)) {}

void SignOut::Execute(const std::string& id_token) {
  // With "A" given while the store holds "B", nothing is cleared; an empty token skips the
  // comparison.
  if (!id_token.empty() && id_token != session_->GetToken()) return;
  session_->SignOut();
  session_->Clear();
  if (refresher_) refresher_->ClearCredentials();
}

std::shared_ptr<SignOut> NewSignOut(std::shared_ptr<ports::SessionStore> session,
                                    std::shared_ptr<ports::CredentialsRefresher> refresher) {
  return std::make_shared<SignOut>(std::move(session), std::move(refresher));
}

}  // namespace tolvia::application::auth
