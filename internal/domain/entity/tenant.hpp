#pragma once
// Tenant: a community with its collection settings. Communities are created
// outside the system: there is no constructor, only the rebuild from storage.

#include <string>
#include <string_view>

#include "internal/base/error.hpp"

namespace tolvia::domain::entity {

inline constexpr int kDefaultDueDay = 5;
inline constexpr int kDefaultDelinquencyMonths = 3;

class Tenant {
 public:
  const std::string& TenantID() const { return id_; }
  const std::string& Name() const { return name_; }
  // The stored due day when it is 1..31, else 5.
  int DueDay() const;
  // The stored count when above 0, else 3.
  int DelinquencyMonths() const;
  const std::string& ReminderTemplate() const { return reminder_template_; }
  const std::string& DelinquencyTemplate() const { return delinquency_template_; }

  // An empty name: "tenant name cannot be empty".
  base::Status Rename(std::string_view name);
  // Checks in order, changing nothing unless all pass: "tenant name cannot be
  // empty"; "due day must be between 1 and 31"; "delinquency months must be
  // greater than zero". Then all five are replaced (empty texts included).
  base::Status UpdateSettings(std::string_view name, int due_day, int delinquency_months,
                              std::string_view reminder_template,
                              std::string_view delinquency_template);

 private:
  friend Tenant ReconstructTenant(std::string id, std::string name, int due_day,
                                  int delinquency_months, std::string reminder_template,
                                  std::string delinquency_template);
  Tenant() = default;

  std::string id_;
  std::string name_;
  int due_day_ = 0;
  int delinquency_months_ = 0;
  std::string reminder_template_;
  std::string delinquency_template_;
};

// Rebuilt from stored fields, no checks (stored values are kept as they are).
Tenant ReconstructTenant(std::string id, std::string name, int due_day, int delinquency_months,
                         std::string reminder_template, std::string delinquency_template);

}  // namespace tolvia::domain::entity
