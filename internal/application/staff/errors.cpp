#include "internal/application/staff/errors.hpp"

namespace tolvia::application::staff {

#define TOLVIA_FIXED_ERROR(name, text)                     \
  const base::Error& name() {                              \
    static const base::Error err = base::Error::New(text); \
    return err;                                            \
  }

TOLVIA_FIXED_ERROR(ErrInvalidRole, "invalid staff role")
TOLVIA_FIXED_ERROR(ErrInvalidEmail, "invalid email format")
TOLVIA_FIXED_ERROR(ErrEmailExists, "email already exists")
TOLVIA_FIXED_ERROR(ErrStaffNotFound, "staff not found")
TOLVIA_FIXED_ERROR(ErrUserCreatorNotConfigured, "user creator not configured")
TOLVIA_FIXED_ERROR(ErrLastAdmin, "staff: community must retain at least one active admin")
TOLVIA_FIXED_ERROR(ErrEmailSenderNotConfigured, "staff: email sender not configured")
TOLVIA_FIXED_ERROR(ErrPasswordResetterNotConfigured, "staff: password resetter not configured")
TOLVIA_FIXED_ERROR(ErrWelcomeEmailNotSent,
                   "No se pudo enviar el correo de bienvenida con la contraseña temporal, por lo "
                   "que no se creó la cuenta")
TOLVIA_FIXED_ERROR(ErrResetNotPossibleWithoutEmail,
                   "No se restableció la contraseña: no hay un servicio de correo configurado para "
                   "enviar la contraseña temporal")
TOLVIA_FIXED_ERROR(ErrResetEmailNotSent,
                   "La contraseña se restableció, pero no se pudo enviar el correo con la "
                   "contraseña temporal. Restablécela nuevamente para enviar una nueva")

#undef TOLVIA_FIXED_ERROR

}  // namespace tolvia::application::staff
