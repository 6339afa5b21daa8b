/*
 * Keeps account mail and user-pool state in memory, so that a test can script failures through
 * public error fields and then read what happened. Every mail method builds one flat record and
 * hands it to a single recorder, which either fails or appends it under a mutex. The pool's port
 * methods log the call first, then check their error field if they have one, and only then touch
 * the account map, so a refused call still shows in the log. The pool takes no lock, so calls on
 * one pool must not overlap.
 */
#pragma once
// Test doubles of the peers a real service cannot stand in for here: an e-mail
// sender whose sends can be made to fail, and user-pool ports that record what
// was asked of them and can be told to refuse. Test-only.

#include <map>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "internal/application/invitation/ports.hpp"
#include "internal/application/ports/email_sender.hpp"
#include "internal/application/staff/ports.hpp"
#include "internal/base/text.hpp"
#include "internal/domain/entity/staff.hpp"

namespace tolvia::testsupport {

struct SentEmail {
  // Also "consolidated-receipt", "delinquency", "receipt", "reminder" and "report"; records of
  // these kinds leave every other field empty, recipient included.
  std::string kind;  // "invitation", "invitation-existing", "welcome", "password-reset"
  std::string to;
  std::string name;
  std::string tenant_name;
  // Filled for the two invitation kinds only.
  std::string invited_by;
  // Empty for "invitation-existing", whose send method is given no password.
  std::string password;
};

class FakeEmailSender final : public application::ports::EmailSender {
 public:
  // When set, every send fails with this error.
  base::Error fail_with;
  // Successful sends only, in the order they took the lock; a send refused through fail_with
  // leaves no entry.
  std::vector<SentEmail> sent;

  base::Status SendConsolidatedReceipt(const base::Context&, std::string_view,
                                       const application::ports::ConsolidatedReceiptData&) override {
    return Record(Kind("consolidated-receipt"));
  }
  base::Status SendDelinquencyNotice(const base::Context&, std::string_view,
                                     const application::ports::DelinquencyData&) override {
    return Record(Kind("delinquency"));
  }
  base::Status SendInvitation(const base::Context&, std::string_view to, std::string_view name,
                              std::string_view tenant_name, std::string_view invited_by,
                              std::string_view password) override {
    // The values fill SentEmail by position. All its fields are strings, so reordering them there
    // would still compile and silently put values under the wrong names.
    return Record({"invitation", std::string(to), std::string(name), std::string(tenant_name),
                   std::string(invited_by), std::string(password)});
  }
  base::Status SendInvitationToExistingUser(const base::Context&, std::string_view to, std::string_view name,
                                            std::string_view tenant_name, std::string_view invited_by) override {
    return Record({"invitation-existing", std::string(to), std::string(name), std::string(tenant_name),
                   std::string(invited_by), ""});
  }
  base::Status SendPasswordReset(const base::Context&, std::string_view to, std::string_view name,
                                 std::string_view tenant_name, std::string_view password) override {
    // The empty string holds the place of invited_by, so that the password lands in its own field.
    return Record({"password-reset", std::string(to), std::string(name), std::string(tenant_name), "",
                   std::string(password)});
  }
  base::Status SendReceipt(const base::Context&, std::string_view, const application::ports::ReceiptData&) override {
    return Record(Kind("receipt"));
  }
  base::Status SendReminder(const base::Context&, std::string_view, const application::ports::ReminderData&) override {
    return Record(Kind("reminder"));
  }
  base::Status SendReport(const base::Context&, std::string_view, std::string_view, std::string_view,
                          const std::vector<application::ports::Attachment>&) override {
    return Record(Kind("report"));
  }
  base::Status SendWelcome(const base::Context&, std::string_view to, std::string_view name,
                           std::string_view tenant_name, std::string_view password) override {
    return Record({"welcome", std::string(to), std::string(name), std::string(tenant_name), "",
                   std::string(password)});
  }

