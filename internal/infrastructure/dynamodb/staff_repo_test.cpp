#include "internal/infrastructure/dynamodb/staff_repo.hpp"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "internal/base/text.hpp"
#include "internal/cloud/attr.hpp"
#include "internal/infrastructure/dynamodb/errors.hpp"
#include "internal/infrastructure/dynamodb/items.hpp"
#include "internal/infrastructure/dynamodb/keys.hpp"
#include "internal/infrastructure/dynamodb/store_test_support.hpp"
#include "internal/testsupport/services.hpp"

namespace tolvia::infrastructure::dynamodb {
namespace {

namespace attr = cloud::attr;
using namespace domain;
using entity::Staff;
using storetest::InterceptingClient;

class StaffRepoTest : public ::testing::Test {
 protected:
  void SetUp() override {
    TOLVIA_REQUIRE_SERVICES();
    store_ = storetest::ConnectStore();
    tenant_ = testsupport::UniqueName("stf");
    email_ = testsupport::UniqueName("ana") + "@example.com";
    client_ = std::make_shared<InterceptingClient>(store_.client);
    repo_ = NewStaffRepo(client_, store_.table);
  }

  Staff Make(const std::string& tenant, const std::string& email, const std::string& name = "Ana") {
    auto staff = entity::NewStaff(tenant, name, email, entity::kStaffRoleAdmin);
    EXPECT_TRUE(staff);
    return *staff;
  }

