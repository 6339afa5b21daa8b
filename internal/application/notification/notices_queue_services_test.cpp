// The reminder and the delinquency notice on the local queue behind a proxy
// that loses the queue's answer or answers 500 after the queue took the
// message: what the caller is told, and how many messages each recipient got.

#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <string>

#include "internal/application/notification/notices.hpp"
#include "internal/base/json.hpp"
#include "internal/base/text.hpp"
#include "internal/domain/repository/write_outcome.hpp"
#include "internal/testsupport/answer_proxy.hpp"
#include "internal/testsupport/fake/fixed_clock.hpp"
#include "internal/testsupport/fake/notification_repo.hpp"
#include "internal/testsupport/fake/payment_repo.hpp"
#include "internal/testsupport/fake/residence_repo.hpp"
#include "internal/testsupport/queue_mail.hpp"
#include "internal/testsupport/services.hpp"

namespace tolvia::application::notification {
namespace {

namespace entity = domain::entity;
namespace vo = domain::vo;
using Loss = testsupport::AnswerLosingProxy::Loss;

class NoticesOnTheQueueTest : public ::testing::Test {
 protected:
  void SetUp() override {
    TOLVIA_REQUIRE_SERVICES();
    queue_ = std::make_unique<testsupport::OwnQueue>("notices");
    ASSERT_FALSE(queue_->url().empty());
    url_ = queue_->url();
    proxy_ = std::make_unique<testsupport::AnswerLosingProxy>(queue_->endpoint());
    sender_ = testsupport::NewQueueEmailSender(testsupport::LocalQueueClient(proxy_->Url()), url_).email;
  }

  void House(const std::string& house, const std::string& email) {
    residences_->Put(entity::ReconstructResidence("t-1", house, "Owner " + house, *vo::NewEmail(email), {},
                                                  vo::MoneyFromCents(5000), entity::kResidenceStatusActive, ""));
  }
  NoticeDeps Deps() {
    return NoticeDeps{residences_, payments_, nullptr, nullptr, notifications_, sender_,
                      testsupport::fake::NewFixedClock(2025, 3, 10)};
  }

  // The messages on the queue by recipient, once `want` arrived (or 15 s passed).
  std::map<std::string, int> Held(std::size_t want) { return queue_->CountByRecipient(want, std::chrono::seconds(15)); }

  std::unique_ptr<testsupport::OwnQueue> queue_;
  std::string url_;
  std::unique_ptr<testsupport::AnswerLosingProxy> proxy_;
  std::shared_ptr<ports::EmailSender> sender_;
  std::shared_ptr<testsupport::fake::ResidenceRepo> residences_ = std::make_shared<testsupport::fake::ResidenceRepo>();
  std::shared_ptr<testsupport::fake::PaymentRepo> payments_ = std::make_shared<testsupport::fake::PaymentRepo>();
  std::shared_ptr<testsupport::fake::NotificationRepo> notifications_ = std::make_shared<testsupport::fake::NotificationRepo>();
};

// A send the queue took without its answer reaching the caller (lost, or a
// 500 after the queue took it) is unconfirmed: the reminder says so in
// Spanish, marked as an unknown outcome and inviting no second send; the
// notice counts it neither as notified nor as failed. Each owner has exactly
// one message, and the queue was asked once.
TEST_F(NoticesOnTheQueueTest, AnUnansweredSendIsUnconfirmedAndQueuedOnce) {
  struct Case {
    const char* name;
    Loss loss;
    bool reminder;
  };
  const Case cases[] = {
      {"reminder, answer lost", Loss::kDrop, true},
      {"reminder, 500 after queueing", Loss::kServerError, true},
      {"notice, answer lost", Loss::kDrop, false},
      {"notice, 500 after queueing", Loss::kServerError, false},
  };
  std::map<std::string, std::string> owners;
  int forwarded = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string house = "H" + std::to_string(owners.size());
    const std::string owner = base::ToLower(testsupport::UniqueName("owner")) + "@example.com";
    owners[house] = owner;
    House(house, owner);
    proxy_->LoseAnswers("SendMessage", c.loss, 0, 1);
    if (c.reminder) {
      auto sent = NewSendPaymentReminder(Deps())->Execute(base::Background(), {"t-1", house});
      ASSERT_FALSE(sent);
      EXPECT_TRUE(domain::repository::IsOutcomeUnknown(sent.error())) << sent.error().Text();
      EXPECT_EQ(sent.error().Text(), ErrReminderUnconfirmed().Text());
      EXPECT_FALSE(base::Contains(base::ToLower(sent.error().Text()), "intent")) << "nothing invites a second send";
    } else {
      auto out = NewSendDelinquencyNotice(Deps())->Execute(base::Background(), {"t-1", house});
      ASSERT_TRUE(out) << out.error().Text();
      EXPECT_EQ(out->notified, 0);
      EXPECT_EQ(out->failed, 0);
      EXPECT_EQ(out->unconfirmed, 1);
      EXPECT_EQ(out->reason, "no se pudo confirmar si el servicio de correo recibió el aviso");
    }
    EXPECT_EQ(proxy_->Forwarded("SendMessage"), ++forwarded) << "sent once, never again";
  }
  auto held = Held(owners.size());
  EXPECT_EQ(held.size(), owners.size());
  for (const auto& [house, owner] : owners) EXPECT_EQ(held[owner], 1) << house;
}

// With nothing listening on the queue's port the notice is not sent: counted
// failed, with the reason, and nothing is held. The reminder is refused as
// unavailable, in Spanish, the queue's own account kept only as its cause.
TEST_F(NoticesOnTheQueueTest, AQueueThatIsDownFailsTheNoticeAndSaysWhy) {
  House("A1", "dueno-a1@example.com");
  std::string closed_url;
  {
    testsupport::AnswerLosingProxy closed(queue_->endpoint());
    closed_url = closed.Url();
  }
  auto down = testsupport::NewQueueEmailSender(testsupport::LocalQueueClient(closed_url), url_).email;
  auto deps = Deps();
  deps.email_sender = down;
  auto out = NewSendDelinquencyNotice(deps)->Execute(base::Background(), {"t-1", "A1"});
  ASSERT_TRUE(out) << out.error().Text();
  EXPECT_EQ(out->notified, 0);
  EXPECT_EQ(out->failed, 1);
  EXPECT_EQ(out->unconfirmed, 0);
  EXPECT_EQ(out->reason, "el servicio de correo no recibió el aviso");

  auto reminded = NewSendPaymentReminder(deps)->Execute(base::Background(), {"t-1", "A1"});
  ASSERT_FALSE(reminded);
  EXPECT_EQ(reminded.error().Code(), base::ErrorCode::kUnavailable);
  EXPECT_EQ(reminded.error().Text(), ErrReminderNotSent().Text());
  EXPECT_FALSE(domain::repository::IsOutcomeUnknown(reminded.error()));
  EXPECT_TRUE(reminded.error().Cause()) << "the queue's account stays reachable for the log";
  EXPECT_TRUE(notifications_->Created().empty()) << "no reminder is recorded as sent";
  EXPECT_TRUE(Held(0).empty());
}

}  // namespace
}  // namespace tolvia::application::notification