 private:
  static SentEmail Kind(std::string kind) {
    SentEmail e;
    e.kind = std::move(kind);
    return e;
  }
  // Sends may come from concurrent calls; read `sent` once they have returned.
  base::Status Record(SentEmail email) {
    // Read before the lock is taken, so set fail_with before concurrent sends start, not while
    // they run.
    if (fail_with) return base::Fail(fail_with);
    std::lock_guard lock(mu_);
    sent.push_back(std::move(email));
    return base::Ok();
  }
  std::mutex mu_;
};

// The user pool as the account ports of both packages, in memory: accounts by
// lower-cased user name with their password and groups.
class FakeUserPool final : public application::ports::UserCreator,
                           public application::ports::UserDeleter,
                           public application::ports::UserPasswordResetter,
                           public application::ports::MembershipSync {
 public:
  struct Account {
    std::string password;
    // Decides what ReadAccount reports: false gives kAwaitingFirstSignIn, true gives kSignedIn.
    // Only SetUserPassword can turn it on through the ports.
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
  // Keys are lower-cased by the methods, so a test that reads or seeds the map directly must use
  // lower-case keys too.
  std::map<std::string, Account> accounts;
  // Names are logged as the caller spelled them: creating "Ana" logs "create:Ana" while the
  // account is stored under "ana".
  std::vector<std::string> calls;  // "create:<email>", "delete:<email>", "group-:<email>:<group>", ...

  static base::Error UserExists() {
    static const base::Error err = base::Error::New("create cognito user: UsernameExistsException: User account already exists");
    return err;
  }

  // Ignores case like the port methods, but leaves no entry in the call log.
  bool Has(std::string_view email) const { return accounts.count(base::ToLower(email)) > 0; }

  base::Status CreateUser(const base::Context&, std::string_view email, std::string_view password,
                          std::string_view role, std::string_view tenant_id) override {
    calls.push_back("create:" + std::string(email));
    if (fail_create) return base::Fail(fail_create);
    const std::string key = base::ToLower(email);
    // Checked ahead of fail_after_create, so a name already taken gives UserExists and the
    // existing account keeps its password and groups, even when that error is set.
    if (accounts.count(key)) return base::Fail(UserExists());
    if (fail_after_create) {
      // The empty braces are the group set: the account stays behind without a group although the
      // caller sees a failure, which lets a test exercise the clean-up or retry.
      accounts[key] = Account{std::string(password), false, {}, std::string(tenant_id)};
      return base::Fail(fail_after_create);
    }
    accounts[key] = Account{std::string(password), false, {std::string(role)}, std::string(tenant_id)};
    return base::Ok();
  }
  base::Result<application::ports::AccountState> ReadAccount(const base::Context&,
                                                             std::string_view email) override {
    calls.push_back("read:" + std::string(email));
    if (fail_read) return base::Fail(fail_read);
    auto it = accounts.find(base::ToLower(email));
    // A missing account is a normal answer here, not an error as in TakeOverAccount and
    // SetUserPassword.
    if (it == accounts.end()) return application::ports::AccountState::kNone;
    // An account whose password is not permanent has never signed in.
    return it->second.permanent ? application::ports::AccountState::kSignedIn
                                : application::ports::AccountState::kAwaitingFirstSignIn;
  }
  base::Status TakeOverAccount(const base::Context&, std::string_view email, std::string_view password,
                               std::string_view role, std::string_view tenant_id) override {
    calls.push_back("take-over:" + std::string(email));
    if (fail_take_over) return base::Fail(fail_take_over);
    auto it = accounts.find(base::ToLower(email));
    if (it == accounts.end()) return base::Fail("cognito set tenant attribute: UserNotFoundException");
    it->second.tenant_attribute = std::string(tenant_id);
    // Replaces the whole set, so groups from the earlier membership do not survive;
    // SyncPrimaryGroup, by contrast, removes a single group.
    it->second.groups = {std::string(role)};
    it->second.password = std::string(password);
    // Puts the account back to awaiting its first sign-in, even if it had a permanent password
    // before.
    it->second.permanent = false;
    return base::Ok();
  }
  base::Status DeleteUser(const base::Context&, std::string_view email) override {
    calls.push_back("delete:" + std::string(email));
    if (fail_delete) return base::Fail(fail_delete);
    // Erasing an absent key does nothing, so deleting an unknown or already deleted user still
    // succeeds.
    accounts.erase(base::ToLower(email));
    return base::Ok();
  }
  base::Status RemoveUserFromGroup(const base::Context&, std::string_view email, std::string_view group) override {
    calls.push_back("group-:" + std::string(email) + ":" + std::string(group));
    auto it = accounts.find(base::ToLower(email));
    // Succeeds as well when the account or the group is absent; the call is logged either way.
    if (it != accounts.end()) it->second.groups.erase(std::string(group));
    return base::Ok();
  }
  base::Status SetUserPassword(const base::Context&, std::string_view email, std::string_view password,
                               bool permanent) override {
    calls.push_back("password:" + std::string(email));
    auto it = accounts.find(base::ToLower(email));
    if (it == accounts.end()) return base::Fail("cognito set user password: UserNotFoundException");
    it->second.password = std::string(password);
    it->second.permanent = permanent;
    return base::Ok();
  }
  base::Status SyncPrimaryTenant(const base::Context&, std::string_view email,
                                 const std::vector<domain::entity::Staff>& memberships) override {
    calls.push_back("sync-tenant:" + std::string(email));
    // With no memberships the attribute keeps its old value and no account is made.
    if (memberships.empty()) return base::Ok();
    // The first membership counts as the primary one, so the caller's order matters. Indexing the
    // map creates a missing account with an empty password and no groups, after which Has returns
    // true for it.
    accounts[base::ToLower(email)].tenant_attribute = memberships.front().TenantID();
    return base::Ok();
  }
  base::Status SyncPrimaryGroup(const base::Context&, std::string_view email,
                                const std::vector<domain::entity::Staff>& memberships) override {
    calls.push_back("sync-group:" + std::string(email));
    if (memberships.empty()) return base::Ok();
    // Also creates the account when it is missing, as in SyncPrimaryTenant.
    auto& groups = accounts[base::ToLower(email)].groups;
    const std::string role = memberships.front().Role().String();
    groups.insert(role);
    // Drops the opposite group and leaves the rest: with role "admin", {"treasurer", "x"} becomes
    // {"admin", "x"}; with role "treasurer", {"admin"} becomes {"treasurer"}.
    groups.erase(role == "admin" ? "treasurer" : "admin");
    return base::Ok();
  }
};

}  // namespace tolvia::testsupport
