// Invitation use cases on the local services' table, with the user pool and the
// e-mail sender as test doubles (their failures cannot be caused on a real peer).

#include <gtest/gtest.h>

#include <regex>

#include <chrono>
#include <memory>

#include "internal/application/invitation/errors.hpp"
#include "internal/application/invitation/invitation.hpp"
#include "internal/application/invitation/password.hpp"
#include "internal/testsupport/fake/email_sender.hpp"
#include "internal/testsupport/fake/user_pool.hpp"
#include "internal/testsupport/account_store.hpp"
#include "internal/base/random.hpp"
#include "internal/domain/entity/staff.hpp"
#include "internal/testsupport/services.hpp"

namespace tolvia::application::invitation {
namespace {

// Lower and upper case, a digit and a symbol: what a pool with the standard
// password policy demands of a temporary password.
bool MeetsStandardPolicy(const std::string& password) {
  return std::regex_search(password, std::regex("[a-z]")) && std::regex_search(password, std::regex("[A-Z]")) &&
         std::regex_search(password, std::regex("[0-9]")) &&
         password.find_first_of("^$*.[]{}()?\"!@#%&/\\,><':;|_~`=+-") != std::string::npos;
}

using domain::entity::kStaffRoleAdmin;
using domain::entity::kStaffRoleTreasurer;
using testsupport::AddTenant;
namespace fake = testsupport::fake;
using testsupport::UniqueEmail;

constexpr auto kSevenDays = std::chrono::seconds(604800);

class InvitationTest : public ::testing::Test {
 protected:
  void SetUp() override {
    TOLVIA_REQUIRE_SERVICES();
    auto store = testsupport::OpenTestStore();
    ASSERT_TRUE(store);
    s_ = *store;
    pool_ = std::make_shared<fake::UserPool>();
    sender_ = std::make_shared<fake::EmailSender>();
    tenant_ = AddTenant(s_, "Jardines del Norte");
  }

  std::shared_ptr<CreateInvitation> Create(bool with_sender = true) {
    return NewCreateInvitation(s_.invitations, s_.staff, s_.tenants, pool_, pool_,
                               with_sender ? sender_ : nullptr, s_.clock);
  }

  void AddMember(const std::string& tenant, const std::string& email, const std::string& name,
                 const domain::entity::StaffRole& role, bool active = true) {
    auto m = domain::entity::NewStaff(tenant, name, email, role);
    ASSERT_TRUE(m);
    if (!active) m->Deactivate();
    ASSERT_TRUE(s_.staff->Create(ctx_, *m));
  }

  std::optional<domain::entity::Invitation> Stored(const std::string& tenant, const std::string& email) {
    auto found = s_.invitations->FindByTenantAndEmail(ctx_, tenant, email);
    EXPECT_TRUE(found);
    return found ? *found : std::nullopt;
  }

