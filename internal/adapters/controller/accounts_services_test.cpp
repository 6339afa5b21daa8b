// Accounts of new people and password resets on the local services: the real
// user pool (with the standard password policy), the real table, concurrent
// administrators.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "internal/adapters/controller/auth_controller.hpp"
#include "internal/adapters/controller/invitation_controller.hpp"
#include "internal/adapters/controller/staff_controller.hpp"
#include "internal/infrastructure/cognito/session_store.hpp"
#include "internal/infrastructure/cognito/user_pool_accounts.hpp"
#include "internal/application/invitation/invitation.hpp"
#include "internal/testsupport/fake/member_wrapper.hpp"
#include "internal/testsupport/fake/email_sender.hpp"
#include "internal/testsupport/account_store.hpp"
#include "internal/application/staff/staff.hpp"
#include "internal/base/text.hpp"
#include "internal/cloud/cognito.hpp"
#include "internal/cloud/config.hpp"
#include "internal/infrastructure/cognito/client.hpp"
#include "internal/infrastructure/cognito/membership_sync.hpp"
#include "internal/testsupport/services.hpp"
#include "internal/testsupport/signin.hpp"

namespace tolvia::adapters::controller {
namespace {

namespace cognito = infrastructure::cognito;
using application::invitation::CreatedInvitation;
using cognito::UserPoolAccounts;
using application::invitation::NewCreateInvitation;
using testsupport::AddTenant;
namespace fake = testsupport::fake;
using testsupport::UniqueEmail;

class AccountsServicesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    TOLVIA_REQUIRE_SERVICES();
    auto store = testsupport::OpenTestStore();
    ASSERT_TRUE(store);
    s_ = *store;
    auto pool = cognito::LoadConfigFromEnv();
    ASSERT_FALSE(pool.user_pool_id.empty());
    auto config = cloud::LoadDefaultConfig({.region = pool.region, .credentials = nullptr, .http = nullptr});
    ASSERT_TRUE(config) << config.error().Text();
    pool_id_ = pool.user_pool_id;
    admin_ = std::make_shared<cloud::CognitoIdentityProviderClient>(*config);
    accounts_ = std::make_shared<UserPoolAccounts>(cognito::NewClient(*config, pool));
    sender_ = std::make_shared<fake::EmailSender>();
    tenant_ = AddTenant(s_, "Colinas del Mar");
  }

  std::shared_ptr<application::invitation::CreateInvitation> Create() {
    return NewCreateInvitation(s_.invitations, s_.staff, s_.tenants, accounts_, accounts_, sender_, s_.clock);
  }

  // The pool's record of the account, or nothing.
  std::optional<base::Json> Account(const std::string& email) {
    auto user = admin_->AdminGetUser(ctx_, {{"UserPoolId", pool_id_}, {"Username", email}});
    if (!user) return std::nullopt;
    return *user;
  }

  // Signs in with the e-mailed temporary password: the pool must accept it and
  // ask for a new one.
  void ExpectTemporaryPasswordWorks(const std::string& email, const std::string& password) {
    auto client = cognito::NewClient(*cloud::LoadDefaultConfig({}), cognito::LoadConfigFromEnv());
    auto login = client->Login(ctx_, email, password);
    ASSERT_TRUE(login) << login.error().Text();
    EXPECT_EQ(login->challenge, "NEW_PASSWORD_REQUIRED");
  }

  base::Context ctx_ = base::Background();
  testsupport::TestStore s_;
  std::string pool_id_;
  std::shared_ptr<cloud::CognitoIdentityProviderClient> admin_;
  std::shared_ptr<UserPoolAccounts> accounts_;
  std::shared_ptr<fake::EmailSender> sender_;
  std::string tenant_;
};

