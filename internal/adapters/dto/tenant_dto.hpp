/*
 * Decodes a change of community settings and encodes the settings as they stand. The two templates
 * are optional in the request and plain texts in the answer, so only the request can say that a
 * text was not sent.
 */
#pragma once
// Records of the community-settings controller.

#include <optional>
#include <string>

#include "internal/adapters/dto/decode.hpp"
#include "internal/base/json.hpp"

namespace tolvia::adapters::dto {

struct UpdateTenantRequest {
  std::string name;
  int due_day = 0;
  int delinquency_months = 0;
  // Absent (key missing or null): keep the stored text.
  std::optional<std::string> reminder_template;
  std::optional<std::string> delinquency_template;
};

inline void from_json(const base::Json& j, UpdateTenantRequest& r) {
  ReadField(j, "name", r.name);
  ReadField(j, "dueDay", r.due_day);
  ReadField(j, "delinquencyMonths", r.delinquency_months);
  // ReadField leaves plain text behind, in which a missing key and an empty one look alike, so the
  // key is looked up again. With "reminderTemplate": "" the optional holds an empty text; with
  // null or no key, out is not touched and a freshly made request keeps it unset.
  auto read_optional = [&j](std::string_view key, std::optional<std::string>& out) {
    std::string text;
    ReadField(j, key, text);
    auto it = j.find(key);
    if (it != j.end() && !it->is_null()) out = std::move(text);
  };
  read_optional("reminderTemplate", r.reminder_template);
  read_optional("delinquencyTemplate", r.delinquency_template);
}

// Every key always present.
struct TenantResponse {
  std::string tenant_id;
  std::string name;
  int due_day = 0;
  int delinquency_months = 0;
  std::string reminder_template;
  std::string delinquency_template;
};

inline base::Json ToJson(const TenantResponse& r) {
  return base::Json{{"tenantId", r.tenant_id},
                    {"name", r.name},
                    {"dueDay", r.due_day},
                    {"delinquencyMonths", r.delinquency_months},
                    {"reminderTemplate", r.reminder_template},
                    {"delinquencyTemplate", r.delinquency_template}};
}

}  // namespace tolvia::adapters::dto