  base::Context ctx_;
  testsupport::TestStore s_;
  std::shared_ptr<fake::UserPool> pool_;
  std::shared_ptr<fake::EmailSender> sender_;
  std::string tenant_;
};

TEST_F(InvitationTest, NewPersonGetsAnAccountAndTheTemporaryPasswordByEmail) {
  const std::string email = UniqueEmail("new");
  auto created = Create()->Execute(ctx_, {tenant_, email, "Nuevo Tesorero", "treasurer", "admin@example.com"});
  ASSERT_TRUE(created) << created.error().Text();
  EXPECT_FALSE(created->email_error);
  EXPECT_EQ(created->invitation.Status().String(), "pending");
  EXPECT_EQ(created->invitation.ExpiresAt(), s_.clock->Now() + kSevenDays);

  ASSERT_TRUE(pool_->Has(email));
  const auto& account = pool_->accounts[email];
  EXPECT_EQ(account.groups, std::set<std::string>{"treasurer"});
  EXPECT_EQ(account.tenant_attribute, tenant_);
  ASSERT_EQ(account.password.size(), 16u);
  EXPECT_TRUE(MeetsStandardPolicy(account.password)) << account.password;

  ASSERT_EQ(sender_->sent.size(), 1u);
  EXPECT_EQ(sender_->sent[0].kind, "invitation");
  EXPECT_EQ(sender_->sent[0].password, account.password);
  EXPECT_EQ(sender_->sent[0].tenant_name, "Jardines del Norte");
  EXPECT_EQ(sender_->sent[0].invited_by, "admin@example.com");

  auto stored = Stored(tenant_, email);
  ASSERT_TRUE(stored);
  EXPECT_EQ(stored->Status().String(), "pending");
}

// A new person's temporary password exists only in the e-mail: when it cannot be
// handed over nothing is kept, and a later try is not blocked by leftovers.
TEST_F(InvitationTest, NewPersonWhoseEmailCannotBeSentLeavesNothingBehind) {
  struct Case {
    const char* name;
    bool with_sender;
  };
  for (const Case& c : {Case{"no sender configured", false}, Case{"the send fails", true}}) {
    SCOPED_TRACE(c.name);
    const std::string email = UniqueEmail("lost");
    sender_->fail_with = c.with_sender ? base::Error::New("sqs: queue unreachable") : base::Error{};
    auto created = Create(c.with_sender)->Execute(ctx_, {tenant_, email, "Sin Correo", "treasurer", "a@example.com"});
    ASSERT_FALSE(created);
    EXPECT_TRUE(base::Is(created.error(), ErrTemporaryPasswordNotSent())) << created.error().Text();
    EXPECT_FALSE(base::Is(created.error(), ErrInvitationEmailNotSent()));
    EXPECT_FALSE(pool_->Has(email)) << "the account must be taken back";
    auto stored = Stored(tenant_, email);
    EXPECT_TRUE(!stored || stored->Status().String() == "revoked");
    auto mine = s_.invitations->ListByEmail(ctx_, email);
    ASSERT_TRUE(mine);
    for (const auto& inv : *mine) EXPECT_NE(inv.Status().String(), "pending");

    // A second try with a working sender goes through.
    sender_->fail_with = {};
    auto again = Create()->Execute(ctx_, {tenant_, email, "Sin Correo", "treasurer", "a@example.com"});
    ASSERT_TRUE(again) << again.error().Text();
    EXPECT_FALSE(again->email_error);
    EXPECT_TRUE(pool_->Has(email));
  }
}

// The store decides first: a call whose invitation cannot be stored never
// reaches the pool, so it can neither make an account nor take one back.
TEST_F(InvitationTest, AnInvitationThatCannotBeStoredLeavesThePoolAlone) {
  const std::string email = UniqueEmail("conflict");
  auto first = Create()->Execute(ctx_, {tenant_, email, "", "treasurer", "a@example.com"});
  ASSERT_TRUE(first);
  const auto account = pool_->accounts[email];
  pool_->calls.clear();

  auto second = Create()->Execute(ctx_, {tenant_, email, "", "admin", "b@example.com"});
  ASSERT_FALSE(second);
  EXPECT_EQ(second.error().Text(), "dynamodb: conflict: invitation is already pending or accepted");
  EXPECT_TRUE(pool_->calls.empty());
  ASSERT_TRUE(pool_->Has(email));
  EXPECT_EQ(pool_->accounts[email].password, account.password);
  EXPECT_EQ(sender_->sent.size(), 1u);
}

TEST_F(InvitationTest, AnAccountThatCannotBeMadeTakesTheInvitationBack) {
  const std::string email = UniqueEmail("nopool");
  pool_->fail_create = base::Error::New("create cognito user: InternalErrorException");
  auto created = Create()->Execute(ctx_, {tenant_, email, "", "admin", "a@example.com"});
  ASSERT_FALSE(created);
  EXPECT_EQ(created.error().Text(), "create cognito user: InternalErrorException");
  auto stored = Stored(tenant_, email);
  EXPECT_TRUE(!stored || stored->Status().String() == "revoked");
  EXPECT_TRUE(sender_->sent.empty());
}

// A pool account without any membership: an earlier invitation was revoked or
// expired. Whether its person has signed in decides the e-mail.
TEST_F(InvitationTest, PoolAccountWithoutAnyMembership) {
  struct Case {
    const char* name;
    bool signed_in;
  };
  for (const Case& c : {Case{"never signed in: new temporary password", false},
                        Case{"signed in once: their own password stays", true}}) {
    SCOPED_TRACE(c.name);
    sender_->sent.clear();
    const std::string email = UniqueEmail("orphan");
    pool_->accounts[email] = fake::UserPool::Account{"Old-Pass1", c.signed_in, {"treasurer"}, "elsewhere"};

    auto created = Create()->Execute(ctx_, {tenant_, email, "Huérfano", "admin", "a@example.com"});
    ASSERT_TRUE(created) << created.error().Text();
    EXPECT_FALSE(created->email_error);
    ASSERT_EQ(sender_->sent.size(), 1u);
    const auto& account = pool_->accounts[email];
    if (c.signed_in) {
      EXPECT_EQ(sender_->sent[0].kind, "invitation-existing");
      EXPECT_EQ(account.password, "Old-Pass1");
      EXPECT_TRUE(account.permanent);
    } else {
      EXPECT_EQ(sender_->sent[0].kind, "invitation");
      EXPECT_NE(account.password, "Old-Pass1");
      EXPECT_EQ(sender_->sent[0].password, account.password);
      EXPECT_TRUE(MeetsStandardPolicy(account.password)) << account.password;
      EXPECT_FALSE(account.permanent) << "still a temporary password";
    }
    auto stored = Stored(tenant_, email);
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->Status().String(), "pending");
  }
}

TEST_F(InvitationTest, ExistingUserIsInvitedWithoutAccountAndAMissingEmailIsOnlyAWarning) {
  const std::string other = AddTenant(s_, "Otra");
  struct Case {
    const char* name;
    bool with_sender;
    bool send_fails;
    const char* error_text;  // "" = no e-mail error
  };
  const Case cases[] = {
      {"sent", true, false, ""},
      {"no sender", false, false,
       "invitation created but notification email was not sent: invitation: email sender not configured"},
      {"send fails", true, true, "invitation created but notification email was not sent: sqs: down"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string email = UniqueEmail("existing");
    AddMember(other, email, "Miembro", kStaffRoleAdmin);
    sender_->sent.clear();
    sender_->fail_with = c.send_fails ? base::Error::New("sqs: down") : base::Error{};
    auto created = Create(c.with_sender)->Execute(ctx_, {tenant_, email, "Miembro", "treasurer", "a@example.com"});
    ASSERT_TRUE(created) << created.error().Text();
    EXPECT_EQ(created->email_error.Text(), c.error_text);
    if (*c.error_text) {
      EXPECT_TRUE(base::Is(created->email_error, ErrInvitationEmailNotSent()));
    }
    EXPECT_FALSE(pool_->Has(email)) << "no account is made for an existing user";
    auto stored = Stored(tenant_, email);
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->Status().String(), "pending");
    if (!*c.error_text) {
      ASSERT_EQ(sender_->sent.size(), 1u);
      EXPECT_EQ(sender_->sent[0].kind, "invitation-existing");
    }
  }
}

TEST_F(InvitationTest, MembershipInTheCommunityDecidesTheRoad) {
  const std::string active = UniqueEmail("active");
  const std::string inactive = UniqueEmail("inactive");
  AddMember(tenant_, active, "Activa", kStaffRoleTreasurer);
  AddMember(tenant_, inactive, "Inactiva", kStaffRoleTreasurer, /*active=*/false);

  auto refused = Create()->Execute(ctx_, {tenant_, base::ToUpper(active), "", "admin", "a@example.com"});
  ASSERT_FALSE(refused);
  EXPECT_TRUE(base::Is(refused.error(), ErrAlreadyActiveMember()));

  auto invited = Create()->Execute(ctx_, {tenant_, inactive, "", "admin", "a@example.com"});
  ASSERT_TRUE(invited) << invited.error().Text();
  ASSERT_EQ(sender_->sent.size(), 1u);
  EXPECT_EQ(sender_->sent[0].kind, "invitation-existing");
  EXPECT_TRUE(pool_->calls.empty());

  auto bad_role = Create()->Execute(ctx_, {tenant_, UniqueEmail("x"), "", "Admin", "a@example.com"});
  ASSERT_FALSE(bad_role);
  EXPECT_EQ(bad_role.error().Text(), "invitation: invalid staff role");
}

TEST_F(InvitationTest, NoUserCreatorRefusesANewPersonAndStoresNothing) {
  const std::string email = UniqueEmail("nocreator");
  auto uc = NewCreateInvitation(s_.invitations, s_.staff, s_.tenants, nullptr, nullptr, sender_, s_.clock);
  auto created = uc->Execute(ctx_, {tenant_, email, "", "admin", "a@example.com"});
  ASSERT_FALSE(created);
  EXPECT_EQ(created.error().Text(), "invitation: user creator not configured");
  EXPECT_FALSE(Stored(tenant_, email));
}

TEST_F(InvitationTest, AcceptTurnsTheInvitationIntoAMembership) {
  const std::string other = AddTenant(s_, "Primera");
  const std::string email = UniqueEmail("accept");
  AddMember(other, email, "Nombre Guardado", kStaffRoleAdmin);
  ASSERT_TRUE(Create()->Execute(ctx_, {tenant_, email, "Otro Nombre", "treasurer", "a@example.com"}));

  AcceptInvitation accept(s_.invitations, s_.staff, pool_);
  auto accepted = accept.Execute(ctx_, {tenant_, base::ToUpper(email)});
  ASSERT_TRUE(accepted) << accepted.error().Text();
  auto member = s_.staff->FindByTenantAndEmail(ctx_, tenant_, email);
  ASSERT_TRUE(member && member->has_value());
  EXPECT_EQ((*member)->Name(), "Nombre Guardado");
  EXPECT_EQ((*member)->Role().String(), "treasurer");
  EXPECT_EQ((*member)->Status().String(), "active");
  EXPECT_EQ(Stored(tenant_, email)->Status().String(), "accepted");
  EXPECT_NE(std::find(pool_->calls.begin(), pool_->calls.end(), "sync-group:" + base::ToUpper(email)),
            pool_->calls.end());

  auto again = accept.Execute(ctx_, {tenant_, email});
  ASSERT_FALSE(again);
  EXPECT_EQ(again.error().Text(), "dynamodb: conflict: invitation is not pending");

  auto missing = accept.Execute(ctx_, {AddTenant(s_, "Sin"), email});
  ASSERT_FALSE(missing);
  EXPECT_TRUE(base::Is(missing.error(), ErrInvitationNotFound()));
}

TEST_F(InvitationTest, AnExpiredInvitationCannotBeAccepted) {
  const std::string other = AddTenant(s_, "Primera");
  const std::string email = UniqueEmail("late");
  AddMember(other, email, "Tarde", kStaffRoleAdmin);
  ASSERT_TRUE(Create()->Execute(ctx_, {tenant_, email, "", "treasurer", "a@example.com"}));

  s_.clock->Set(s_.clock->Now() + kSevenDays);  // exactly at the expiry: still pending
  auto mine = ListMyInvitations(s_.invitations).Execute(ctx_, email);
  ASSERT_TRUE(mine);
  ASSERT_EQ(mine->size(), 1u);
  EXPECT_EQ((*mine)[0].Status().String(), "pending");

  s_.clock->Set(s_.clock->Now() + std::chrono::seconds(1));
  AcceptInvitation accept(s_.invitations, s_.staff, pool_);
  auto accepted = accept.Execute(ctx_, {tenant_, email});
  ASSERT_FALSE(accepted);
  EXPECT_EQ(accepted.error().Text(), "dynamodb: conflict: invitation is not pending");
  EXPECT_EQ(Stored(tenant_, email)->Status().String(), "expired");
}

TEST_F(InvitationTest, FirstSignInAcceptsTheFirstPendingInvitation) {
  const std::string email = UniqueEmail("first.login");
  ASSERT_TRUE(Create()->Execute(ctx_, {tenant_, email, "", "admin", "a@example.com"}));

  AcceptInvitationOnFirstLogin first_login(s_.invitations, s_.staff, pool_);
  auto accepted = first_login.Execute(ctx_, {email});
  ASSERT_TRUE(accepted) << accepted.error().Text();
  auto member = s_.staff->FindByTenantAndEmail(ctx_, tenant_, email);
  ASSERT_TRUE(member && member->has_value());
  EXPECT_EQ((*member)->Name(), email.substr(0, email.find('@')));
  EXPECT_EQ((*member)->Role().String(), "admin");

  // Nothing pending any more: success, nothing changes.
  EXPECT_TRUE(first_login.Execute(ctx_, {email}));
  EXPECT_TRUE(first_login.Execute(ctx_, {UniqueEmail("nobody")}));
}

TEST_F(InvitationTest, FirstSignInSucceedsWhenTheMembershipAlreadyExists) {
  const std::string email = UniqueEmail("both");
  ASSERT_TRUE(Create()->Execute(ctx_, {tenant_, email, "Ya", "treasurer", "a@example.com"}));
  AddMember(tenant_, email, "Ya", kStaffRoleTreasurer);
  pool_->calls.clear();

  AcceptInvitationOnFirstLogin first_login(s_.invitations, s_.staff, pool_);
  EXPECT_TRUE(first_login.Execute(ctx_, {email}));
  EXPECT_EQ(Stored(tenant_, email)->Status().String(), "pending");
  EXPECT_TRUE(pool_->calls.empty()) << "no sync after a refused acceptance";
}

TEST_F(InvitationTest, RevokeServesTheAdministratorAndTheInvitee) {
  const std::string email = UniqueEmail("revoke");
  ASSERT_TRUE(Create()->Execute(ctx_, {tenant_, email, "", "treasurer", "a@example.com"}));
  RevokeInvitation revoke(s_.invitations);
  ASSERT_TRUE(revoke.Execute(ctx_, {tenant_, email}));
  auto listed = ListInvitationsByTenant(s_.invitations).Execute(ctx_, tenant_);
  ASSERT_TRUE(listed);
  ASSERT_EQ(listed->size(), 1u);
  EXPECT_EQ((*listed)[0].Status().String(), "revoked");
  auto again = revoke.Execute(ctx_, {tenant_, email});
  ASSERT_FALSE(again);
  EXPECT_EQ(again.error().Text(), "dynamodb: conflict: invitation is not pending");
}

TEST(GeneratePasswordTest, PoolPolicyPasswordsAndAFailingSourceIsAnError) {
  auto password = GeneratePassword();
  ASSERT_TRUE(password);
  EXPECT_EQ(password->size(), 16u);
  EXPECT_TRUE(MeetsStandardPolicy(*password)) << *password;

  base::SetRandomSourceForTesting([](unsigned char*, std::size_t) { return base::Status(base::Fail("no entropy")); });
  auto failed = GeneratePassword();
  base::SetRandomSourceForTesting(nullptr);
  ASSERT_FALSE(failed);
  EXPECT_NE(failed.error().Text().find("no entropy"), std::string::npos);
}

}  // namespace
}  // namespace tolvia::application::invitation
