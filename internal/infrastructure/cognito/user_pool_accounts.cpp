/*
 * Forwards account work to the shared user-pool client, which may be absent: each public method
 * first answers with the not-configured error when the pointer is null. Taking over an account
 * chains four client calls, and the two removals share a check that turns a failure into success
 * when the account turns out not to exist.
 */
#include "internal/infrastructure/cognito/user_pool_accounts.hpp"

#include "internal/cloud/errors.hpp"
#include "internal/cloud/transport.hpp"
#include "internal/infrastructure/cognito/client.hpp"

namespace tolvia::infrastructure::cognito {

namespace {
TOLVIA_DEFINE_ERROR(ErrNoUserPool, "user pool client not configured")
}  // namespace

base::Status UserPoolAccounts::CreateUser(const base::Context& ctx, std::string_view email,
                                          std::string_view temporary_password, std::string_view role,
                                          std::string_view tenant_id) {
  if (!client_) return base::Fail(ErrNoUserPool());
  return client_->CreateUser(ctx, email, temporary_password, role, tenant_id);
}

base::Result<application::ports::HeldAccount> UserPoolAccounts::ReadHeldAccount(const base::Context& ctx,
                                                                                std::string_view email) {
  if (!client_) return base::Fail(ErrNoUserPool());
  return client_->ReadAccount(ctx, email);
}

base::Status UserPoolAccounts::TakeOverAccount(const base::Context& ctx, std::string_view email,
                                               std::string_view temporary_password, std::string_view role,
                                               std::string_view tenant_id) {
  if (!client_) return base::Fail(ErrNoUserPool());
  // Stops at the first failing call with the earlier ones already applied. The password is set
  // last, so it changes only once tenant and groups are in place. For role "treasurer" the user
  // joins that group and leaves "admin"; for "admin" it leaves "treasurer".
  TOLVIA_TRY(client_->SetTenantAttribute(ctx, email, tenant_id));
  TOLVIA_TRY(client_->AddUserToGroup(ctx, email, role));
  TOLVIA_TRY(client_->RemoveUserFromGroup(ctx, email, role == "admin" ? "treasurer" : "admin"));
  return client_->SetUserPassword(ctx, email, temporary_password, /*permanent=*/false);
}

base::Status UserPoolAccounts::DeleteUser(const base::Context& ctx, std::string_view user_name) {
  if (!client_) return base::Fail(ErrNoUserPool());
  auto deleted = client_->DeleteUser(ctx, user_name);
  // The || keeps deleted.error() from being read on success, where there is no error to ask for.
  if (deleted || AccountGone(ctx, deleted.error(), user_name)) return base::Ok();
  return deleted;
}

base::Status UserPoolAccounts::RemoveUserFromGroup(const base::Context& ctx, std::string_view user_name,
                                                   std::string_view group) {
  if (!client_) return base::Fail(ErrNoUserPool());
  auto removed = client_->RemoveUserFromGroup(ctx, user_name, group);
  if (removed || AccountGone(ctx, removed.error(), user_name)) return base::Ok();
  return removed;
}

bool UserPoolAccounts::AccountGone(const base::Context& ctx, const base::Error& err,
                                   std::string_view user_name) const {
  if (ServiceErrorCode(err) == "UserNotFoundException") return true;
  // An answer that never came may have been a success: the account tells.
  if (!cloud::MaybeSent(err)) return false;
  // A read that itself fails proves nothing: held is then false, and the caller hands back the
  // removal's own error. An answered read with state kNone is what counts as gone.
  auto held = client_->ReadAccount(ctx, user_name);
  return held && held->state == application::ports::AccountState::kNone;
}

base::Status UserPoolAccounts::SetUserPassword(const base::Context& ctx, std::string_view user_name,
                                               std::string_view password, bool permanent) {
  if (!client_) return base::Fail(ErrNoUserPool());
  return client_->SetUserPassword(ctx, user_name, password, permanent);
}

}  // namespace tolvia::infrastructure::cognito
