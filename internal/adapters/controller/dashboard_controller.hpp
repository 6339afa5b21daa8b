#pragma once
// DashboardController: the dashboard figures of the active community.
// NotificationController: payment reminders and delinquency notices.
// Both follow the frame of every bound controller (30 seconds, the staff
// wrapper admitting administrators and treasurers, "forbidden" without an
// active community).

#include <memory>
#include <string>

#include "internal/adapters/controller/frame.hpp"

namespace tolvia::application::payment {
class GetDashboardKPIsUseCase;
}
namespace tolvia::application::notification {
class SendDelinquencyNoticeUseCase;
class SendPaymentReminderUseCase;
}  // namespace tolvia::application::notification

namespace tolvia::adapters::controller {

class DashboardController final : public ShellContextHolder {
 public:
  DashboardController(std::shared_ptr<application::payment::GetDashboardKPIsUseCase> get_dashboard_kpis,
                      base::HandlerWrapperPtr auth, base::log::LoggerPtr logger = nullptr);

  // DashboardRequest ({"token"}) -> DashboardResponse.
  base::Result<base::Json> GetDashboardKPIs(const base::Request& request);

 private:
  std::shared_ptr<application::payment::GetDashboardKPIsUseCase> get_dashboard_kpis_;
  base::HandlerWrapperPtr auth_;
  LoggingMiddleware log_;
};

std::shared_ptr<DashboardController> NewDashboardController(
    std::shared_ptr<application::payment::GetDashboardKPIsUseCase> get_dashboard_kpis, base::HandlerWrapperPtr auth,
    base::log::LoggerPtr logger = nullptr);
shell::BoundObject BindDashboardController(std::shared_ptr<DashboardController> controller);

class NotificationController final : public ShellContextHolder {
 public:
  NotificationController(std::shared_ptr<application::notification::SendPaymentReminderUseCase> send_payment_reminder,
                         std::shared_ptr<application::notification::SendDelinquencyNoticeUseCase> send_delinquency_notice,
                         base::HandlerWrapperPtr auth, base::log::LoggerPtr logger = nullptr);

  // {"token", "houseId"} -> {"success": true}.
  base::Result<base::Json> SendReminder(const base::Request& request);
  // {"token", "houseId" (empty or absent: every house)} -> {"notified", "failed",
  // "unconfirmed", "reason" (left out when empty)}.
  base::Result<base::Json> SendDelinquencyNotice(const base::Request& request);

 private:
  std::shared_ptr<application::notification::SendPaymentReminderUseCase> send_payment_reminder_;
  std::shared_ptr<application::notification::SendDelinquencyNoticeUseCase> send_delinquency_notice_;
  base::HandlerWrapperPtr auth_;
  LoggingMiddleware log_;
};

std::shared_ptr<NotificationController> NewNotificationController(
    std::shared_ptr<application::notification::SendPaymentReminderUseCase> send_payment_reminder,
    std::shared_ptr<application::notification::SendDelinquencyNoticeUseCase> send_delinquency_notice,
    base::HandlerWrapperPtr auth, base::log::LoggerPtr logger = nullptr);
shell::BoundObject BindNotificationController(std::shared_ptr<NotificationController> controller);

}  // namespace tolvia::adapters::controller
