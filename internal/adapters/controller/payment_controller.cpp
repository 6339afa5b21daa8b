/*
 * Turns the page's JSON requests about payments into use case calls, and the results back into
 * JSON. A bound name reaches a method, which hands RunCall a deadline, the access wrapper and a
 * chain of request wrappers; the innermost lambda checks that its use case is present, builds the
 * input, executes it and maps the result. Bulk registration is the exception, because it can
 * answer while its run goes on. Such a run leaves its cancel handle in bulk_tasks_ and its event
 * forwarder in forwarders_, and Shutdown needs both to stop it.
 */
#include "internal/adapters/controller/payment_controller.hpp"

#include "internal/adapters/controller/batch_forward.hpp"
#include "internal/adapters/controller/refusal.hpp"
#include "internal/adapters/controller/steps.hpp"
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

// BulkRegisterPayments gives this to InCommunity as the request's own check. An empty list fails
// with ErrNoBulkPayments, which names the field "payments"; a single item is enough to pass.
// Amounts and houses are not looked at here.
base::Status CheckBulkRequest(const dto::BulkPaymentRequest& in) {
  if (in.payments.empty()) return base::Fail(ErrNoBulkPayments());
  return base::Ok();
}

}  // namespace

// Absent use cases are accepted here: a method finds out when it is called and then answers with
// the not-configured error. That lets a controller be built with only the use cases its caller
// needs.
PaymentController::PaymentController(PaymentUseCases use_cases, base::HandlerWrapperPtr auth,
                                     base::log::LoggerPtr logger)
    : uc_(std::move(use_cases)), auth_(std::move(auth)), log_(NewLoggingMiddleware(std::move(logger))) {}

base::Result<base::Json> PaymentController::RegisterPayment(const base::Request& request) {
  // A write that is cut off can leave it open whether the payment was stored, so the chain
  // includes WithUnknownOutcome with a text for payments. SettleMonth does the same with its own
  // text, while the two reading methods go without it.
  return RunCall(*this, kDefaultDeadline, auth_,
                 WithUnknownOutcome(kPaymentOutcomeUnknown,
                 WithRequestTerms(TermsOf<dto::RegisterPaymentRequest>({{"amount", "amountCents"}, {"text", "description"}}),
                 InCommunity<dto::RegisterPaymentRequest>([this](const base::Context& ctx, const dto::RegisterPaymentRequest& in,
                                              const std::string& tenant_id) -> base::Result<base::Json> {
                   // The mapping can fail, and it runs before the use case is checked. A malformed
                   // request therefore gets its own error even when register_payment is absent;
                   // the other methods check the use case first.
                   TOLVIA_TRY_ASSIGN(auto input, mapper::ToRegisterPaymentInput(in.house_id, in.amount_cents, in.month_paid,
                                                                                in.date_logged, in.description, tenant_id,
                                                                                CreatorEmail(ctx)));
                   // The key is parsed separately from the mapping and stored in the finished
                   // input. A key that does not parse ends the call before Execute, so nothing is
                   // registered for it.
                   TOLVIA_TRY_ASSIGN(input.submission, domain::entity::SubmissionKey::Parse(in.submission_key));
                   // Has to come before the dereference on the next line, since the pointer may be
                   // null.
                   TOLVIA_TRY(Need(uc_.register_payment, ErrPaymentUseCaseNotConfigured()));
                   TOLVIA_TRY_ASSIGN(auto paid, uc_.register_payment->Execute(ctx, input));
                   return dto::ToJson(mapper::ToRegisterPaymentResponse(paid, uc_.zone));
                 }))),
                 request);
}

base::Result<base::Json> PaymentController::GetPaymentHistory(const base::Request& request) {
  return RunCall(*this, kDefaultDeadline, auth_,
                 WithRequestTerms(TermsOf<dto::PaymentHistoryRequest>(),
                 InCommunity<dto::PaymentHistoryRequest>([this](const base::Context& ctx, const dto::PaymentHistoryRequest& in,
                                              const std::string& tenant_id) -> base::Result<base::Json> {
                   TOLVIA_TRY(Need(uc_.get_payment_history, ErrPaymentUseCaseNotConfigured()));
                   auto payments =
                       uc_.get_payment_history->Execute(ctx, payment::PaymentHistoryInput{tenant_id, in.house_id});
                   // The use case's error is passed on unchanged, so its text and field reach the
                   // caller as they were made.
                   if (!payments) return base::Fail(payments.error());
                   // The house comes from the request and not from the payments, so the answer can
                   // name it even when the history is empty. The zone goes along because it
                   // decides which day a stamped payment is shown on.
                   return dto::ToJson(mapper::ToPaymentHistoryResponse(in.house_id, *payments, uc_.zone));
                 })),
                 request);
}

