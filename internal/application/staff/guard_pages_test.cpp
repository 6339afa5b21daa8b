// The last-administrator guard of a community whose members fill more than one
// answer of the table (1 MB): the administrators listed after the first answer
// still keep the community administered.

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "internal/testsupport/account_store.hpp"
#include "internal/application/staff/errors.hpp"
#include "internal/application/staff/staff.hpp"
#include "internal/domain/vo/text_size.hpp"

namespace tolvia::application::staff {
namespace {

using domain::entity::kStaffRoleAdmin;
using domain::entity::kStaffRoleTreasurer;
using domain::entity::StaffRole;

bool IsActiveAdmin(const domain::entity::Staff& m) {
  return m.Role() == kStaffRoleAdmin && m.Status() == domain::entity::kStaffStatusActive;
}

class GuardPagesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    TOLVIA_REQUIRE_SERVICES();
    auto store = testsupport::OpenTestStore();
    ASSERT_TRUE(store);
    s_ = *store;
    tenant_ = testsupport::AddTenant(s_, "Villa Sol");
    // Treasurers whose long names (inside the name limit) fill the first
    // answer; the administrators' addresses sort after theirs.
    for (int i = 0; i < 125; ++i) {
      std::string name = "Tesorero " + std::to_string(i) + " ";
      name.resize(domain::vo::kShortTextKB * 1024 - 64, 'x');
      Add(name, "a" + std::to_string(1000 + i) + "-" + testsupport::UniqueEmail("t"), kStaffRoleTreasurer);
    }
    first_ = Add("Primera", "z1-" + testsupport::UniqueEmail("admin"), kStaffRoleAdmin);
    second_ = Add("Segunda", "z2-" + testsupport::UniqueEmail("admin"), kStaffRoleAdmin);
  }

  std::string Add(const std::string& name, const std::string& email, const StaffRole& role) {
    auto member = domain::entity::NewStaff(tenant_, name, email, role);
    EXPECT_TRUE(member) << member.error().Text();
    EXPECT_TRUE(s_.staff->Create(ctx_, *member));
    return member->Email();
  }

  domain::entity::Staff Member(const std::string& email) {
    auto found = s_.staff->FindByTenantAndEmail(ctx_, tenant_, email);
    EXPECT_TRUE(found && *found);
    return **found;
  }

  base::Context ctx_;
  testsupport::TestStore s_;
  std::string tenant_;
  std::string first_;
  std::string second_;
};

TEST_F(GuardPagesTest, AnAdministratorBeyondTheFirstAnswerKeepsTheCommunity) {
  // Demoting or deactivating one administrator while the other stays: each
  // passes, the other being the keeper.
  struct Case {
    const char* name;
    std::function<base::Status()> run;
    std::function<void()> undo;
  };
  auto demote = NewChangeStaffRole(s_.staff, nullptr);
  auto deactivate = NewDeactivateStaff(s_.staff, nullptr);
  const std::vector<Case> cases = {
      {"demote", [&] { return demote->Execute(ctx_, {second_, tenant_, "treasurer"}); },
       [&] { ASSERT_TRUE(demote->Execute(ctx_, {second_, tenant_, "admin"})); }},
      {"deactivate", [&] { return deactivate->Execute(ctx_, {second_, tenant_}); },
       [&] {
         auto back = Member(second_);
         const domain::repository::StaffWriteGuard as_stored{back.Role(), back.Status(), ""};
         back.Activate();
         ASSERT_TRUE(s_.staff->UpdateGuarded(ctx_, back, as_stored));
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto done = c.run();
    ASSERT_TRUE(done) << done.error().Text();
    EXPECT_FALSE(IsActiveAdmin(Member(second_)));
    EXPECT_TRUE(IsActiveAdmin(Member(first_)));
    c.undo();
  }

  // With the second one demoted, the first one is the last: refused, unchanged.
  ASSERT_TRUE(demote->Execute(ctx_, {second_, tenant_, "treasurer"}));
  auto last = demote->Execute(ctx_, {first_, tenant_, "treasurer"});
  ASSERT_FALSE(last);
  EXPECT_TRUE(base::Is(last.error(), ErrLastAdmin())) << last.error().Text();
  EXPECT_TRUE(IsActiveAdmin(Member(first_)));
}

}  // namespace
}  // namespace tolvia::application::staff
