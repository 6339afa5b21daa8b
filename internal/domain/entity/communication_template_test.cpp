/*
 * Tests the template constructor's rules and their order, the fields of a new template, the
 * unchecked rebuild from stored fields and the category names. Error cases run from a table in
 * which success is written as an empty error text.
 */
#include "internal/domain/entity/communication_template.hpp"
#include "internal/testsupport/error_text.hpp"

#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

namespace tolvia::domain::entity {
namespace {

using testsupport::ErrorText;

TEST(NewCommunicationTemplateTest, RulesInOrder) {
  struct Case {
    std::string name, tenant, tname, subject, body, category, created_by, want_error;
  };
  // Each failing row except the last one also breaks a later rule, so a reordered check would show
  // up as a different text. The row for an empty subject, for instance, also has an empty body and
  // the unknown category "x".
  const std::vector<Case> cases = {
      {"empty tenant", "", "", "", "", "x", "", "tenant id cannot be empty"},
      {"empty name", "t1", "", "", "", "x", "", "template name cannot be empty"},
      {"empty subject before invalid category", "t1", "Aviso", "", "", "x", "", "template subject cannot be empty"},
      {"empty body", "t1", "Aviso", "Hola", "", "x", "", "template body cannot be empty"},
      {"invalid category", "t1", "Aviso", "Hola", "Cuerpo", "General", "", "invalid template category"},
      {"empty creator", "t1", "Aviso", "Hola", "Cuerpo", "general", "", "created by cannot be empty"},
      {"valid", "t1", "Aviso", "Hola {{nombre}}", "Cuerpo", "delinquency", "a@x.com", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(ErrorText(NewCommunicationTemplate(c.tenant, c.tname, c.subject, c.body,
                                                 TemplateCategory(c.category), c.created_by)),
              c.want_error);
  }
}

TEST(NewCommunicationTemplateTest, Fields) {
  const base::Time before = base::NowUTCSeconds();
  auto t = NewCommunicationTemplate("t1", "Recordatorio", "Pago de {{mes}}", "Estimado {{nombre}}",
                                    kTemplateCategoryReminder, "admin@x.com");
  ASSERT_TRUE(t);
  // The identifier is 32 lower-case hex digits without dashes: 12, the version digit 4, 3 more, a
  // variant digit from 8 to b, then 15.
  EXPECT_TRUE(std::regex_match(t->ID(), std::regex("^[0-9a-f]{12}4[0-9a-f]{3}[89ab][0-9a-f]{15}$")));
  EXPECT_EQ(t->TenantID(), "t1");
  EXPECT_EQ(t->Name(), "Recordatorio");
  EXPECT_EQ(t->Category(), kTemplateCategoryReminder);
  // Placeholders are stored as typed; nothing is filled in when the template is made.
  EXPECT_EQ(t->SubjectRaw(), "Pago de {{mes}}");
  EXPECT_EQ(t->BodyRaw(), "Estimado {{nombre}}");
  EXPECT_FALSE(t->IsBuiltIn());
  EXPECT_EQ(t->CreatedBy(), "admin@x.com");
  EXPECT_GE(t->CreatedAt(), before);
  EXPECT_EQ(t->CreatedAt(), base::TruncateToSeconds(t->CreatedAt()));
  // Both times come from one clock reading, so they are equal, not merely close.
  EXPECT_EQ(t->CreatedAt(), t->UpdatedAt());
}

TEST(CommunicationTemplateTest, Reconstruct) {
  const base::Time created = base::FromUnixSeconds(10), updated = base::FromUnixSeconds(20);
  // An identifier that is no UUID and an empty creator are accepted here, though
  // NewCommunicationTemplate would never produce the first and refuses the second.
  CommunicationTemplate t = ReconstructCommunicationTemplate(
      "builtin-receipt", "t1", "Recibo", kTemplateCategoryReceipt, "S", "B", true, "", created,
      updated);
  EXPECT_EQ(t.ID(), "builtin-receipt");
  EXPECT_EQ(t.TenantID(), "t1");
  EXPECT_EQ(t.Name(), "Recibo");
  EXPECT_EQ(t.Category(), kTemplateCategoryReceipt);
  EXPECT_EQ(t.SubjectRaw(), "S");
  EXPECT_EQ(t.BodyRaw(), "B");
  EXPECT_TRUE(t.IsBuiltIn());
  EXPECT_EQ(t.CreatedBy(), "");
  EXPECT_EQ(t.CreatedAt(), created);
  EXPECT_EQ(t.UpdatedAt(), updated);
}

TEST(TemplateCategoryTest, Valid) {
  for (const char* s : {"general", "receipt", "reminder", "delinquency"}) {
    EXPECT_TRUE(TemplateCategory(s).Valid()) << s;
  }
  // Near misses: wrong case, empty, an unknown word and a known word with one letter added.
  for (const char* s : {"General", "", "notice", "receipts"}) {
    EXPECT_FALSE(TemplateCategory(s).Valid()) << s;
  }
}

}  // namespace
}  // namespace tolvia::domain::entity
