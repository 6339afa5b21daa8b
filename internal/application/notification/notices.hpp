#pragma once
// Payment reminders and delinquency notices to house owners, in the
// community's own wording when it has one, sent through the e-mail port and
// recorded as sent notifications.
//
// For the notices a month counts as paid when it has a payment with status
// "confirmed" or "settled" (a pending or cancelled payment counts as unpaid);
// the reminder is not sent for a month that has any payment at all. Due dates are clamped to the month's last day (a due day
// of 31 in February is the 28th or 29th).

#include <memory>
#include <string>
#include <string_view>

#include "internal/base/context.hpp"
#include "internal/base/error.hpp"

namespace tolvia::domain::repository {
class CommunicationTemplateRepository;
class NotificationRepository;
class PaymentRepository;
class ResidenceRepository;
class TenantRepository;
}  // namespace tolvia::domain::repository

namespace tolvia::domain::clock {
class Clock;
}

namespace tolvia::application::ports {
class EmailSender;
}

namespace tolvia::application::notification {

struct ReminderInput {
  std::string tenant_id;
  std::string house_id;
};

struct DelinquencyInput {
  std::string tenant_id;
  std::string house_id;  // empty: every house of the community
};

struct SendDelinquencyOutput {
  int notified = 0;
  int failed = 0;
  // Handed to the queue with the answer lost: the owner may have the notice.
  // Counted neither as notified nor as failed, and never sent again.
  int unconfirmed = 0;
  // For one requested house that got no notice, why, in Spanish (it owes no
  // month of the window, it has no e-mail address, the queue refused it);
  // empty otherwise.
  std::string reason;
};

// The parts both use cases hold. The community and template repositories may
// be absent (their steps are skipped); without the sender or the notification
// repository every call fails before reading anything.
struct NoticeDeps {
  std::shared_ptr<domain::repository::ResidenceRepository> residence_repo;
  std::shared_ptr<domain::repository::PaymentRepository> payment_repo;
  std::shared_ptr<domain::repository::TenantRepository> tenant_repo;
  std::shared_ptr<domain::repository::CommunicationTemplateRepository> template_repo;
  std::shared_ptr<domain::repository::NotificationRepository> notification_repo;
  std::shared_ptr<ports::EmailSender> email_sender;
  std::shared_ptr<const domain::clock::Clock> clock;
};

class SendPaymentReminderUseCase {
 public:
  virtual ~SendPaymentReminderUseCase();
  virtual base::Status Execute(const base::Context& ctx, const ReminderInput& in) = 0;
};

class SendDelinquencyNoticeUseCase {
 public:
  virtual ~SendDelinquencyNoticeUseCase();
  virtual base::Result<SendDelinquencyOutput> Execute(const base::Context& ctx, const DelinquencyInput& in) = 0;
};

// Reminds one house of the current month's fee unless that month has a
// payment. Answers the first error of any step ("residence not found", a store
// error, "notification recipient cannot be empty"). A reminder the queue did not
// take is ErrReminderNotSent (unavailable); one handed to the queue whose answer
// was lost is ErrReminderUnconfirmed (marked as an unknown outcome): it may have
// reached the owner.
class SendPaymentReminder final : public SendPaymentReminderUseCase {
 public:
  explicit SendPaymentReminder(NoticeDeps deps) : d_(std::move(deps)) {}
  base::Status Execute(const base::Context& ctx, const ReminderInput& in) override;

 private:
  NoticeDeps d_;
};

// Notifies one house, or every house of the community, that owes a month of
// the delinquency window and a month of the current year. Fails only when the
// houses or the payments cannot be read ("residence not found" for a
// requested house that does not exist); each house's failure is counted.
class SendDelinquencyNotice final : public SendDelinquencyNoticeUseCase {
 public:
  explicit SendDelinquencyNotice(NoticeDeps deps) : d_(std::move(deps)) {}
  base::Result<SendDelinquencyOutput> Execute(const base::Context& ctx, const DelinquencyInput& in) override;

 private:
  NoticeDeps d_;
};

// "No se pudo confirmar el envío del recordatorio: es posible que el propietario ya lo haya recibido".
const base::Error& ErrReminderUnconfirmed();
// The reminder was not handed to the queue (unreachable or refusing it).
const base::Error& ErrReminderNotSent();

std::shared_ptr<SendPaymentReminder> NewSendPaymentReminder(NoticeDeps deps);
std::shared_ptr<SendDelinquencyNotice> NewSendDelinquencyNotice(NoticeDeps deps);

// The month key after "YYYY-MM" (December to January of the next year); a
// text that is not a month key comes back unchanged.
std::string NextMonth(std::string_view month);

// "YYYY-MM-DD" of the due day in that month, clamped to its last day.
std::string DueDate(int year, int month, int due_day);

}  // namespace tolvia::application::notification
