// StaffController with its real use cases on the local services' table; the
// user pool and the e-mail sender are test doubles.

#include "internal/testsupport/refusal.hpp"
#include "internal/adapters/controller/staff_controller.hpp"

#include <gtest/gtest.h>

#include "internal/testsupport/signin.hpp"
#include "internal/testsupport/fake/email_sender.hpp"
#include "internal/testsupport/fake/member_wrapper.hpp"
#include "internal/testsupport/fake/user_pool.hpp"
#include "internal/testsupport/account_store.hpp"
#include "internal/application/staff/staff.hpp"
#include "internal/testsupport/services.hpp"

namespace tolvia::adapters::controller {
namespace {

namespace staff = application::staff;
using base::Json;
using domain::entity::kStaffRoleAdmin;
using domain::entity::kStaffRoleTreasurer;
using testsupport::ErrorText;
using testsupport::UniqueEmail;

// Calls StaffController with JSON text, compares its answers and refusals, then reads the table or
// the sender to see what really changed. SetUp stores one tenant with two members: me_, an admin
// whom the wrapper double admits as the caller, and other_, a treasurer the commands act on. The
// use cases and the tests share s_, pool_ and sender_, so a test sees a use case's effects
// directly. With me_ as the one admin, the last-administrator refusal can be reached without
// further setup.
class StaffControllerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    TOLVIA_REQUIRE_SERVICES();
    auto store = testsupport::OpenTestStore();
    ASSERT_TRUE(store);
    s_ = *store;
    pool_ = std::make_shared<testsupport::fake::UserPool>();
    sender_ = std::make_shared<testsupport::fake::EmailSender>();
    // Add reads tenant_ and pool_, so both must be set before the first member is stored.
    tenant_ = testsupport::AddTenant(s_, "Villa");
    me_ = Add("Yo Admin", kStaffRoleAdmin);
    other_ = Add("Otra Persona", kStaffRoleTreasurer);
    // The wrapper takes a membership, while Add returns an address, so the stored entity is read
    // back. The check below covers both a failed read and a member not found.
    auto me = s_.staff->FindByTenantAndEmail(ctx_, tenant_, me_);
    ASSERT_TRUE(me && me->has_value());
    controller_ = NewStaffController(UseCases(), testsupport::fake::AdmitAs(**me));
  }

  // Stores the membership and puts the role into the pool double as a group of the same name, so
  // table and pool agree before a use case changes them. It uses EXPECT because a fatal assertion
  // needs a void function.
  std::string Add(const std::string& name, const domain::entity::StaffRole& role) {
    const std::string email = UniqueEmail("m");
    EXPECT_TRUE(s_.staff->Create(ctx_, *domain::entity::NewStaff(tenant_, name, email, role)));
    pool_->accounts[email].groups.insert(role.String());
    return email;
  }

  StaffUseCases UseCases() {
    StaffUseCases uc;
    uc.create_staff = staff::NewCreateStaff(s_.staff, s_.tenants, pool_, pool_, sender_, s_.notifications);
    uc.list_staff_by_tenant = staff::NewListStaffByTenant(s_.staff);
    uc.change_staff_role = staff::NewChangeStaffRole(s_.staff, pool_);
    uc.deactivate_staff = staff::NewDeactivateStaff(s_.staff, pool_);
    uc.delete_staff = staff::NewDeleteStaff(s_.staff, pool_, pool_);
    uc.reset_staff_password = staff::NewResetStaffPassword(s_.staff, s_.tenants, pool_, sender_);
    return uc;
  }

  base::Context ctx_;
  testsupport::TestStore s_;
  std::shared_ptr<testsupport::fake::UserPool> pool_;
  std::shared_ptr<testsupport::fake::EmailSender> sender_;
  std::string tenant_, me_, other_;
  std::shared_ptr<StaffController> controller_;
};

TEST_F(StaffControllerTest, ListAnswersTheMembersAsStored) {
  auto res = controller_->ListStaff(R"({"token":"t"})");
  ASSERT_TRUE(res) << ErrorText(res);
  ASSERT_EQ((*res)["staff"].size(), 2u);
  // Rows are told apart by address, so the test relies on no order.
  for (const auto& m : (*res)["staff"]) {
    EXPECT_EQ(m["tenantName"], "");
    EXPECT_FALSE(m.contains("communities"));
    EXPECT_FALSE(m.contains("activeTenantId"));
    if (m["email"] == other_) {
      // Comparing the whole object also fails on a key that is not listed here.
      EXPECT_EQ(m, (Json{{"name", "Otra Persona"}, {"email", other_}, {"role", "treasurer"}, {"status", "active"},
                         {"tenantName", ""}}));
    }
  }
}

TEST_F(StaffControllerTest, NobodyActsOnTheirOwnMembership) {
  struct Case {
    const char* method;
    const char* text;
  };
  const Case cases[] = {
      {"DeactivateStaff", "cannot deactivate yourself"},
      {"DeleteStaff", "cannot delete yourself"},
      {"ResetStaffPassword", "No puedes restablecer tu propia contraseña"},
  };
  // The calls go by method name, with the arguments in an array, so the name bindings are tested
  // too. The address is sent in upper case: the self check must still recognise the caller.
  auto bound = BindStaffController(controller_);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.method);
    auto res = testsupport::CallBound(bound, c.method, Json::array({Json{{"token", "t"}, {"email", base::ToUpper(me_)}}}));
    EXPECT_EQ(ErrorText(res), c.text);
  }
  // One read settles both refusals: the member still exists, so it was not deleted, and is active,
  // so it was not deactivated.
  auto member = s_.staff->FindByTenantAndEmail(ctx_, tenant_, me_);
  ASSERT_TRUE(member && member->has_value());
  EXPECT_EQ((*member)->Status().String(), "active");
  // Changing one's own role is refused only by the last-administrator rule.
  EXPECT_EQ(ErrorText(controller_->ChangeStaffRole(Json{{"email", me_}, {"newRole", "treasurer"}}.dump())),
            "staff: community must retain at least one active admin");
}

