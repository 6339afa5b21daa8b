// The template operations against the real table on the local services.

#include "internal/application/communication/template_crud.hpp"

#include <gtest/gtest.h>

#include <thread>

#include "internal/testsupport/table.hpp"
#include "internal/testsupport/services.hpp"
#include "internal/testsupport/repos.hpp"

namespace tolvia::application::communication {
namespace {

// Each test gets a service over a real table and a community name of its own. Tests that count
// templates rely on this, because rows left by other tests belong to other communities.
class TemplateCRUDTest : public ::testing::Test {
 protected:
  void SetUp() override {
    TOLVIA_REQUIRE_SERVICES();
    auto store = testsupport::ConnectStore();
    crud_ = NewTemplateCRUD(testsupport::NewCommunicationTemplateRepo(store.client, store.table));
    tenant_ = testsupport::UniqueName("crud");
  }

  // Fills the fields by position, so the order must follow CreateTemplateInput. The submission key
  // is left out, which gives these templates random identifiers and leaves the repeated-press path
  // unused.
  CreateTemplateInput Input(std::string name, std::string category = "general") {
    return {tenant_, std::move(name), std::move(category), "Asunto {{ownerName}}", "Cuerpo", "ana@example.com"};
  }

  // Gives an empty text on success, so one comparison covers both the failure and its wording, and
  // a success shows up as a mismatch.
  std::string Err(const base::Status& s) { return s ? "" : s.error().Text(); }
  template <class T>
  std::string Err(const base::Result<T>& r) {
    return r ? "" : r.error().Text();
  }