base::Result<base::Json> PaymentController::RevertPaymentToPending(const base::Request& request) {
  return RunCall(*this, kDefaultDeadline, auth_,
                 WithRequestTerms(TermsOf<dto::RevertPaymentToPendingRequest>(),
                 InCommunity<dto::RevertPaymentToPendingRequest>([this](const base::Context& ctx, const dto::RevertPaymentToPendingRequest& in,
                                              const std::string& tenant_id) -> base::Result<base::Json> {
                   TOLVIA_TRY(Need(uc_.revert_payment, ErrPaymentUseCaseNotConfigured()));
                   // Only success or failure matters here. TOLVIA_TRY leaves the lambda on an
                   // error, so the answer below is reached only after the revert succeeded.
                   TOLVIA_TRY(uc_.revert_payment->Execute(
                       ctx, payment::RevertPaymentToPendingInput{tenant_id, in.payment_id}));
                   // Built from the request's own id and a fixed status; the payment is not read
                   // again.
                   return dto::ToJson(dto::RevertPaymentToPendingResponse{in.payment_id, "pending"});
                 })),
                 request);
}

base::Result<base::Json> PaymentController::SettleMonth(const base::Request& request) {
  return RunCall(*this, kDefaultDeadline, auth_,
                 WithUnknownOutcome(kSettlementOutcomeUnknown,
                 WithRequestTerms(TermsOf<dto::SettlePaymentRequest>({{"text", "description"}}),
                 InCommunity<dto::SettlePaymentRequest>([this](const base::Context& ctx, const dto::SettlePaymentRequest& in,
                                              const std::string& tenant_id) -> base::Result<base::Json> {
                   TOLVIA_TRY(Need(uc_.settle_payment, ErrPaymentUseCaseNotConfigured()));
                   // The input is filled in place, without a mapper that could refuse it, so the
                   // month and the description reach the use case exactly as the request gave
                   // them. The email of the signed-in person is recorded as the creator.
                   TOLVIA_TRY_ASSIGN(auto settled, uc_.settle_payment->Execute(
                                        ctx, payment::SettlePaymentInput{tenant_id, in.house_id, in.month_paid, in.description,
                                                                         CreatorEmail(ctx)}));
                   // Shares the response mapping of RegisterPayment, so a change to that record
                   // changes both answers.
                   return dto::ToJson(mapper::ToRegisterPaymentResponse(settled, uc_.zone));
                 }))),
                 request);
}

base::Result<base::Json> PaymentController::GetAnnualOverview(const base::Request& request) {
  return RunCall(*this, kDefaultDeadline, auth_,
                 WithRequestTerms(TermsOf<dto::AnnualOverviewRequest>(),
                 InCommunity<dto::AnnualOverviewRequest>([this](const base::Context& ctx, const dto::AnnualOverviewRequest& in,
                                              const std::string& tenant_id) -> base::Result<base::Json> {
                   TOLVIA_TRY(Need(uc_.get_annual_overview, ErrPaymentUseCaseNotConfigured()));
                   // The year is passed on as received, with no range check at this level.
                   auto overview =
                       uc_.get_annual_overview->Execute(ctx, payment::AnnualOverviewInput{tenant_id, in.year});
                   if (!overview) return base::Fail(overview.error());
                   // Takes no zone, unlike the history and registration answers.
                   return dto::ToJson(mapper::ToAnnualOverviewResponse(*overview));
                 })),
                 request);
}

