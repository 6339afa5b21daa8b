/*
 * Builds communication templates along two paths that meet in one builder. New templates pass the
 * emptiness, category and size checks, then get a fresh identifier and a creation time. Stored
 * ones are put back together without checks. The entity has no setters, so its fields are filled
 * here through the builder's friend access.
 */
#include "internal/domain/entity/communication_template.hpp"

#include "internal/domain/entity/uuid.hpp"
#include "internal/domain/vo/text_size.hpp"

namespace tolvia::domain::entity {

// An exact, case-sensitive match: "General" and the empty default value are both invalid.
bool TemplateCategory::Valid() const {
  return value_ == "general" || value_ == "receipt" || value_ == "reminder" ||
         value_ == "delinquency";
}

// The friend that can reach the private constructor and fields; it checks nothing, so callers must
// validate first.
class CommunicationTemplateBuilder {
 public:
  static CommunicationTemplate Make(std::string id, std::string tenant_id, std::string name,
                                    TemplateCategory category, std::string subject_raw,
                                    std::string body_raw, bool is_built_in,
                                    std::string created_by, base::Time created_at,
                                    base::Time updated_at) {
    CommunicationTemplate t;
    t.id_ = std::move(id);
    t.tenant_id_ = std::move(tenant_id);
    t.name_ = std::move(name);
    t.category_ = std::move(category);
    t.subject_raw_ = std::move(subject_raw);
    t.body_raw_ = std::move(body_raw);
    t.is_built_in_ = is_built_in;
    t.created_by_ = std::move(created_by);
    t.created_at_ = created_at;
    t.updated_at_ = updated_at;
    return t;
  }
};

base::Status CheckTemplateTexts(std::string_view name, std::string_view subject_raw, std::string_view body_raw) {
  // The first text over its bound decides the error, in the order name, subject, body. Empty texts
  // are not this function's concern; NewCommunicationTemplate refuses them itself.
  TOLVIA_TRY(vo::CheckTextSize("Nombre", name, vo::kShortTextKB, "name"));
  TOLVIA_TRY(vo::CheckTextSize("Asunto", subject_raw, vo::kShortTextKB, "subject"));
  return vo::CheckTextSize("Cuerpo", body_raw, vo::kLongTextKB, "body");
}

base::Result<CommunicationTemplate> NewCommunicationTemplate(
    std::string_view tenant_id, std::string_view name, std::string_view subject_raw,
    std::string_view body_raw, const TemplateCategory& category, std::string_view created_by) {
  if (tenant_id.empty()) return base::Fail("tenant id cannot be empty");
  // Faults in what the user typed carry base::Invalid with the field's name; a missing tenant or
  // creator below is a plain failure with no field.
  if (name.empty()) return base::Fail(base::Invalid("name"), "template name cannot be empty");
  if (subject_raw.empty()) return base::Fail(base::Invalid("subject"), "template subject cannot be empty");
  if (body_raw.empty()) return base::Fail(base::Invalid("body"), "template body cannot be empty");
  if (!category.Valid()) return base::Fail(base::Invalid("category"), "invalid template category");
  if (created_by.empty()) return base::Fail("created by cannot be empty");
  TOLVIA_TRY(CheckTemplateTexts(name, subject_raw, body_raw));
  // Generated after the checks, so refused input draws no identifier.
  TOLVIA_TRY_ASSIGN(auto id, NewUUID());
  // Read once and used for both times; two readings could fall in different seconds and make a new
  // template look edited.
  const base::Time now = base::NowUTCSeconds();
  return CommunicationTemplateBuilder::Make(std::move(id), std::string(tenant_id),
                                            std::string(name), category,
                                            std::string(subject_raw), std::string(body_raw), false,
                                            std::string(created_by), now, now);
}

CommunicationTemplate ReconstructCommunicationTemplate(
    std::string id, std::string tenant_id, std::string name, TemplateCategory category,
    std::string subject_raw, std::string body_raw, bool is_built_in, std::string created_by,
    base::Time created_at, base::Time updated_at) {
  return CommunicationTemplateBuilder::Make(std::move(id), std::move(tenant_id), std::move(name),
                                            std::move(category), std::move(subject_raw),
                                            std::move(body_raw), is_built_in,
                                            std::move(created_by), created_at, updated_at);
}

}  // namespace tolvia::domain::entity
