#pragma once
// NotificationRepo: keeps no notification (Create does nothing and succeeds);
// its two finds read notification items that something else wrote, through
// the community's GSI1 partition ("NOTIFICATION#<house>#...", newest first).

#include <memory>
#include <string>

#include "internal/domain/repository/notification_repository.hpp"
#include "internal/infrastructure/dynamodb/client.hpp"

namespace tolvia::infrastructure::dynamodb {

class NotificationRepo final : public domain::repository::NotificationRepository {
 public:
  NotificationRepo(std::shared_ptr<TableClient> client, std::string table_name);

  // No request, nothing stored, always success.
  base::Status Create(const base::Context& ctx,
                      const domain::entity::Notification& notification) override;
  // Every page, newest first (both lists).
  base::Result<std::vector<domain::entity::Notification>> FindByResidence(
      const base::Context& ctx, std::string_view tenant_id, std::string_view house_id) override;
  base::Result<std::vector<domain::entity::Notification>> FindByTenantAndMonth(
      const base::Context& ctx, std::string_view tenant_id, std::string_view month) override;

 private:
  std::shared_ptr<TableClient> client_;
  std::string table_name_;
};

std::shared_ptr<NotificationRepo> NewNotificationRepo(std::shared_ptr<TableClient> client,
                                                      std::string table_name);

}  // namespace tolvia::infrastructure::dynamodb