// Ten administrators invite one new address at the same moment: one invitation,
// one account, one e-mail, the new-person one, whose password signs in.
TEST_F(AccountsServicesTest, ConcurrentInvitationsOfOneNewPersonLeaveOneInvitationAndOneAccount) {
  const std::string email = UniqueEmail("race");
  constexpr int kCalls = 10;
  std::vector<base::Result<CreatedInvitation>> results(kCalls, base::Fail("not run"));
  {
    std::vector<std::jthread> calls;
    for (int i = 0; i < kCalls; ++i) {
      calls.emplace_back([&, i] {
        results[i] = Create()->Execute(ctx_, {tenant_, email, "Nueva Persona", "treasurer",
                                              "admin" + std::to_string(i) + "@example.com"});
      });
    }
  }
  int succeeded = 0;
  for (const auto& r : results) {
    if (r) {
      ++succeeded;
      EXPECT_FALSE(r->email_error);
    } else {
      EXPECT_TRUE(base::Contains(r.error().Text(), "dynamodb: conflict")) << r.error().Text();
    }
  }
  EXPECT_EQ(succeeded, 1);

  auto listed = s_.invitations->ListByEmail(ctx_, email);
  ASSERT_TRUE(listed) << listed.error().Text();
  ASSERT_EQ(listed->size(), 1u);
  EXPECT_EQ((*listed)[0].Status().String(), "pending");

  auto account = Account(email);
  ASSERT_TRUE(account) << "the winner's account must stay";
  EXPECT_EQ(base::JsonString(*account, "UserStatus"), "FORCE_CHANGE_PASSWORD");

  ASSERT_EQ(sender_->sent.size(), 1u);
  EXPECT_EQ(sender_->sent[0].kind, "invitation");
  ExpectTemporaryPasswordWorks(email, sender_->sent[0].password);
}

// An invitation revoked before its person ever signed in leaves the account
// waiting; inviting again gives it a new temporary password, e-mailed with the
// new-person invitation.
TEST_F(AccountsServicesTest, ReinvitingAnAccountThatNeverSignedInSendsANewTemporaryPassword) {
  const std::string email = UniqueEmail("again");
  auto first = Create()->Execute(ctx_, {tenant_, email, "Otra Vez", "admin", "a@example.com"});
  ASSERT_TRUE(first) << first.error().Text();
  ASSERT_TRUE(s_.invitations->Revoke(ctx_, tenant_, email));
  const std::string first_password = sender_->sent.at(0).password;

  auto second = Create()->Execute(ctx_, {tenant_, email, "Otra Vez", "admin", "a@example.com"});
  ASSERT_TRUE(second) << second.error().Text();
  EXPECT_FALSE(second->email_error);
  ASSERT_EQ(sender_->sent.size(), 2u);
  EXPECT_EQ(sender_->sent[1].kind, "invitation");
  EXPECT_NE(sender_->sent[1].password, first_password);
  ExpectTemporaryPasswordWorks(email, sender_->sent[1].password);
}

// A member deactivated (the account leaves its role group) and then reset:
// the pool accepts the new temporary password, the membership is active again
// and the account is back in its group, so the person can sign in.
TEST_F(AccountsServicesTest, ResetBringsADeactivatedMemberBack) {
  const std::string email = UniqueEmail("reset");
  auto admin = domain::entity::NewStaff(tenant_, "Admin", UniqueEmail("admin"), domain::entity::kStaffRoleAdmin);
  ASSERT_TRUE(admin);
  ASSERT_TRUE(s_.staff->Create(ctx_, *admin));
  auto member = domain::entity::NewStaff(tenant_, "Tesorera", email, domain::entity::kStaffRoleTreasurer);
  ASSERT_TRUE(member);
  ASSERT_TRUE(s_.staff->Create(ctx_, *member));
  ASSERT_TRUE(accounts_->CreateUser(ctx_, email, "Temp-Pass1!", "treasurer", tenant_));

  auto groups = [&] { return testsupport::PoolGroups(*admin_, pool_id_, email); };
  auto sync = cognito::NewMembershipSync(cognito::NewClient(*cloud::LoadDefaultConfig({}), cognito::LoadConfigFromEnv()));
  ASSERT_TRUE(application::staff::DeactivateStaff(s_.staff, accounts_).Execute(ctx_, {email, tenant_}));
  ASSERT_TRUE(groups().empty());

  auto reset = application::staff::NewResetStaffPassword(s_.staff, s_.tenants, accounts_, sender_, sync);
  auto done = reset->Execute(ctx_, {tenant_, email});
  ASSERT_TRUE(done) << done.error().Text();
  auto stored = s_.staff->FindByTenantAndEmail(ctx_, tenant_, email);
  ASSERT_TRUE(stored && stored->has_value());
  EXPECT_EQ((*stored)->Status().String(), "active");
  EXPECT_EQ(groups(), std::vector<std::string>{"treasurer"});
  ASSERT_EQ(sender_->sent.size(), 1u);
  EXPECT_EQ(sender_->sent[0].kind, "password-reset");
  ExpectTemporaryPasswordWorks(email, sender_->sent[0].password);
}


