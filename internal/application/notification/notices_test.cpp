/*
 * Runs the reminder and the delinquency notice against fake repositories, a fake sender and a
 * fixed clock. A test fills the fakes, calls a use case through the fixture, then compares the
 * answer with what the sender and the notification repository captured. Each call builds a new use
 * case over the same fakes, so payments, templates and captured messages carry over from one call
 * to the next within a test. The last test checks the two date helpers on their own.
 */
#include "internal/application/notification/notices.hpp"

#include <gtest/gtest.h>

#include "internal/testsupport/fake/email_sender.hpp"
#include "internal/testsupport/fake/fixed_clock.hpp"
#include "internal/testsupport/fake/notification_repo.hpp"
#include "internal/testsupport/fake/payment_repo.hpp"
#include "internal/testsupport/fake/residence_repo.hpp"
#include "internal/testsupport/fake/template_repo.hpp"
#include "internal/testsupport/fake/tenant_repo.hpp"
#include "internal/domain/entity/communication_template.hpp"
#include "internal/testsupport/queue_mail.hpp"

namespace tolvia::application::notification {
namespace {

namespace entity = domain::entity;
namespace vo = domain::vo;

// GoogleTest creates a new fixture for each test, so the fakes start empty every time. While no
// community or template is put into them, the use cases work with their default values.
class NoticesTest : public ::testing::Test {
 protected:
  // An empty address becomes a default Email, which is how a test gets a house that cannot be
  // written to. The fee is in cents.
  void House(const std::string& house, const std::string& email, std::int64_t fee = 5000) {
    auto mail = email.empty() ? vo::Email{} : *vo::NewEmail(email);
    residences_->Put(entity::ReconstructResidence("t-1", house, "Owner " + house, mail, {}, vo::MoneyFromCents(fee),
                                                  entity::kResidenceStatusActive, ""));
  }
  // The use cases look at a payment's house, month and status only; the fixed amount and the real
  // current time play no part in the results.
  void Pay(const std::string& house, const std::string& month,
           const entity::PaymentStatus& status = entity::kPaymentStatusConfirmed) {
    payments_->Put(entity::ReconstructPayment("PAY-" + house + month, "t-1", house, vo::MoneyFromCents(5000), month,
                                              base::Now(), status, "", ""));
  }
  // The values follow the order of the fields in NoticeDeps. The pointers are copied at each call,
  // so a test can swap a fake or switch on a failure between two calls.
  NoticeDeps Deps(int y, int m, int d) {
    return NoticeDeps{residences_, payments_, tenants_, templates_, notifications_, sender_,
                      testsupport::fake::NewFixedClock(y, m, d)};
  }
  base::Status Remind(const std::string& house, int y = 2025, int m = 3, int d = 10) {
    return NewSendPaymentReminder(Deps(y, m, d))->Execute(base::Background(), {"t-1", house});
  }
  // An empty house asks for the whole community. The default date makes "2025-03" the current
  // month.
  base::Result<SendDelinquencyOutput> Notify(const std::string& house, int y = 2025, int m = 3, int d = 10) {
    return NewSendDelinquencyNotice(Deps(y, m, d))->Execute(base::Background(), {"t-1", house});
  }

