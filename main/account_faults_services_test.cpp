// The roads through the user pool with the pool (and, for the stalled rows,
// the table) behind a proxy that loses an answer, answers 500 after carrying
// the request out, or stalls: what the caller is told, what the pool and the
// table hold, which e-mails went, and what a second attempt meets.

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "internal/adapters/controller/auth_controller.hpp"
#include "internal/adapters/controller/invitation_controller.hpp"
#include "internal/adapters/controller/refusal.hpp"
#include "internal/adapters/controller/staff_controller.hpp"
#include "internal/application/invitation/errors.hpp"
#include "internal/application/invitation/invitation.hpp"
#include "internal/application/staff/errors.hpp"
#include "internal/application/staff/staff.hpp"
#include "internal/base/env.hpp"
#include "internal/base/json.hpp"
#include "internal/base/random.hpp"
#include "internal/base/jwt.hpp"
#include "internal/base/text.hpp"
#include "internal/cloud/cognito.hpp"
#include "internal/cloud/config.hpp"
#include "internal/cloud/http.hpp"
#include "internal/domain/entity/staff.hpp"
#include "internal/domain/entity/tenant.hpp"
#include "internal/infrastructure/cognito/client.hpp"
#include "internal/infrastructure/cognito/membership_sync.hpp"
#include "internal/infrastructure/cognito/session_store.hpp"
#include "internal/infrastructure/cognito/user_pool_accounts.hpp"
#include "internal/infrastructure/dynamodb/invitation_repo.hpp"
#include "internal/infrastructure/dynamodb/staff_repo.hpp"
#include "internal/infrastructure/dynamodb/tenant_repo.hpp"
#include "internal/testsupport/fake/email_sender.hpp"
#include "internal/testsupport/fake/fixed_clock.hpp"
#include "internal/testsupport/fake/member_wrapper.hpp"
#include "internal/testsupport/queue_mail.hpp"
#include "internal/testsupport/answer_proxy.hpp"
#include "internal/testsupport/services.hpp"
#include "internal/testsupport/services_fixture.hpp"
#include "internal/testsupport/signin.hpp"
#include "internal/testsupport/table.hpp"

namespace tolvia::main {
namespace {

namespace cognito = infrastructure::cognito;
namespace entity = domain::entity;
namespace store = infrastructure::dynamodb;
using Loss = testsupport::AnswerLosingProxy::Loss;
using application::ports::AccountState;
using namespace std::chrono_literals;

class AccountFaultsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    TOLVIA_REQUIRE_SERVICES();
    auto config = testsupport::ServicesConfig();
    ASSERT_TRUE(config);
    config_ = *config;
    pool_config_ = cognito::LoadConfigFromEnv();
    ASSERT_FALSE(pool_config_.user_pool_id.empty());
    admin_ = std::make_shared<cloud::CognitoIdentityProviderClient>(config_);

    // The pool behind its proxy, on connections of its own.
    pool_proxy_ = std::make_unique<testsupport::AnswerLosingProxy>(admin_->endpoint());
    cloud::Config through = config_;
    through.http = cloud::NewHttpClient();
    accounts_ = std::make_shared<cognito::UserPoolAccounts>(
        cognito::NewClient(cognito::NewCognitoIdentityProvider(through, pool_proxy_->Url()), pool_config_));

    table_ = testsupport::ConnectTableBehindProxy();
    staff_ = store::NewStaffRepo(table_.through.client, table_.through.table);
    invitations_ = store::NewInvitationRepo(table_.through.client, table_.through.table, nullptr);
    tenants_ = store::NewTenantRepo(table_.direct.client, table_.direct.table);
    tenant_ = testsupport::AddCommunity(*tenants_, "faults", "Las Brisas", 5, 3);
    ASSERT_FALSE(tenant_.empty());
    sender_ = std::make_shared<testsupport::fake::EmailSender>();
  }

  std::shared_ptr<application::staff::CreateStaff> Create() {
    return application::staff::NewCreateStaff(staff_, tenants_, accounts_, accounts_, sender_, nullptr);
  }

