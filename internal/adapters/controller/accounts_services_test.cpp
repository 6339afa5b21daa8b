// Accounts of new people and password resets on the local services: the real
// user pool (with the standard password policy), the real table, concurrent
// administrators.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "internal/infrastructure/cognito/user_pool_accounts.hpp"
#include "internal/application/invitation/invitation.hpp"
#include "internal/testsupport/fake/email_sender.hpp"
#include "internal/testsupport/account_store.hpp"
#include "internal/application/staff/staff.hpp"
#include "internal/base/text.hpp"
#include "internal/cloud/cognito.hpp"
#include "internal/cloud/config.hpp"
#include "internal/infrastructure/cognito/client.hpp"
#include "internal/infrastructure/cognito/membership_sync.hpp"
#include "internal/testsupport/services.hpp"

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

  auto groups = [&] {
    auto answer = admin_->AdminListGroupsForUser(ctx_, {{"UserPoolId", pool_id_}, {"Username", email}});
    std::vector<std::string> names;
    if (answer) {
      for (const auto& g : (*answer)["Groups"]) names.push_back(g.value("GroupName", ""));
    }
    return names;
  };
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

}  // namespace
}  // namespace tolvia::adapters::controller
