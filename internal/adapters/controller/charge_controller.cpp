/*
 * Answers the shell's requests to register, revert and list a community's charges. Each method
 * hands RunCall a nested set of steps whose innermost lambda receives the decoded request and the
 * community id from InCommunity, calls one use case and turns the result into JSON. A failure in
 * any TOLVIA_TRY step ends the lambda, so the use case runs only after the checks written above
 * it. BindChargeController then exposes the three methods by name.
 */
#include "internal/adapters/controller/charge_controller.hpp"

#include "internal/adapters/controller/refusal.hpp"
#include "internal/adapters/controller/steps.hpp"
#include "internal/domain/entity/submission.hpp"
#include "internal/adapters/dto/charge_dto.hpp"
#include "internal/adapters/mapper/charge_mapper.hpp"
#include "internal/application/charge/charge.hpp"

namespace tolvia::adapters::controller {

namespace charge = application::charge;

namespace {

// Returned when a use case pointer is null. The constructor accepts such a gap, so it shows up per
// call: a controller without list_charges can still register and revert.
TOLVIA_DEFINE_ERROR(ErrNotConfigured, "charge use case not configured")

}  // namespace

ChargeController::ChargeController(ChargeUseCases use_cases, base::HandlerWrapperPtr auth, base::log::LoggerPtr logger)
    : uc_(std::move(use_cases)), auth_(std::move(auth)), log_(NewLoggingMiddleware(std::move(logger))) {}

base::Result<base::Json> ChargeController::RegisterCharge(const base::Request& request) {
  // The steps nest from the outside in: the unknown-outcome step encloses the request terms, which
  // enclose InCommunity and the lambda. Neither of the other two methods has the unknown-outcome
  // step. The community id and creator's address come from the call, not from fields of the
  // request.
  return RunCall(*this, kDefaultDeadline, auth_,
                 WithUnknownOutcome(kChargeOutcomeUnknown,
                 WithRequestTerms(TermsOf<dto::RegisterChargeRequest>({{"amount", "amountCents"}, {"text", "concept"}}),
                 InCommunity<dto::RegisterChargeRequest>([this](const base::Context& ctx,
                                                                const dto::RegisterChargeRequest& in,
                                                                const std::string& tenant_id) -> base::Result<base::Json> {
                   TOLVIA_TRY_ASSIGN(auto input, mapper::ToRegisterChargeInput(in.house_id, in.amount_cents,
                                                                               in.charge_concept, in.date_logged,
                                                                               tenant_id, CreatorEmail(ctx)));
                   // The mapper does not take the submission key, so it is parsed into the input
                   // here. An unparsable key returns before Execute, and bad input is reported
                   // even when the use case is missing.
                   TOLVIA_TRY_ASSIGN(input.submission, domain::entity::SubmissionKey::Parse(in.submission_key));
                   TOLVIA_TRY(Need(uc_.register_charge, ErrNotConfigured()));
                   TOLVIA_TRY_ASSIGN(auto made, uc_.register_charge->Execute(ctx, input));
                   return dto::ToJson(mapper::ToChargeResponse(made));
                 }))),
                 request);
}

base::Result<base::Json> ChargeController::RevertCharge(const base::Request& request) {
  return RunCall(*this, kDefaultDeadline, auth_,
                 WithRequestTerms(TermsOf<dto::RevertChargeRequest>(),
                 InCommunity<dto::RevertChargeRequest>([this](const base::Context& ctx,
                                                              const dto::RevertChargeRequest& in,
                                                              const std::string& tenant_id) -> base::Result<base::Json> {
                   TOLVIA_TRY(Need(uc_.revert_charge, ErrNotConfigured()));
                   TOLVIA_TRY(uc_.revert_charge->Execute(ctx, charge::RevertChargeInput{tenant_id, in.charge_id}));
                   // Reached only after Execute succeeded. The use case's result carries nothing
                   // into the answer, so the id is the one the caller sent.
                   return dto::ToJson(dto::RevertChargeResponse{in.charge_id, "reverted"});
                 })),
                 request);
}

base::Result<base::Json> ChargeController::ListCharges(const base::Request& request) {
  return RunCall(*this, kDefaultDeadline, auth_,
                 WithRequestTerms(TermsOf<dto::ListChargesRequest>(),
                 InCommunity<dto::ListChargesRequest>([this](const base::Context& ctx,
                                                             const dto::ListChargesRequest& in,
                                                             const std::string& tenant_id) -> base::Result<base::Json> {
                   TOLVIA_TRY(Need(uc_.list_charges, ErrNotConfigured()));
                   TOLVIA_TRY_ASSIGN(auto charges,
                                     uc_.list_charges->Execute(ctx, charge::ListChargesInput{tenant_id, in.house_id}));
                   // The requested house id goes to the mapper separately because an empty list of
                   // charges could not supply it.
                   return dto::ToJson(mapper::ToListChargesResponse(in.house_id, charges));
                 })),
                 request);
}

std::shared_ptr<ChargeController> NewChargeController(ChargeUseCases use_cases, base::HandlerWrapperPtr auth,
                                                      base::log::LoggerPtr logger) {
  return std::make_shared<ChargeController>(std::move(use_cases), std::move(auth), std::move(logger));
}

shell::BoundObject BindChargeController(std::shared_ptr<ChargeController> controller) {
  shell::BoundObject object("ChargeController");
  // The string is the name the method is bound under and is independent of the C++ name, so
  // renaming the method leaves it unchanged. The controller is passed as a shared pointer.
  BindRequest(object, controller, "RegisterCharge", &ChargeController::RegisterCharge);
  BindRequest(object, controller, "RevertCharge", &ChargeController::RevertCharge);
  BindRequest(object, controller, "ListCharges", &ChargeController::ListCharges);
  return object;
}

}  // namespace tolvia::adapters::controller