// Two communities, each with its own administrator at its own staff page (the
// controllers, each admitting its administrator), one user pool and one table:
// the account of a person is that person's, shared by all of their
// memberships, and one community never reaches another's people.
class TwoCommunitiesTest : public AccountsServicesTest {
 protected:
  struct Community {
    std::string id;
    std::string admin;
    std::shared_ptr<StaffController> staff;
    std::shared_ptr<InvitationController> invitations;
  };

  void SetUp() override {
    AccountsServicesTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    sync_ = cognito::NewMembershipSync(cognito::NewClient(*cloud::LoadDefaultConfig({}), cognito::LoadConfigFromEnv()));
    t1_ = Open("Comunidad Uno");
    t2_ = Open("Comunidad Dos");
  }

  Community Open(const std::string& name) {
    Community c;
    c.id = AddTenant(s_, name);
    c.admin = base::ToLower(UniqueEmail("jefa"));
    auto admin = domain::entity::NewStaff(c.id, "Jefa " + name, c.admin, domain::entity::kStaffRoleAdmin);
    EXPECT_TRUE(admin && s_.staff->Create(ctx_, *admin));
    auto wrapper = fake::AdmitAs(*admin);
    StaffUseCases uc;
    uc.create_staff = application::staff::NewCreateStaff(s_.staff, s_.tenants, accounts_, accounts_, sender_,
                                                         s_.notifications, s_.invitations);
    uc.list_staff_by_tenant = application::staff::NewListStaffByTenant(s_.staff);
    uc.delete_staff = application::staff::NewDeleteStaff(s_.staff, accounts_, sync_, s_.invitations);
    uc.reset_staff_password =
        application::staff::NewResetStaffPassword(s_.staff, s_.tenants, accounts_, sender_, sync_, accounts_);
    c.staff = NewStaffController(uc, wrapper);
    InvitationUseCases iuc;
    iuc.create_invitation = Create();
    iuc.list_tenant_invitations = std::make_shared<application::invitation::ListInvitationsByTenant>(s_.invitations);
    c.invitations = std::make_shared<InvitationController>(iuc, s_.tenants, wrapper, wrapper, nullptr, nullptr);
    return c;
  }

  static base::Result<base::Json> CreateStaff(const Community& c, const std::string& email) {
    return c.staff->CreateStaff(base::Json{{"name", "Persona X"}, {"email", email}, {"role", "treasurer"}}.dump());
  }
  static base::Result<base::Json> Invite(const Community& c, const std::string& email, const std::string& role) {
    return c.invitations->CreateInvitation(
        base::Json{{"name", "Persona X"}, {"email", email}, {"role", role}}.dump());
  }

  // The e-mails that went to `email`.
  std::vector<fake::SentEmail> Mails(const std::string& email) {
    std::vector<fake::SentEmail> out;
    for (const auto& m : sender_->sent) {
      if (m.to == email) out.push_back(m);
    }
    return out;
  }
  std::vector<std::string> Groups(const std::string& email) { return testsupport::PoolGroups(*admin_, pool_id_, email); }
  std::string Attribute(const std::string& email) { return testsupport::PoolTenantAttribute(*admin_, pool_id_, email); }
  std::string InvitationStatus(const std::string& tenant, const std::string& email) {
    auto found = s_.invitations->FindByTenantAndEmail(ctx_, tenant, email);
    return found && found->has_value() ? (*found)->Status().String() : "none";
  }
  bool IsMember(const std::string& tenant, const std::string& email) {
    auto found = s_.staff->FindByTenantAndEmail(ctx_, tenant, email);
    EXPECT_TRUE(found);
    return found && found->has_value();
  }

