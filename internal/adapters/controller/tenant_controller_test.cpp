// TenantController with its real use cases on the local services' table.

#include "internal/adapters/controller/tenant_controller.hpp"

#include <gtest/gtest.h>

#include "internal/testsupport/signin.hpp"
#include "internal/testsupport/account_store.hpp"
#include "internal/application/tenant/get_tenant.hpp"
#include "internal/application/tenant/update_tenant.hpp"
#include "internal/testsupport/services.hpp"
#include "internal/testsupport/fake/member_wrapper.hpp"

namespace tolvia::adapters::controller {
namespace {

using base::Json;
using domain::entity::kStaffRoleAdmin;
using domain::entity::kStaffRoleTreasurer;
using testsupport::ErrorText;

// Gives each test its own community in the test store and two wrappers, one admitting an
// administrator and one a treasurer of that community. The controller is built inside the tests,
// because which wrapper guards which call is part of what they check.
class TenantControllerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    TOLVIA_REQUIRE_SERVICES();
    auto store = testsupport::OpenTestStore();
    // Guards the dereference below; a fatal failure in SetUp also keeps the test body from
    // running.
    ASSERT_TRUE(store);
    s_ = *store;
    // Due day and delinquency months go in as 0 and 0, and the first test expects them to read
    // back as 5 and 3.
    tenant_ = testsupport::AddTenant(s_, "Los Pinos", 0, 0, "Recordatorio", "Aviso");
    admin_ = testsupport::fake::AdmitAs(*domain::entity::NewStaff(tenant_, "A", "a@example.com", kStaffRoleAdmin));
    treasurer_ = testsupport::fake::AdmitAs(*domain::entity::NewStaff(tenant_, "T", "t@example.com", kStaffRoleTreasurer));
  }

  // The first wrapper guards UpdateTenant and the second GetTenant. No logger is passed, so the
  // factory's null default applies.
  std::shared_ptr<TenantController> Controller(base::HandlerWrapperPtr admin, base::HandlerWrapperPtr staff) {
    return NewTenantController(application::tenant::NewGetTenant(s_.tenants),
                               application::tenant::NewUpdateTenant(s_.tenants), std::move(admin), std::move(staff));
  }

  base::Context ctx_;
  testsupport::TestStore s_;
  std::string tenant_;
  std::shared_ptr<testsupport::fake::MemberWrapper> admin_, treasurer_;
};

TEST_F(TenantControllerTest, ATreasurerReadsButOnlyAnAdministratorWrites) {
  auto as_treasurer = Controller(testsupport::fake::Refusing(), treasurer_);
  auto got = as_treasurer->GetTenant(R"({"token":"t"})");
  ASSERT_TRUE(got) << ErrorText(got);
  EXPECT_EQ(*got, (Json{{"tenantId", tenant_}, {"name", "Los Pinos"}, {"dueDay", 5}, {"delinquencyMonths", 3},
                        {"reminderTemplate", "Recordatorio"}, {"delinquencyTemplate", "Aviso"}}));
  // The values would pass validation (due day 5, 3 months), so the refusal can only come from the
  // wrapper in the administrator position.
  EXPECT_EQ(ErrorText(as_treasurer->UpdateTenant(R"({"name":"X","dueDay":5,"delinquencyMonths":3})")), "forbidden");
}

TEST_F(TenantControllerTest, SavingTwiceWithoutTemplatesKeepsThem) {
  auto c = Controller(admin_, admin_);
  // The second round saves over the result of the first, so a save that blanked the omitted
  // templates would show up in the expectations.
  for (int i = 0; i < 2; ++i) {
    auto saved = c->UpdateTenant(R"({"token":"t","name":"Los Pinos II","dueDay":28,"delinquencyMonths":12})");
    ASSERT_TRUE(saved) << ErrorText(saved);
    EXPECT_EQ((*saved)["reminderTemplate"], "Recordatorio");
    EXPECT_EQ((*saved)["delinquencyTemplate"], "Aviso");
    EXPECT_EQ((*saved)["dueDay"], 28);
  }
  // An empty string and null are different requests: "" overwrites the reminder text with nothing,
  // while null counts as not sent and keeps "Aviso".
  auto cleared = c->UpdateTenant(
      R"({"name":"Los Pinos II","dueDay":28,"delinquencyMonths":12,"reminderTemplate":"","delinquencyTemplate":null})");
  ASSERT_TRUE(cleared) << ErrorText(cleared);
  EXPECT_EQ((*cleared)["reminderTemplate"], "");
  EXPECT_EQ((*cleared)["delinquencyTemplate"], "Aviso");
}

TEST_F(TenantControllerTest, RefusalTexts) {
  auto c = Controller(admin_, admin_);
  // Each text is one KB over its limit: 11 * 1024 = 11264 bytes against 10240 for the name, and
  // 101 * 1024 = 103424 against 102400 for a template.
  const std::string long_name(11 * 1024, 'n');
  const std::string long_template(101 * 1024, 't');
  struct Case {
    std::string request;
    std::string text;
    std::string field;  // every refusal here is a validation error about this request key
  };
  // The first two cases fail while the request is decoded, the next three break a rule on a
  // well-formed value, and the last three exceed a size limit. Each changes one key of an
  // otherwise valid request, so the reported field is unambiguous.
  const std::vector<Case> cases = {
      {R"({"name":"X","dueDay":"5","delinquencyMonths":3})", "cannot decode field \"dueDay\": expected whole number, got string", "dueDay"},
      {R"({"name":"X","dueDay":5.5,"delinquencyMonths":3})", "cannot decode field \"dueDay\": expected whole number, got 5.5", "dueDay"},
      {R"({"name":"","dueDay":5,"delinquencyMonths":3})", "tenant name cannot be empty", "name"},
      {R"({"name":"X","dueDay":0,"delinquencyMonths":3})", "due day must be between 1 and 31", "dueDay"},
      {R"({"name":"X","dueDay":5,"delinquencyMonths":-1})", "delinquency months must be greater than zero", "delinquencyMonths"},
      {Json{{"name", long_name}, {"dueDay", 5}, {"delinquencyMonths", 3}}.dump(),
       "El campo «Nombre de la comunidad» supera el tamaño máximo de 10 KB.", "name"},
      {Json{{"name", "X"}, {"dueDay", 5}, {"delinquencyMonths", 3}, {"reminderTemplate", long_template}}.dump(),
       "El campo «Plantilla de recordatorio» supera el tamaño máximo de 100 KB.", "reminderTemplate"},
      {Json{{"name", "X"}, {"dueDay", 5}, {"delinquencyMonths", 3}, {"delinquencyTemplate", long_template}}.dump(),
       "El campo «Plantilla de morosidad» supera el tamaño máximo de 100 KB.", "delinquencyTemplate"},
  };
  for (const Case& k : cases) {
    // Cut to 80 characters because the oversized requests would otherwise flood the failure
    // output.
    SCOPED_TRACE(k.request.substr(0, 80));
    auto refused = c->UpdateTenant(k.request);
    EXPECT_EQ(ErrorText(refused), k.text);
    // Stops before error() is read from a result that holds a value.
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().Code(), base::ErrorCode::kValidation);
    EXPECT_EQ(refused.error().Field(), k.field);
  }
  // Most of the cases carry the name "X", so reading "Los Pinos" back shows that no refused
  // request was saved.
  auto got = c->GetTenant("{}");
  ASSERT_TRUE(got);
  EXPECT_EQ((*got)["name"], "Los Pinos");
}

}  // namespace
}  // namespace tolvia::adapters::controller
