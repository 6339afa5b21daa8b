#include "internal/application/invitation/errors.hpp"

namespace tolvia::application::invitation {

#define TOLVIA_FIXED_ERROR(name, text)               \
  const base::Error& name() {                        \
    static const base::Error err = base::Error::New(text); \
    return err;                                      \
  }

TOLVIA_FIXED_ERROR(ErrInvitationEmailNotSent, "invitation created but notification email was not sent")
TOLVIA_FIXED_ERROR(ErrEmailSenderNotConfigured, "invitation: email sender not configured")
TOLVIA_FIXED_ERROR(ErrInvitationNotFound, "invitation: not found")
TOLVIA_FIXED_ERROR(ErrAlreadyActiveMember,
                   "invitation: email is already an active member of this community")
TOLVIA_FIXED_ERROR(ErrInvalidRole, "invitation: invalid staff role")
TOLVIA_FIXED_ERROR(ErrUserCreatorNotConfigured, "invitation: user creator not configured")
TOLVIA_FIXED_ERROR(ErrTemporaryPasswordNotSent,
                   "No se pudo enviar el correo con la contraseña temporal a la persona invitada, "
                   "por lo que no se creó la invitación")

#undef TOLVIA_FIXED_ERROR

}  // namespace tolvia::application::invitation
