// Community settings on the local services' table.

#include <gtest/gtest.h>

#include "internal/testsupport/account_store.hpp"
#include "internal/application/tenant/get_tenant.hpp"
#include "internal/application/tenant/update_tenant.hpp"
#include "internal/testsupport/services.hpp"

namespace tolvia::application::tenant {
namespace {

// SetUp runs before each test body, and each test adds its own community instead of relying on
// rows left by another. ctx_ is a background context, so it puts no deadline on the store calls.
class TenantTest : public ::testing::Test {
 protected:
  void SetUp() override {
    TOLVIA_REQUIRE_SERVICES();
    auto store = testsupport::OpenTestStore();
    ASSERT_TRUE(store);
    s_ = *store;
  }
  base::Context ctx_;
  testsupport::TestStore s_;
};

TEST_F(TenantTest, GetAnswersTheEffectiveSettings) {
  const std::string id = testsupport::AddTenant(s_, "Los Pinos", /*due_day=*/0, /*months=*/0, "Recordatorio", "Mora");
  auto got = NewGetTenant(s_.tenants)->Execute(ctx_, id);
  ASSERT_TRUE(got) << got.error().Text();
  EXPECT_EQ(got->Name(), "Los Pinos");
  // The community was added with 0 for both numbers, yet it reads back as day 5 and 3 months: a
  // zero is replaced by a default on the way.
  EXPECT_EQ(got->DueDay(), 5);
  EXPECT_EQ(got->DelinquencyMonths(), 3);
  EXPECT_EQ(got->ReminderTemplate(), "Recordatorio");

  // A generated ID is not empty, so it gets as far as the lookup; the empty ID below is refused
  // before it.
  auto missing = NewGetTenant(s_.tenants)->Execute(ctx_, testsupport::UniqueName("none"));
  ASSERT_FALSE(missing);
  EXPECT_TRUE(base::Is(missing.error(), ErrTenantNotFound()));
  auto empty = NewGetTenant(s_.tenants)->Execute(ctx_, "");
  ASSERT_FALSE(empty);
  EXPECT_EQ(empty.error().Text(), "tenant id cannot be empty");
}

// A save that leaves a template text out keeps the stored text; an empty text
// given on purpose clears it.
TEST_F(TenantTest, UpdateKeepsTemplatesThatTheRequestLeavesOut) {
  const std::string id = testsupport::AddTenant(s_, "Los Pinos", 5, 3, "Recordatorio propio", "Aviso propio");
  auto update = NewUpdateTenant(s_.tenants);
  // The second round saves the same values again, which shows that kept texts survive repeated
  // saves and that a save changing nothing still succeeds.
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    auto saved = update->Execute(ctx_, {id, "Los Pinos II", 31, 24, std::nullopt, std::nullopt});
    ASSERT_TRUE(saved) << saved.error().Text();
    EXPECT_EQ(saved->ReminderTemplate(), "Recordatorio propio");
  }
  auto stored = NewGetTenant(s_.tenants)->Execute(ctx_, id);
  ASSERT_TRUE(stored);
  EXPECT_EQ(stored->Name(), "Los Pinos II");
  EXPECT_EQ(stored->DueDay(), 31);
  EXPECT_EQ(stored->DelinquencyMonths(), 24);
  EXPECT_EQ(stored->ReminderTemplate(), "Recordatorio propio");
  EXPECT_EQ(stored->DelinquencyTemplate(), "Aviso propio");

  // std::string() is a present but empty optional, so value_or picks it over the stored text;
  // std::nullopt would have kept "Aviso propio".
  ASSERT_TRUE(update->Execute(ctx_, {id, "Los Pinos II", 31, 24, std::string("Nuevo"), std::string()}));
  stored = NewGetTenant(s_.tenants)->Execute(ctx_, id);
  ASSERT_TRUE(stored);
  EXPECT_EQ(stored->ReminderTemplate(), "Nuevo");
  EXPECT_EQ(stored->DelinquencyTemplate(), "");
}

TEST_F(TenantTest, UpdateRefusalsChangeNothing) {
  const std::string id = testsupport::AddTenant(s_, "Original", 10, 4);
  struct Case {
    const char* name;
    UpdateTenantInput in;
    const char* text;
  };
  // Two cases carry two faults each to pin the order of the checks: an empty name wins over an
  // unknown ID because it is checked before the lookup, and an unknown ID wins over day 0 because
  // the settings are judged after it.
  const Case cases[] = {
      {"no id", {"", "X", 5, 3, {}, {}}, "tenant id cannot be empty"},
      {"empty name, missing community", {testsupport::UniqueName("none"), "", 5, 3, {}, {}},
       "tenant name cannot be empty"},
      {"missing community, bad day", {testsupport::UniqueName("none"), "X", 0, 3, {}, {}}, "tenant not found"},
      {"day 0", {id, "Cambiado", 0, 3, {}, {}}, "due day must be between 1 and 31"},
      {"day 32", {id, "Cambiado", 32, 3, {}, {}}, "due day must be between 1 and 31"},
      {"months -1", {id, "Cambiado", 5, -1, {}, {}}, "delinquency months must be greater than zero"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto saved = NewUpdateTenant(s_.tenants)->Execute(ctx_, c.in);
    ASSERT_FALSE(saved);
    EXPECT_EQ(saved.error().Text(), c.text);
  }
  // The last three cases name this community, so reading it again shows that their refusals left
  // the stored name and day alone.
  auto stored = NewGetTenant(s_.tenants)->Execute(ctx_, id);
  ASSERT_TRUE(stored);
  EXPECT_EQ(stored->Name(), "Original");
  EXPECT_EQ(stored->DueDay(), 10);
}

}  // namespace
}  // namespace tolvia::application::tenant