  // x's sign-in with `password` and, at the pool's challenge, a new password
  // of x's own: the session it leaves.
  std::shared_ptr<cognito::SessionStore> SignIn(const std::string& email, const std::string& password,
                                                const std::string& chosen) {
    auto client = cognito::NewClient(*cloud::LoadDefaultConfig({}), cognito::LoadConfigFromEnv());
    AuthControllerDeps deps;
    deps.session = std::make_shared<cognito::SessionStore>();
    deps.sign_in = application::auth::NewSignIn(
        {.login = client,
         .staff_repo = s_.staff,
         .accept_invitation_on_first_login = application::invitation::NewAcceptInvitationOnFirstLogin(
             s_.invitations, s_.staff, cognito::NewMembershipSync(client)),
         .session = deps.session});
    auto auth = NewAuthController(deps);
    auto challenge = auth->Login(email, password);
    EXPECT_TRUE(challenge) << challenge.error().Text();
    if (!challenge) return deps.session;
    EXPECT_EQ(base::JsonString(*challenge, "challenge"), "NEW_PASSWORD_REQUIRED");
    auto done = auth->RespondToNewPassword(email, chosen, base::JsonString(*challenge, "session"));
    EXPECT_TRUE(done) << done.error().Text();
    return deps.session;
  }
  bool PasswordSignsIn(const std::string& email, const std::string& password) {
    auto client = cognito::NewClient(*cloud::LoadDefaultConfig({}), cognito::LoadConfigFromEnv());
    return static_cast<bool>(client->Login(ctx_, email, password));
  }

  std::shared_ptr<application::ports::MembershipSync> sync_;
  Community t1_, t2_;
};

// T1 invites a new person; T2's administrator then creates or invites the same
// address: the account stays T1's making (its password, community and group),
// CreateStaff says "email already exists", CreateInvitation takes the road of a
// person who has an account; and T2 deleting a membership of the address later
// leaves the account that T1's pending invitation needs.
TEST_F(TwoCommunitiesTest, AnotherCommunityNeverTakesOverOrDeletesAnAccount) {
  const std::string x = base::ToLower(UniqueEmail("x"));
  ASSERT_TRUE(Invite(t1_, x, "admin"));
  ASSERT_EQ(Mails(x).size(), 1u);
  const std::string t1_password = Mails(x)[0].password;

  auto created = CreateStaff(t2_, x);
  ASSERT_FALSE(created);
  EXPECT_EQ(created.error().Text(), "email already exists");
  EXPECT_FALSE(IsMember(t2_.id, x));

  auto invited = Invite(t2_, x, "treasurer");
  ASSERT_TRUE(invited) << invited.error().Text();
  EXPECT_FALSE(invited->contains("warning"));
  ASSERT_EQ(Mails(x).size(), 2u);
  EXPECT_EQ(Mails(x)[1].kind, "invitation-existing");
  EXPECT_EQ(Mails(x)[1].password, "") << "no password for a person who has an account";
  EXPECT_EQ(InvitationStatus(t2_.id, x), "pending");

  auto account = Account(x);
  ASSERT_TRUE(account);
  EXPECT_EQ(base::JsonString(*account, "UserStatus"), "FORCE_CHANGE_PASSWORD");
  EXPECT_EQ(Attribute(x), t1_.id);
  EXPECT_EQ(Groups(x), std::vector<std::string>{"admin"});
  ExpectTemporaryPasswordWorks(x, t1_password);

  // A membership of x in T2 (whatever road stored it) deleted by T2's
  // administrator: the account T1's invitation needs stays.
  auto member = domain::entity::NewStaff(t2_.id, "Persona X", x, domain::entity::kStaffRoleTreasurer);
  ASSERT_TRUE(member && s_.staff->Create(ctx_, *member));
  auto deleted = t2_.staff->DeleteStaff(base::Json{{"email", x}}.dump());
  ASSERT_TRUE(deleted) << deleted.error().Text();
  EXPECT_FALSE(IsMember(t2_.id, x));
  ASSERT_TRUE(Account(x)) << "the account another community's invitation needs is never deleted";
  EXPECT_EQ(InvitationStatus(t1_.id, x), "pending");
  ExpectTemporaryPasswordWorks(x, t1_password);

  // x signs in with T1's e-mail: T1's invitation is accepted, T2's stays
  // pending for "Mis Invitaciones".
  auto session = SignIn(x, t1_password, "Propia-Clave1!");
  EXPECT_EQ(session->GetActiveTenant(), t1_.id);
  EXPECT_TRUE(IsMember(t1_.id, x));
  EXPECT_FALSE(IsMember(t2_.id, x));
  EXPECT_EQ(InvitationStatus(t1_.id, x), "accepted");
  EXPECT_EQ(InvitationStatus(t2_.id, x), "pending");
}