TEST_F(StaffControllerTest, CommandsAnswerSuccessAndTheResetMailsTheMember) {
  const Json ok{{"success", true}};
  // The order matters: each command needs the membership that the deletion removes, and the sender
  // is checked while the reset is the one command that has run.
  EXPECT_EQ(*controller_->ResetStaffPassword(Json{{"email", other_}}.dump()), ok);
  ASSERT_EQ(sender_->sent.size(), 1u);
  EXPECT_EQ(sender_->sent[0].kind, "password-reset");
  EXPECT_EQ(*controller_->ChangeStaffRole(Json{{"email", other_}, {"newRole", "admin"}}.dump()), ok);
  EXPECT_EQ(*controller_->DeactivateStaff(Json{{"email", other_}}.dump()), ok);
  EXPECT_EQ(*controller_->DeleteStaff(Json{{"email", other_}}.dump()), ok);
  EXPECT_EQ(ErrorText(controller_->DeleteStaff(Json{{"email", other_}}.dump())), "staff not found");
  EXPECT_EQ(ErrorText(controller_->ChangeStaffRole(R"({"email": ["x"]})")),
            "cannot decode field \"email\": expected text, got array");

  const std::string email = UniqueEmail("nuevo");
  // The address goes in upper case and must come back as UniqueEmail spelled it, so creation has
  // to normalise it.
  auto created = controller_->CreateStaff(Json{{"name", "Nuevo"}, {"email", base::ToUpper(email)}, {"role", "treasurer"}}.dump());
  ASSERT_TRUE(created) << ErrorText(created);
  EXPECT_EQ(*created, (Json{{"name", "Nuevo"}, {"email", email}, {"role", "treasurer"}, {"status", "active"}}));
}

// Each refusal the request causes answers its kind and the request key to blame;
// none of them is "forbidden", which would end the caller's session.
TEST_F(StaffControllerTest, RefusalsCarryTheirKindAndTheRequestsField) {
  const auto kValidation = base::ErrorCode::kValidation;
  // Two refused creations use this address, so one lookup at the end covers both.
  const std::string fresh = UniqueEmail("nuevo");
  // A braced list is evaluated from left to right, so these calls have all run before
  // ExpectRefusals looks at them. Each is expected to be refused, which leaves me_ the sole admin
  // when its case runs. An empty last value means that no request key is blamed. The long name has
  // 11 * 1024 = 11264 characters.
  const std::vector<RefusalCase> cases = {
      {"unknown role", controller_->CreateStaff(Json{{"name", "N"}, {"email", fresh}, {"role", "jefe"}}.dump()),
       kValidation, "role"},
      {"malformed address", controller_->CreateStaff(Json{{"name", "N"}, {"email", "no-at"}, {"role", "admin"}}.dump()),
       kValidation, "email"},
      {"long name",
       controller_->CreateStaff(Json{{"name", std::string(11 * 1024, 'n')}, {"email", fresh}, {"role", "admin"}}.dump()),
       kValidation, "name"},
      {"address of a member", controller_->CreateStaff(Json{{"name", "N"}, {"email", other_}, {"role", "admin"}}.dump()),
       base::ErrorCode::kConflict, "email"},
      {"unknown new role", controller_->ChangeStaffRole(Json{{"email", other_}, {"newRole", "jefe"}}.dump()),
       kValidation, "newRole"},
      {"last administrator", controller_->ChangeStaffRole(Json{{"email", me_}, {"newRole", "treasurer"}}.dump()),
       base::ErrorCode::kConflict, ""},
      {"unknown member", controller_->DeactivateStaff(Json{{"email", UniqueEmail("nadie")}}.dump()),
       base::ErrorCode::kNotFound, ""},
      {"deactivating oneself", controller_->DeactivateStaff(Json{{"email", me_}}.dump()), kValidation, "email"},
      {"deleting oneself", controller_->DeleteStaff(Json{{"email", me_}}.dump()), kValidation, "email"},
      {"resetting oneself", controller_->ResetStaffPassword(Json{{"email", me_}}.dump()), kValidation, "email"},
  };
  ExpectRefusals(cases);
  auto kept = s_.staff->FindByTenantAndEmail(ctx_, tenant_, fresh);
  ASSERT_TRUE(kept);
  EXPECT_FALSE(kept->has_value()) << "no refused member was created";
}

TEST_F(StaffControllerTest, ATreasurerIsRefusedByTheWrapper) {
  auto refused = NewStaffController(UseCases(), testsupport::fake::Refusing());
  EXPECT_EQ(ErrorText(refused->ListStaff("{}")), "forbidden");
  EXPECT_EQ(ErrorText(refused->ResetStaffPassword(Json{{"email", other_}}.dump())), "forbidden");
  // No mail shows that the reset was stopped before it reached the sender.
  EXPECT_TRUE(sender_->sent.empty());
}

}  // namespace
}  // namespace tolvia::adapters::controller
