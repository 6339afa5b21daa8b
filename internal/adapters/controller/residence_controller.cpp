/*
 * Answers the calls that create, update, deactivate, delete and list the houses of a community.
 * Each method hands RunCall a deadline, a sign-in wrapper and a handler built from nested
 * wrappers; the innermost function receives the community's id, checks that its use case is
 * present, executes it and turns the result into JSON. The four calls that change data go through
 * the administrator wrapper, while listing uses the one for administrators and treasurers.
 * BindResidenceController publishes the methods by name on the object given to the shell.
 */
#include "internal/adapters/controller/residence_controller.hpp"

#include "internal/adapters/controller/refusal.hpp"
#include "internal/adapters/controller/steps.hpp"
#include "internal/adapters/dto/residence_dto.hpp"
#include "internal/adapters/mapper/residence_mapper.hpp"
#include "internal/application/residence/residence.hpp"

namespace tolvia::adapters::controller {

namespace residence = application::residence;

// Returned by a call whose use case is null, so a controller set up with only some use cases can
// be built and fails only in the calls that lack one.
TOLVIA_DEFINE_ERROR(ErrResidenceUseCaseNotConfigured, "residence use case not configured")

namespace {

// Deactivating and deleting: one house of the active community, answered
// {"success": true}. `use_case` is a field of the controller, which outlives
// every call.
template <class Input, class UseCase>
base::Handler HouseCommand(const std::shared_ptr<UseCase>& use_case) {
  // The handler keeps a reference to the pointer, not a copy. A local or temporary pointer passed
  // here would leave it dangling.
  return InCommunity<dto::ResidenceHouseRequest>(
      [&use_case](const base::Context& ctx, const dto::ResidenceHouseRequest& in,
                  const std::string& tenant_id) -> base::Result<base::Json> {
        // Checked during the call, before the pointer is used, because the constructor accepts a
        // null use case.
        TOLVIA_TRY(Need(use_case, ErrResidenceUseCaseNotConfigured()));
        // Input is filled by position, community first and house second. Both are identifiers, so
        // an input type that declares them the other way round could compile and act on the wrong
        // values.
        TOLVIA_TRY(use_case->Execute(ctx, Input{tenant_id, in.house_id}));
        return Success();
      });
}

}  // namespace

ResidenceController::ResidenceController(ResidenceUseCases use_cases, base::HandlerWrapperPtr admin_auth,
                                         base::HandlerWrapperPtr admin_treasurer_auth,
                                         base::log::LoggerPtr logger)
    : uc_(std::move(use_cases)),
      admin_auth_(std::move(admin_auth)),
      admin_treasurer_auth_(std::move(admin_treasurer_auth)),
      log_(NewLoggingMiddleware(std::move(logger))) {}

// The creator's address is read from the call's context and the community's id comes from
// InCommunity; neither is taken from the request's fields. The pairs given to TermsOf link the
// general terms amount, email and text to this request's monthlyFee, contactEmail and ownerName,
// so renaming a field means changing them too.
base::Result<base::Json> ResidenceController::CreateResidence(const base::Request& request) {
  return RunCall(*this, kDefaultDeadline, admin_auth_,
                 WithUnknownOutcome(kResidenceOutcomeUnknown,
                 WithRequestTerms(TermsOf<dto::CreateResidenceRequest>(
                                   {{"amount", "monthlyFee"}, {"email", "contactEmail"}, {"text", "ownerName"}}),
                 InCommunity<dto::CreateResidenceRequest>([this](const base::Context& ctx, const dto::CreateResidenceRequest& in,
                                                               const std::string& tenant_id) -> base::Result<base::Json> {
                   TOLVIA_TRY(Need(uc_.create_residence, ErrResidenceUseCaseNotConfigured()));
                   TOLVIA_TRY_ASSIGN(auto created, uc_.create_residence->Execute(
                                        ctx, mapper::ToCreateResidenceInput(in, tenant_id, CreatorEmail(ctx))));
                   return dto::ToJson(mapper::ToCreateResidenceResponse(created));
                 }))),
                 request);
}

// Uses the same pairs of terms as creating, but passes no creator and has no WithUnknownOutcome
// around it.
base::Result<base::Json> ResidenceController::UpdateResidence(const base::Request& request) {
  return RunCall(*this, kDefaultDeadline, admin_auth_,
                 WithRequestTerms(TermsOf<dto::UpdateResidenceRequest>(
                                   {{"amount", "monthlyFee"}, {"email", "contactEmail"}, {"text", "ownerName"}}),
                 InCommunity<dto::UpdateResidenceRequest>([this](const base::Context& ctx, const dto::UpdateResidenceRequest& in,
                                                               const std::string& tenant_id) -> base::Result<base::Json> {
                   TOLVIA_TRY(Need(uc_.update_residence, ErrResidenceUseCaseNotConfigured()));
                   TOLVIA_TRY_ASSIGN(auto updated, uc_.update_residence->Execute(ctx, mapper::ToUpdateResidenceInput(in, tenant_id)));
                   return dto::ToJson(mapper::ToUpdateResidenceResponse(updated));
                 })),
                 request);
}

// The request only names a house, so TermsOf gets no pairs. The template argument decides which
// input HouseCommand builds and must match the use case passed to it.
base::Result<base::Json> ResidenceController::DeactivateResidence(const base::Request& request) {
  return RunCall(*this, kDefaultDeadline, admin_auth_,
                 WithRequestTerms(TermsOf<dto::ResidenceHouseRequest>(),
                 HouseCommand<residence::DeactivateResidenceInput>(uc_.deactivate_residence)), request);
}

// Differs from deactivating in its use case and in WithUnknownOutcome, which here gets the
// constant for deletion and not the one used for creation.
base::Result<base::Json> ResidenceController::DeleteResidence(const base::Request& request) {
  return RunCall(*this, kDefaultDeadline, admin_auth_,
                 WithUnknownOutcome(kResidenceDeleteOutcomeUnknown,
                 WithRequestTerms(TermsOf<dto::ResidenceHouseRequest>(),
                 HouseCommand<residence::DeleteResidenceInput>(uc_.delete_residence))), request);
}

// Takes no fields of its own: InCommunity is used without a request type, and the function
// receives only the context and the community's id.
base::Result<base::Json> ResidenceController::ListResidences(const base::Request& request) {
  return RunCall(*this, kDefaultDeadline, admin_treasurer_auth_,
                 InCommunity([this](const base::Context& ctx, const std::string& tenant_id) -> base::Result<base::Json> {
                   TOLVIA_TRY(Need(uc_.list_residences, ErrResidenceUseCaseNotConfigured()));
                   TOLVIA_TRY_ASSIGN(auto list, uc_.list_residences->Execute(ctx, residence::ListResidencesInput{tenant_id}));
                   return dto::ToJson(mapper::ToListResidencesResponse(list));
                 }),
                 request);
}

// The two wrappers have the same type, so exchanging them compiles without a warning and would
// swap who may change houses with who may list them. The administrator's comes first.
std::shared_ptr<ResidenceController> NewResidenceController(ResidenceUseCases use_cases,
                                                            base::HandlerWrapperPtr admin_auth,
                                                            base::HandlerWrapperPtr admin_treasurer_auth,
                                                            base::log::LoggerPtr logger) {
  return std::make_shared<ResidenceController>(std::move(use_cases), std::move(admin_auth),
                                               std::move(admin_treasurer_auth), std::move(logger));
}

// A method can be called through this object only if it is bound here, so a new one needs its own
// line. The strings are the names callers use; renaming a C++ method does not change them.
shell::BoundObject BindResidenceController(std::shared_ptr<ResidenceController> controller) {
  shell::BoundObject object("ResidenceController");
  BindRequest(object, controller, "CreateResidence", &ResidenceController::CreateResidence);
  BindRequest(object, controller, "ListResidences", &ResidenceController::ListResidences);
  BindRequest(object, controller, "UpdateResidence", &ResidenceController::UpdateResidence);
  BindRequest(object, controller, "DeactivateResidence", &ResidenceController::DeactivateResidence);
  BindRequest(object, controller, "DeleteResidence", &ResidenceController::DeleteResidence);
  return object;
}

}  // namespace tolvia::adapters::controller
