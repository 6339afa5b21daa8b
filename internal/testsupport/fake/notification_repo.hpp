/*
 * Appends created notifications to a vector behind a mutex and hands back copies of it, so a test
 * can check what was sent for storage. Nothing flows from Create to the two finders: they succeed
 * with an empty list even after a create, and Created is the way to see the records.
 */
#pragma once
// Records the notifications created; lists none.

#include <mutex>
#include <string>
#include <vector>

#include "internal/domain/entity/notification.hpp"
#include "internal/domain/repository/notification_repository.hpp"

namespace tolvia::testsupport::fake {

namespace entity = domain::entity;

class NotificationRepo final : public domain::repository::NotificationRepository {
 public:
  base::Status Create(const base::Context&, const entity::Notification& n) override {
    std::lock_guard lock(mu_);
    created.push_back(n);
    return base::Ok();
  }
  base::Result<std::vector<entity::Notification>> FindByResidence(const base::Context&, std::string_view,
                                                                  std::string_view) override {
    return std::vector<entity::Notification>{};
  }
  base::Result<std::vector<entity::Notification>> FindByTenantAndMonth(const base::Context&,
                                                                       std::string_view,
                                                                       std::string_view) override {
    return std::vector<entity::Notification>{};
  }
  // Returns a copy taken under the lock, in order of creation, so a caller can iterate it while
  // other threads still call Create.
  std::vector<entity::Notification> Created() const {
    std::lock_guard lock(mu_);
    return created;
  }

 private:
  mutable std::mutex mu_;
  std::vector<entity::Notification> created;
};

}  // namespace tolvia::testsupport::fake
