#pragma once
// The contract through which use cases record sent messages (rules common to
// all contracts: tenant_repository.hpp).
// Safe for concurrent use: use cases call it from several threads at once.

#include <string_view>
#include <vector>

#include "internal/base/context.hpp"
#include "internal/base/error.hpp"
#include "internal/domain/entity/notification.hpp"

namespace tolvia::domain::repository {

class NotificationRepository {
 public:
  virtual ~NotificationRepository();

  virtual base::Status Create(const base::Context& ctx,
                              const entity::Notification& notification) = 0;
  virtual base::Result<std::vector<entity::Notification>> FindByResidence(
      const base::Context& ctx, std::string_view tenant_id, std::string_view house_id) = 0;
  virtual base::Result<std::vector<entity::Notification>> FindByTenantAndMonth(
      const base::Context& ctx, std::string_view tenant_id, std::string_view month) = 0;
};

}  // namespace tolvia::domain::repository
