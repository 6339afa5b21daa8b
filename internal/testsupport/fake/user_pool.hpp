/*
 * Plays the user pool with a map of accounts and a log of calls. Each port method first logs
 * itself with the e-mail as it was given, then checks its failure switch if it has one, and only
 * then reads or changes the account under the lower-cased e-mail. A refused call therefore still
 * shows in the log. Nothing here is locked, so calls on one pool must not overlap.
 */
#pragma once
// The user pool as the account ports, in memory. It records what was asked of
// it and can be told to refuse.

#include <map>
#include <set>
#include <string>
#include <vector>

#include "internal/application/ports/user_pool.hpp"
#include "internal/base/text.hpp"
#include "internal/domain/entity/staff.hpp"

namespace tolvia::testsupport::fake {

// The user pool as the account ports of both packages, in memory: accounts by
// lower-cased user name with their password and groups.
class UserPool final : public application::ports::UserCreator,
                       public application::ports::UserDeleter,
                       public application::ports::UserPasswordResetter,
                       public application::ports::MembershipSync {
 public:
  // CreateUser fills this by position, so the order of the members matters.
  struct Account {
    std::string password;
    bool permanent = false;
    std::set<std::string> groups;
    std::string tenant_attribute;
  };

  base::Error fail_create;  // CreateUser fails with it
  base::Error fail_delete;  // DeleteUser fails with it
  base::Error fail_read;    // ReadAccount fails with it
  base::Error fail_take_over;  // TakeOverAccount fails with it
  // CreateUser makes the account (with no group) and then fails with it, as
  // when the group step failed or the pool's answer was lost.
  base::Error fail_after_create;
  // Keyed by the lower-cased e-mail. A test that fills the map directly must use lower-case keys,
  // or the methods will not find the account.
  std::map<std::string, Account> accounts;
  // An e-mail given as "Ab" is logged as "create:Ab" while its account is stored under "ab", so
  // expected entries must use the caller's spelling.
  std::vector<std::string> calls;  // "create:<email>", "delete:<email>", "group-:<email>:<group>", ...

  static base::Error UserExists() {
    // Built once, on the first call; each caller gets a copy.
    static const base::Error err = base::Error::New("create cognito user: UsernameExistsException: User account already exists");
    return err;
  }

  bool Has(std::string_view email) const { return accounts.count(base::ToLower(email)) > 0; }

  base::Status CreateUser(const base::Context&, std::string_view email, std::string_view password,
                          std::string_view role, std::string_view tenant_id) override {
    calls.push_back("create:" + std::string(email));
    if (fail_create) return base::Fail(fail_create);
    const std::string key = base::ToLower(email);
    // Checked before fail_after_create, so a name that is taken answers UserExists and the stored
    // account keeps its password and groups.
    if (accounts.count(key)) return base::Fail(UserExists());
    if (fail_after_create) {
      // The account stays behind although the caller sees a failure, so a second CreateUser for
      // the same e-mail answers UserExists.
      accounts[key] = Account{std::string(password), false, {}, std::string(tenant_id)};
      return base::Fail(fail_after_create);
    }
    // A new account has a password that is not permanent, so ReadHeldAccount reports it as
    // awaiting its first sign-in.
    accounts[key] = Account{std::string(password), false, {std::string(role)}, std::string(tenant_id)};
    return base::Ok();
  }
  base::Result<application::ports::HeldAccount> ReadHeldAccount(const base::Context&,
                                                                std::string_view email) override {
    calls.push_back("read:" + std::string(email));
    if (fail_read) return base::Fail(fail_read);
    auto it = accounts.find(base::ToLower(email));
    // An unknown e-mail is a successful read with a default HeldAccount, not an error.
    if (it == accounts.end()) return application::ports::HeldAccount{};
    // An account whose password is not permanent has never signed in.
    return application::ports::HeldAccount{it->second.permanent ? application::ports::AccountState::kSignedIn
                                                                : application::ports::AccountState::kAwaitingFirstSignIn,
                                           it->second.tenant_attribute};
  }
  base::Status TakeOverAccount(const base::Context&, std::string_view email, std::string_view password,
                               std::string_view role, std::string_view tenant_id) override {
    calls.push_back("take-over:" + std::string(email));
    if (fail_take_over) return base::Fail(fail_take_over);
    auto it = accounts.find(base::ToLower(email));
    if (it == accounts.end()) return base::Fail("cognito set tenant attribute: UserNotFoundException");
    it->second.tenant_attribute = std::string(tenant_id);
    // Replaces the whole set, so groups from the earlier membership do not survive the take-over.
    it->second.groups = {std::string(role)};
    it->second.password = std::string(password);
    // Puts the account back to awaiting its first sign-in, even if it had signed in before.
    it->second.permanent = false;
    return base::Ok();
  }
  base::Status DeleteUser(const base::Context&, std::string_view email) override {
    calls.push_back("delete:" + std::string(email));
    if (fail_delete) return base::Fail(fail_delete);
    // Erasing an absent account does nothing, so deleting twice succeeds both times.
    accounts.erase(base::ToLower(email));
    return base::Ok();
  }
  base::Status RemoveUserFromGroup(const base::Context&, std::string_view email, std::string_view group) override {
    calls.push_back("group-:" + std::string(email) + ":" + std::string(group));
    auto it = accounts.find(base::ToLower(email));
    // An unknown account, or one outside the group, still counts as success; the log shows that
    // the call was made.
    if (it != accounts.end()) it->second.groups.erase(std::string(group));
    return base::Ok();
  }
  base::Status SetUserPassword(const base::Context&, std::string_view email, std::string_view password,
                               bool permanent) override {
    calls.push_back("password:" + std::string(email));
    auto it = accounts.find(base::ToLower(email));
    if (it == accounts.end()) return base::Fail("cognito set user password: UserNotFoundException");
    it->second.password = std::string(password);
    // With `permanent` true, this is the step after which ReadHeldAccount reports the account as
    // signed in.
    it->second.permanent = permanent;
    return base::Ok();
  }
  base::Status SyncPrimaryTenant(const base::Context&, std::string_view email,
                                 const std::vector<domain::entity::Staff>& memberships) override {
    calls.push_back("sync-tenant:" + std::string(email));
    // Without memberships there is no primary one to copy from, so the account keeps its tenant
    // and the call succeeds even for an unknown e-mail.
    if (memberships.empty()) return base::Ok();
    auto it = accounts.find(base::ToLower(email));
    if (it == accounts.end()) return base::Fail("sync primary tenant: UserNotFoundException");
    // The first membership in the list counts as the primary one, so the caller's order decides.
    it->second.tenant_attribute = memberships.front().TenantID();
    return base::Ok();
  }
  base::Status SyncPrimaryGroup(const base::Context&, std::string_view email,
                                const std::vector<domain::entity::Staff>& memberships) override {
    calls.push_back("sync-group:" + std::string(email));
    if (memberships.empty()) return base::Ok();
    auto it = accounts.find(base::ToLower(email));
    if (it == accounts.end()) return base::Fail("sync primary group: UserNotFoundException");
    auto& groups = it->second.groups;
    const std::string role = memberships.front().Role().String();
    groups.insert(role);
    // Admin and treasurer exclude each other: an account in "admin" whose first membership is now
    // "treasurer" ends up in "treasurer" alone. Groups other than these two are left in place.
    groups.erase(role == "admin" ? "treasurer" : "admin");
    return base::Ok();
  }
};

}  // namespace tolvia::testsupport::fake