base::Result<base::Json> PaymentController::BulkRegisterPayments(const base::Request& request) {
  // The only method behind the staff wrapper that runs without a deadline: a started run goes on
  // after the call has answered, so it must not be tied to the call's time.
  return RunCall(*this, kNoDeadline, auth_,
                 WithRequestTerms(TermsOf<dto::BulkPaymentRequest>({{"amount", "amountCents"}}),
                 InCommunity<dto::BulkPaymentRequest>(CheckBulkRequest, [this](const base::Context& ctx,
                                                                               const dto::BulkPaymentRequest& in,
                                                                               const std::string& tenant_id)
                                                                            -> base::Result<base::Json> {
                   // Need is not used because two use cases are involved and the choice depends on
                   // the number of items. Both are lent as raw pointers, either of which may be
                   // null, together with the error to answer in that case. Ownership stays with
                   // uc_.
                   TOLVIA_TRY_ASSIGN(auto started, payment::StartBulkRegistration(
                       ctx, uc_.bulk_register_payments.get(), uc_.bulk_register_payments_async.get(), tenant_id,
                       mapper::ToBulkPaymentInputs(in, tenant_id, CreatorEmail(ctx)), ErrPaymentUseCaseNotConfigured()));
                   // A result means the work is already done: one payment comes back here with its
                   // outcome. With five payments there is no result yet, only a batch id and a
                   // stream of events.
                   if (started.result) {
                     base::Json answer = dto::ToJson(mapper::ToBulkPaymentResponse(*started.result));
                     // The answer is kept in a local so that the log helper sees exactly what is
                     // returned.
                     LogAnswerIfUnseen(ctx, "BulkRegisterPayments", answer);
                     return answer;
                   }
                   // The sign-in that owns the job is read from the context now, because the
                   // events are sent after this call has ended. Registering the cancel handle in
                   // bulk_tasks_ and the forwarder in forwarders_ is what allows Shutdown to reach
                   // the run. The prefix is the first part of the event names, as in
                   // "payment:completed".
                   ForwardBatchEvents(*this, forwarders_, JobOwnerFrom(ctx),
                                      {.batch_id = started.batch_id,
                                       .events = started.run.events,
                                       .cancel = started.run.cancel,
                                       .release = {},  // the call has no deadline: the run keeps its own
                                       .prefix = "payment",
                                       .registry = bulk_tasks_});
                   // Sent while the run may still be working, so it says nothing about success;
                   // the outcome arrives in the completed event.
                   return dto::BatchIDResponse(started.batch_id);
                 })),
                 request);
}

base::Result<base::Json> PaymentController::RegisterExtraordinaryPayments(const base::Request& request) {
  return RunCall(*this, kDefaultDeadline, auth_,
                 WithRequestTerms(TermsOf<dto::ExtraordinaryPaymentRequest>({{"houseId", "residences"}}),
                 InCommunity<dto::ExtraordinaryPaymentRequest>([this](const base::Context& ctx,
                                                                      const dto::ExtraordinaryPaymentRequest& in,
                                                                      const std::string& tenant_id) -> base::Result<base::Json> {
                   TOLVIA_TRY(Need(uc_.register_extraordinary_payments, ErrPaymentUseCaseNotConfigured()));
                   // Runs to its end inside the call whatever the number of residences, so the
                   // whole list has to fit in the default deadline. No batch id or events are
                   // involved, though the answer has the same shape as a small bulk registration.
                   TOLVIA_TRY_ASSIGN(auto result, uc_.register_extraordinary_payments->Execute(
                                                      ctx, mapper::ToExtraordinaryPaymentInput(in, tenant_id, CreatorEmail(ctx))));
                   base::Json answer = dto::ToJson(mapper::ToBulkPaymentResponse(result));
                   LogAnswerIfUnseen(ctx, "RegisterExtraordinaryPayments", answer);
                   return answer;
                 })),
                 request);
}

// The order matters: cancelling first makes the runs end early, and the wait then lasts only until
// their forwarders finish. Waiting first would block until each batch had completed by itself. The
// calling thread is held until the last forwarder is done.
void PaymentController::Shutdown() {
  bulk_tasks_->CancelAll();
  forwarders_.Wait();
}

std::shared_ptr<PaymentController> NewPaymentController(PaymentUseCases use_cases, base::HandlerWrapperPtr auth,
                                                        base::log::LoggerPtr logger) {
  return std::make_shared<PaymentController>(std::move(use_cases), std::move(auth), std::move(logger));
}

// The strings are the names the page calls, so renaming one breaks its callers even though the
// code still compiles. A new request method stays unreachable until it is added here. Each binding
// is given the shared controller. Shutdown is left out because it is a hook for the host and not a
// request.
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
