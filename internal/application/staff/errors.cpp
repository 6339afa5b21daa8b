/*
 * Defines the fixed errors that the staff use cases return, one function per error, each answering
 * a reference to a constant error. Callers recognise an error by comparing it with the function's
 * result, as in base::Is(error, ErrLastAdmin()), and not by its text. Each name here must match
 * its declaration in the header.
 */
#include "internal/application/staff/errors.hpp"

namespace tolvia::application::staff {

// The optional middle argument gives the kind of error and, where one input is to blame, its
// field: base::Invalid("role") marks a bad role, while base::Conflict() names no field. Errors
// defined without it carry only their text, among them the Spanish ones about accounts and
// e-mails.
TOLVIA_DEFINE_ERROR(ErrInvalidRole, base::Invalid("role"), "invalid staff role")
TOLVIA_DEFINE_ERROR(ErrInvalidEmail, base::Invalid("email"), "invalid email format")
TOLVIA_DEFINE_ERROR(ErrEmailExists, base::Conflict("email"), "email already exists")
TOLVIA_DEFINE_ERROR(ErrStaffNotFound, base::NotFound(), "staff not found")
TOLVIA_DEFINE_ERROR(ErrUserCreatorNotConfigured, "user creator not configured")
TOLVIA_DEFINE_ERROR(ErrLastAdmin, base::Conflict(), "staff: community must retain at least one active admin")
TOLVIA_DEFINE_ERROR(ErrEmailSenderNotConfigured, "staff: email sender not configured")
TOLVIA_DEFINE_ERROR(ErrPasswordResetterNotConfigured, "staff: password resetter not configured")
TOLVIA_DEFINE_ERROR(ErrWelcomeEmailNotSent,
                    "No se pudo enviar el correo de bienvenida con la contraseña temporal, por lo "
                    "que no se creó la cuenta")
TOLVIA_DEFINE_ERROR(ErrWelcomeEmailNotSentMemberKept,
                    "Se creó el miembro, pero no se pudo enviar el correo de bienvenida con la "
                    "contraseña temporal. Restablece su contraseña para enviarle una nueva")
TOLVIA_DEFINE_ERROR(ErrWelcomeEmailUnconfirmed,
                    "Se creó el miembro, pero no se pudo confirmar el envío del correo de bienvenida con la "
                    "contraseña temporal. Si no le llega, restablezca su contraseña para enviarle una nueva")
TOLVIA_DEFINE_ERROR(ErrAccountNotCreated, "No se pudo crear la cuenta de acceso del miembro")
TOLVIA_DEFINE_ERROR(ErrNameRequired, base::Invalid("name"), "staff name cannot be empty")
TOLVIA_DEFINE_ERROR(ErrResetNotPossibleWithoutEmail,
                    "No se restableció la contraseña: no hay un servicio de correo configurado para "
                    "enviar la contraseña temporal")
TOLVIA_DEFINE_ERROR(ErrResetEmailNotSent,
                    "La contraseña se restableció, pero no se pudo enviar el correo con la "
                    "contraseña temporal. Restablécela nuevamente para enviar una nueva")

}  // namespace tolvia::application::staff
