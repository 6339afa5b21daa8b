/*
 * Holds the rules of a community's settings. Values from storage enter unchecked, and the two
 * numeric getters replace unusable ones with defaults on reading, while changes made through the
 * setters are checked before anything is written.
 */
#include "internal/domain/entity/tenant.hpp"
#include "internal/domain/vo/text_size.hpp"

namespace tolvia::domain::entity {

Tenant ReconstructTenant(std::string id, std::string name, int due_day, int delinquency_months,
                         std::string reminder_template, std::string delinquency_template) {
  Tenant t;
  t.id_ = std::move(id);
  t.name_ = std::move(name);
  t.due_day_ = due_day;
  t.delinquency_months_ = delinquency_months;
  t.reminder_template_ = std::move(reminder_template);
  t.delinquency_template_ = std::move(delinquency_template);
  return t;
}

// The fallback leaves the stored value alone: a stored 45 reads as 5 but stays 45 until
// UpdateSettings replaces it.
int Tenant::DueDay() const {
  return (due_day_ >= 1 && due_day_ <= 31) ? due_day_ : kDefaultDueDay;
}

int Tenant::DelinquencyMonths() const {
  return delinquency_months_ > 0 ? delinquency_months_ : kDefaultDelinquencyMonths;
}

base::Status Tenant::Rename(std::string_view name) {
  if (name.empty()) return base::Fail(base::Invalid("name"), "tenant name cannot be empty");
  // TOLVIA_TRY returns the refusal at once, so the assignment must stay below it for a refused
  // name to leave the old one.
  TOLVIA_TRY(vo::CheckTextSize("Nombre de la comunidad", name, vo::kShortTextKB, "name"));
  name_ = std::string(name);
  return base::Ok();
}

base::Status Tenant::UpdateSettings(std::string_view name, int due_day, int delinquency_months,
                                    std::string_view reminder_template,
                                    std::string_view delinquency_template) {
  if (name.empty()) return base::Fail(base::Invalid("name"), "tenant name cannot be empty");
  if (due_day < 1 || due_day > 31) return base::Fail(base::Invalid("dueDay"), "due day must be between 1 and 31");
  if (delinquency_months <= 0) {
    return base::Fail(base::Invalid("delinquencyMonths"), "delinquency months must be greater than zero");
  }
  // Sizes are checked after the three basic rules, so an oversized name together with due day 0 is
  // refused for the due day.
  TOLVIA_TRY(vo::CheckTextSize("Nombre de la comunidad", name, vo::kShortTextKB, "name"));
  TOLVIA_TRY(vo::CheckTextSize("Plantilla de recordatorio", reminder_template, vo::kLongTextKB, "reminderTemplate"));
  TOLVIA_TRY(vo::CheckTextSize("Plantilla de morosidad", delinquency_template, vo::kLongTextKB, "delinquencyTemplate"));
  // From here on nothing returns a refusal; a new check belongs above this line, or a refused call
  // would leave the settings half replaced.
  name_ = std::string(name);
  due_day_ = due_day;
  delinquency_months_ = delinquency_months;
  reminder_template_ = std::string(reminder_template);
  delinquency_template_ = std::string(delinquency_template);
  return base::Ok();
}

}  // namespace tolvia::domain::entity
