#pragma once
// What the staff and invitation use cases need of the user pool (user name =
// e-mail address). The user-pool client and its membership sync implement these.

#include <string>
#include <string_view>
#include <vector>

#include "internal/base/context.hpp"
#include "internal/base/error.hpp"

namespace tolvia::domain::entity {
class Staff;
}
namespace tolvia::domain::repository {
class StaffRepository;
class InvitationRepository;
}  // namespace tolvia::domain::repository

namespace tolvia::application::ports {

// An address's account as the pool holds it.
enum class AccountState {
  kNone,                // no account
  kAwaitingFirstSignIn,  // its temporary password was never replaced
  kSignedIn,            // its person has a password of their own
};

// An address's account as the pool holds it, with the community it was made
// for or last synchronised to ("custom:tenant_id"; empty when it has none).
struct HeldAccount {
  AccountState state = AccountState::kNone;
  std::string tenant_id;
};

// Creates the pool account with a temporary password, "custom:tenant_id" and the
// role group; the pool sends no message itself.
class UserCreator {
 public:
  virtual ~UserCreator();
  virtual base::Status CreateUser(const base::Context& ctx, std::string_view email,
                                  std::string_view temporary_password, std::string_view role,
                                  std::string_view tenant_id) = 0;
  // What the pool holds for the address, read back after a CreateUser whose
  // outcome is not plain (its answer lost, a 5xx, the user name taken, the
  // group step failed).
  virtual base::Result<HeldAccount> ReadHeldAccount(const base::Context& ctx, std::string_view email) = 0;
  // The same, its state only.
  base::Result<AccountState> ReadAccount(const base::Context& ctx, std::string_view email);
  // Makes an account that has never been signed in ready for a new
  // membership: "custom:tenant_id", the role group as its only role group and
  // a new temporary password (replaced at the next sign-in). A failure undoes
  // nothing.
  virtual base::Status TakeOverAccount(const base::Context& ctx, std::string_view email,
                                       std::string_view temporary_password, std::string_view role,
                                       std::string_view tenant_id) = 0;
};

// An account belongs to its person and is shared by all of that person's
// memberships: a community may take it over (a new temporary password, its
// community attribute, its role group) only when its own earlier attempt left
// it so. True when `account` is such a one for `tenant_id`: its community
// attribute is `tenant_id`, it awaits its first sign-in, and no membership of
// the address and no pending invitation of another community holds it
// (`invitations` null: none is looked for). The reads' errors are answered.
base::Result<bool> LeftByOwnAttempt(const base::Context& ctx, const HeldAccount& account,
                                    std::string_view tenant_id, std::string_view email,
                                    domain::repository::StaffRepository& staff,
                                    domain::repository::InvitationRepository* invitations);

// True when a pending invitation of any community other than `except_tenant_id`
// (empty: of any community) holds the address's account. The read's error is
// answered.
base::Result<bool> HeldByPendingInvitation(const base::Context& ctx, std::string_view email,
                                           std::string_view except_tenant_id,
                                           domain::repository::InvitationRepository& invitations);

// Removes a pool account (also to undo an account made for an invitation or a
// new staff member that could not be completed).
class UserRemover {
 public:
  virtual ~UserRemover();
  virtual base::Status DeleteUser(const base::Context& ctx, std::string_view user_name) = 0;
};

class UserGroupDeleter {
 public:
  virtual ~UserGroupDeleter();
  virtual base::Status RemoveUserFromGroup(const base::Context& ctx, std::string_view user_name,
                                           std::string_view group) = 0;
};

// Both removals, for the staff deactivation and deletion.
class UserDeleter : public UserRemover, public UserGroupDeleter {};

class UserPasswordResetter {
 public:
  virtual ~UserPasswordResetter();
  // permanent = false leaves a temporary password that the pool replaces by the
  // new-password challenge at the next sign-in.
  virtual base::Status SetUserPassword(const base::Context& ctx, std::string_view user_name,
                                       std::string_view password, bool permanent) = 0;
};

// Keeps the account's "custom:tenant_id" and role group in line with the first
// membership of the list.
class MembershipSync {
 public:
  virtual ~MembershipSync();
  virtual base::Status SyncPrimaryTenant(const base::Context& ctx, std::string_view email,
                                         const std::vector<domain::entity::Staff>& memberships) = 0;
  virtual base::Status SyncPrimaryGroup(const base::Context& ctx, std::string_view email,
                                        const std::vector<domain::entity::Staff>& memberships) = 0;
};

}  // namespace tolvia::application::ports
