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

const base::Error& ErrPaymentUseCaseNotConfigured() {
  static const base::Error err = base::Error::New("payment use case not configured");
  return err;
}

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
                   auto in = Decode<dto::RegisterPaymentRequest>(req);
                   if (!in) return base::Fail(in.error());
                   auto tenant_id = TenantID(ctx);
                   if (!tenant_id) return base::Fail(tenant_id.error());
                   auto input = mapper::ToRegisterPaymentInput(in->house_id, in->amount_cents, in->month_paid,
                                                               in->date_logged, in->description, *tenant_id,
                                                               CreatorEmail(ctx));
                   if (!input) return base::Fail(input.error());
                   TOLVIA_TRY(Need(uc_.register_payment));
                   auto paid = uc_.register_payment->Execute(ctx, *input);
                   if (!paid) return base::Fail(paid.error());
                   return dto::ToJson(mapper::ToRegisterPaymentResponse(*paid));
                 },
                 request);
}

base::Result<base::Json> PaymentController::GetPaymentHistory(const std::string& request) {
  return RunCall(*this, kDefaultDeadline, auth_,
                 [this](const base::Context& ctx, const std::string& req) -> base::Result<base::Json> {
                   auto in = Decode<dto::PaymentHistoryRequest>(req);
                   if (!in) return base::Fail(in.error());
                   auto tenant_id = TenantID(ctx);
                   if (!tenant_id) return base::Fail(tenant_id.error());
                   TOLVIA_TRY(Need(uc_.get_payment_history));
                   auto payments =
                       uc_.get_payment_history->Execute(ctx, payment::PaymentHistoryInput{*tenant_id, in->house_id});
                   if (!payments) return base::Fail(payments.error());
                   return dto::ToJson(mapper::ToPaymentHistoryResponse(in->house_id, *payments));
                 },
                 request);
}

base::Result<base::Json> PaymentController::RevertPaymentToPending(const std::string& request) {
  return RunCall(*this, kDefaultDeadline, auth_,
                 [this](const base::Context& ctx, const std::string& req) -> base::Result<base::Json> {
                   auto in = Decode<dto::RevertPaymentToPendingRequest>(req);
                   if (!in) return base::Fail(in.error());
                   auto tenant_id = TenantID(ctx);
                   if (!tenant_id) return base::Fail(tenant_id.error());
                   TOLVIA_TRY(Need(uc_.revert_payment));
                   TOLVIA_TRY(uc_.revert_payment->Execute(
                       ctx, payment::RevertPaymentToPendingInput{*tenant_id, in->payment_id}));
                   return dto::ToJson(dto::RevertPaymentToPendingResponse{in->payment_id, "pending"});
                 },
                 request);
}

base::Result<base::Json> PaymentController::SettleMonth(const std::string& request) {
  return RunCall(*this, kDefaultDeadline, auth_,
                 [this](const base::Context& ctx, const std::string& req) -> base::Result<base::Json> {
                   auto in = Decode<dto::SettlePaymentRequest>(req);
                   if (!in) return base::Fail(in.error());
                   auto tenant_id = TenantID(ctx);
                   if (!tenant_id) return base::Fail(tenant_id.error());
                   TOLVIA_TRY(Need(uc_.settle_payment));
                   auto settled = uc_.settle_payment->Execute(
                       ctx, payment::SettlePaymentInput{*tenant_id, in->house_id, in->month_paid, in->description,
                                                        CreatorEmail(ctx)});
                   if (!settled) return base::Fail(settled.error());
                   return dto::ToJson(mapper::ToRegisterPaymentResponse(*settled));
                 },
                 request);
}

base::Result<base::Json> PaymentController::GetAnnualOverview(const std::string& request) {
  return RunCall(*this, kDefaultDeadline, auth_,
                 [this](const base::Context& ctx, const std::string& req) -> base::Result<base::Json> {
                   auto in = Decode<dto::AnnualOverviewRequest>(req);
                   if (!in) return base::Fail(in.error());
                   auto tenant_id = TenantID(ctx);
                   if (!tenant_id) return base::Fail(tenant_id.error());
                   TOLVIA_TRY(Need(uc_.get_annual_overview));
                   auto overview =
                       uc_.get_annual_overview->Execute(ctx, payment::AnnualOverviewInput{*tenant_id, in->year});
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