// T1 and T2 create one new address at the same moment: one account, one
// membership, and every e-mailed password signs in; the other call is refused
// as "email already exists" with the account untouched.
TEST_F(TwoCommunitiesTest, TwoCommunitiesCreatingOneAddressAtOnce) {
  for (int round = 0; round < 3; ++round) {
    SCOPED_TRACE(round);
    const std::string x = base::ToLower(UniqueEmail("both"));
    base::Result<base::Json> one = base::Fail("not run"), two = base::Fail("not run");
    {
      std::jthread a([&] { one = CreateStaff(t1_, x); });
      std::jthread b([&] { two = CreateStaff(t2_, x); });
    }
    const int created = (one ? 1 : 0) + (two ? 1 : 0);
    ASSERT_EQ(created, 1) << (one ? "" : one.error().Text()) << " / " << (two ? "" : two.error().Text());
    const auto& refused = one ? two : one;
    EXPECT_EQ(refused.error().Text(), "email already exists");
    const Community& winner = one ? t1_ : t2_;
    const Community& loser = one ? t2_ : t1_;
    EXPECT_TRUE(IsMember(winner.id, x));
    EXPECT_FALSE(IsMember(loser.id, x));
    EXPECT_EQ(Attribute(x), winner.id);
    EXPECT_EQ(Groups(x), std::vector<std::string>{"treasurer"});
    const auto mails = Mails(x);
    ASSERT_EQ(mails.size(), 1u);
    ExpectTemporaryPasswordWorks(x, mails[0].password);
  }
}

// T1 creates x; T2 invites x before x's first sign-in; x signs in with T1's
// e-mail: x joins nothing of T2. Later T1 resets x's password and x signs in
// with it: T2's invitation is still only pending (no acceptance after a
// reset), and T2's administrator has no power over x: its reset is refused and
// x's password keeps working.
TEST_F(TwoCommunitiesTest, AnotherCommunitysInvitationWaitsForThePersonsChoice) {
  const std::string x = base::ToLower(UniqueEmail("chooser"));
  ASSERT_TRUE(CreateStaff(t1_, x));
  ASSERT_EQ(Mails(x).size(), 1u);
  auto invited = Invite(t2_, x, "treasurer");
  ASSERT_TRUE(invited) << invited.error().Text();
  EXPECT_EQ(Mails(x).back().kind, "invitation-existing");

  auto first = SignIn(x, Mails(x)[0].password, "Primera-Clave1!");
  EXPECT_EQ(first->GetActiveTenant(), t1_.id);
  EXPECT_FALSE(IsMember(t2_.id, x)) << "x did not choose T2";
  EXPECT_EQ(InvitationStatus(t2_.id, x), "pending");

  auto reset = t1_.staff->ResetStaffPassword(base::Json{{"email", x}}.dump());
  ASSERT_TRUE(reset) << reset.error().Text();
  EXPECT_EQ(Mails(x).back().kind, "password-reset");
  auto again = SignIn(x, Mails(x).back().password, "Segunda-Clave1!");
  EXPECT_EQ(again->GetActiveTenant(), t1_.id);
  EXPECT_FALSE(IsMember(t2_.id, x)) << "no acceptance after a reset";
  EXPECT_EQ(InvitationStatus(t2_.id, x), "pending");

  auto foreign = t2_.staff->ResetStaffPassword(base::Json{{"email", x}}.dump());
  ASSERT_FALSE(foreign);
  EXPECT_EQ(foreign.error().Text(), "staff not found");
  EXPECT_TRUE(PasswordSignsIn(x, "Segunda-Clave1!")) << "x's own password still works";
  EXPECT_EQ(Attribute(x), t1_.id);
  EXPECT_EQ(Groups(x), std::vector<std::string>{"treasurer"});
}

}  // namespace
}  // namespace tolvia::adapters::controller