  storetest::Store store_;
  std::string tenant_;
  std::string email_;
  std::shared_ptr<InterceptingClient> client_;
  std::shared_ptr<StaffRepo> repo_;
};

TEST_F(StaffRepoTest, CreateOncePerCommunityWhateverTheLetterCase) {
  Staff staff = Make(tenant_, email_);
  ASSERT_TRUE(repo_->Create(base::Background(), staff));
  auto stored = storetest::RawGet(store_, TenantPK(tenant_), "USER#" + email_);
  ASSERT_TRUE(stored);
  EXPECT_EQ(*stored, *StaffToItem(staff));

  std::string shouted = base::ToUpper(email_);
  auto twice = repo_->Create(base::Background(), Make(tenant_, shouted));
  ASSERT_FALSE(twice);
  EXPECT_EQ(twice.error().Text(), "dynamodb: conflict: staff already exists");
  auto found = repo_->FindByTenantAndEmail(base::Background(), tenant_, shouted);
  ASSERT_TRUE(found && *found);
  EXPECT_EQ((*found)->Email(), email_);
  auto by_email = repo_->FindByEmail(base::Background(), shouted);
  ASSERT_TRUE(by_email && *by_email);
  EXPECT_EQ((*by_email)->TenantID(), tenant_);

  auto nobody = repo_->FindMembershipsByEmail(base::Background(), "nobody-" + email_);
  ASSERT_TRUE(nobody);
  EXPECT_TRUE(nobody->empty());
  auto none = repo_->FindByEmail(base::Background(), "nobody-" + email_);
  ASSERT_TRUE(none);
  EXPECT_FALSE(*none);
}

TEST_F(StaffRepoTest, MembershipsComeInTenantByteOrderAcrossPages) {
  for (const char* suffix : {"t2", "t10", "t3"}) {
    ASSERT_TRUE(repo_->Create(base::Background(), Make(tenant_ + suffix, email_)));
  }
  client_->SetQueryPageLimit(1);
  auto memberships = repo_->FindMembershipsByEmail(base::Background(), email_);
  ASSERT_TRUE(memberships);
  std::vector<std::string> tenants;
  for (const auto& m : *memberships) tenants.push_back(m.TenantID());
  EXPECT_EQ(tenants, (std::vector<std::string>{tenant_ + "t10", tenant_ + "t2", tenant_ + "t3"}));
  EXPECT_GE(client_->Count("Query"), 3);
  auto primary = repo_->FindByEmail(base::Background(), email_);
  ASSERT_TRUE(primary && *primary);
  EXPECT_EQ((*primary)->TenantID(), tenant_ + "t10");
}

TEST_F(StaffRepoTest, FindByTenantReadsOnePage) {
  for (const char* who : {"b", "a", "c"}) {
    ASSERT_TRUE(repo_->Create(base::Background(), Make(tenant_, std::string(who) + email_)));
  }
  auto all = repo_->FindByTenant(base::Background(), tenant_);
  ASSERT_TRUE(all);
  ASSERT_EQ(all->size(), 3u);
  EXPECT_EQ(all->front().Email(), "a" + email_);
  client_->SetQueryPageLimit(2);
  auto page = repo_->FindByTenant(base::Background(), tenant_);
  ASSERT_TRUE(page);
  EXPECT_EQ(page->size(), 2u);
}

TEST_F(StaffRepoTest, UpdateKeepsStoredVersionDataAndNeverRecreates) {
  Staff staff = Make(tenant_, email_);
  staff.SetAppVersion("1.2.0", "windows/amd64", base::FromCivil(2024, 6, 1, 8, 0, 0));
  ASSERT_TRUE(repo_->Create(base::Background(), staff));

  Staff plain = Make(tenant_, email_, "Ana María");
  ASSERT_TRUE(plain.ChangeRole(entity::kStaffRoleTreasurer));
  plain.Deactivate();
  ASSERT_TRUE(repo_->Update(base::Background(), plain));
  auto stored = storetest::RawGet(store_, TenantPK(tenant_), "USER#" + email_);
  ASSERT_TRUE(stored);
  EXPECT_EQ((*stored)["name"], attr::S("Ana María"));
  EXPECT_EQ((*stored)["role"], attr::S("treasurer"));
  EXPECT_EQ((*stored)["status"], attr::S("inactive"));
  EXPECT_EQ((*stored)["appVersion"], attr::S("1.2.0"));
  EXPECT_EQ((*stored)["lastSeen"], attr::S("2024-06-01T08:00:00Z"));

  plain.SetAppVersion("1.3.0", "", base::FromCivil(2024, 7, 2, 9, 30, 0));
  ASSERT_TRUE(repo_->Update(base::Background(), plain));
  stored = storetest::RawGet(store_, TenantPK(tenant_), "USER#" + email_);
  EXPECT_EQ((*stored)["appVersion"], attr::S("1.3.0"));
  EXPECT_EQ((*stored)["os"], attr::S("windows/amd64"));
  EXPECT_EQ((*stored)["lastSeen"], attr::S("2024-07-02T09:30:00Z"));

  // A membership deleted meanwhile is not brought back as a stub.
  ASSERT_TRUE(repo_->Delete(base::Background(), tenant_, base::ToUpper(email_)));
  auto vanished = repo_->Update(base::Background(), plain);
  ASSERT_FALSE(vanished);
  EXPECT_TRUE(vanished.error() == ErrEntityNotFound());
  EXPECT_FALSE(storetest::RawGet(store_, TenantPK(tenant_), "USER#" + email_));
  auto list = repo_->FindByTenant(base::Background(), tenant_);
  ASSERT_TRUE(list);
  EXPECT_TRUE(list->empty());

  auto gone = repo_->Delete(base::Background(), tenant_, email_);
  ASSERT_FALSE(gone);
  EXPECT_TRUE(gone.error() == ErrEntityNotFound());
}

TEST_F(StaffRepoTest, AnUndecodableMembershipFailsTheList) {
  Json broken = *StaffToItem(Make(tenant_, email_));
  broken["email"] = attr::S("not-an-address");
  storetest::RawPut(store_, broken);
  auto list = repo_->FindMembershipsByEmail(base::Background(), email_);
  ASSERT_FALSE(list);
  EXPECT_EQ(list.error().Text(), "unmarshal staff: invalid staff email: invalid email format");
  auto one = repo_->FindByTenantAndEmail(base::Background(), tenant_, email_);
  ASSERT_FALSE(one);
  EXPECT_EQ(one.error().Text(), "invalid staff email: invalid email format");
}

}  // namespace
}  // namespace tolvia::infrastructure::dynamodb
