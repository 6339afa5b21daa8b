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
  base::Result<application::ports::HeldAccount> ReadHeldAccount(const base::Context& ctx,
                                                                std::string_view email) override;
  base::Status TakeOverAccount(const base::Context& ctx, std::string_view email,
                               std::string_view temporary_password, std::string_view role,
                               std::string_view tenant_id) override;
  // Done when the pool holds no such account any more, also when the answer
  // that said so was lost (the account is read back).
  base::Status DeleteUser(const base::Context& ctx, std::string_view user_name) override;
  // Done, too, when the account is gone.
  base::Status RemoveUserFromGroup(const base::Context& ctx, std::string_view user_name,
                                   std::string_view group) override;
  base::Status SetUserPassword(const base::Context& ctx, std::string_view user_name, std::string_view password,
                               bool permanent) override;

 private:
  // True when the failure of a removal leaves no account behind: the pool
  // said there is none, or the account read back after a lost or failed
  // answer is gone.
  bool AccountGone(const base::Context& ctx, const base::Error& err, std::string_view user_name) const;

  std::shared_ptr<Client> client_;
};

}  // namespace tolvia::infrastructure::cognito
