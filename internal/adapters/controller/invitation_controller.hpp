#pragma once
// InvitationController: administrators invite, list and revoke the active
// community's invitations; every signed-in member lists, accepts and declines
// the invitations addressed to their own e-mail.

#include <memory>
#include <string>

#include "internal/adapters/controller/frame.hpp"
#include "internal/base/time.hpp"

namespace tolvia::application::invitation {
class ListMyInvitationsUseCase;
class AcceptInvitationUseCase;
class RevokeInvitationUseCase;
class CreateInvitationUseCase;
class ListInvitationsByTenantUseCase;
}  // namespace tolvia::application::invitation
namespace tolvia::domain::repository {
class TenantRepository;
}

namespace tolvia::adapters::controller {

struct InvitationUseCases {
  std::shared_ptr<application::invitation::ListMyInvitationsUseCase> list_my_invitations;
  std::shared_ptr<application::invitation::AcceptInvitationUseCase> accept_invitation;
  std::shared_ptr<application::invitation::RevokeInvitationUseCase> revoke_invitation;
  std::shared_ptr<application::invitation::CreateInvitationUseCase> create_invitation;
  std::shared_ptr<application::invitation::ListInvitationsByTenantUseCase> list_tenant_invitations;
};

// The address's pending invitation was there already, left unfinished: it was
// completed and sent again.
inline constexpr const char* kInvitationResentNotice =
    "Ya había una invitación pendiente para este correo: se completó y se envió de nuevo. Cualquier contraseña "
    "temporal enviada antes ya no sirve.";
inline constexpr const char* kInvitationEmailWarning =
    "La invitación se creó correctamente, pero no se pudo enviar el correo de aviso. La persona "
    "invitada la verá igualmente en «Mis Invitaciones» cuando abra Tolvia.";

class InvitationController final : public ShellContextHolder {
 public:
  // `auth` admits "admin" and "treasurer", `admin_auth` "admin" only; expiry
  // times are written in `zone` (the configured zone; nullptr: UTC).
  InvitationController(InvitationUseCases use_cases,
                       std::shared_ptr<domain::repository::TenantRepository> tenant_repo,
                       base::HandlerWrapperPtr auth, base::HandlerWrapperPtr admin_auth,
                       base::log::LoggerPtr logger = nullptr, base::Zone zone = nullptr);

  base::Result<base::Json> CreateInvitation(const base::Request& request);
  base::Result<base::Json> ListTenantInvitations(const base::Request& request);
  base::Result<base::Json> RevokeInvitation(const base::Request& request);
  base::Result<base::Json> ListMyInvitations(const base::Request& request);
  base::Result<base::Json> AcceptInvitation(const base::Request& request);
  base::Result<base::Json> DeclineInvitation(const base::Request& request);

 private:
  std::string TenantName(const base::Context& ctx, const std::string& tenant_id) const;

  InvitationUseCases uc_;
  std::shared_ptr<domain::repository::TenantRepository> tenant_repo_;
  base::HandlerWrapperPtr auth_;
  base::HandlerWrapperPtr admin_auth_;
  LoggingMiddleware log_;
  base::Zone zone_;
};

shell::BoundObject BindInvitationController(std::shared_ptr<InvitationController> controller);

}  // namespace tolvia::adapters::controller
