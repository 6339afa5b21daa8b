/*
 * Creates notifications and records how their delivery ended. A new one needs all five texts, gets
 * a generated identifier and starts as "pending" with no sent time. Stored ones are rebuilt
 * without checks through the same builder. Delivery itself happens elsewhere; the two Mark methods
 * only note its outcome on the object in memory.
 */
#include "internal/domain/entity/notification.hpp"

#include "internal/domain/entity/uuid.hpp"

namespace tolvia::domain::entity {

bool NotificationStatus::Valid() const {
  return value_ == "pending" || value_ == "sent" || value_ == "failed";
}

// Sole route to the private constructor; it copies in whatever it is given, so a status and sent
// time that disagree would be kept.
class NotificationBuilder {
 public:
  static Notification Make(std::string id, std::string tenant_id, std::string house_id,
                           std::string notif_type, std::string channel, std::string recipient,
                           NotificationStatus status, std::optional<base::Time> sent_at) {
    Notification n;
    n.id_ = std::move(id);
    n.tenant_id_ = std::move(tenant_id);
    n.house_id_ = std::move(house_id);
    n.notif_type_ = std::move(notif_type);
    n.channel_ = std::move(channel);
    n.recipient_ = std::move(recipient);
    n.status_ = std::move(status);
    n.sent_at_ = sent_at;
    return n;
  }
};

base::Result<Notification> NewNotification(std::string_view tenant_id, std::string_view house_id,
                                           std::string_view notif_type, std::string_view channel,
                                           std::string_view recipient) {
  // Only emptiness is tested: type, channel and recipient are free text here, and the house ID is
  // stored as passed, without normalising.
  if (tenant_id.empty()) return base::Fail("tenant id cannot be empty");
  if (house_id.empty()) return base::Fail("house id cannot be empty");
  if (notif_type.empty()) return base::Fail("notification type cannot be empty");
  if (channel.empty()) return base::Fail("notification channel cannot be empty");
  if (recipient.empty()) return base::Fail("notification recipient cannot be empty");
  // Last step that can fail, reached only with complete input.
  TOLVIA_TRY_ASSIGN(auto id, NewUUID());
  return NotificationBuilder::Make(std::move(id), std::string(tenant_id), std::string(house_id),
                                   std::string(notif_type), std::string(channel),
                                   std::string(recipient), kNotificationStatusPending,
                                   std::nullopt);
}

Notification ReconstructNotification(std::string id, std::string tenant_id, std::string house_id,
                                     std::string notif_type, std::string channel,
                                     std::string recipient, NotificationStatus status,
                                     std::optional<base::Time> sent_at) {
  return NotificationBuilder::Make(std::move(id), std::move(tenant_id), std::move(house_id),
                                   std::move(notif_type), std::move(channel),
                                   std::move(recipient), std::move(status), sent_at);
}

// Sets the status and the time together, whatever the status was before. A second call replaces
// the earlier time with the current one.
void Notification::MarkSent() {
  status_ = kNotificationStatusSent;
  sent_at_ = base::NowUTCSeconds();
}

// Leaves the sent time alone, so a notification that goes from "pending" to "failed" still has
// none.
void Notification::MarkFailed() { status_ = kNotificationStatusFailed; }

}  // namespace tolvia::domain::entity
