/*
 * Covers creation, changes and reconstruction of Staff, plus the exact spelling of roles and
 * statuses. The same invalid role is refused by NewStaff and ChangeRole but kept by
 * ReconstructStaff, and the tests pin down both sides.
 */
#include "internal/domain/entity/staff.hpp"
#include "internal/testsupport/error_text.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tolvia::domain::entity {
namespace {

using testsupport::ErrorText;

// Rows with several faults show which check comes first: "ana" with role "boss" must report the
// e-mail, not the role.
TEST(NewStaffTest, RulesInOrder) {
  struct Case {
    std::string name, tenant, person, email, role, want_error;
  };
  // "Admin" is refused just like the unknown "owner", since roles are not folded to lower case.
  // The last two rows, with an empty want_error, cover the accepted roles.
  const std::vector<Case> cases = {
      {"empty tenant", "", "", "", "", "tenant id cannot be empty"},
      {"empty name", "t1", "", "", "", "staff name cannot be empty"},
      {"empty e-mail", "t1", "Ana", "", "", "email cannot be empty"},
      {"invalid e-mail before role", "t1", "Ana", "ana", "boss", "invalid email format"},
      {"capitalised role", "t1", "Ana", "ana@x.com", "Admin", "invalid staff role"},
      {"unknown role", "t1", "Ana", "ana@x.com", "owner", "invalid staff role"},
      {"admin", "t1", "Ana", "ana@x.com", "admin", ""},
      {"treasurer", "t1", "Ana", "ana@x.com", "treasurer", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(ErrorText(NewStaff(c.tenant, c.person, c.email, StaffRole(c.role))), c.want_error);
  }
}

// Beyond the given values, a new membership must start active and without version data, and the
// address is stored trimmed and in lower case.
TEST(NewStaffTest, Fields) {
  auto s = NewStaff("t1", "Ana", "  ANA@Example.com", kStaffRoleTreasurer);
  ASSERT_TRUE(s);
  EXPECT_EQ(s->TenantID(), "t1");
  EXPECT_EQ(s->Name(), "Ana");
  EXPECT_EQ(s->Email(), "ana@example.com");
  EXPECT_EQ(s->Role(), kStaffRoleTreasurer);
  EXPECT_EQ(s->Status(), kStaffStatusActive);
  EXPECT_EQ(s->AppVersion(), "");
  EXPECT_EQ(s->OS(), "");
  EXPECT_TRUE(base::IsZero(s->LastSeen()));
}

TEST(StaffTest, ChangeRoleActivateDeactivateSetAppVersion) {
  auto s = NewStaff("t1", "Ana", "ana@x.com", kStaffRoleAdmin);
  ASSERT_TRUE(s);
  // A wrong capital is enough to be refused, and the admin role must survive the failed call.
  auto bad = s->ChangeRole(StaffRole("Treasurer"));
  ASSERT_FALSE(bad);
  EXPECT_EQ(bad.error().Text(), "invalid staff role");
  EXPECT_EQ(s->Role(), kStaffRoleAdmin);
  ASSERT_TRUE(s->ChangeRole(kStaffRoleTreasurer));
  EXPECT_EQ(s->Role(), kStaffRoleTreasurer);

  s->Deactivate();
  EXPECT_EQ(s->Status(), kStaffStatusInactive);
  // Deactivating twice is allowed and changes nothing further. Unlike a residence, a staff member
  // can be activated again.
  s->Deactivate();
  EXPECT_EQ(s->Status(), kStaffStatusInactive);
  s->Activate();
  EXPECT_EQ(s->Status(), kStaffStatusActive);

  const base::Time seen = base::FromUnixSeconds(1700000000);
  s->SetAppVersion("1.4.0", "linux/amd64", seen);
  EXPECT_EQ(s->AppVersion(), "1.4.0");
  EXPECT_EQ(s->OS(), "linux/amd64");
  EXPECT_EQ(s->LastSeen(), seen);
  // Empty values are not ignored: they overwrite the recorded version and bring back the zero
  // time.
  s->SetAppVersion("", "", base::Time{});
  EXPECT_EQ(s->AppVersion(), "");
  EXPECT_TRUE(base::IsZero(s->LastSeen()));
}

TEST(StaffTest, Reconstruct) {
  auto email = vo::NewEmail("ana@x.com");
  ASSERT_TRUE(email);
  // "weird" would fail in NewStaff; here it must come back unchanged, so stored records with
  // unknown roles can still be loaded.
  Staff plain = ReconstructStaff("t1", "Ana", *email, StaffRole("weird"), kStaffStatusInactive);
  EXPECT_EQ(plain.TenantID(), "t1");
  EXPECT_EQ(plain.Name(), "Ana");
  EXPECT_EQ(plain.Email(), "ana@x.com");
  EXPECT_EQ(plain.Role().String(), "weird");
  EXPECT_EQ(plain.Status(), kStaffStatusInactive);
  EXPECT_EQ(plain.AppVersion(), "");
  EXPECT_TRUE(base::IsZero(plain.LastSeen()));

  // A time other than zero, so the check fails if the long form drops last_seen and falls back to
  // the default.
  const base::Time seen = base::FromUnixSeconds(1234);
  Staff v = ReconstructStaffWithVersion("t1", "Ana", *email, kStaffRoleAdmin, kStaffStatusActive,
                                        "2.0.0", "windows/amd64", seen);
  EXPECT_EQ(v.AppVersion(), "2.0.0");
  EXPECT_EQ(v.OS(), "windows/amd64");
  EXPECT_EQ(v.LastSeen(), seen);
}

// The empty text stands for a default-constructed role, which must not count as valid.
TEST(StaffRoleAndStatusTest, Valid) {
  EXPECT_TRUE(StaffRole("admin").Valid());
  EXPECT_TRUE(StaffRole("treasurer").Valid());
  EXPECT_FALSE(StaffRole("Admin").Valid());
  EXPECT_FALSE(StaffRole("").Valid());
  EXPECT_TRUE(StaffStatus("active").Valid());
  EXPECT_TRUE(StaffStatus("inactive").Valid());
  EXPECT_FALSE(StaffStatus("ACTIVE").Valid());
}

}  // namespace
}  // namespace tolvia::domain::entity