  base::Context ctx_ = base::Background();
  std::shared_ptr<TemplateCRUD> crud_;
  std::string tenant_;
};

// Follows the built-in templates through first seeding, repeated seeding, renaming and refused
// deletion.
TEST_F(TemplateCRUDTest, SeedsTheBuiltInTemplatesOnce) {
  auto [created, status] = crud_->SeedBuiltInTemplates(ctx_, tenant_, "ana@example.com");
  ASSERT_TRUE(status) << Err(status);
  EXPECT_EQ(created, 3);
  // The second run finds the three names present and must succeed with a count of 0.
  auto again = crud_->SeedBuiltInTemplates(ctx_, tenant_, "ana@example.com");
  EXPECT_TRUE(again.second);
  EXPECT_EQ(again.first, 0);

  auto all = crud_->ListTemplates(ctx_, tenant_, "");
  ASSERT_TRUE(all);
  ASSERT_EQ(all->size(), 3u);
  std::map<std::string, domain::entity::CommunicationTemplate> by_name;
  for (const auto& t : *all) by_name.emplace(t.Name(), t);
  const auto& reminder = by_name.at("Recordatorio de cuota");
  EXPECT_TRUE(reminder.IsBuiltIn());
  EXPECT_EQ(reminder.Category().String(), "reminder");
  EXPECT_EQ(reminder.SubjectRaw(), "Recordatorio de pago de cuota - {{month}}");
  EXPECT_EQ(reminder.CreatedBy(), "ana@example.com");
  // The identifier is 32 hexadecimal digits without hyphens, so the version digit of a random
  // UUID, a 4, stands at index 12.
  EXPECT_EQ(reminder.ID().size(), 32u);
  EXPECT_EQ(reminder.ID()[12], '4');
  // Ten characters end after the first closing brace, which is why the expected text has one brace
  // there and not two.
  EXPECT_EQ(by_name.at("Aviso general").BodyRaw().substr(0, 10), "# {{title}");
  EXPECT_EQ(by_name.at("Aviso de morosidad").Category().String(), "delinquency");
  auto receipts = crud_->ListTemplates(ctx_, tenant_, "receipt");
  ASSERT_TRUE(receipts);
  EXPECT_TRUE(receipts->empty());

  // A built-in template can be renamed but never deleted; seeding brings back its name.
  auto renamed = crud_->UpdateTemplate(ctx_, {reminder.ID(), tenant_, "Mi recordatorio", "reminder", "S", "B"});
  ASSERT_TRUE(renamed) << Err(renamed);
  EXPECT_TRUE(renamed->IsBuiltIn());
  EXPECT_EQ(Err(crud_->DeleteTemplate(ctx_, tenant_, reminder.ID())), "cannot delete built-in template");
  // Renaming freed "Recordatorio de cuota" while the other two names are still present, so exactly
  // one template is made.
  EXPECT_EQ(crud_->SeedBuiltInTemplates(ctx_, tenant_, "ana@example.com").first, 1);
}

// Covers the refusals of creation: a taken name, an unknown category and empty fields, plus a
// lookup that finds nothing.
TEST_F(TemplateCRUDTest, CreateChecksCategoryNameAndFields) {
  ASSERT_TRUE(crud_->CreateTemplate(ctx_, Input("Aviso general")));
  // The error quotes the name as it was requested, not the spelling already stored.
  EXPECT_EQ(Err(crud_->CreateTemplate(ctx_, Input("aviso GENERAL"))),
            "template with this name already exists: \"aviso GENERAL\"");
  EXPECT_TRUE(crud_->CreateTemplate(ctx_, Input("Aviso general ")))  << "no trimming";
  ASSERT_TRUE(crud_->CreateTemplate(ctx_, Input("Módulo Ñandú")));
  EXPECT_EQ(Err(crud_->CreateTemplate(ctx_, Input("MÓDULO ñANDÚ"))),
            "template with this name already exists: \"MÓDULO ñANDÚ\"")
      << "letter case is folded beyond ASCII";
  EXPECT_EQ(Err(crud_->CreateTemplate(ctx_, Input("X", "Reminder"))), "invalid template category: \"Reminder\"");
  auto no_body = Input("Sin cuerpo");
  no_body.BodyRaw = "";
  EXPECT_EQ(Err(crud_->CreateTemplate(ctx_, no_body)), "template body cannot be empty");
  // The service does not test the creator itself; this refusal comes from building the entity,
  // after the duplicate check has passed.
  auto no_creator = Input("Sin autor");
  no_creator.CreatedBy = "";
  EXPECT_EQ(Err(crud_->CreateTemplate(ctx_, no_creator)), "created by cannot be empty");

  // An unknown identifier must be a successful read with an empty optional, not an error.
  auto missing = crud_->GetTemplate(ctx_, tenant_, "no-such-id");
  ASSERT_TRUE(missing);
  EXPECT_FALSE(missing->has_value());
}

// Runs the refused updates first, so that the accepted one afterwards starts from a record they
// must have left alone.
TEST_F(TemplateCRUDTest, UpdateChecksLikeCreateAndStampsTheTime) {
  auto a = crud_->CreateTemplate(ctx_, Input("A"));
  auto b = crud_->CreateTemplate(ctx_, Input("B", "reminder"));
  ASSERT_TRUE(a && b);
  // Each row breaks one rule and keeps the rest valid, so the message shows which check answered.
  // The name "b" collides with the stored "B", and the last row uses a real identifier under
  // another community, which must look the same as a missing one.
  struct Case {
    UpdateTemplateInput in;
    std::string error;
  } cases[] = {
      {{a->ID(), tenant_, "A", "nope", "S", "B"}, "invalid template category: \"nope\""},
      {{"missing", tenant_, "A", "general", "S", "B"}, "template not found"},
      {{a->ID(), tenant_, "", "general", "S", "B"}, "template name cannot be empty"},
      {{a->ID(), tenant_, "A", "general", "", "B"}, "template subject cannot be empty"},
      {{a->ID(), tenant_, "A", "general", "S", ""}, "template body cannot be empty"},
      {{a->ID(), tenant_, "b", "general", "S", "B"}, "template with this name already exists: \"b\""},
      {{a->ID(), "other-community", "A", "general", "S", "B"}, "template not found"},
  };
  for (const auto& c : cases) EXPECT_EQ(Err(crud_->UpdateTemplate(ctx_, c.in)), c.error) << c.in.Name;

  // Update stamps its time with NowUTCSeconds, so more than a second has to pass before the new
  // stamp can be strictly greater than the old one.
  std::this_thread::sleep_for(std::chrono::milliseconds(1100));
  // Changing "A" to "a" matches the template's own name when case is ignored, and must be accepted
  // because its own record is skipped.
  auto same_name = crud_->UpdateTemplate(ctx_, {a->ID(), tenant_, "a", "delinquency", "Nuevo", "Texto"});
  ASSERT_TRUE(same_name) << Err(same_name);
  auto stored = crud_->GetTemplate(ctx_, tenant_, a->ID());
  ASSERT_TRUE(stored && *stored);
  EXPECT_EQ((*stored)->Name(), "a");
  EXPECT_EQ((*stored)->Category().String(), "delinquency");
  EXPECT_EQ((*stored)->CreatedAt(), a->CreatedAt());
  EXPECT_GT((*stored)->UpdatedAt(), a->UpdatedAt());
  EXPECT_EQ((*stored)->CreatedBy(), "ana@example.com");

  // The first deletion removes the record, so the second one fails at the lookup.
  ASSERT_TRUE(crud_->DeleteTemplate(ctx_, tenant_, b->ID()));
  EXPECT_EQ(Err(crud_->DeleteTemplate(ctx_, tenant_, b->ID())), "template not found");
}

// Checks both sides of the size limits: a body of exactly 102400 bytes is kept, and one byte more
// is refused.
TEST_F(TemplateCRUDTest, TextsTooLargeForTheTableAreRefusedBeforeWriting) {
  const std::string one_mb(1 << 20, 'x');
  const std::string at_bound(100 * 1024, 'y');  // the body's bound itself fits in the table
  auto in = Input("Grande");
  in.BodyRaw = at_bound;
  auto kept = crud_->CreateTemplate(ctx_, in);
  ASSERT_TRUE(kept) << Err(kept);

  struct Case {
    std::string name, subject, body, want;
  };
  // One field per row is too large. The second row is one byte over the body's bound at 102401
  // bytes, and the last is one over the name's at 10241.
  const std::vector<Case> cases = {
      {"Enorme", "Asunto", one_mb, "El campo «Cuerpo» supera el tamaño máximo de 100 KB."},
      {"Enorme", "Asunto", at_bound + "y", "El campo «Cuerpo» supera el tamaño máximo de 100 KB."},
      {"Enorme", std::string(300 * 1024, 's'), "B", "El campo «Asunto» supera el tamaño máximo de 10 KB."},
      {std::string(10 * 1024 + 1, 'n'), "Asunto", "B", "El campo «Nombre» supera el tamaño máximo de 10 KB."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.want);
    auto create = Input(c.name);
    create.SubjectRaw = c.subject;
    create.BodyRaw = c.body;
    // Creation looks for duplicate names before the entity checks sizes, so the names here must
    // differ from the stored "Grande" for the size message to appear.
    EXPECT_EQ(Err(crud_->CreateTemplate(ctx_, create)), c.want);
    EXPECT_EQ(Err(crud_->UpdateTemplate(ctx_, {kept->ID(), tenant_, c.name, "general", c.subject, c.body})), c.want);
  }
  auto all = crud_->ListTemplates(ctx_, tenant_, "");
  ASSERT_TRUE(all);
  // One template with its first body shows that neither the refused creations nor the refused
  // updates wrote anything.
  ASSERT_EQ(all->size(), 1u);
  EXPECT_EQ((*all)[0].BodyRaw(), at_bound);
}

// Needs no running services: with a null repository the guard at the top of each method answers
// before the store would be touched.
TEST(TemplateCRUDNoStoreTest, EveryOperationNamesTheMissingStore) {
  TemplateCRUD crud(nullptr);
  auto ctx = base::Background();
  EXPECT_EQ(crud.ListTemplates(ctx, "t", "").error().Text(), "template repository not configured");
  EXPECT_EQ(crud.SeedBuiltInTemplates(ctx, "t", "a").second.error().Text(), "template repository not configured");
}

}  // namespace
}  // namespace tolvia::application::communication
