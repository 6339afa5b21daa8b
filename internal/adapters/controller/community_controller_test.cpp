// CommunityController on the local services' table.

#include "internal/adapters/controller/community_controller.hpp"

#include <gtest/gtest.h>

#include "internal/testsupport/signin.hpp"
#include "internal/testsupport/account_store.hpp"
#include "internal/base/text.hpp"
#include "internal/infrastructure/cognito/session_store.hpp"
#include "internal/testsupport/services.hpp"
#include "internal/testsupport/fake/member_wrapper.hpp"

namespace tolvia::adapters::controller {
namespace {

namespace cognito = infrastructure::cognito;
using base::Json;
using domain::entity::kStaffRoleAdmin;
using domain::entity::kStaffRoleTreasurer;
using testsupport::AddTenant;
using testsupport::ErrorText;

// Gives one person four memberships that cover the branches under test: the active home community,
// a second active one, an inactive one, and one whose community is not stored. The controller
// works on real repositories, while the access wrapper is a fake that admits the home membership.
class CommunityControllerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    TOLVIA_REQUIRE_SERVICES();
    auto store = testsupport::OpenTestStore();
    ASSERT_TRUE(store);
    s_ = *store;
    // The address is unique to each test because memberships are found by email: rows left by
    // another test under the same address would break the expected count of four.
    email_ = testsupport::UniqueEmail("member");
    home_ = AddTenant(s_, "Casa Propia");
    other_ = AddTenant(s_, "Otra Casa");
    closed_ = AddTenant(s_, "Cerrada");
    unnamed_ = testsupport::UniqueName("t");  // a membership whose community is not stored
    Add(home_, kStaffRoleAdmin, true);
    Add(other_, kStaffRoleTreasurer, true);
    Add(closed_, kStaffRoleAdmin, false);
    Add(unnamed_, kStaffRoleTreasurer, true);
    // Read back from the table so that the fake wrapper admits the stored membership. The check
    // covers both a failed lookup and an empty one, since me is dereferenced twice below.
    auto me = s_.staff->FindByTenantAndEmail(ctx_, home_, email_);
    ASSERT_TRUE(me && me->has_value());
    // A store of the test's own, which keeps the switches made here out of the process-wide one
    // and lets the tests read the active community directly.
    session_ = std::make_shared<cognito::SessionStore>();
    session_->SetActiveTenant(home_);
    controller_ = std::make_shared<CommunityController>(s_.staff, s_.tenants, testsupport::fake::AdmitAs(**me), nullptr,
                                                        session_);
  }

  // Every membership shares email_ and differs in community, role and state. A new one starts
  // active, so the inactive case is made by deactivating it before it is stored.
  void Add(const std::string& tenant, const domain::entity::StaffRole& role, bool active) {
    auto m = domain::entity::NewStaff(tenant, "Persona", email_, role);
    ASSERT_TRUE(m);
    if (!active) m->Deactivate();
    ASSERT_TRUE(s_.staff->Create(ctx_, *m));
  }

  base::Context ctx_;
  testsupport::TestStore s_;
  std::string email_, home_, other_, closed_, unnamed_;
  std::shared_ptr<cognito::SessionStore> session_;
  std::shared_ptr<CommunityController> controller_;
};

TEST_F(CommunityControllerTest, ListsEveryMembershipWithTheActiveOneMarked) {
  auto res = controller_->ListMyCommunities(R"({"token":"t"})");
  ASSERT_TRUE(res) << ErrorText(res);
  // Four, not three: the inactive membership is listed as well. Checking the count first also
  // keeps the loop below from passing on an empty list.
  ASSERT_EQ((*res)["communities"].size(), 4u);
  for (const auto& c : (*res)["communities"]) {
    const std::string id = c["tenantId"];
    EXPECT_EQ(c["isActive"], id == home_) << id;
    if (id == home_) {
      EXPECT_EQ(c, (Json{{"tenantId", home_}, {"tenantName", "Casa Propia"}, {"role", "admin"},
                                        {"status", "active"}, {"isActive", true}}));
    }
    if (id == closed_) {
      EXPECT_EQ(c["status"], "inactive");
    }
    if (id == unnamed_) {
      EXPECT_EQ(c["tenantName"], "");
    }
  }
}

TEST_F(CommunityControllerTest, SwitchAdmitsOnlyAnActiveMembershipOfTheCaller) {
  // This switch moves the session from home to the other community. The refused cases below then
  // expect that value, so a refusal that reset the session to home would be noticed.
  auto res = controller_->SwitchCommunity(Json{{"token", "t"}, {"tenantId", other_}}.dump());
  ASSERT_TRUE(res) << ErrorText(res);
  EXPECT_EQ(*res, (Json{{"tenantId", other_}, {"tenantName", "Otra Casa"}, {"role", "treasurer"}}));
  EXPECT_EQ(session_->GetActiveTenant(), other_);

  struct Case {
    const char* name;
    std::string request;
    const char* text;
  };
  // The first three requests decode and are refused by the membership check, all with the same
  // text, so the answer does not tell an inactive membership from a missing one. The upper-case
  // entry needs a home id containing a lower-case letter; otherwise it would equal the real id and
  // be admitted. The last fails while decoding, before any lookup.
  const Case refused[] = {
      {"inactive membership", Json{{"tenantId", closed_}}.dump(), "forbidden"},
      {"not a membership", Json{{"tenantId", testsupport::UniqueName("t")}}.dump(), "forbidden"},
      {"other letter case", Json{{"tenantId", base::ToUpper(home_)}}.dump(), "forbidden"},
      {"not decodable", R"({"tenantId": 5})", "cannot decode field \"tenantId\": expected text, got 5"},
  };
  for (const Case& c : refused) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(ErrorText(controller_->SwitchCommunity(c.request)), c.text);
    EXPECT_EQ(session_->GetActiveTenant(), other_) << "a refused switch changes nothing";
  }

  // A missing community record is no ground for refusal: the membership is active, so the switch
  // succeeds with an empty name.
  auto unnamed = controller_->SwitchCommunity(Json{{"tenantId", unnamed_}}.dump());
  ASSERT_TRUE(unnamed) << ErrorText(unnamed);
  EXPECT_EQ((*unnamed)["tenantName"], "");
}

TEST_F(CommunityControllerTest, ACallBeforeTheStartHookStillHasItsDeadline) {
  // A wrapper that stops every call, noting the deadline it saw.
  auto probe = testsupport::fake::Refusing();
  // The wrapper's refusal comes back as the call's error, which proves that the probe ran and that
  // the empty request never reached the listing.
  probe->refusal = base::Error::New("stop");
  CommunityController c(s_.staff, s_.tenants, probe, nullptr, session_);
  const auto before = base::Context::Clock::now();
  EXPECT_EQ(ErrorText(c.ListMyCommunities("{}")), "stop");
  ASSERT_TRUE(probe->seen_deadline);
  EXPECT_GT(*probe->seen_deadline, before);
  // The clock is read again after the call, so a slow run cannot break the upper bound: a call
  // started at second 2 has its deadline at 32, and a check at second 3 allows up to 33.
  EXPECT_LE(*probe->seen_deadline, base::Context::Clock::now() + std::chrono::seconds(30));
}

}  // namespace
}  // namespace tolvia::adapters::controller
