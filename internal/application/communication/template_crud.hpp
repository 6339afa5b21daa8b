#pragma once
// TemplateCRUD: the community's communication templates (create, get, list,
// update, delete) and the seeding of the three built-in ones.

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "internal/base/context.hpp"
#include "internal/base/error.hpp"
#include "internal/domain/entity/communication_template.hpp"
#include "internal/domain/entity/submission.hpp"

namespace tolvia::domain::repository {
class CommunicationTemplateRepository;
}

namespace tolvia::application::communication {

struct CreateTemplateInput {
  std::string TenantID;
  std::string Name;
  std::string Category;
  std::string SubjectRaw;
  std::string BodyRaw;
  std::string CreatedBy;
  // The form's submission key: the template's identifier is derived from it,
  // and a press again finds the template an earlier press of the same form
  // stored; a press with other data under the same key is refused
  // (domain::repository::ErrSubmissionChanged). None: a random identifier.
  std::optional<domain::entity::SubmissionKey> Submission;
};

struct UpdateTemplateInput {
  std::string ID;
  std::string TenantID;
  std::string Name;
  std::string Category;
  std::string SubjectRaw;
  std::string BodyRaw;
};

// One built-in template as it is seeded.
struct BuiltInTemplate {
  std::string_view name;
  std::string_view category;
  std::string_view subject;
  std::string_view body;
};
// "Recordatorio de cuota", "Aviso de morosidad", "Aviso general", in that order.
const std::vector<BuiltInTemplate>& BuiltInTemplates();

// The fixed errors of the template operations, compared by identity.
const base::Error& ErrInvalidTemplateCategory();   // "invalid template category"
const base::Error& ErrTemplateNameExists();        // "template with this name already exists"
const base::Error& ErrTemplateNotFound();          // "template not found"
const base::Error& ErrCannotDeleteBuiltIn();       // "cannot delete built-in template"
const base::Error& ErrTemplateRepoNotConfigured(); // "template repository not configured"

// Names compared as the same under Unicode simple case folding ("Aviso" and
// "AVISO", "Módulo" and "MÓDULO"); nothing is trimmed.
bool SameTemplateName(std::string_view a, std::string_view b);
// Lower case under Unicode case mapping.
std::string LowerName(std::string_view name);

class TemplateCRUD {
 public:
  explicit TemplateCRUD(std::shared_ptr<domain::repository::CommunicationTemplateRepository> repo);

  base::Result<domain::entity::CommunicationTemplate> CreateTemplate(const base::Context& ctx,
                                                                     const CreateTemplateInput& in) const;
  // Nothing (and no error) when the community has no template of that id.
  base::Result<std::optional<domain::entity::CommunicationTemplate>> GetTemplate(
      const base::Context& ctx, std::string_view tenant_id, std::string_view template_id) const;
  // Every template (empty category) or only those of the category, in the store's order.
  base::Result<std::vector<domain::entity::CommunicationTemplate>> ListTemplates(
      const base::Context& ctx, std::string_view tenant_id, std::string_view category) const;
  // The same checks as creation (category, name, subject and body not empty, no
  // other template of that name), then the record is replaced with updatedAt =
  // now; id, built-in flag, creator and creation time stay.
  base::Result<domain::entity::CommunicationTemplate> UpdateTemplate(const base::Context& ctx,
                                                                     const UpdateTemplateInput& in) const;
  base::Status DeleteTemplate(const base::Context& ctx, std::string_view tenant_id,
                              std::string_view template_id) const;
  // Creates the built-in templates whose names the community lacks (in any
  // letter case); answers how many were created, with the error that stopped it.
  std::pair<int, base::Status> SeedBuiltInTemplates(const base::Context& ctx, std::string_view tenant_id,
                                                    std::string_view created_by) const;

 private:
  std::shared_ptr<domain::repository::CommunicationTemplateRepository> repo_;
};

std::shared_ptr<TemplateCRUD> NewTemplateCRUD(
    std::shared_ptr<domain::repository::CommunicationTemplateRepository> repo);

}  // namespace tolvia::application::communication
