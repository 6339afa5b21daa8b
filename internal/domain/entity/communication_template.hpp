#pragma once
// CommunicationTemplate: a message template (subject and body with placeholders).

#include <string>
#include <string_view>

#include "internal/base/error.hpp"
#include "internal/base/time.hpp"

namespace tolvia::domain::entity {

// "general", "receipt", "reminder" or "delinquency", compared exactly as written.
class TemplateCategory {
 public:
  TemplateCategory() = default;
  explicit TemplateCategory(std::string_view value) : value_(value) {}

  const std::string& String() const { return value_; }
  bool Valid() const;

  bool operator==(const TemplateCategory&) const = default;
  bool operator==(std::string_view text) const { return value_ == text; }

 private:
  std::string value_;
};

inline const TemplateCategory kTemplateCategoryGeneral{"general"};
inline const TemplateCategory kTemplateCategoryReceipt{"receipt"};
inline const TemplateCategory kTemplateCategoryReminder{"reminder"};
inline const TemplateCategory kTemplateCategoryDelinquency{"delinquency"};

class CommunicationTemplate {
 public:
  const std::string& ID() const { return id_; }
  const std::string& TenantID() const { return tenant_id_; }
  const std::string& Name() const { return name_; }
  const TemplateCategory& Category() const { return category_; }
  const std::string& SubjectRaw() const { return subject_raw_; }
  const std::string& BodyRaw() const { return body_raw_; }
  bool IsBuiltIn() const { return is_built_in_; }
  const std::string& CreatedBy() const { return created_by_; }
  base::Time CreatedAt() const { return created_at_; }
  base::Time UpdatedAt() const { return updated_at_; }

 private:
  friend class CommunicationTemplateBuilder;
  CommunicationTemplate() = default;

  std::string id_;
  std::string tenant_id_;
  std::string name_;
  TemplateCategory category_;
  std::string subject_raw_;
  std::string body_raw_;
  bool is_built_in_ = false;
  std::string created_by_;
  base::Time created_at_{};
  base::Time updated_at_{};
};

// Checks in order: "tenant id cannot be empty"; "template name cannot be empty";
// "template subject cannot be empty"; "template body cannot be empty"; not one of
// the four categories: "invalid template category"; "created by cannot be
// empty"; the sizes of CheckTemplateTexts; then a new identifier ("failed to
// generate uuid: %w"). Not built in; created at = updated at = now in UTC, whole
// seconds.
base::Result<CommunicationTemplate> NewCommunicationTemplate(
    std::string_view tenant_id, std::string_view name, std::string_view subject_raw,
    std::string_view body_raw, const TemplateCategory& category, std::string_view created_by);

// The bounds of a template's typed texts, for a new or an edited one: name and
// subject short texts, the body a long one (vo::CheckTextSize).
base::Status CheckTemplateTexts(std::string_view name, std::string_view subject_raw, std::string_view body_raw);

// Rebuilt from stored fields, no checks.
CommunicationTemplate ReconstructCommunicationTemplate(
    std::string id, std::string tenant_id, std::string name, TemplateCategory category,
    std::string subject_raw, std::string body_raw, bool is_built_in, std::string created_by,
    base::Time created_at, base::Time updated_at);

}  // namespace tolvia::domain::entity
