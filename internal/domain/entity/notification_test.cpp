/*
 * Exercises a notification from creation to its final status: the order of the constructor's
 * checks, the starting fields, the two status changes and the rebuild from stored values. The
 * clock and the random identifiers are real, so times are compared with bounds and identifiers
 * with a pattern. The tests share no objects and can run in any order.
 */
#include "internal/domain/entity/notification.hpp"
#include "internal/testsupport/error_text.hpp"

#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

namespace tolvia::domain::entity {
namespace {

using testsupport::ErrorText;

// Failing rows leave the later arguments empty as well, so the message proves which check ran
// first. The house "--" gets as far as the type check because the house is tested for emptiness
// without being normalised.
TEST(NewNotificationTest, RulesInOrder) {
  struct Case {
    std::string name, tenant, house, type, channel, recipient, want_error;
  };
  const std::vector<Case> cases = {
      {"empty tenant", "", "", "", "", "", "tenant id cannot be empty"},
      {"empty house", "t1", "", "", "", "", "house id cannot be empty"},
      {"empty type", "t1", "--", "", "", "", "notification type cannot be empty"},
      {"empty channel", "t1", "A1", "receipt", "", "", "notification channel cannot be empty"},
      {"empty recipient", "t1", "A1", "receipt", "email", "", "notification recipient cannot be empty"},
      {"valid", "t1", "A1", "receipt", "email", "ana@x.com", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(ErrorText(NewNotification(c.tenant, c.house, c.type, c.channel, c.recipient)),
              c.want_error);
  }
}

TEST(NotificationTest, FieldsAndStatus) {
  auto n = NewNotification("t1", "a-1", "reminder", "email", "ana@x.com");
  ASSERT_TRUE(n);
  // A version 4 UUID written as 32 lower-case hex digits without dashes: 12 + 1 + 3 + 1 + 15, with
  // the version digit "4" in position 13 and the variant digit in position 17.
  EXPECT_TRUE(std::regex_match(n->ID(), std::regex("^[0-9a-f]{12}4[0-9a-f]{3}[89ab][0-9a-f]{15}$")));
  EXPECT_EQ(n->TenantID(), "t1");
  EXPECT_EQ(n->HouseID(), "a-1");  // not normalised
  EXPECT_EQ(n->Type(), "reminder");
  EXPECT_EQ(n->Channel(), "email");
  EXPECT_EQ(n->Recipient(), "ana@x.com");
  EXPECT_EQ(n->Status(), kNotificationStatusPending);
  EXPECT_FALSE(n->SentAt().has_value());

  // Cut to whole seconds like the stored time. With a raw reading of 10.7 s, a sent time stored as
  // 10 s would seem to lie before it.
  const base::Time before = base::NowUTCSeconds();
  n->MarkSent();
  EXPECT_EQ(n->Status(), kNotificationStatusSent);
  ASSERT_TRUE(n->SentAt().has_value());
  EXPECT_GE(*n->SentAt(), before);
  EXPECT_EQ(*n->SentAt(), base::TruncateToSeconds(*n->SentAt()));
  // A copy, because SentAt() returns a reference into the notification that MarkFailed is about to
  // change.
  const base::Time sent = *n->SentAt();

  n->MarkFailed();
  EXPECT_EQ(n->Status(), kNotificationStatusFailed);
  ASSERT_TRUE(n->SentAt().has_value());
  EXPECT_EQ(*n->SentAt(), sent);  // unchanged by MarkFailed

  // Without an earlier MarkSent there is no time to keep, and MarkFailed must not fill one in.
  auto fresh = NewNotification("t1", "A1", "welcome", "email", "x@y.com");
  ASSERT_TRUE(fresh);
  fresh->MarkFailed();
  EXPECT_FALSE(fresh->SentAt().has_value());
  EXPECT_NE(fresh->ID(), n->ID());
}

TEST(NotificationTest, Reconstruct) {
  const base::Time at = base::FromUnixSeconds(99);
  // Valid() would refuse the status "odd", so its survival shows that rebuilding checks nothing.
  Notification n = ReconstructNotification("id", "t", "h", "delinquency", "sms", "r",
                                           NotificationStatus("odd"), at);
  EXPECT_EQ(n.ID(), "id");
  EXPECT_EQ(n.TenantID(), "t");
  EXPECT_EQ(n.HouseID(), "h");
  EXPECT_EQ(n.Type(), "delinquency");
  EXPECT_EQ(n.Channel(), "sms");
  EXPECT_EQ(n.Recipient(), "r");
  EXPECT_EQ(n.Status().String(), "odd");
  EXPECT_EQ(n.SentAt(), std::optional<base::Time>(at));
  Notification none = ReconstructNotification("id", "t", "h", "x", "y", "z",
                                              kNotificationStatusPending, std::nullopt);
  EXPECT_FALSE(none.SentAt().has_value());
}

TEST(NotificationStatusTest, Valid) {
  for (const char* s : {"pending", "sent", "failed"}) EXPECT_TRUE(NotificationStatus(s).Valid()) << s;
  for (const char* s : {"Sent", "", "delivered"}) EXPECT_FALSE(NotificationStatus(s).Valid()) << s;
}

}  // namespace
}  // namespace tolvia::domain::entity
