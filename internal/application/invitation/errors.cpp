/*
 * Defines the fixed errors that errors.hpp declares, some with a kind such as not found or
 * conflict and the others with text alone, two of which get the kind of the underlying cause from
 * InOwnWords in create_invitation.cpp.
 */
#include "internal/application/invitation/errors.hpp"

namespace tolvia::application::invitation {

// Travels inside a successful result: NotifyExistingUser joins it with the sender's error in
// `email_error`, so its text has to hold for an invitation that stays stored.
TOLVIA_DEFINE_ERROR(ErrInvitationEmailNotSent, "invitation created but notification email was not sent")
TOLVIA_DEFINE_ERROR(ErrEmailSenderNotConfigured, "invitation: email sender not configured")
TOLVIA_DEFINE_ERROR(ErrInvitationNotFound, base::NotFound(), "invitation: not found")
TOLVIA_DEFINE_ERROR(ErrAlreadyActiveMember, base::Conflict("email"),
                    "invitation: email is already an active member of this community")
TOLVIA_DEFINE_ERROR(ErrInvalidRole, base::Invalid("role"), "invitation: invalid staff role")
TOLVIA_DEFINE_ERROR(ErrUserCreatorNotConfigured, "invitation: user creator not configured")
TOLVIA_DEFINE_ERROR(ErrTemporaryPasswordNotSent,
                    "No se pudo enviar el correo con la contraseña temporal a la persona invitada, "
                    "por lo que no se creó la invitación")
TOLVIA_DEFINE_ERROR(ErrInvitationAccountNotMade,
                    "No se pudo crear la cuenta de acceso de la persona invitada, por lo que no se creó la "
                    "invitación. Inténtelo de nuevo en unos minutos")
TOLVIA_DEFINE_ERROR(ErrInvitationNotCompleted,
                    "No se pudo completar la invitación porque el servicio de cuentas no respondió. Envíe el "
                    "formulario de nuevo en unos minutos")

}  // namespace tolvia::application::invitation