  // The pool's record of the account, read directly.
  std::optional<base::Json> Account(const std::string& email) {
    auto user = admin_->AdminGetUser(ctx_, {{"UserPoolId", pool_config_.user_pool_id}, {"Username", email}});
    if (!user) return std::nullopt;
    return *user;
  }
  std::vector<std::string> Groups(const std::string& email) {
    return testsupport::PoolGroups(*admin_, pool_config_.user_pool_id, email);
  }
  std::string TenantAttribute(const std::string& email) {
    return testsupport::PoolTenantAttribute(*admin_, pool_config_.user_pool_id, email);
  }
  bool IsMember(const std::string& email) {
    auto found = store::NewStaffRepo(table_.direct.client, table_.direct.table)
                     ->FindByTenantAndEmail(ctx_, tenant_, email);
    EXPECT_TRUE(found) << found.error().Text();
    return found && found->has_value();
  }
  // The e-mails that went to `email`, of `kind`.
  std::vector<testsupport::fake::SentEmail> Mails(const std::string& email, const std::string& kind) {
    std::vector<testsupport::fake::SentEmail> out;
    for (const auto& m : sender_->sent) {
      if (m.to == email && m.kind == kind) out.push_back(m);
    }
    return out;
  }
  // The temporary password signs in and the pool asks for a new one.
  void ExpectTemporaryPasswordWorks(const std::string& email, const std::string& password) {
    auto client = cognito::NewClient(config_, pool_config_);
    auto login = client->Login(ctx_, email, password);
    ASSERT_TRUE(login) << login.error().Text();
    EXPECT_EQ(login->challenge, "NEW_PASSWORD_REQUIRED");
  }
  // What a member created completely holds: the membership, the account in
  // the role group alone with the community's attribute, one welcome e-mail
  // whose password signs in.
  void ExpectComplete(const std::string& email, const std::string& role) {
    EXPECT_TRUE(IsMember(email));
    auto account = Account(email);
    ASSERT_TRUE(account);
    EXPECT_EQ(base::JsonString(*account, "UserStatus"), "FORCE_CHANGE_PASSWORD");
    EXPECT_EQ(Groups(email), std::vector<std::string>{role});
    EXPECT_EQ(TenantAttribute(email), tenant_);
    auto welcome = Mails(email, "welcome");
    ASSERT_EQ(welcome.size(), 1u);
    ExpectTemporaryPasswordWorks(email, welcome[0].password);
  }
  // Nothing of the member is held.
  void ExpectNothing(const std::string& email) {
    EXPECT_FALSE(IsMember(email));
    EXPECT_FALSE(Account(email)) << "the account must be taken back with its membership";
    EXPECT_TRUE(Mails(email, "welcome").empty());
  }

  base::Context ctx_ = base::Background();
  cloud::Config config_;
  cognito::Config pool_config_;
  std::shared_ptr<cloud::CognitoIdentityProviderClient> admin_;
  std::unique_ptr<testsupport::AnswerLosingProxy> pool_proxy_;
  std::shared_ptr<cognito::UserPoolAccounts> accounts_;
  testsupport::TableBehindProxy table_;
  std::shared_ptr<store::StaffRepo> staff_;
  std::shared_ptr<store::InvitationRepo> invitations_;
  std::shared_ptr<store::TenantRepo> tenants_;
  std::shared_ptr<testsupport::fake::EmailSender> sender_;
  std::string tenant_;
};

