// Seeding on the local cloud services: the records it writes, read back through
// the store and the user pool, and a second run that changes nothing.

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>

#include <nlohmann/json.hpp>

#include "internal/base/context.hpp"
#include "internal/base/env.hpp"
#include "internal/base/json.hpp"
#include "internal/base/random.hpp"
#include "internal/cloud/cognito.hpp"
#include "internal/infrastructure/cognito/client.hpp"
#include "internal/infrastructure/dynamodb/client.hpp"
#include "internal/infrastructure/dynamodb/residence_repo.hpp"
#include "internal/infrastructure/dynamodb/staff_repo.hpp"
#include "internal/infrastructure/dynamodb/tenant_repo.hpp"
#include "internal/testsupport/services.hpp"
#include "internal/testsupport/services_fixture.hpp"
#include "main/seed.hpp"

namespace tolvia::main::seed {
namespace {

namespace dynamodb = infrastructure::dynamodb;
using base::Json;

// Fixture with two ways into one user pool: SeedDemo works through services_, while the tests read
// and damage accounts through pool_. Each test gets its own community id and email domain, so what
// one test leaves behind is not found by the next.
class SeedServicesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    TOLVIA_REQUIRE_SERVICES();
    // ServicesFromEnv returns an error when DynamoDB or the user pool is not on the loopback, so
    // SetUp stops here before anything can be written elsewhere.
    auto services = ServicesFromEnv();
    ASSERT_TRUE(services) << services.error().Text();
    services_ = *services;
    // The pool read and changed directly, beside the seeding.
    auto config = testsupport::ServicesConfig();
    ASSERT_TRUE(config);
    pool_ = std::make_shared<cloud::CognitoIdentityProviderClient>(*config);
    // Taken from the seeding's own client, so that both clients address the same pool.
    pool_id_ = services_.user_pool->config().user_pool_id;
    // A first run can only report "created" for records that do not exist yet. The tenant id makes
    // the table keys new and the domain makes the sign-in addresses new.
    demo_ = DemoCommunity({.tenant_id = testsupport::UniqueName("seed"),
                           .email_domain = testsupport::UniqueName("seed") + ".example"});
  }

  // Runs even when SetUp stopped early, in which case pool_ may still be null. Deletes only the
  // pool accounts; the table items stay under their unique tenant id. Results are dropped because
  // a test that failed midway may not have created both accounts.
  void TearDown() override {
    if (!pool_) return;
    for (const DemoStaffMember& m : demo_.staff) {
      (void)pool_->AdminDeleteUser(ctx_, {{"UserPoolId", pool_id_}, {"Username", m.email}});
    }
  }

  // A failed read marks the test as failed but still returns an empty object, so the caller goes
  // on and its attribute checks see "<missing>".
  Json PoolUser(const std::string& email) {
    auto got = pool_->AdminGetUser(ctx_, {{"UserPoolId", pool_id_}, {"Username", email}});
    EXPECT_TRUE(got) << got.error().Text();
    return got ? *got : Json::object();
  }

  // Returned as a set so that callers compare the whole membership whatever the order: a group too
  // many fails just as a missing one does.
  std::set<std::string> Groups(const std::string& email) {
    auto got = pool_->AdminListGroupsForUser(ctx_, {{"UserPoolId", pool_id_}, {"Username", email}});
    EXPECT_TRUE(got) << got.error().Text();
    std::set<std::string> out;
    if (got) {
      for (const Json& g : got->value("Groups", Json::array())) out.insert(base::JsonString(g, "GroupName"));
    }
    return out;
  }

  // The marker keeps an absent attribute apart from one that is present with an empty value.
  static std::string Attribute(const Json& user, const std::string& name) {
    for (const Json& a : user.value("UserAttributes", Json::array())) {
      if (base::JsonString(a, "Name") == name) return base::JsonString(a, "Value");
    }
    return "<missing>";
  }

  base::Context ctx_ = base::Background();
  Services services_;
  std::shared_ptr<cloud::CognitoIdentityProviderClient> pool_;
  std::string pool_id_;
  // Kept for the whole test, since repeated runs must seed the same ids and TearDown needs the
  // addresses.
  DemoData demo_;
};

