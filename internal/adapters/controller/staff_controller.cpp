/*
 * Handles the staff accounts of one community: listing, creating, changing roles, deactivating,
 * deleting and resetting passwords. Each call runs in RunCall behind the one access wrapper, then
 * InCommunity supplies the community and, where there is one, the decoded request, and the handler
 * passes both to its use case. Deactivating, deleting and resetting first refuse the caller's own
 * address. The methods share only the use case pointers and the logger, and need no order among
 * themselves.
 */
#include "internal/adapters/controller/staff_controller.hpp"

#include "internal/adapters/controller/refusal.hpp"
#include "internal/adapters/controller/steps.hpp"
#include "internal/adapters/dto/staff_dto.hpp"
#include "internal/application/staff/errors.hpp"
#include "internal/application/staff/staff.hpp"
#include "internal/base/text.hpp"
#include "internal/application/ports/request_context.hpp"

namespace tolvia::adapters::controller {

namespace {

namespace ports = application::ports;
namespace staff = application::staff;

// The answer when the use case a method needs is null. It is checked per call, so one absent use
// case leaves the other methods working.
TOLVIA_DEFINE_ERROR(ErrNotConfigured, "staff management not configured")

// The caller acting on their own membership: the stored (lower-case) address of
// the caller against the request's address, whatever its letter case.
bool IsSelf(const base::Context& ctx, const std::string& email) {
  auto caller = ports::StaffFrom(ctx);
  return caller && base::EqualFold(caller->Email(), email);
}

// The check of a change the caller may not make to their own membership:
// refused in `text`, about the request's address.
auto NotSelf(const char* text) {
  // The lambda keeps only the pointer to the text, and the handler runs later, so `text` must be a
  // string literal or live as long as the handler.
  return [text](const base::Context& ctx, const dto::StaffEmailRequest& in) -> base::Status {
    if (IsSelf(ctx, in.email)) return base::Fail(base::Invalid("email"), text);
    return base::Ok();
  };
}

// Deactivating and deleting: another member of the active community, answered
// {"success": true}; the caller's own membership is refused in `self_refusal`.
// `use_case` is a field of the controller, which outlives every call.
template <class Input, class UseCase>
base::Handler MemberCommand(const char* self_refusal, const std::shared_ptr<UseCase>& use_case) {
  // The caller names Input, while UseCase is deduced from the pointer. The lambda holds a
  // reference to that pointer, so passing a temporary or a local copy would leave it dangling if
  // the handler outlived it.
  return InCommunity<dto::StaffEmailRequest>(
      NotSelf(self_refusal), [&use_case](const base::Context& ctx, const dto::StaffEmailRequest& in,
                                         const std::string& tenant_id) -> base::Result<base::Json> {
        TOLVIA_TRY(Need(use_case, ErrNotConfigured()));
        // Input is filled by position, address first and community second. Both are strings, so an
        // input type with the opposite order would compile and swap them.
        TOLVIA_TRY(use_case->Execute(ctx, Input{in.email, tenant_id}));
        return Success();
      });
}

}  // namespace

StaffController::StaffController(StaffUseCases use_cases, base::HandlerWrapperPtr auth,
                                 base::log::LoggerPtr logger)
    : uc_(std::move(use_cases)), auth_(std::move(auth)), log_(NewLoggingMiddleware(std::move(logger))) {}

// The handler receives only the community, since nothing in the request body affects the list.
base::Result<base::Json> StaffController::ListStaff(const base::Request& request) {
  return RunCall(*this, kDefaultDeadline, auth_,
             InCommunity([this](const base::Context& ctx, const std::string& tenant_id) -> base::Result<base::Json> {
               TOLVIA_TRY(Need(uc_.list_staff_by_tenant, ErrNotConfigured()));
               TOLVIA_TRY_ASSIGN(auto members, uc_.list_staff_by_tenant->Execute(ctx, staff::ListStaffInput{tenant_id}));
               dto::ListStaffResponse out;
               for (const auto& m : members) {
                 // Filled by position: a change to the field order of StaffResponse must be
                 // repeated here, or text ends up under the wrong key.
                 out.staff.push_back(dto::StaffResponse{m.Name(), m.Email(), m.Role().String(),
                                                        m.Status().String(), "", {}, ""});
               }
               return dto::ToJson(out);
             }),
             request);
}

// The only one of the six calls wrapped in WithUnknownOutcome. The terms map the lower layers'
// "text" to the form's "name", so that a refusal points at a key the request really has.
base::Result<base::Json> StaffController::CreateStaff(const base::Request& request) {
  return RunCall(*this, kDefaultDeadline, auth_,
             WithUnknownOutcome(kStaffOutcomeUnknown,
                 WithRequestTerms(TermsOf<dto::CreateStaffRequest>({{"text", "name"}}, {"email", kEmailTooLong}),
             InCommunity<dto::CreateStaffRequest>([this](const base::Context& ctx, const dto::CreateStaffRequest& in,
                                                      const std::string& tenant_id) -> base::Result<base::Json> {
               TOLVIA_TRY(Need(uc_.create_staff, ErrNotConfigured()));
               // Here the community comes first, unlike in the role change below, where the
               // address does.
               TOLVIA_TRY_ASSIGN(auto created, uc_.create_staff->Execute(
                                                   ctx, staff::CreateStaffInput{tenant_id, in.name, in.email, in.role}));
               const auto& member = created.member;
               dto::CreateStaffResponse out{member.Name(), member.Email(), member.Role().String(),
                                            member.Status().String(), ""};
               // The account already exists at this point, so an unconfirmed welcome email does
               // not turn the answer into an error. The cause goes to the log with the community,
               // and the caller gets a fixed warning text.
               if (created.email_warning) {
                 log_.logger()->Warn("welcome email unconfirmed",
                                     {{"error", created.email_warning}, {"tenantID", tenant_id}});
                 out.warning = staff::ErrWelcomeEmailUnconfirmed().Text();
               }
               return dto::ToJson(out);
             }))),
             request);
}

// The request calls the field "newRole" where the layers below say "role"; the terms translate a
// refusal back to the request's key.
base::Result<base::Json> StaffController::ChangeStaffRole(const base::Request& request) {
  return RunCall(*this, kDefaultDeadline, auth_,
             WithRequestTerms(TermsOf<dto::ChangeRoleRequest>({{"role", "newRole"}}, {"email", kEmailTooLong}),
             InCommunity<dto::ChangeRoleRequest>([this](const base::Context& ctx, const dto::ChangeRoleRequest& in,
                                                      const std::string& tenant_id) -> base::Result<base::Json> {
               TOLVIA_TRY(Need(uc_.change_staff_role, ErrNotConfigured()));
               // Whether the role is one that exists is not checked in this handler; the use case
               // gets the text as it came, and its error is returned unchanged.
               TOLVIA_TRY(uc_.change_staff_role->Execute(
                   ctx, staff::ChangeRoleInput{in.email, tenant_id, in.new_role}));
               return Success();
             })),
             request);
}

// Passes the field uc_.deactivate_staff itself, as MemberCommand keeps a reference to it. A null
// pointer is still allowed and is reported when the handler runs.
base::Result<base::Json> StaffController::DeactivateStaff(const base::Request& request) {
  return RunCall(*this, kDefaultDeadline, auth_,
             WithRequestTerms(TermsOf<dto::StaffEmailRequest>({}, {"email", kEmailTooLong}),
             MemberCommand<staff::DeactivateStaffInput>("cannot deactivate yourself", uc_.deactivate_staff)),
             request);
}

// Takes the same path as deactivating; only the input type, the use case and the refusal text
// differ.
base::Result<base::Json> StaffController::DeleteStaff(const base::Request& request) {
  return RunCall(*this, kDefaultDeadline, auth_,
             WithRequestTerms(TermsOf<dto::StaffEmailRequest>({}, {"email", kEmailTooLong}),
             MemberCommand<staff::DeleteStaffInput>("cannot delete yourself", uc_.delete_staff)),
             request);
}

// Does not go through MemberCommand, because ResetStaffPasswordInput takes the community before
// the address. The check on the caller's own address is the same one, and the answer reports
// success without any password.
base::Result<base::Json> StaffController::ResetStaffPassword(const base::Request& request) {
  return RunCall(*this, kDefaultDeadline, auth_,
             WithRequestTerms(TermsOf<dto::StaffEmailRequest>({}, {"email", kEmailTooLong}),
             InCommunity<dto::StaffEmailRequest>(NotSelf("No puedes restablecer tu propia contraseña"),
                                                 [this](const base::Context& ctx, const dto::StaffEmailRequest& in,
                                                        const std::string& tenant_id) -> base::Result<base::Json> {
               TOLVIA_TRY(Need(uc_.reset_staff_password, ErrNotConfigured()));
               TOLVIA_TRY(uc_.reset_staff_password->Execute(
                   ctx, staff::ResetStaffPasswordInput{tenant_id, in.email}));
               return Success();
             })),
             request);
}

std::shared_ptr<StaffController> NewStaffController(StaffUseCases use_cases, base::HandlerWrapperPtr auth,
                                                    base::log::LoggerPtr logger) {
  return std::make_shared<StaffController>(std::move(use_cases), std::move(auth), std::move(logger));
}

// All six methods have the same signature, so the compiler would not notice a name paired with the
// wrong method. The names are what callers use, so renaming a method here also changes the
// interface.
shell::BoundObject BindStaffController(std::shared_ptr<StaffController> controller) {
  shell::BoundObject object("StaffController");
  BindRequest(object, controller, "ListStaff", &StaffController::ListStaff);
  BindRequest(object, controller, "CreateStaff", &StaffController::CreateStaff);
  BindRequest(object, controller, "ChangeStaffRole", &StaffController::ChangeStaffRole);
  BindRequest(object, controller, "DeactivateStaff", &StaffController::DeactivateStaff);
  BindRequest(object, controller, "DeleteStaff", &StaffController::DeleteStaff);
  BindRequest(object, controller, "ResetStaffPassword", &StaffController::ResetStaffPassword);
  return object;
}

}  // namespace tolvia::adapters::controller