// CreateStaff with a pool call's answer lost or a 500 after the pool carried
// it out: the account is read back and the member completed (or, when the
// group never comes, taken back whole); a second create of the address then
// meets what the first left.
TEST_F(AccountFaultsTest, CreateStaffUnderPoolFaults) {
  struct Case {
    const char* name;
    const char* operation;
    Loss loss;
    int times;           // answers lost (-1: every one)
    bool completed;      // the first create answers the member
  };
  const Case cases[] = {
      {"AdminCreateUser's answer lost", "AdminCreateUser", Loss::kDrop, 1, true},
      {"AdminCreateUser answered 500 after creating", "AdminCreateUser", Loss::kServerError, 1, true},
      {"every AdminCreateUser answer lost", "AdminCreateUser", Loss::kDrop, -1, true},
      {"AdminAddUserToGroup answered 500 once", "AdminAddUserToGroup", Loss::kServerError, 1, true},
      {"AdminAddUserToGroup failing every time", "AdminAddUserToGroup", Loss::kServerError, -1, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string email = testsupport::UniqueName("pool") + "@example.com";
    pool_proxy_->PassAll();
    pool_proxy_->LoseAnswers(c.operation, c.loss, 0, c.times);
    auto member = Create()->Execute(ctx_, {tenant_, "Nueva Tesorera", email, "treasurer"});
    pool_proxy_->PassAll();
    if (c.completed) {
      ASSERT_TRUE(member) << member.error().Text();
      EXPECT_EQ(member->member.Email(), email);
      ExpectComplete(email, "treasurer");
      auto again = Create()->Execute(ctx_, {tenant_, "Nueva Tesorera", email, "treasurer"});
      ASSERT_FALSE(again);
      EXPECT_TRUE(base::Is(again.error(), application::staff::ErrEmailExists())) << again.error().Text();
      EXPECT_EQ(again.error().Code(), base::ErrorCode::kConflict);
      EXPECT_EQ(again.error().Field(), "email");
      EXPECT_EQ(Mails(email, "welcome").size(), 1u) << "the second create sends nothing";
    } else {
      ASSERT_FALSE(member);
      EXPECT_TRUE(base::Is(member.error(), application::staff::ErrAccountNotCreated())) << member.error().Text();
      ExpectNothing(email);
      auto again = Create()->Execute(ctx_, {tenant_, "Nueva Tesorera", email, "treasurer"});
      ASSERT_TRUE(again) << again.error().Text();
      ExpectComplete(email, "treasurer");
    }
  }
}

// An account that this community's earlier attempt left in the pool (never
// signed in, no membership anywhere, no group) never blocks its address: the
// next create takes it over with a new temporary password. One made for
// another community, or whose person has signed in, is someone's own and is
// never taken over.
TEST_F(AccountFaultsTest, CreateStaffTakesOverAnAccountLeftBehind) {
  auto left = [&](const std::string& email, const std::string& tenant) {
    return admin_->AdminCreateUser(ctx_, {{"UserPoolId", pool_config_.user_pool_id},
                                          {"Username", email},
                                          {"TemporaryPassword", "Viejo-Temporal1!"},
                                          {"MessageAction", "SUPPRESS"},
                                          {"UserAttributes",
                                           {{{"Name", "email"}, {"Value", email}},
                                            {{"Name", "custom:tenant_id"}, {"Value", tenant}}}}});
  };
  const std::string foreign = testsupport::UniqueName("foreign") + "@example.com";
  ASSERT_TRUE(left(foreign, "t-otra-comunidad"));
  auto kept = Create()->Execute(ctx_, {tenant_, "Ajena", foreign, "admin"});
  ASSERT_FALSE(kept);
  EXPECT_TRUE(base::Is(kept.error(), application::staff::ErrEmailExists())) << kept.error().Text();
  EXPECT_FALSE(IsMember(foreign));
  EXPECT_EQ(TenantAttribute(foreign), "t-otra-comunidad");
  EXPECT_TRUE(Groups(foreign).empty());
  ExpectTemporaryPasswordWorks(foreign, "Viejo-Temporal1!");

  const std::string orphan = testsupport::UniqueName("orphan") + "@example.com";
  ASSERT_TRUE(left(orphan, tenant_));
  auto member = Create()->Execute(ctx_, {tenant_, "Administradora", orphan, "admin"});
  ASSERT_TRUE(member) << member.error().Text();
  ExpectComplete(orphan, "admin");
  auto old = cognito::NewClient(config_, pool_config_)->Login(ctx_, orphan, "Viejo-Temporal1!");
  EXPECT_FALSE(old) << "the old temporary password no longer signs in";

  const std::string own = testsupport::UniqueName("own") + "@example.com";
  ASSERT_TRUE(admin_->AdminCreateUser(ctx_, {{"UserPoolId", pool_config_.user_pool_id},
                                             {"Username", own},
                                             {"MessageAction", "SUPPRESS"},
                                             {"UserAttributes", {{{"Name", "email"}, {"Value", own}}}}}));
  ASSERT_TRUE(admin_->AdminSetUserPassword(
      ctx_, {{"UserPoolId", pool_config_.user_pool_id}, {"Username", own}, {"Password", "Propia-Clave1!"},
             {"Permanent", true}}));
  auto refused = Create()->Execute(ctx_, {tenant_, "Otra", own, "admin"});
  ASSERT_FALSE(refused);
  EXPECT_TRUE(base::Is(refused.error(), application::staff::ErrEmailExists())) << refused.error().Text();
  EXPECT_FALSE(IsMember(own));
  EXPECT_TRUE(Mails(own, "welcome").empty());
  auto still = cognito::NewClient(config_, pool_config_)->Login(ctx_, own, "Propia-Clave1!");
  EXPECT_TRUE(still) << "the person's own password still signs in";
}

// CreateStaff and CreateInvitation whose table answer stalls until the call's
// deadline: the store reads the write back, and the account and the e-mail
// follow it to the end, so the caller is told what is held.
TEST_F(AccountFaultsTest, ATableAnswerStalledToTheDeadlineStillCompletesTheRoad) {
  {
    SCOPED_TRACE("CreateStaff");
    const std::string email = testsupport::UniqueName("stall") + "@example.com";
    table_.proxy->LoseAnswers("PutItem", Loss::kHalf, 0, 1);
    auto [ctx, cancel] = base::WithTimeout(base::Background(), 3s);
    auto member = Create()->Execute(ctx, {tenant_, "Lenta", email, "treasurer"});
    cancel();
    table_.proxy->PassAll();
    ASSERT_TRUE(member) << member.error().Text();
    ExpectComplete(email, "treasurer");
    auto again = Create()->Execute(ctx_, {tenant_, "Lenta", email, "treasurer"});
    ASSERT_FALSE(again);
    EXPECT_TRUE(base::Is(again.error(), application::staff::ErrEmailExists()));
  }
  {
    SCOPED_TRACE("CreateInvitation");
    const std::string email = testsupport::UniqueName("stalled-invite") + "@example.com";
    table_.proxy->LoseAnswers("PutItem", Loss::kHalf, 0, 1);
    auto [ctx, cancel] = base::WithTimeout(base::Background(), 3s);
    auto created = application::invitation::NewCreateInvitation(invitations_, staff_, tenants_, accounts_, accounts_,
                                                                 sender_, nullptr)
                       ->Execute(ctx, {tenant_, email, "Invitada", "admin", "jefa@example.com"});
    cancel();
    table_.proxy->PassAll();
    ASSERT_TRUE(created) << created.error().Text();
    EXPECT_FALSE(created->email_error);
    auto listed = invitations_->ListByEmail(ctx_, email);
    ASSERT_TRUE(listed);
    ASSERT_EQ(listed->size(), 1u);
    EXPECT_EQ((*listed)[0].Status().String(), "pending");
    auto account = Account(email);
    ASSERT_TRUE(account);
    EXPECT_EQ(Groups(email), std::vector<std::string>{"admin"});
    auto mails = Mails(email, "invitation");
    ASSERT_EQ(mails.size(), 1u);
    ExpectTemporaryPasswordWorks(email, mails[0].password);
  }
}

// DeleteStaff whose AdminDeleteUser answer is lost or a 500 after the pool
// deleted the account: success, as the pool and the table hold.
TEST_F(AccountFaultsTest, DeleteStaffWithTheAccountsAnswerLost) {
  auto admin = entity::NewStaff(tenant_, "Jefa", testsupport::UniqueName("jefa") + "@example.com",
                                entity::kStaffRoleAdmin);
  ASSERT_TRUE(admin);
  ASSERT_TRUE(staff_->Create(ctx_, *admin));
  for (Loss loss : {Loss::kDrop, Loss::kServerError}) {
    SCOPED_TRACE(loss == Loss::kDrop ? "answer lost" : "500");
    const std::string email = testsupport::UniqueName("leaving") + "@example.com";
    auto member = Create()->Execute(ctx_, {tenant_, "Saliente", email, "treasurer"});
    ASSERT_TRUE(member) << member.error().Text();
    const int lost_before = pool_proxy_->Lost();
    pool_proxy_->LoseAnswers("AdminDeleteUser", loss, 0, 1);
    auto deleted = application::staff::NewDeleteStaff(staff_, accounts_, nullptr)->Execute(ctx_, {email, tenant_});
    pool_proxy_->PassAll();
    ASSERT_TRUE(deleted) << deleted.error().Text();
    EXPECT_EQ(pool_proxy_->Lost(), lost_before + 1);
    EXPECT_FALSE(IsMember(email));
    EXPECT_FALSE(Account(email));
    auto again = application::staff::NewDeleteStaff(staff_, accounts_, nullptr)->Execute(ctx_, {email, tenant_});
    ASSERT_FALSE(again);
    EXPECT_TRUE(base::Is(again.error(), application::staff::ErrStaffNotFound())) << again.error().Text();
  }
}

// An invited person whose account has no role group (left so by an earlier
// fault): the first sign-in with the new password accepts the invitation,
// which gives the account its group, and the session's token carries it, so
// the first session passes the access check without a second sign-in.
TEST_F(AccountFaultsTest, AnInvitedPersonWhoseAccountHasNoGroupGetsAWorkingFirstSession) {
  const std::string email = testsupport::UniqueName("nogroup") + "@example.com";
  auto created = application::invitation::NewCreateInvitation(invitations_, staff_, tenants_, accounts_, accounts_,
                                                               sender_, nullptr)
                     ->Execute(ctx_, {tenant_, email, "Sin Grupo", "treasurer", "jefa@example.com"});
  ASSERT_TRUE(created) << created.error().Text();
  ASSERT_TRUE(admin_->AdminRemoveUserFromGroup(
      ctx_, {{"UserPoolId", pool_config_.user_pool_id}, {"Username", email}, {"GroupName", "treasurer"}}));
  ASSERT_TRUE(Groups(email).empty());
  auto mails = Mails(email, "invitation");
  ASSERT_EQ(mails.size(), 1u);

  auto client = cognito::NewClient(config_, pool_config_);
  adapters::controller::AuthControllerDeps deps;
  deps.session = std::make_shared<cognito::SessionStore>();
  deps.sign_in = application::auth::NewSignIn(
      {.login = client,
       .staff_repo = staff_,
       .accept_invitation_on_first_login = application::invitation::NewAcceptInvitationOnFirstLogin(
           invitations_, staff_, cognito::NewMembershipSync(client)),
       .session = deps.session});
  auto controller = adapters::controller::NewAuthController(deps);

  auto challenge = controller->Login(email, mails[0].password);
  ASSERT_TRUE(challenge) << challenge.error().Text();
  ASSERT_EQ(base::JsonString(*challenge, "challenge"), "NEW_PASSWORD_REQUIRED");
  auto signed_in = controller->RespondToNewPassword(email, "Primera-Clave1!", base::JsonString(*challenge, "session"));
  ASSERT_TRUE(signed_in) << signed_in.error().Text();
  EXPECT_EQ(Groups(email), std::vector<std::string>{"treasurer"});
  auto claims = base::ReadJWTClaims(deps.session->GetToken());
  ASSERT_TRUE(claims);
  ASSERT_TRUE(claims->contains("cognito:groups")) << claims->dump();
  EXPECT_EQ((*claims)["cognito:groups"][0], "treasurer");
  EXPECT_EQ(base::JsonString(*signed_in, "idToken"), deps.session->GetToken());
  EXPECT_EQ(deps.session->GetActiveTenant(), tenant_);
}


// The administrator's staff page over the use cases of this fixture (the
// pool, the table and `sender` behind their proxies), its calls bounded by
// `deadline` as a shell context ending then would bound them.
struct StaffPage {
  std::shared_ptr<adapters::controller::StaffController> staff;
  std::shared_ptr<adapters::controller::InvitationController> invitations;
};

class AccountRecordsTest : public AccountFaultsTest {
 protected:
  void SetUp() override {
    AccountFaultsTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    auto admin = entity::NewStaff(tenant_, "Jefa", testsupport::UniqueName("jefa") + "@example.com",
                                  entity::kStaffRoleAdmin);
    ASSERT_TRUE(admin);
    ASSERT_TRUE(store::NewStaffRepo(table_.direct.client, table_.direct.table)->Create(ctx_, *admin));
    admin_member_ = *admin;
  }

  StaffPage Page(std::shared_ptr<application::ports::EmailSender> sender, std::chrono::seconds deadline,
                 std::shared_ptr<const domain::clock::Clock> clock = nullptr) {
    auto sync = cognito::NewMembershipSync(cognito::NewClient(config_, pool_config_));
    adapters::controller::StaffUseCases uc;
    uc.create_staff =
        application::staff::NewCreateStaff(staff_, tenants_, accounts_, accounts_, sender, nullptr, invitations_);
    uc.reset_staff_password =
        application::staff::NewResetStaffPassword(staff_, tenants_, accounts_, sender, sync, accounts_);
    auto wrapper = testsupport::fake::AdmitAs(admin_member_);
    StaffPage page;
    page.staff = adapters::controller::NewStaffController(uc, wrapper);
    adapters::controller::InvitationUseCases iuc;
    iuc.create_invitation = application::invitation::NewCreateInvitation(invitations_, staff_, tenants_, accounts_,
                                                                          accounts_, sender, std::move(clock));
    page.invitations =
        std::make_shared<adapters::controller::InvitationController>(iuc, tenants_, wrapper, wrapper, nullptr, nullptr);
    auto [shell, cancel] = base::WithTimeout(base::Background(), deadline);
    cancels_.push_back(cancel);
    page.staff->SetShellContext(shell);
    page.invitations->SetShellContext(shell);
    return page;
  }
  void TearDown() override {
    for (auto& cancel : cancels_) cancel();
    AccountFaultsTest::TearDown();
  }

  static std::string Person(const std::string& who) { return base::ToLower(testsupport::UniqueName(who)) + "@example.com"; }
  static base::Result<base::Json> CreateStaff(const StaffPage& page, const std::string& email) {
    return page.staff->CreateStaff(base::Json{{"name", "Nueva"}, {"email", email}, {"role", "treasurer"}}.dump());
  }
  static base::Result<base::Json> Invite(const StaffPage& page, const std::string& email, const std::string& key = "") {
    base::Json request{{"name", "Invitada"}, {"email", email}, {"role", "admin"}};
    if (!key.empty()) request["submissionKey"] = key;
    return page.invitations->CreateInvitation(request.dump());
  }
  static base::Result<base::Json> Reset(const StaffPage& page, const std::string& email) {
    return page.staff->ResetStaffPassword(base::Json{{"email", email}}.dump());
  }
  std::string InvitationStatus(const std::string& email) {
    auto found = store::NewInvitationRepo(table_.direct.client, table_.direct.table, nullptr)
                     ->FindByTenantAndEmail(ctx_, tenant_, email);
    return found && found->has_value() ? (*found)->Status().String() : "none";
  }

  entity::Staff admin_member_ = *entity::NewStaff("t", "n", "a@example.com", entity::kStaffRoleAdmin);
  std::vector<base::CancelFunc> cancels_;
};

// CreateStaff whose membership write is held by the table until the call has
// given up, then lands: the administrator is told it is unconfirmed and what
// to do; the account stays with the membership (never one without the
// other), and the password reset the answer names gives the person a way in.
TEST_F(AccountRecordsTest, CreateStaffWhoseMembershipLandsLate) {
  const std::string email = Person("late");
  auto page = Page(sender_, 3s);
  table_.proxy->HoldRequests("PutItem");
  auto told = CreateStaff(page, email);
  table_.proxy->Release();
  table_.proxy->WaitForForwarded("PutItem", 1);
  ASSERT_FALSE(told);
  EXPECT_EQ(told.error().Text(), adapters::controller::kStaffOutcomeUnknown);
  EXPECT_EQ(told.error().Code(), base::ErrorCode::kOutcomeUnknown);

  EXPECT_TRUE(IsMember(email)) << "the held write landed";
  auto account = Account(email);
  ASSERT_TRUE(account) << "the account stays with the membership";
  EXPECT_EQ(base::JsonString(*account, "UserStatus"), "FORCE_CHANGE_PASSWORD");
  EXPECT_EQ(TenantAttribute(email), tenant_);
  EXPECT_EQ(Groups(email), std::vector<std::string>{"treasurer"});
  EXPECT_TRUE(Mails(email, "welcome").empty()) << "no welcome for a member not known to exist";

  auto again = CreateStaff(Page(sender_, 30s), email);
  ASSERT_FALSE(again);
  EXPECT_EQ(again.error().Text(), "email already exists");
  auto reset = Reset(Page(sender_, 30s), email);
  ASSERT_TRUE(reset) << reset.error().Text();
  auto mails = Mails(email, "password-reset");
  ASSERT_EQ(mails.size(), 1u);
  ExpectTemporaryPasswordWorks(email, mails[0].password);
}

// CreateInvitation whose write is held until the call has given up, then
// lands: told unconfirmed; once that call has surely ended, inviting the
// address again (a new dialog) completes it, says so, and its one e-mail's
// password signs in.
TEST_F(AccountRecordsTest, CreateInvitationWhoseWriteLandsLate) {
  const std::string email = Person("late-invite");
  table_.proxy->HoldRequests("PutItem");
  auto told = Invite(Page(sender_, 3s), email);
  table_.proxy->Release();
  table_.proxy->WaitForForwarded("PutItem", 1);
  ASSERT_FALSE(told);
  EXPECT_EQ(told.error().Text(), adapters::controller::kInvitationOutcomeUnknown);
  EXPECT_EQ(InvitationStatus(email), "pending");
  EXPECT_FALSE(Account(email));
  EXPECT_TRUE(Mails(email, "invitation").empty());

  auto later = std::make_shared<testsupport::fake::FixedClock>(base::Now() + std::chrono::minutes(5), nullptr);
  auto again = Invite(Page(sender_, 30s, later), email);
  ASSERT_TRUE(again) << again.error().Text();
  EXPECT_EQ(base::JsonString(*again, "warning"), adapters::controller::kInvitationResentNotice);
  EXPECT_EQ(InvitationStatus(email), "pending");
  EXPECT_EQ(Groups(email), std::vector<std::string>{"admin"});
  EXPECT_EQ(TenantAttribute(email), tenant_);
  auto mails = Mails(email, "invitation");
  ASSERT_EQ(mails.size(), 1u);
  ExpectTemporaryPasswordWorks(email, mails[0].password);
}

// The account step of CreateInvitation crossing the call's deadline (the
// group step held by the pool past it): the step runs to its end and the
// invitation is complete. With the pool out of reach, the administrator is
// told in Spanish and nothing half-made stands.
TEST_F(AccountRecordsTest, CreateInvitationWhoseAccountStepCrossesTheDeadline) {
  {
    SCOPED_TRACE("the group step answers after the deadline");
    const std::string email = Person("slow-pool");
    pool_proxy_->HoldRequests("AdminAddUserToGroup");
    std::jthread release([this] {
      pool_proxy_->WaitForHeld(1);
      std::this_thread::sleep_for(3s);  // past the call's deadline
      pool_proxy_->Release();
    });
    auto told = Invite(Page(sender_, 2s), email);
    release.join();
    ASSERT_TRUE(told) << told.error().Text();
    EXPECT_EQ(InvitationStatus(email), "pending");
    EXPECT_EQ(Groups(email), std::vector<std::string>{"admin"});
    auto mails = Mails(email, "invitation");
    ASSERT_EQ(mails.size(), 1u);
    ExpectTemporaryPasswordWorks(email, mails[0].password);
  }
  {
    SCOPED_TRACE("the pool out of reach");
    const std::string email = Person("no-pool");
    pool_proxy_->RefuseConnections();
    auto told = Invite(Page(sender_, 30s), email);
    pool_proxy_->AcceptConnections();
    ASSERT_FALSE(told);
    EXPECT_EQ(told.error().Text(), application::invitation::ErrInvitationAccountNotMade().Text());
    EXPECT_NE(InvitationStatus(email), "pending");
    EXPECT_FALSE(Account(email));
    EXPECT_TRUE(Mails(email, "invitation").empty());
  }
}

// CreateInvitation pressed twice with one submission key, the second press
// while the first one's write is still held: one invitation, one e-mail, and
// its password signs in.
TEST_F(AccountRecordsTest, CreateInvitationPressedTwiceWithOneKey) {
  const std::string email = Person("twice");
  const std::string key = base::HexEncode(*base::RandomBytes(16));
  auto page = Page(sender_, 30s);
  table_.proxy->HoldRequests("PutItem");
  base::Result<base::Json> first = base::Fail("not run"), second = base::Fail("not run");
  {
    std::jthread one([&] { first = Invite(page, email, key); });
    table_.proxy->WaitForHeld(1);
    std::jthread two([&] { second = Invite(page, email, key); });
    std::this_thread::sleep_for(200ms);  // the second press on its way
    table_.proxy->Release();
  }
  ASSERT_TRUE(first) << first.error().Text();
  ASSERT_TRUE(second) << second.error().Text();
  EXPECT_EQ(InvitationStatus(email), "pending");
  auto mails = Mails(email, "invitation");
  ASSERT_EQ(mails.size(), 1u);
  ExpectTemporaryPasswordWorks(email, mails[0].password);
  auto third = Invite(page, email, key);
  ASSERT_TRUE(third) << third.error().Text();
  EXPECT_EQ(Mails(email, "invitation").size(), 1u) << "a press after success sends nothing";
  ExpectTemporaryPasswordWorks(email, mails[0].password);
}

// CreateStaff when the queue answers 500 to the welcome e-mail: the member
// stands and the administrator is told the e-mail is unconfirmed and how to
// send a password again; the reset it names sends one that signs in.
TEST_F(AccountRecordsTest, CreateStaffWhenTheQueueAnswers500) {
  testsupport::OwnQueue queue("welcome-500");
  ASSERT_FALSE(queue.url().empty());
  testsupport::AnswerLosingProxy queue_proxy(queue.endpoint());
  auto mail = testsupport::NewQueueEmailSender(testsupport::LocalQueueClient(queue_proxy.Url()), queue.url()).email;
  const std::string email = Person("queue");
  queue_proxy.LoseAnswers("SendMessage", Loss::kServerError);
  auto told = CreateStaff(Page(mail, 30s), email);
  queue_proxy.PassAll();
  ASSERT_TRUE(told) << told.error().Text();
  EXPECT_EQ(base::JsonString(*told, "warning"), application::staff::ErrWelcomeEmailUnconfirmed().Text());
  EXPECT_TRUE(base::Contains(base::JsonString(*told, "warning"), "restablezca su contraseña"));
  EXPECT_TRUE(IsMember(email));
  EXPECT_EQ(Groups(email), std::vector<std::string>{"treasurer"});

  (void)queue.Receive(1, std::chrono::seconds(5));  // whatever the queue took of the welcome
  auto reset = Reset(Page(mail, 30s), email);
  ASSERT_TRUE(reset) << reset.error().Text();
  std::string password;
  for (const auto& body : queue.Receive(1, std::chrono::seconds(20))) {
    if (body.value("type", "") == "password-reset" && body.value("to", "") == email) password = body.value("password", "");
  }
  ASSERT_FALSE(password.empty());
  ExpectTemporaryPasswordWorks(email, password);
}

}  // namespace
}  // namespace tolvia::main
