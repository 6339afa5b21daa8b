/*
 * Puts the dashboard figures and the two house notices within reach of the shell. A bound call
 * enters RunCall, which applies the default deadline and the access wrapper, and then reaches a
 * handler that receives the decoded request and the tenant identifier. The handler checks that its
 * use case is present, executes it and turns the outcome into JSON. The use cases are shared
 * pointers set at construction, and a null one makes the call fail instead of stopping start-up.
 * The Bind functions register the methods by name and keep the controller alive through the
 * bindings.
 */
#include "internal/adapters/controller/dashboard_controller.hpp"

#include "internal/adapters/controller/refusal.hpp"
#include "internal/adapters/controller/steps.hpp"
#include "internal/adapters/dto/dashboard_dto.hpp"
#include "internal/adapters/mapper/finance_mapper.hpp"
#include "internal/application/notification/notices.hpp"
#include "internal/application/payment/dashboard.hpp"

namespace tolvia::adapters::controller {

namespace {

// One error for each use case pointer, so the answer tells which dependency was left null. They
// are returned per call, because the constructors accept null pointers.
TOLVIA_DEFINE_ERROR(ErrNoDashboard, "dashboard use case not configured")
TOLVIA_DEFINE_ERROR(ErrNoReminder, "reminder use case not configured")
TOLVIA_DEFINE_ERROR(ErrNoDelinquencyNotice, "delinquency notice use case not configured")

}  // namespace

// Nothing is checked here. A null use case is refused when its method runs, a null `auth` makes
// RunCall refuse the call before the handler, and a null `logger` is replaced by the process's
// default logger.
DashboardController::DashboardController(
    std::shared_ptr<application::payment::GetDashboardKPIsUseCase> get_dashboard_kpis, base::HandlerWrapperPtr auth,
    base::log::LoggerPtr logger)
    : get_dashboard_kpis_(std::move(get_dashboard_kpis)),
      auth_(std::move(auth)),
      log_(NewLoggingMiddleware(std::move(logger))) {}

// The handler leaves the decoded request unnamed because it reads nothing from it: the tenant
// identifier alone selects the figures.
base::Result<base::Json> DashboardController::GetDashboardKPIs(const base::Request& request) {
  // Capturing a raw `this` is enough: the handler runs before RunCall returns, and the bound
  // function holds a shared pointer to the controller meanwhile.
  return RunCall(*this, kDefaultDeadline, auth_,
                 InCommunity<dto::DashboardRequest>([this](const base::Context& ctx, const dto::DashboardRequest&,
                                                           const std::string& tenant_id) -> base::Result<base::Json> {
                   // Must come before Execute, which dereferences the pointer.
                   TOLVIA_TRY(Need(get_dashboard_kpis_, ErrNoDashboard()));
                   TOLVIA_TRY_ASSIGN(auto out,
                                     get_dashboard_kpis_->Execute(ctx, application::payment::DashboardInput{tenant_id}));
                   return dto::ToJson(mapper::ToDashboardResponse(out));
                 }),
                 request);
}

// Answers a shared pointer because BindRequest stores a copy of it in the function it registers.
std::shared_ptr<DashboardController> NewDashboardController(
    std::shared_ptr<application::payment::GetDashboardKPIsUseCase> get_dashboard_kpis, base::HandlerWrapperPtr auth,
    base::log::LoggerPtr logger) {
  return std::make_shared<DashboardController>(std::move(get_dashboard_kpis), std::move(auth), std::move(logger));
}

// The object and method names are plain text, so renaming the C++ method leaves the registered
// name unchanged, and the two must be changed together if they are to agree.
shell::BoundObject BindDashboardController(std::shared_ptr<DashboardController> controller) {
  shell::BoundObject object("DashboardController");
  BindRequest(object, controller, "GetDashboardKPIs", &DashboardController::GetDashboardKPIs);
  return object;
}

NotificationController::NotificationController(
    std::shared_ptr<application::notification::SendPaymentReminderUseCase> send_payment_reminder,
    std::shared_ptr<application::notification::SendDelinquencyNoticeUseCase> send_delinquency_notice,
    base::HandlerWrapperPtr auth, base::log::LoggerPtr logger)
    : send_payment_reminder_(std::move(send_payment_reminder)),
      send_delinquency_notice_(std::move(send_delinquency_notice)),
      auth_(std::move(auth)),
      log_(NewLoggingMiddleware(std::move(logger))) {}

// Answers only success or an error: the use case's own result carries nothing further to the
// caller. WithUnknownOutcome is the outermost wrapper, so it also encloses the decoding and
// community steps.
base::Result<base::Json> NotificationController::SendReminder(const base::Request& request) {
  return RunCall(*this, kDefaultDeadline, auth_,
                 // A reminder the queue may have taken: worded by the use case, whose
                 // text invites no second send.
                 WithUnknownOutcome(application::notification::ErrReminderUnconfirmed().Text(),
                 WithRequestTerms(TermsOf<dto::HouseNoticeRequest>(),
                 InCommunity<dto::HouseNoticeRequest>([this](const base::Context& ctx, const dto::HouseNoticeRequest& in,
                                                             const std::string& tenant_id) -> base::Result<base::Json> {
                   // A missing use case ends the call here, before any reminder can have been
                   // handed over.
                   TOLVIA_TRY(Need(send_payment_reminder_, ErrNoReminder()));
                   TOLVIA_TRY(send_payment_reminder_->Execute(
                       ctx, application::notification::ReminderInput{tenant_id, in.house_id}));
                   return Success();
                 }))),
                 request);
}

// Unlike SendReminder, this has no WithUnknownOutcome: sends that could not be confirmed are
// counted in the answer. The house identifier is passed on as received, with no branch here for an
// empty one, so the choice between one house and every house is left to the use case.
base::Result<base::Json> NotificationController::SendDelinquencyNotice(const base::Request& request) {
  return RunCall(*this, kDefaultDeadline, auth_,
                 WithRequestTerms(TermsOf<dto::HouseNoticeRequest>(),
                 InCommunity<dto::HouseNoticeRequest>([this](const base::Context& ctx, const dto::HouseNoticeRequest& in,
                                                             const std::string& tenant_id) -> base::Result<base::Json> {
                   TOLVIA_TRY(Need(send_delinquency_notice_, ErrNoDelinquencyNotice()));
                   TOLVIA_TRY_ASSIGN(auto out, send_delinquency_notice_->Execute(
                                                   ctx, application::notification::DelinquencyInput{tenant_id, in.house_id}));
                   // The record is filled by position, so this order must match its declaration. A
                   // run with 3 notices sent, 1 failed and none unconfirmed still answers a
                   // success result, with notified 3, failed 1 and unconfirmed 0; the caller has
                   // to read the counts to see a partial failure.
                   return dto::ToJson(
                       dto::SendDelinquencyNoticeResponse{out.notified, out.failed, out.unconfirmed, out.reason});
                 })),
                 request);
}

std::shared_ptr<NotificationController> NewNotificationController(
    std::shared_ptr<application::notification::SendPaymentReminderUseCase> send_payment_reminder,
    std::shared_ptr<application::notification::SendDelinquencyNoticeUseCase> send_delinquency_notice,
    base::HandlerWrapperPtr auth, base::log::LoggerPtr logger) {
  return std::make_shared<NotificationController>(std::move(send_payment_reminder), std::move(send_delinquency_notice),
                                                  std::move(auth), std::move(logger));
}

shell::BoundObject BindNotificationController(std::shared_ptr<NotificationController> controller) {
  shell::BoundObject object("NotificationController");
  // The controller is passed by copy to both registrations. Moving it into the first would leave
  // the second bound to a null pointer.
  BindRequest(object, controller, "SendReminder", &NotificationController::SendReminder);
  BindRequest(object, controller, "SendDelinquencyNotice", &NotificationController::SendDelinquencyNotice);
  return object;
}

}  // namespace tolvia::adapters::controller