TEST_F(SeedServicesTest, FirstRunWritesEveryRecordAndSecondChangesNothing) {
  const Report first = SeedDemo(ctx_, services_, demo_);
  // Stops the test on failure, because the checks below read records that only a completed run
  // leaves behind.
  ASSERT_FALSE(first.error) << first.error.Text();
  EXPECT_EQ(first.community, Outcome::kCreated);
  EXPECT_EQ(first.residences_created, 12);
  EXPECT_EQ(first.residences_present, 0);
  ASSERT_EQ(first.accounts.size(), 2u);

  // The community item, exactly as the store lays it out.
  auto raw = services_.table_client->GetItem(
      ctx_, {{"TableName", services_.table_name},
             {"Key", {{"PK", {{"S", "TENANT#" + demo_.tenant_id}}}, {"SK", {{"S", "METADATA"}}}}}});
  ASSERT_TRUE(raw) << raw.error().Text();
  // The whole item is compared, so an added, renamed or retyped attribute fails too. DynamoDB
  // carries numbers as text, hence "5" under "N", and the two unset templates are stored as empty
  // strings, not left out.
  const Json expected_item = {{"PK", {{"S", "TENANT#" + demo_.tenant_id}}},
                              {"SK", {{"S", "METADATA"}}},
                              {"tenantID", {{"S", demo_.tenant_id}}},
                              {"name", {{"S", "Residencial Los Almendros"}}},
                              {"dueDay", {{"N", "5"}}},
                              {"delinquencyMonths", {{"N", "3"}}},
                              {"reminderTemplate", {{"S", ""}}},
                              {"delinquencyTemplate", {{"S", ""}}}};
  EXPECT_EQ(raw->value("Item", Json::object()), expected_item);

  auto tenant = dynamodb::NewTenantRepo(services_.table_client, services_.table_name)->FindByID(ctx_, demo_.tenant_id);
  // Two checks in one: the call succeeded, and it found a record.
  ASSERT_TRUE(tenant && *tenant);
  EXPECT_EQ((*tenant)->DueDay(), 5);
  EXPECT_EQ((*tenant)->DelinquencyMonths(), 3);

  auto houses =
      dynamodb::NewResidenceRepo(services_.table_client, services_.table_name)->FindByTenant(ctx_, demo_.tenant_id);
  ASSERT_TRUE(houses) << houses.error().Text();
  ASSERT_EQ(houses->size(), 12u);
  // Collects distinct names: with 12 houses, one repeated owner would leave 11 and fail the size
  // check after the loop.
  std::set<std::string> owners;
  for (const auto& h : *houses) {
    SCOPED_TRACE(h.ResidenceID());
    EXPECT_FALSE(h.OwnerName().empty());
    // The expected domain is what follows "@" in the first staff address. Putting "@" back in
    // front makes the match cover the full domain, so a longer domain with the same ending does
    // not pass.
    EXPECT_TRUE(h.ContactEmail().ends_with("@" + demo_.staff[0].email.substr(demo_.staff[0].email.find('@') + 1)));
    EXPECT_FALSE(h.Phone().empty());
    EXPECT_GT(h.MonthlyFee().Cents(), 0);
    EXPECT_EQ(h.Status().String(), "active");
    owners.insert(h.OwnerName());
  }
  EXPECT_EQ(owners.size(), 12u);

  auto staff = dynamodb::NewStaffRepo(services_.table_client, services_.table_name);
  // The password sign-in below is made on behalf of an app client, whose id comes from the
  // environment.
  const std::string client_id = base::Getenv("COGNITO_APP_CLIENT_ID");
  for (const AccountReport& a : first.accounts) {
    SCOPED_TRACE(a.member.email);
    EXPECT_EQ(a.membership, Outcome::kCreated);
    EXPECT_EQ(a.account, Outcome::kCreated);
    ASSERT_EQ(a.temporary_password.size(), 16u);
    EXPECT_NE(a.temporary_password.find_first_of(base::kTemporaryPasswordSymbols), std::string::npos)
        << "the pool's standard policy wants a symbol";

    auto memberships = staff->FindMembershipsByEmail(ctx_, a.member.email);
    ASSERT_TRUE(memberships) << memberships.error().Text();
    // The search is by address alone, across communities. The domain is unique to this test, so
    // exactly one membership can match.
    ASSERT_EQ(memberships->size(), 1u);
    EXPECT_EQ((*memberships)[0].TenantID(), demo_.tenant_id);
    EXPECT_EQ((*memberships)[0].Role().String(), a.member.role);
    EXPECT_EQ((*memberships)[0].Status().String(), "active");

    const Json user = PoolUser(a.member.email);
    // Cognito's status for an account whose temporary password has not yet been replaced by its
    // user.
    EXPECT_EQ(base::JsonString(user, "UserStatus"), "FORCE_CHANGE_PASSWORD");
    EXPECT_EQ(Attribute(user, "email"), a.member.email);
    EXPECT_EQ(Attribute(user, "custom:tenant_id"), demo_.tenant_id);
    EXPECT_EQ(Groups(a.member.email), std::set<std::string>{a.member.role});

    // The printed password is the account's: it opens the new-password challenge.
    auto auth = pool_->InitiateAuth(
        ctx_, {{"AuthFlow", "USER_PASSWORD_AUTH"},
               {"ClientId", client_id},
               {"AuthParameters", {{"USERNAME", a.member.email}, {"PASSWORD", a.temporary_password}}}});
    // A wrong password would come back as an error here, not as a challenge. The challenge is left
    // unanswered, so the account stays as seeded for the second run.
    ASSERT_TRUE(auth) << auth.error().Text();
    EXPECT_EQ(base::JsonString(*auth, "ChallengeName"), "NEW_PASSWORD_REQUIRED");
  }

  // Same demo_, so the same keys and addresses: the 12 houses counted as created before must now
  // count as present.
  const Report second = SeedDemo(ctx_, services_, demo_);
  ASSERT_FALSE(second.error) << second.error.Text();
  EXPECT_TRUE(second.ChangedNothing());
  EXPECT_EQ(second.residences_present, 12);
  for (const AccountReport& a : second.accounts) {
    SCOPED_TRACE(a.member.email);
    EXPECT_EQ(a.membership, Outcome::kPresent);
    EXPECT_EQ(a.account, Outcome::kPresent);
    // A temporary password is reported only by the run that created the account; a later run has
    // none to show.
    EXPECT_TRUE(a.temporary_password.empty());
    EXPECT_TRUE(a.repairs.empty());
    EXPECT_TRUE(a.notes.empty());
  }
  const std::string text = FormatReport(second, demo_, "");
  EXPECT_NE(text.find("nothing changed"), std::string::npos) << text;
  EXPECT_EQ(text.find("temporary password:"), std::string::npos) << text;
}

