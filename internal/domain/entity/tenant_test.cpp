/*
 * Exercises a community's settings from rebuild to change: what the getters make of stored values,
 * and that a refused change leaves the tenant as it was. Most tests start from the same sample
 * tenant and read the outcome back through the getters.
 */
#include "internal/domain/entity/tenant.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tolvia::domain::entity {
namespace {

// Due day 10 and 2 months differ from the defaults 5 and 3, so a getter that wrongly fell back
// would be noticed.
Tenant Sample() { return ReconstructTenant("t1", "Villa Sol", 10, 2, "rem", "del"); }

TEST(TenantTest, ReconstructAndAccessors) {
  Tenant t = Sample();
  EXPECT_EQ(t.TenantID(), "t1");
  EXPECT_EQ(t.Name(), "Villa Sol");
  EXPECT_EQ(t.DueDay(), 10);
  EXPECT_EQ(t.DelinquencyMonths(), 2);
  EXPECT_EQ(t.ReminderTemplate(), "rem");
  EXPECT_EQ(t.DelinquencyTemplate(), "del");
}

TEST(TenantTest, EffectiveDueDayAndDelinquencyMonths) {
  struct Case {
    int stored_due, stored_months, want_due, want_months;
  };
  // The two fallbacks are independent: 45/7 gives 5 and 7, replacing only the due day. 1 and 31
  // are the edges that must pass unchanged.
  const std::vector<Case> cases = {
      {0, 0, 5, 3},   {32, -1, 5, 3}, {1, 1, 1, 1},   {31, 12, 31, 12},
      {-4, -2, 5, 3}, {45, 7, 5, 7},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.stored_due) + "/" + std::to_string(c.stored_months));
    Tenant t = ReconstructTenant("t", "n", c.stored_due, c.stored_months, "", "");
    EXPECT_EQ(t.DueDay(), c.want_due);
    EXPECT_EQ(t.DelinquencyMonths(), c.want_months);
  }
}

TEST(TenantTest, UpdateSettingsChecksInOrderAndChangesNothingOnFailure) {
  struct Case {
    std::string name, new_name;
    int due, months;
    std::string want_error;
  };
  // The order shows where several values are wrong at once: the first case also has due day 0 and
  // months 0, yet the name is reported.
  const std::vector<Case> cases = {
      {"empty name first", "", 0, 0, "tenant name cannot be empty"},
      {"due day 0", "Nuevo", 0, 0, "due day must be between 1 and 31"},
      {"due day 32", "Nuevo", 32, 1, "due day must be between 1 and 31"},
      {"months 0", "Nuevo", 31, 0, "delinquency months must be greater than zero"},
      {"months negative", "Nuevo", 1, -3, "delinquency months must be greater than zero"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Tenant t = Sample();
    // "x" and "y" differ from the sample's templates, so writing either one before the checks
    // finish would show below.
    auto st = t.UpdateSettings(c.new_name, c.due, c.months, "x", "y");
    ASSERT_FALSE(st);
    EXPECT_EQ(st.error().Text(), c.want_error);
    EXPECT_EQ(t.Name(), "Villa Sol");
    EXPECT_EQ(t.DueDay(), 10);
    EXPECT_EQ(t.DelinquencyMonths(), 2);
    EXPECT_EQ(t.ReminderTemplate(), "rem");
    EXPECT_EQ(t.DelinquencyTemplate(), "del");
  }
}

TEST(TenantTest, UpdateSettingsReplacesAll) {
  Tenant t = Sample();
  // 31 and 1 are the highest due day and the lowest month count accepted.
  ASSERT_TRUE(t.UpdateSettings("Villa Luna", 31, 1, "", ""));
  EXPECT_EQ(t.Name(), "Villa Luna");
  EXPECT_EQ(t.DueDay(), 31);
  EXPECT_EQ(t.DelinquencyMonths(), 1);
  EXPECT_EQ(t.ReminderTemplate(), "");  // an empty text replaces a stored one
  EXPECT_EQ(t.DelinquencyTemplate(), "");
}

TEST(TenantTest, Rename) {
  Tenant t = Sample();
  auto st = t.Rename("");
  ASSERT_FALSE(st);
  EXPECT_EQ(st.error().Text(), "tenant name cannot be empty");
  EXPECT_EQ(t.Name(), "Villa Sol");
  ASSERT_TRUE(t.Rename("Otra"));
  EXPECT_EQ(t.Name(), "Otra");
}

}  // namespace
}  // namespace tolvia::domain::entity
