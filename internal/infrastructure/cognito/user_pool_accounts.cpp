#include "internal/infrastructure/cognito/user_pool_accounts.hpp"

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

bool UserPoolAccounts::IsUserExists(const base::Error& err) const {
  return ServiceErrorCode(err) == "UsernameExistsException";
}

base::Result<bool> UserPoolAccounts::AwaitsFirstSignIn(const base::Context& ctx, std::string_view email) {
  if (!client_) return base::Fail(ErrNoUserPool());
  return client_->AwaitsFirstSignIn(ctx, email);
}

base::Status UserPoolAccounts::SetTemporaryPassword(const base::Context& ctx, std::string_view email,
                                                    std::string_view temporary_password) {
  if (!client_) return base::Fail(ErrNoUserPool());
  return client_->SetUserPassword(ctx, email, temporary_password, /*permanent=*/false);
}

base::Status UserPoolAccounts::DeleteUser(const base::Context& ctx, std::string_view user_name) {
  if (!client_) return base::Fail(ErrNoUserPool());
  return client_->DeleteUser(ctx, user_name);
}

base::Status UserPoolAccounts::RemoveUserFromGroup(const base::Context& ctx, std::string_view user_name,
                                                   std::string_view group) {
  if (!client_) return base::Fail(ErrNoUserPool());
  return client_->RemoveUserFromGroup(ctx, user_name, group);
}

base::Status UserPoolAccounts::SetUserPassword(const base::Context& ctx, std::string_view user_name,
                                               std::string_view password, bool permanent) {
  if (!client_) return base::Fail(ErrNoUserPool());
  return client_->SetUserPassword(ctx, user_name, password, permanent);
}

}  // namespace tolvia::infrastructure::cognito
