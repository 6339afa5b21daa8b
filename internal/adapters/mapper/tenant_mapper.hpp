#pragma once
// Community settings between the interface's records and the use cases.

#include <string>

#include "internal/adapters/dto/tenant_dto.hpp"
#include "internal/application/tenant/update_tenant.hpp"
#include "internal/domain/entity/tenant.hpp"

namespace tolvia::adapters::mapper {

// Through the accessors: a stored due day outside 1..31 answers 5, a stored
// count of 0 or less answers 3.
inline dto::TenantResponse ToTenantResponse(const domain::entity::Tenant& t) {
  return dto::TenantResponse{t.TenantID(),        t.Name(),
                             t.DueDay(),          t.DelinquencyMonths(),
                             t.ReminderTemplate(), t.DelinquencyTemplate()};
}

inline application::tenant::UpdateTenantInput ToUpdateTenantInput(const std::string& tenant_id,
                                                                  const dto::UpdateTenantRequest& r) {
  return application::tenant::UpdateTenantInput{tenant_id,           r.name,
                                                r.due_day,           r.delinquency_months,
                                                r.reminder_template, r.delinquency_template};
}

}  // namespace tolvia::adapters::mapper
