#include "internal/adapters/controller/payment_controller.hpp"

#include "internal/adapters/dto/payment_dto.hpp"
#include "internal/adapters/mapper/payment_mapper.hpp"
#include "internal/application/payment/annual_overview.hpp"
#include "internal/application/payment/payment_history.hpp"
#include "internal/application/payment/register_payment.hpp"
#include "internal/application/payment/revert_payment.hpp"
#include "internal/application/payment/settle_month.hpp"

namespace tolvia::adapters::controller {

namespace payment = application::payment;

TOLVIA_DEFINE_ERROR(ErrPaymentUseCaseNotConfigured, "payment use case not configured")

namespace {

template <class UseCase>
base::Status Need(const std::shared_ptr<UseCase>& uc) {
  if (!uc) return base::Fail(ErrPaymentUseCaseNotConfigured());
  return base::Ok();
}

}  // namespace

PaymentController::PaymentController(PaymentUseCases use_cases, base::HandlerWrapperPtr auth,
                                     base::log::LoggerPtr logger)
    : uc_(std::move(use_cases)), auth_(std::move(auth)), log_(NewLoggingMiddleware(std::move(logger))) {}

base::Result<base::Json> PaymentController::RegisterPayment(const std::string& request) {
  return RunCall(*this, kDefaultDeadline, auth_,
                 [this](const base::Context& ctx, const std::string& req) -> base::Result<base::Json> {
                   TOLVIA_TRY_ASSIGN(auto in, Decode<dto::RegisterPaymentRequest>(req));
                   TOLVIA_TRY_ASSIGN(auto tenant_id, TenantID(ctx));
                   TOLVIA_TRY_ASSIGN(auto input, mapper::ToRegisterPaymentInput(in.house_id, in.amount_cents, in.month_paid,
                                                                                in.date_logged, in.description, tenant_id,
                                                                                CreatorEmail(ctx)));
                   TOLVIA_TRY(Need(uc_.register_payment));
                   TOLVIA_TRY_ASSIGN(auto paid, uc_.register_payment->Execute(ctx, input));
                   return dto::ToJson(mapper::ToRegisterPaymentResponse(paid));
                 },
                 request);
}

base::Result<base::Json> PaymentController::GetPaymentHistory(const std::string& request) {
  return RunCall(*this, kDefaultDeadline, auth_,
                 [this](const base::Context& ctx, const std::string& req) -> base::Result<base::Json> {
                   TOLVIA_TRY_ASSIGN(auto in, Decode<dto::PaymentHistoryRequest>(req));
                   TOLVIA_TRY_ASSIGN(auto tenant_id, TenantID(ctx));
                   TOLVIA_TRY(Need(uc_.get_payment_history));
                   auto payments =
                       uc_.get_payment_history->Execute(ctx, payment::PaymentHistoryInput{tenant_id, in.house_id});
                   if (!payments) return base::Fail(payments.error());
                   return dto::ToJson(mapper::ToPaymentHistoryResponse(in.house_id, *payments));
                 },
                 request);
}

base::Result<base::Json> PaymentController::RevertPaymentToPending(const std::string& request) {
  return RunCall(*this, kDefaultDeadline, auth_,
                 [this](const base::Context& ctx, const std::string& req) -> base::Result<base::Json> {
                   TOLVIA_TRY_ASSIGN(auto in, Decode<dto::RevertPaymentToPendingRequest>(req));
                   TOLVIA_TRY_ASSIGN(auto tenant_id, TenantID(ctx));
                   TOLVIA_TRY(Need(uc_.revert_payment));
                   TOLVIA_TRY(uc_.revert_payment->Execute(
                       ctx, payment::RevertPaymentToPendingInput{tenant_id, in.payment_id}));
                   return dto::ToJson(dto::RevertPaymentToPendingResponse{in.payment_id, "pending"});
                 },
                 request);
}

base::Result<base::Json> PaymentController::SettleMonth(const std::string& request) {
  return RunCall(*this, kDefaultDeadline, auth_,
                 [this](const base::Context& ctx, const std::string& req) -> base::Result<base::Json> {
                   TOLVIA_TRY_ASSIGN(auto in, Decode<dto::SettlePaymentRequest>(req));
                   TOLVIA_TRY_ASSIGN(auto tenant_id, TenantID(ctx));
                   TOLVIA_TRY(Need(uc_.settle_payment));
                   TOLVIA_TRY_ASSIGN(auto settled, uc_.settle_payment->Execute(
                                        ctx, payment::SettlePaymentInput{tenant_id, in.house_id, in.month_paid, in.description,
                                                                         CreatorEmail(ctx)}));
                   return dto::ToJson(mapper::ToRegisterPaymentResponse(settled));
                 },
                 request);
}

base::Result<base::Json> PaymentController::GetAnnualOverview(const std::string& request) {
  return RunCall(*this, kDefaultDeadline, auth_,
                 [this](const base::Context& ctx, const std::string& req) -> base::Result<base::Json> {
                   TOLVIA_TRY_ASSIGN(auto in, Decode<dto::AnnualOverviewRequest>(req));
                   TOLVIA_TRY_ASSIGN(auto tenant_id, TenantID(ctx));
                   TOLVIA_TRY(Need(uc_.get_annual_overview));
                   auto overview =
                       uc_.get_annual_overview->Execute(ctx, payment::AnnualOverviewInput{tenant_id, in.year});
                   if (!overview) return base::Fail(overview.error());
                   return dto::ToJson(mapper::ToAnnualOverviewResponse(*overview));
                 },
                 request);
}

std::shared_ptr<PaymentController> NewPaymentController(PaymentUseCases use_cases, base::HandlerWrapperPtr auth,
                                                        base::log::LoggerPtr logger) {
  return std::make_shared<PaymentController>(std::move(use_cases), std::move(auth), std::move(logger));
}

shell::BoundObject BindPaymentController(std::shared_ptr<PaymentController> controller) {
  shell::BoundObject object("PaymentController");
  BindRequest(object, controller, "RegisterPayment", &PaymentController::RegisterPayment);
  BindRequest(object, controller, "SettleMonth", &PaymentController::SettleMonth);
  BindRequest(object, controller, "RevertPaymentToPending", &PaymentController::RevertPaymentToPending);
  BindRequest(object, controller, "GetPaymentHistory", &PaymentController::GetPaymentHistory);
  BindRequest(object, controller, "GetAnnualOverview", &PaymentController::GetAnnualOverview);
  BindRequest(object, controller, "ValidatePaymentsImport", &PaymentController::ValidatePaymentsImport);
  BindRequest(object, controller, "ImportPayments", &PaymentController::ImportPayments);
  BindRequest(object, controller, "DownloadImportTemplate", &PaymentController::DownloadImportTemplate);
  return object;
}

}  // namespace tolvia::adapters::controller