// Seeds, removes four separate things, then seeds again. Each loss hits a different kind of
// record, which shows that the seeding judges each one by itself and does not stop at the first
// thing it finds present.
TEST_F(SeedServicesTest, ARunAfterPartialLossWritesOnlyWhatIsMissing) {
  const Report first = SeedDemo(ctx_, services_, demo_);
  ASSERT_FALSE(first.error) << first.error.Text();

  // One house gone, the treasurer's membership gone, the administrator out of
  // its group and without its community attribute.
  auto houses = dynamodb::NewResidenceRepo(services_.table_client, services_.table_name);
  // One of 12 houses goes, so the next run must report 1 created and 11 present.
  ASSERT_TRUE(houses->Delete(ctx_, demo_.tenant_id, "B3"));
  auto staff = dynamodb::NewStaffRepo(services_.table_client, services_.table_name);
  ASSERT_TRUE(staff->Delete(ctx_, demo_.tenant_id, demo_.staff[1].email));
  const std::string admin = demo_.staff[0].email;
  // This and the next call change only the pool account. The administrator's membership in the
  // table is untouched and must be reported as present.
  ASSERT_TRUE(pool_->AdminRemoveUserFromGroup(
      ctx_, {{"UserPoolId", pool_id_}, {"Username", admin}, {"GroupName", "admin"}}));
  ASSERT_TRUE(pool_->Call(ctx_, "AdminDeleteUserAttributes",
                          {{"UserPoolId", pool_id_},
                           {"Username", admin},
                           {"UserAttributeNames", Json::array({"custom:tenant_id"})}},
                          cloud::Signing::kSigned));
  // Read after the damage and just before the new run, so a difference found later can only come
  // from the seeding.
  const std::string status_before = base::JsonString(PoolUser(admin), "UserStatus");

  const Report again = SeedDemo(ctx_, services_, demo_);
  ASSERT_FALSE(again.error) << again.error.Text();
  EXPECT_FALSE(again.ChangedNothing());
  EXPECT_EQ(again.community, Outcome::kPresent);
  EXPECT_EQ(again.residences_created, 1);
  EXPECT_EQ(again.residences_present, 11);
  ASSERT_EQ(again.accounts.size(), 2u);

  EXPECT_EQ(again.accounts[0].membership, Outcome::kPresent);
  // Mending an account does not make it "created": the outcome stays present and the work done is
  // listed in repairs.
  EXPECT_EQ(again.accounts[0].account, Outcome::kPresent);
  EXPECT_TRUE(again.accounts[0].temporary_password.empty());
  // Compares a vector, so the order counts as well: the attribute is set before the group is
  // added.
  EXPECT_EQ(again.accounts[0].repairs,
            (std::vector<std::string>{"community attribute set", "added to group admin"}));
  const Json user = PoolUser(admin);
  EXPECT_EQ(Attribute(user, "custom:tenant_id"), demo_.tenant_id);
  EXPECT_EQ(base::JsonString(user, "UserStatus"), status_before);  // the password was left alone
  EXPECT_EQ(Groups(admin), std::set<std::string>{"admin"});

  // The reverse of the administrator's case: the membership was deleted while the pool account
  // stayed, so only the membership is written and no password is issued.
  EXPECT_EQ(again.accounts[1].membership, Outcome::kCreated);
  EXPECT_EQ(again.accounts[1].account, Outcome::kPresent);
  EXPECT_TRUE(again.accounts[1].temporary_password.empty());
  auto restored = staff->FindByTenantAndEmail(ctx_, demo_.tenant_id, demo_.staff[1].email);
  ASSERT_TRUE(restored && *restored);
  EXPECT_EQ((*restored)->Role().String(), "treasurer");

  auto house = houses->FindByID(ctx_, demo_.tenant_id, "B3");
  ASSERT_TRUE(house && *house);
  // The recreated house gets its owner from the fixed demo data, so the name is known in advance.
  EXPECT_EQ((*house)->OwnerName(), "Katherine Arosemena");

  // A third run proves that the repairs were really stored: had one been reported but not kept,
  // there would be something to do again.
  EXPECT_TRUE(SeedDemo(ctx_, services_, demo_).ChangedNothing());
}

}  // namespace
}  // namespace tolvia::main::seed
