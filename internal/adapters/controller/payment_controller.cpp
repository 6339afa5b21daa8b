#include "internal/adapters/controller/payment_controller.hpp"

#include <variant>

#include "internal/adapters/controller/refusal.hpp"
#include "internal/domain/entity/submission.hpp"
#include "internal/adapters/dto/bulk_payment_dto.hpp"
#include "internal/adapters/dto/payment_dto.hpp"
#include "internal/adapters/mapper/bulk_payment_mapper.hpp"
#include "internal/adapters/mapper/payment_mapper.hpp"
#include "internal/application/payment/annual_overview.hpp"
#include "internal/application/payment/bulk_register_payments.hpp"
#include "internal/application/payment/extraordinary_payments.hpp"
#include "internal/application/payment/payment_history.hpp"
#include "internal/application/payment/register_payment.hpp"
#include "internal/application/payment/revert_payment.hpp"
#include "internal/application/payment/settle_month.hpp"

namespace tolvia::adapters::controller {

namespace payment = application::payment;

TOLVIA_DEFINE_ERROR(ErrPaymentUseCaseNotConfigured, "payment use case not configured")
TOLVIA_DEFINE_ERROR(ErrNoBulkPayments, base::Invalid("payments"),
                    "La lista de pagos está vacía: agregue al menos un pago para registrar.")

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

base::Result<base::Json> PaymentController::RegisterPayment(const base::Request& request) {
  return RunCall(*this, kDefaultDeadline, auth_,
                 WithUnknownOutcome(kPaymentOutcomeUnknown,
                 WithRequestTerms(TermsOf<dto::RegisterPaymentRequest>({{"amount", "amountCents"}, {"text", "description"}}),
                 [this](const base::Context& ctx, const base::Request& req) -> base::Result<base::Json> {
                   TOLVIA_TRY_ASSIGN(auto in, Decode<dto::RegisterPaymentRequest>(req));
                   TOLVIA_TRY_ASSIGN(auto tenant_id, TenantID(ctx));
                   TOLVIA_TRY_ASSIGN(auto input, mapper::ToRegisterPaymentInput(in.house_id, in.amount_cents, in.month_paid,
                                                                                in.date_logged, in.description, tenant_id,
                                                                                CreatorEmail(ctx)));
                   TOLVIA_TRY_ASSIGN(input.submission, domain::entity::SubmissionKey::Parse(in.submission_key));
                   TOLVIA_TRY(Need(uc_.register_payment));
                   TOLVIA_TRY_ASSIGN(auto paid, uc_.register_payment->Execute(ctx, input));
                   return dto::ToJson(mapper::ToRegisterPaymentResponse(paid, uc_.zone));
                 })),
                 request);
}

base::Result<base::Json> PaymentController::GetPaymentHistory(const base::Request& request) {
  return RunCall(*this, kDefaultDeadline, auth_,
                 WithRequestTerms(TermsOf<dto::PaymentHistoryRequest>(),
                 [this](const base::Context& ctx, const base::Request& req) -> base::Result<base::Json> {
                   TOLVIA_TRY_ASSIGN(auto in, Decode<dto::PaymentHistoryRequest>(req));
                   TOLVIA_TRY_ASSIGN(auto tenant_id, TenantID(ctx));
                   TOLVIA_TRY(Need(uc_.get_payment_history));
                   auto payments =
                       uc_.get_payment_history->Execute(ctx, payment::PaymentHistoryInput{tenant_id, in.house_id});
                   if (!payments) return base::Fail(payments.error());
                   return dto::ToJson(mapper::ToPaymentHistoryResponse(in.house_id, *payments, uc_.zone));
                 }),
                 request);
}

base::Result<base::Json> PaymentController::RevertPaymentToPending(const base::Request& request) {
  return RunCall(*this, kDefaultDeadline, auth_,
                 WithRequestTerms(TermsOf<dto::RevertPaymentToPendingRequest>(),
                 [this](const base::Context& ctx, const base::Request& req) -> base::Result<base::Json> {
                   TOLVIA_TRY_ASSIGN(auto in, Decode<dto::RevertPaymentToPendingRequest>(req));
                   TOLVIA_TRY_ASSIGN(auto tenant_id, TenantID(ctx));
                   TOLVIA_TRY(Need(uc_.revert_payment));
                   TOLVIA_TRY(uc_.revert_payment->Execute(
                       ctx, payment::RevertPaymentToPendingInput{tenant_id, in.payment_id}));
                   return dto::ToJson(dto::RevertPaymentToPendingResponse{in.payment_id, "pending"});
                 }),
                 request);
}

base::Result<base::Json> PaymentController::SettleMonth(const base::Request& request) {
  return RunCall(*this, kDefaultDeadline, auth_,
                 WithUnknownOutcome(kSettlementOutcomeUnknown,
                 WithRequestTerms(TermsOf<dto::SettlePaymentRequest>({{"text", "description"}}),
                 [this](const base::Context& ctx, const base::Request& req) -> base::Result<base::Json> {
                   TOLVIA_TRY_ASSIGN(auto in, Decode<dto::SettlePaymentRequest>(req));
                   TOLVIA_TRY_ASSIGN(auto tenant_id, TenantID(ctx));
                   TOLVIA_TRY(Need(uc_.settle_payment));
                   TOLVIA_TRY_ASSIGN(auto settled, uc_.settle_payment->Execute(
                                        ctx, payment::SettlePaymentInput{tenant_id, in.house_id, in.month_paid, in.description,
                                                                         CreatorEmail(ctx)}));
                   return dto::ToJson(mapper::ToRegisterPaymentResponse(settled, uc_.zone));
                 })),
                 request);
}

base::Result<base::Json> PaymentController::GetAnnualOverview(const base::Request& request) {
  return RunCall(*this, kDefaultDeadline, auth_,
                 WithRequestTerms(TermsOf<dto::AnnualOverviewRequest>(),
                 [this](const base::Context& ctx, const base::Request& req) -> base::Result<base::Json> {
                   TOLVIA_TRY_ASSIGN(auto in, Decode<dto::AnnualOverviewRequest>(req));
                   TOLVIA_TRY_ASSIGN(auto tenant_id, TenantID(ctx));
                   TOLVIA_TRY(Need(uc_.get_annual_overview));
                   auto overview =
                       uc_.get_annual_overview->Execute(ctx, payment::AnnualOverviewInput{tenant_id, in.year});
                   if (!overview) return base::Fail(overview.error());
                   return dto::ToJson(mapper::ToAnnualOverviewResponse(*overview));
                 }),
                 request);
}

base::Result<base::Json> PaymentController::BulkRegisterPayments(const base::Request& request) {
  return RunCall(*this, kNoDeadline, auth_,
                 WithRequestTerms(TermsOf<dto::BulkPaymentRequest>({{"amount", "amountCents"}}),
                 [this](const base::Context& ctx, const base::Request& req) -> base::Result<base::Json> {
                   auto in = Decode<dto::BulkPaymentRequest>(req);
                   if (!in) return base::Fail(in.error());
                   if (in->payments.empty()) return base::Fail(ErrNoBulkPayments());
                   auto tenant_id = TenantID(ctx);
                   if (!tenant_id) return base::Fail(tenant_id.error());
                   auto started = payment::StartBulkRegistration(
                       ctx, uc_.bulk_register_payments.get(), uc_.bulk_register_payments_async.get(), *tenant_id,
                       mapper::ToBulkPaymentInputs(*in, *tenant_id, CreatorEmail(ctx)), ErrPaymentUseCaseNotConfigured());
                   if (!started) return base::Fail(started.error());
                   if (started->result) {
                     base::Json answer = dto::ToJson(mapper::ToBulkPaymentResponse(*started->result));
                     LogAnswerIfUnseen(ctx, "BulkRegisterPayments", answer);
                     return answer;
                   }
                   const std::string& batch_id = started->batch_id;
                   const payment::BulkPaymentRun& run = started->run;
                   const JobOwner owner = JobOwnerFrom(ctx);
                   bulk_tasks_->Add(batch_id, owner, run.cancel);
                   ForwardOptions<payment::BulkPaymentEvent> o;
                   o.task_id = batch_id;
                   o.queue = run.events;
                   o.task_cancel = run.cancel;
                   o.registry = bulk_tasks_;
                   o.fault_message = "payment: event forwarder panicked";
                   o.id_key = "batchID";
                   o.emit = [this, owner, batch_id](const payment::BulkPaymentEvent& e) {
                     if (const auto* p = std::get_if<payment::BulkPaymentProgressEvent>(&e)) {
                       EmitJobEvent(*this, owner, "payment:progress", dto::ToJson(mapper::ToProgressEventDTO(*p)));
                     } else if (const auto* d = std::get_if<payment::BulkPaymentCompletedEvent>(&e)) {
                       EmitJobOutcome(*this, owner, "batchID", batch_id, "payment:completed",
                                      dto::ToJson(mapper::ToCompletedEventDTO(*d)));
                     }
                   };
                   Forward(forwarders_, std::move(o));
                   return dto::BatchIDResponse(batch_id);
                 }),
                 request);
}

base::Result<base::Json> PaymentController::RegisterExtraordinaryPayments(const base::Request& request) {
  return RunCall(*this, kDefaultDeadline, auth_,
                 WithRequestTerms(TermsOf<dto::ExtraordinaryPaymentRequest>({{"houseId", "residences"}}),
                 [this](const base::Context& ctx, const base::Request& req) -> base::Result<base::Json> {
                   auto in = Decode<dto::ExtraordinaryPaymentRequest>(req);
                   if (!in) return base::Fail(in.error());
                   auto tenant_id = TenantID(ctx);
                   if (!tenant_id) return base::Fail(tenant_id.error());
                   TOLVIA_TRY(Need(uc_.register_extraordinary_payments));
                   auto result = uc_.register_extraordinary_payments->Execute(
                       ctx, mapper::ToExtraordinaryPaymentInput(*in, *tenant_id, CreatorEmail(ctx)));
                   if (!result) return base::Fail(result.error());
                   base::Json answer = dto::ToJson(mapper::ToBulkPaymentResponse(*result));
                   LogAnswerIfUnseen(ctx, "RegisterExtraordinaryPayments", answer);
                   return answer;
                 }),
                 request);
}

void PaymentController::Shutdown() {
  bulk_tasks_->CancelAll();
  forwarders_.Wait();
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
  BindRequest(object, controller, "BulkRegisterPayments", &PaymentController::BulkRegisterPayments);
  BindRequest(object, controller, "RegisterExtraordinaryPayments", &PaymentController::RegisterExtraordinaryPayments);
  BindRequest(object, controller, "ValidatePaymentsImport", &PaymentController::ValidatePaymentsImport);
  BindRequest(object, controller, "ImportPayments", &PaymentController::ImportPayments);
  BindRequest(object, controller, "DownloadImportTemplate", &PaymentController::DownloadImportTemplate);
  return object;
}

}  // namespace tolvia::adapters::controller
