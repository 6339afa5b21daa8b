/*
 * Tests the life of an invitation: the constructor's checks in order, the normalised and stored
 * fields, the moves out of "pending", the expiry boundary and the rebuild from stored fields.
 * Tables drive the rule, transition and status tests, with a trace naming the failing row.
 * Transition tests rebuild the invitation for each row, since a move changes it and the
 * constructor gives only "pending".
 */
#include "internal/domain/entity/invitation.hpp"
#include "internal/testsupport/error_text.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

namespace tolvia::domain::entity {
namespace {

using testsupport::ErrorText;

// One fixed instant shared by the tests, so the expiry results don't depend on when they run.
const base::Time kExpiry = base::FromUnixSeconds(1710000000);

TEST(NewInvitationTest, RulesInOrder) {
  struct Case {
    std::string name, id, tenant, email, role, invited_by;
    base::Time expires;
    std::string want_error;
  };
  // Failing rows before the last also break the rules after them: the row with an empty tenant has
  // no address, role, inviter or expiry either. "Admin" fails because role names are
  // case-sensitive.
  const std::vector<Case> cases = {
      {"empty id", "", "", "", "", "", base::Time{}, "invitation id cannot be empty"},
      {"empty tenant", "inv1", "", "", "", "", base::Time{}, "tenant id cannot be empty"},
      {"empty e-mail", "inv1", "t1", "", "", "", base::Time{}, "email cannot be empty"},
      {"invalid e-mail", "inv1", "t1", "x@y", "", "", base::Time{}, "invalid email format"},
      {"invalid role", "inv1", "t1", "x@y.com", "Admin", "", base::Time{}, "invalid staff role"},
      {"empty inviter", "inv1", "t1", "x@y.com", "admin", "", base::Time{}, "invitedBy cannot be empty"},
      {"zero expiry", "inv1", "t1", "x@y.com", "admin", "boss@y.com", base::Time{}, "invitation expiresAt cannot be zero"},
      {"valid", "inv1", "t1", "x@y.com", "treasurer", "boss@y.com", kExpiry, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The name is empty in every row, so the valid one also proves that a name is optional.
    EXPECT_EQ(ErrorText(NewInvitation(c.id, c.tenant, c.email, "", StaffRole(c.role),
                                      c.invited_by, c.expires)),
              c.want_error);
  }
}

TEST(NewInvitationTest, Fields) {
  // The quarter second shows that the expiry is not truncated the way the creation time is.
  const base::Time expiry = kExpiry + std::chrono::milliseconds(250);
  const base::Time before = base::NowUTCSeconds();
  auto inv = NewInvitation("inv1", "t1", " Luis@X.com ", "", kStaffRoleAdmin, "boss@x.com", expiry);
  ASSERT_TRUE(inv) << inv.error().Text();
  EXPECT_EQ(inv->ID(), "inv1");
  EXPECT_EQ(inv->TenantID(), "t1");
  EXPECT_EQ(inv->Email(), "luis@x.com");
  EXPECT_EQ(inv->Name(), "");
  EXPECT_EQ(inv->Role(), kStaffRoleAdmin);
  EXPECT_EQ(inv->Status(), kInvitationStatusPending);
  EXPECT_EQ(inv->InvitedBy(), "boss@x.com");
  EXPECT_EQ(inv->ExpiresAt(), expiry);  // kept exactly, fraction included
  EXPECT_GE(inv->CreatedAt(), before);
  EXPECT_EQ(inv->CreatedAt(), base::TruncateToSeconds(inv->CreatedAt()));
}

TEST(InvitationTest, TransitionsOnlyFromPending) {
  struct Case {
    std::string from;
    int op;  // 0 Accept, 1 Revoke, 2 Expire
    bool ok;
    std::string want_status;
  };
  // Rows starting from a final status include repeats of the same move, such as revoking twice.
  // "Pending" with a capital is not the pending status, so it cannot move.
  const std::vector<Case> cases = {
      {"pending", 0, true, "accepted"},   {"pending", 1, true, "revoked"},
      {"pending", 2, true, "expired"},    {"accepted", 2, false, "accepted"},
      {"accepted", 0, false, "accepted"}, {"revoked", 1, false, "revoked"},
      {"expired", 0, false, "expired"},   {"Pending", 0, false, "Pending"},
  };
  auto email = vo::NewEmail("x@y.com");
  ASSERT_TRUE(email);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.from + " op " + std::to_string(c.op));
    Invitation inv = ReconstructInvitation("i", "t", *email, "", kStaffRoleAdmin,
                                           InvitationStatus(c.from), "b", kExpiry, kExpiry);
    // Any op other than 0 or 1 runs Expire, so a new operation needs its own branch here.
    base::Status st = c.op == 0 ? inv.Accept() : c.op == 1 ? inv.Revoke() : inv.Expire();
    EXPECT_EQ(st.has_value(), c.ok);
    // The error exists only after a refusal, so it must not be read on success.
    if (!c.ok) {
      EXPECT_EQ(st.error().Text(), "invitation: invalid status transition");
      EXPECT_TRUE(base::Is(st.error(), ErrInvalidInvitationTransition()));
    }
    // Checked for refusals too, where the status must be the starting one.
    EXPECT_EQ(inv.Status().String(), c.want_status);
  }
}

TEST(InvitationTest, IsExpiredStrictlyAfter) {
  auto inv = NewInvitation("i", "t", "x@y.com", "X", kStaffRoleAdmin, "b", kExpiry);
  ASSERT_TRUE(inv);
  EXPECT_FALSE(inv->IsExpired(kExpiry - std::chrono::seconds(1)));
  EXPECT_FALSE(inv->IsExpired(kExpiry));
  // The invitation still holds at the exact expiry instant and ends one nanosecond later.
  EXPECT_TRUE(inv->IsExpired(kExpiry + std::chrono::nanoseconds(1)));
}

TEST(InvitationTest, ReconstructKeepsFields) {
  auto email = vo::NewEmail("x@y.com");
  ASSERT_TRUE(email);
  const base::Time created = base::FromUnixSeconds(1);
  Invitation inv = ReconstructInvitation("id", "t", *email, "Name", kStaffRoleTreasurer,
                                         kInvitationStatusRevoked, "by", kExpiry, created);
  EXPECT_EQ(inv.ID(), "id");
  EXPECT_EQ(inv.TenantID(), "t");
  EXPECT_EQ(inv.Email(), "x@y.com");
  EXPECT_EQ(inv.Name(), "Name");
  EXPECT_EQ(inv.Role(), kStaffRoleTreasurer);
  EXPECT_EQ(inv.Status(), kInvitationStatusRevoked);
  EXPECT_EQ(inv.InvitedBy(), "by");
  EXPECT_EQ(inv.ExpiresAt(), kExpiry);
  EXPECT_EQ(inv.CreatedAt(), created);
}

TEST(InvitationStatusTest, ValidAndTerminal) {
  struct Case {
    std::string s;
    bool valid, terminal;
  };
  // The last three rows are neither valid nor terminal, so a status that isn't terminal can't be
  // taken for pending.
  const std::vector<Case> cases = {
      {"pending", true, false},  {"accepted", true, true}, {"expired", true, true},
      {"revoked", true, true},   {"Accepted", false, false}, {"", false, false},
      {"cancelled", false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.s);
    EXPECT_EQ(InvitationStatus(c.s).Valid(), c.valid);
    EXPECT_EQ(InvitationStatus(c.s).IsTerminal(), c.terminal);
  }
}

}  // namespace
}  // namespace tolvia::domain::entity
