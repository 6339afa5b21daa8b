/*
 * Starts bulk settlements, answers with their batch identifier and lets the same caller cancel
 * them later. BulkSettle checks the request, starts the run through the use case and hands its
 * events and its cancel function to a forwarder. The registry active_ links the methods: runs are
 * known there by identifier and owner, which CancelSettlement looks up and Shutdown cancels as a
 * whole. Shutdown then waits for the forwarders.
 */
#include "internal/adapters/controller/settlement_controller.hpp"

#include "internal/adapters/controller/batch_forward.hpp"
#include "internal/adapters/controller/refusal.hpp"
#include "internal/adapters/controller/steps.hpp"
#include "internal/adapters/dto/settlement_dto.hpp"
#include "internal/application/settlement/bulk_settle.hpp"
#include "internal/base/time.hpp"

namespace tolvia::adapters::controller {

namespace settlement = application::settlement;

// The error is built on the first call and lives until the program ends, so the returned reference
// stays valid and callers can compare against it.
const base::Error& ErrSettlementNotFound() {
  static const base::Error err = base::Error::New(base::NotFound(), "liquidación no encontrada o ya finalizada");
  return err;
}

namespace {

TOLVIA_DEFINE_ERROR(ErrNotConfigured, "settlement use case not configured")

TOLVIA_DEFINE_ERROR(ErrNothingToSettle, base::Invalid("residences"),
                    "La liquidación debe incluir al menos una casa con un mes")
TOLVIA_DEFINE_ERROR(ErrSettleMonthFormat, base::Invalid("months"),
                    "Cada mes a liquidar debe tener el formato AAAA-MM (por ejemplo 2025-03)")

// The request's own shape: at least one month, each a real "YYYY-MM".
base::Status CheckSettleRequest(const dto::BulkSettleRequest& in) {
  // Counts months, not houses: a request that lists "A1" with no months is refused just like an
  // empty list.
  bool any = false;
  for (const auto& r : in.residences) {
    for (const auto& m : r.months) {
      // The first malformed month refuses the whole request, before the use case has started
      // anything.
      if (!base::ParseMonthKey(m)) return base::Fail(ErrSettleMonthFormat());
      any = true;
    }
  }
  if (!any) return base::Fail(ErrNothingToSettle());
  return base::Ok();
}

}  // namespace

SettlementController::SettlementController(std::shared_ptr<settlement::BulkSettlementUseCase> bulk_settle,
                                           base::HandlerWrapperPtr auth, base::log::LoggerPtr logger)
    : bulk_settle_(std::move(bulk_settle)), auth_(std::move(auth)), log_(NewLoggingMiddleware(std::move(logger))) {}

// Uses RunTaskCall because the run outlives the call: the handler gets the deadline's release and
// passes it on with Take. An early return before that point leaves the release with the frame.
base::Result<base::Json> SettlementController::BulkSettle(const base::Request& request) {
  return RunTaskCall(
      *this, kSettlementDeadline, auth_,
      WithRequestTerms(TermsOf<dto::BulkSettleRequest>(),
      InCommunity<dto::BulkSettleRequest>(CheckSettleRequest, [this](const base::Context& ctx,
                                                                     const dto::BulkSettleRequest& in,
                                                                     const std::string& tenant_id,
                                                                     DeadlineRelease& release) -> base::Result<base::Json> {
        TOLVIA_TRY(Need(bulk_settle_, ErrNotConfigured()));
        // The community and the creator come from the call's context, not from the request body.
        settlement::BulkSettleInput input;
        input.tenant_id = tenant_id;
        for (const auto& r : in.residences) input.residences.push_back({r.house_id, r.months});
        input.description = in.description;
        input.created_by = CreatorEmail(ctx);
        // A run that fails to start returns here, so no forwarder is started for it.
        TOLVIA_TRY_ASSIGN(auto run, bulk_settle_->Execute(ctx, input));
        // The owner given here is what CancelSettlement later matches against its own caller, so
        // both must derive it through JobOwnerFrom.
        ForwardBatchEvents(*this, forwarders_, JobOwnerFrom(ctx),
                           {.batch_id = run.batch_id,
                            .events = run.events,
                            .cancel = run.cancel,
                            .release = release.Take(),
                            .prefix = "settle",
                            .registry = active_});
        return dto::BatchIDResponse(run.batch_id);
      })),
      request);
}

base::Result<base::Json> SettlementController::CancelSettlement(const base::Request& request) {
  return RunCall(*this, kNoDeadline, auth_,
                 WithRequestTerms(TermsOf<dto::CancelSettlementRequest>(),
                 [this](const base::Context& ctx, const base::Request& req) -> base::Result<base::Json> {
                   // Decoded by hand, since this handler runs without InCommunity and receives the
                   // raw request.
                   TOLVIA_TRY_ASSIGN(auto in, Decode<dto::CancelSettlementRequest>(req));
                   // Another staff member's or community's run reads as unknown.
                   if (!active_->Cancel(in.batch_id, JobOwnerFrom(ctx))) return base::Fail(ErrSettlementNotFound());
                   // Answers without waiting for the forwarder to finish; only Shutdown waits.
                   return Success();
                 }),
                 request);
}

// Cancelling has to come first: waiting on its own would last until the running settlements ended
// by themselves.
void SettlementController::Shutdown() {
  active_->CancelAll();
  forwarders_.Wait();
}

std::shared_ptr<SettlementController> NewSettlementController(
    std::shared_ptr<settlement::BulkSettlementUseCase> bulk_settle, base::HandlerWrapperPtr auth,
    base::log::LoggerPtr logger) {
  return std::make_shared<SettlementController>(std::move(bulk_settle), std::move(auth), std::move(logger));
}

// The strings are the names callers use. Both methods have the same signature, so a swapped pair
// would still compile.
shell::BoundObject BindSettlementController(std::shared_ptr<SettlementController> controller) {
  shell::BoundObject object("SettlementController");
  BindRequest(object, controller, "BulkSettle", &SettlementController::BulkSettle);
  BindRequest(object, controller, "CancelSettlement", &SettlementController::CancelSettlement);
  return object;
}

}  // namespace tolvia::adapters::controller
