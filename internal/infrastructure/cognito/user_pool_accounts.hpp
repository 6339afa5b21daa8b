#pragma once
// The user-pool client as the account ports of the staff and invitation use
// cases (user name = e-mail address).

#include <memory>
#include <string_view>

#include "internal/application/ports/user_pool.hpp"

namespace tolvia::infrastructure::cognito {

class Client;

class UserPoolAccounts final : public application::ports::UserCreator,
                               public application::ports::UserDeleter,
                               public application::ports::UserPasswordResetter {
 public:
  explicit UserPoolAccounts(std::shared_ptr<Client> client) : client_(std::move(client)) {}

  base::Status CreateUser(const base::Context& ctx, std::string_view email, std::string_view temporary_password,
                          std::string_view role, std::string_view tenant_id) override;
  // The pool's "UsernameExistsException".
  bool IsUserExists(const base::Error& err) const override;
  base::Result<bool> AwaitsFirstSignIn(const base::Context& ctx, std::string_view email) override;
  base::Status SetTemporaryPassword(const base::Context& ctx, std::string_view email,
                                    std::string_view temporary_password) override;
  base::Status DeleteUser(const base::Context& ctx, std::string_view user_name) override;
  base::Status RemoveUserFromGroup(const base::Context& ctx, std::string_view user_name,
                                   std::string_view group) override;
  base::Status SetUserPassword(const base::Context& ctx, std::string_view user_name, std::string_view password,
                               bool permanent) override;

 private:
  std::shared_ptr<Client> client_;
};

}  // namespace tolvia::infrastructure::cognito
