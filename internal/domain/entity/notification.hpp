#pragma once
// Notification: the record that a message about a house was sent.

#include <optional>
#include <string>
#include <string_view>

#include "internal/base/error.hpp"
#include "internal/base/time.hpp"

namespace tolvia::domain::entity {

// "pending", "sent" or "failed", compared exactly as written.
class NotificationStatus {
 public:
  NotificationStatus() = default;
  explicit NotificationStatus(std::string_view value) : value_(value) {}

  const std::string& String() const { return value_; }
  bool Valid() const;

  bool operator==(const NotificationStatus&) const = default;
  bool operator==(std::string_view text) const { return value_ == text; }

 private:
  std::string value_;
};

inline const NotificationStatus kNotificationStatusPending{"pending"};
inline const NotificationStatus kNotificationStatusSent{"sent"};
inline const NotificationStatus kNotificationStatusFailed{"failed"};

class Notification {
 public:
  const std::string& ID() const { return id_; }
  const std::string& TenantID() const { return tenant_id_; }
  const std::string& HouseID() const { return house_id_; }
  // "receipt", "reminder", "delinquency", "welcome", ...
  const std::string& Type() const { return notif_type_; }
  const std::string& Channel() const { return channel_; }
  const std::string& Recipient() const { return recipient_; }
  const NotificationStatus& Status() const { return status_; }
  const std::optional<base::Time>& SentAt() const { return sent_at_; }

  // Status "sent", sent at = now in UTC, whole seconds.
  void MarkSent();
  // Status "failed"; the sent time stays as it was.
  void MarkFailed();

 private:
  friend class NotificationBuilder;
  Notification() = default;

  std::string id_;
  std::string tenant_id_;
  std::string house_id_;
  std::string notif_type_;
  std::string channel_;
  std::string recipient_;
  NotificationStatus status_;
  std::optional<base::Time> sent_at_;
};

// Checks in order, each for an empty argument: "tenant id cannot be empty",
// "house id cannot be empty" (not normalised), "notification type cannot be
// empty", "notification channel cannot be empty", "notification recipient cannot
// be empty"; then a new identifier ("failed to generate uuid: %w"). Status
// "pending", no sent time.
base::Result<Notification> NewNotification(std::string_view tenant_id, std::string_view house_id,
                                           std::string_view notif_type, std::string_view channel,
                                           std::string_view recipient);

// Rebuilt from stored fields, no checks.
Notification ReconstructNotification(std::string id, std::string tenant_id, std::string house_id,
                                     std::string notif_type, std::string channel,
                                     std::string recipient, NotificationStatus status,
                                     std::optional<base::Time> sent_at);

}  // namespace tolvia::domain::entity