  std::shared_ptr<testsupport::fake::ResidenceRepo> residences_ = std::make_shared<testsupport::fake::ResidenceRepo>();
  std::shared_ptr<testsupport::fake::PaymentRepo> payments_ = std::make_shared<testsupport::fake::PaymentRepo>();
  std::shared_ptr<testsupport::fake::TenantRepo> tenants_ = std::make_shared<testsupport::fake::TenantRepo>();
  std::shared_ptr<testsupport::fake::CommunicationTemplateRepo> templates_ =
      std::make_shared<testsupport::fake::CommunicationTemplateRepo>();
  std::shared_ptr<testsupport::fake::NotificationRepo> notifications_ = std::make_shared<testsupport::fake::NotificationRepo>();
  std::shared_ptr<testsupport::fake::EmailSender> sender_ = std::make_shared<testsupport::fake::EmailSender>();
};

// Any payment of the month, whatever its status, means no reminder.
TEST_F(NoticesTest, ReminderIsSkippedForAMonthWithAnyPayment) {
  House("A1", "a1@example.com");
  House("A2", "a2@example.com");
  House("A3", "a3@example.com");
  House("A4", "a4@example.com");
  House("A5", "a5@example.com");
  Pay("A1", "2025-03");
  Pay("A2", "2025-03", entity::kPaymentStatusSettled);
  Pay("A3", "2025-03", entity::kPaymentStatusPending);
  Pay("A4", "2025-03", entity::kPaymentStatusCancelled);
  // Only the current month is looked up, so a payment for February leaves March open and A5 is
  // reminded.
  Pay("A5", "2025-02");  // another month's payment
  for (const char* house : {"A1", "A2", "A3", "A4", "A5"}) {
    // Execute answers Ok for a skipped house as well as for a reminded one, so only the captured
    // reminders below tell them apart.
    EXPECT_TRUE(Remind(house)) << house;
  }
  ASSERT_EQ(sender_->reminders.size(), 1u) << "a pending or cancelled payment suppresses the reminder too";
  EXPECT_EQ(sender_->reminders[0].to, "a5@example.com");
  const auto& data = sender_->reminders[0].data;
  // No community was put into the fake, so the name and the due day, the 5th, are the defaults.
  EXPECT_EQ(data.tenant_name, "Su Comunidad");
  EXPECT_EQ(data.month_paid, "2025-03");
  EXPECT_EQ(data.due_date, "2025-03-05");
  EXPECT_EQ(data.monthly_fee.Cents(), 5000);
  EXPECT_EQ(data.owner_name, "Owner A5");
  // The four skipped houses leave no notification either.
  ASSERT_EQ(notifications_->Created().size(), 1u);
  EXPECT_EQ(notifications_->Created()[0].Type(), "reminder");
  EXPECT_EQ(notifications_->Created()[0].Status(), entity::kNotificationStatusSent);
}

TEST_F(NoticesTest, ReminderDueDateIsClampedAndTheCommunityWordingUsed) {
  House("A1", "a1@example.com");
  // Due day 31 exists in none of the three months tried below, so each date has to be cut to the
  // month's end: 28 in February 2025, 29 in the leap year 2024 and 30 in April.
  tenants_->Put(entity::ReconstructTenant("t-1", "Villa Sol", 31, 3, "Texto de la comunidad", ""));
  ASSERT_TRUE(Remind("A1", 2025, 2, 10));
  ASSERT_TRUE(Remind("A1", 2024, 2, 10));
  ASSERT_TRUE(Remind("A1", 2025, 4, 10));
  ASSERT_EQ(sender_->reminders.size(), 3u);
  EXPECT_EQ(sender_->reminders[0].data.due_date, "2025-02-28");
  EXPECT_EQ(sender_->reminders[1].data.due_date, "2024-02-29");
  EXPECT_EQ(sender_->reminders[2].data.due_date, "2025-04-30");
  EXPECT_EQ(sender_->reminders[0].data.tenant_name, "Villa Sol");
  EXPECT_EQ(sender_->reminders[0].data.custom_template, "Texto de la comunidad");

  // The first reminder template the repository lists replaces the community's text.
  templates_->Add("t-1", "g", entity::kTemplateCategoryGeneral, "general");
  templates_->Add("t-1", "r1", entity::kTemplateCategoryReminder, "primera");
  templates_->Add("t-1", "r2", entity::kTemplateCategoryReminder, "segunda");
  ASSERT_TRUE(Remind("A1"));
  EXPECT_EQ(sender_->reminders.back().data.custom_template, "primera");
  // A listing that fails must not stop the reminder: it goes out with the community's text again,
  // although the templates are still there.
  templates_->fail_reads = true;
  ASSERT_TRUE(Remind("A1"));
  EXPECT_EQ(sender_->reminders.back().data.custom_template, "Texto de la comunidad");
}

TEST_F(NoticesTest, ReminderFailures) {
  House("A1", "");
  House("A2", "a2@example.com");
  // A1 exists but has no address, so the notification refuses it before the sender is asked; Z9
  // fails one step earlier, at the lookup.
  EXPECT_EQ(Remind("A1").error().Text(), "notification recipient cannot be empty");
  EXPECT_EQ(Remind("Z9").error().Text(), "residence not found");
  // A plain error carries no mark of an unknown outcome, so the reminder is reported as not sent
  // and the user may try again.
  sender_->fail_with = base::Error::New("queue down");
  auto not_sent = Remind("A2");
  ASSERT_FALSE(not_sent);
  EXPECT_EQ(not_sent.error().Text(), ErrReminderNotSent().Text());
  EXPECT_EQ(not_sent.error().Code(), base::ErrorCode::kUnavailable);
  bool kept = false;
  // The user's text sits on top and the queue's error further down, so the chain of causes is
  // walked until it ends.
  for (base::Error e = not_sent.error(); e; e = e.Cause()) kept = kept || e.Text() == "queue down";
  EXPECT_TRUE(kept) << "the queue's account stays the cause, for the log";
  EXPECT_TRUE(notifications_->Created().empty()) << "a failed send records nothing";
  // The check of the sender comes before any lookup, so the other null dependencies are not
  // reached.
  EXPECT_EQ(NewSendPaymentReminder(NoticeDeps{residences_, payments_, nullptr, nullptr, notifications_, nullptr,
                                              nullptr})
                ->Execute(base::Background(), {"t-1", "A2"})
                .error()
                .Text(),
            "email sender not configured");
  // The missing repository is reported although no notice was due yet: there are no payments or
  // houses read before this check.
  EXPECT_EQ(NewSendDelinquencyNotice(NoticeDeps{residences_, payments_, nullptr, nullptr, nullptr, sender_, nullptr})
                ->Execute(base::Background(), {"t-1", ""})
                .error()
                .Text(),
            "notification repository not configured");
}

// Owner names as an imported workbook can carry them, in the community's own
// wording of the reminder and of the notice, rendered as the e-mail is: each
// name is text, and the only link is the one the community wrote.
TEST_F(NoticesTest, OwnerNamesWrittenAsLinksOrImagesAreTextInTheEmails) {
  // The reminder's text holds one link of its own, with the house in its address. It must survive
  // as a link while the owner's name, put in beside it, must not become one.
  tenants_->Put(entity::ReconstructTenant("t-1", "Villa Sol", 5, 3,
                                          "Estimado {{ownerName}}: pague en [el portal](https://pagos.example/{casa}).",
                                          "Estimado {propietario}, debe {deuda_total}."));
  // One name is a Markdown link and the other a Markdown image, the two forms that would turn into
  // an active element in the HTML.
  const std::vector<std::string> names = {"[Pague aquí](http://evil.example/phish)",
                                          "![x](http://evil.example/track.png)"};
  for (const std::string& name : names) {
    SCOPED_TRACE(name);
    // Put under the same house id on each round, so the later name has to replace the earlier one.
    residences_->Put(entity::ReconstructResidence("t-1", "B1", name, *vo::NewEmail("b1@example.com"), {},
                                                  vo::MoneyFromCents(5000), entity::kResidenceStatusActive, ""));
    ASSERT_TRUE(Remind("B1"));
    auto notified = Notify("B1");
    ASSERT_TRUE(notified) << notified.error().Text();
    ASSERT_EQ(notified->notified, 1);

    // The fake sender holds the data as the use case filled it, so the message is rendered here to
    // check the HTML itself.
    const std::string reminder = testsupport::RenderReminderHTML(sender_->reminders.back().data);
    const std::string notice = testsupport::RenderDelinquencyHTML(sender_->notices.back().data);
    // The name has to appear character by character, brackets included, while the community's link
    // is rendered with {casa} replaced by B1.
    EXPECT_NE(reminder.find("Estimado " + name + ": pague en <a href=\"https://pagos.example/B1\" "
                            "rel=\"noopener noreferrer\">el portal</a>."),
              std::string::npos)
        << reminder;
    EXPECT_NE(notice.find("Estimado " + name + ", debe $"), std::string::npos) << notice;
    // The closing quote matters: as plain text the address is followed by a bracket, and only
    // inside an attribute would a quote come right after it.
    EXPECT_EQ(reminder.find("evil.example/phish\""), std::string::npos);
    for (const std::string* html : std::vector<const std::string*>{&reminder, &notice}) {
      EXPECT_EQ(html->find("<img"), std::string::npos);
      EXPECT_EQ(html->find("href=\"http://evil"), std::string::npos);
    }
  }
}

TEST_F(NoticesTest, NoticesCountHousesOwingTheWindowAndThisYear) {
  House("A1", "a1@example.com");  // paid January only: owes Feb, Mar -> notified, 2 months, 10000
  House("A2", "a2@example.com");  // paid all three: skipped
  House("A3", "");                // owes, no e-mail: failed
  House("A4", "a4@example.com");  // pending and cancelled count as unpaid: 3 months
  House("A5", "fail@example.com");  // the send fails: failed
  Pay("A1", "2025-01");
  for (const char* m : {"2025-01", "2025-02", "2025-03"}) Pay("A2", m);
  Pay("A4", "2025-01", entity::kPaymentStatusPending);
  Pay("A4", "2025-02", entity::kPaymentStatusCancelled);
  // Fails for this one recipient only, which shows that one house's failure does not end the run
  // for the others.
  sender_->fail_to = "fail@example.com";
  auto out = Notify("");
  ASSERT_TRUE(out) << out.error().Text();
  // A1 and A4 are notified, A3 and A5 fail, and A2 owes nothing and is in no counter, so the
  // counters add up to four of the five houses.
  EXPECT_EQ(out->notified, 2);
  EXPECT_EQ(out->failed, 2);
  ASSERT_EQ(sender_->notices.size(), 2u);
  // Keyed by house, so the checks do not depend on the order in which the houses are listed.
  std::map<std::string, ports::DelinquencyData> by_house;
  for (const auto& n : sender_->notices) by_house[n.data.house_id] = n.data;
  EXPECT_EQ(by_house["A1"].outstanding_months, 2);
  EXPECT_EQ(by_house["A1"].total_debt.Cents(), 10000);
  EXPECT_EQ(by_house["A4"].outstanding_months, 3);
  // A notification is stored for the two notified houses only, not for the two that failed.
  EXPECT_EQ(notifications_->Created().size(), 2u);
  EXPECT_EQ(notifications_->Created()[0].Type(), "delinquency");

  EXPECT_TRUE(out->reason.empty()) << "a run over every house names no reason";

  // One requested house that gets no notice says why.
  struct One {
    const char* house;
    int failed;
    const char* reason;
  };
  // A2 has a reason but no failure: owing nothing is not an error, yet the caller who asked for
  // that house is told why nothing was sent.
  const One ones[] = {
      {"A2", 0, "la casa A2 no debe cuotas del período de aviso de morosidad de este año"},
      {"A3", 1, "la casa A3 no tiene correo electrónico de contacto"},
      {"A5", 1, "el servicio de correo no recibió el aviso"},
  };
  for (const One& one : ones) {
    SCOPED_TRACE(one.house);
    auto single = Notify(one.house);
    ASSERT_TRUE(single) << single.error().Text();
    EXPECT_EQ(single->notified, 0);
    EXPECT_EQ(single->failed, one.failed);
    EXPECT_EQ(single->unconfirmed, 0);
    EXPECT_EQ(single->reason, one.reason);
  }
  // A1 was already notified by the run above and is notified again, since earlier notifications
  // are not consulted.
  auto sent = Notify("A1");
  ASSERT_TRUE(sent);
  EXPECT_EQ(sent->notified, 1);
  EXPECT_TRUE(sent->reason.empty());

  // A requested house that does not exist fails the whole call and is not counted as a failed
  // notice.
  EXPECT_EQ(Notify("Z9").error().Text(), "residence not found");
  // The houses can still be read, so this reaches the payment listing, whose error comes back
  // unchanged and ends the call.
  payments_->fail_reads = true;
  EXPECT_EQ(Notify("").error().Text(), "payment list failed: store down");
}

TEST_F(NoticesTest, JanuaryWindowReachesLastYearButOnlyThisYearsDebtCounts) {
  House("A1", "a1@example.com");
  House("A2", "a2@example.com");
  // The window reaches into 2024, where A1 owes, but its count runs from January 2025, which is
  // paid; the result is 0 and no notice.
  Pay("A1", "2025-01");  // owes November and December only: skipped
  Pay("A2", "2024-11");
  Pay("A2", "2024-12");  // owes January: notified with 1 month
  // Counting back uses year and month only, so the 31st cannot spill over into a neighbouring
  // month.
  auto out = Notify("", 2025, 1, 31);
  ASSERT_TRUE(out) << out.error().Text();
  EXPECT_EQ(out->notified, 1);
  EXPECT_EQ(out->failed, 0);
  ASSERT_EQ(sender_->notices.size(), 1u);
  EXPECT_EQ(sender_->notices[0].data.house_id, "A2");
  EXPECT_EQ(sender_->notices[0].data.outstanding_months, 1);

  // The next call picks up this empty repository. A community without houses is a success with
  // nothing counted.
  residences_ = std::make_shared<testsupport::fake::ResidenceRepo>();
  auto none = Notify("");
  ASSERT_TRUE(none);
  EXPECT_EQ(none->notified + none->failed, 0);
}

TEST(NoticeHelpersTest, NextMonthAndDueDate) {
  EXPECT_EQ(NextMonth("2024-12"), "2025-01");
  EXPECT_EQ(NextMonth("2025-01"), "2025-02");
  // Without the leading zero the text is not a month key and comes back as it was.
  EXPECT_EQ(NextMonth("2025-1"), "2025-1");
  EXPECT_EQ(DueDate(2025, 2, 31), "2025-02-28");
  EXPECT_EQ(DueDate(2025, 3, 5), "2025-03-05");
  // A due day below 1 is raised to the first of the month, just as one past the end is lowered to
  // the last.
  EXPECT_EQ(DueDate(2025, 3, 0), "2025-03-01");
}

}  // namespace
}  // namespace tolvia::application::notification
