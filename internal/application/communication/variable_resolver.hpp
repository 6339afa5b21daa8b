#pragma once
// Placeholders of communications ("{{ownerName}}") and their values for one
// house. The residence, the community and the house's payments are read only
// when a name needs them; free-form values given with the request always win.
// "The current month" is that of the configured clock in its time zone, the
// same month the reminders and notices work on.

#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "internal/base/context.hpp"
#include "internal/base/error.hpp"
#include "internal/base/time.hpp"
#include "internal/domain/entity/payment.hpp"

namespace tolvia::domain::repository {
class PaymentRepository;
class ResidenceRepository;
class TenantRepository;
}  // namespace tolvia::domain::repository
namespace tolvia::domain::clock {
class Clock;
}

namespace tolvia::application::communication {

using ValueMap = std::map<std::string, std::string>;

// The distinct names of "{{name}}" placeholders (ASCII letters, digits and
// underscores), in order of first appearance across the texts.
std::vector<std::string> ExtractPlaceholders(const std::vector<std::string>& texts);

// "{{" + key without leading or trailing braces + "}}".
std::string PlaceholderKey(std::string_view name);

// The free-form values under their placeholder keys.
ValueMap FreeFormValues(const std::map<std::string, std::string>& free_form);

// "marzo", "marzo 2025", and the due date of a month ("5 de marzo de 2025"):
// the due day (1..31, else 5) clamped to the month's last day.
std::string SpanishMonthName(int month);
std::string SpanishMonthYear(int year, int month);
std::string FormatDueDate(int year, int month, int due_day);
// Months of the current year up to and including the current one with no
// "confirmed" or "settled" payment.
int CountOutstandingMonths(const std::vector<domain::entity::Payment>& payments, base::YearMonth current);

class VariableResolver {
 public:
  VariableResolver(std::shared_ptr<domain::repository::ResidenceRepository> residences,
                   std::shared_ptr<domain::repository::TenantRepository> tenants,
                   std::shared_ptr<domain::repository::PaymentRepository> payments,
                   std::shared_ptr<const domain::clock::Clock> clock);

  // One house's values: ResolveMany with that house alone.
  base::Result<ValueMap> Resolve(const base::Context& ctx, std::string_view tenant_id, std::string_view house_id,
                                 const std::map<std::string, std::string>& free_form,
                                 const std::vector<std::string>& names) const;

  // Resolve for several houses at once, one answer per house in the order
  // given (a house given twice is answered twice): the community is read once,
  // the residences together and the current year's payments of all of them in
  // one read, each only when a name needs it. A house's answer does not depend
  // on the others asked with it.
  std::vector<base::Result<ValueMap>> ResolveMany(const base::Context& ctx, std::string_view tenant_id,
                                                  const std::vector<std::string>& house_ids,
                                                  const std::map<std::string, std::string>& free_form,
                                                  const std::vector<std::string>& names) const;

 private:
  std::shared_ptr<domain::repository::ResidenceRepository> residences_;
  std::shared_ptr<domain::repository::TenantRepository> tenants_;
  std::shared_ptr<domain::repository::PaymentRepository> payments_;
  std::shared_ptr<const domain::clock::Clock> clock_;
};

std::shared_ptr<VariableResolver> NewVariableResolver(
    std::shared_ptr<domain::repository::ResidenceRepository> residences,
    std::shared_ptr<domain::repository::TenantRepository> tenants,
    std::shared_ptr<domain::repository::PaymentRepository> payments,
    std::shared_ptr<const domain::clock::Clock> clock);

}  // namespace tolvia::application::communication
