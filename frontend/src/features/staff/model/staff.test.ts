import { describe, expect, it } from 'vitest';
import { refusal } from '../../../test/fakeBridge';
import { confirmationFailureText, INVITATION_UNCONFIRMED, invitationFailure, type Confirmation } from './staff';

const EMAIL_NOT_SENT =
  'La contraseña se restableció, pero no se pudo enviar el correo con la contraseña temporal. Restablécela nuevamente para enviar una nueva';

describe('staff page wording', () => {
  it.each<[string, Confirmation, unknown, string]>([
    ['a Spanish refusal of a deactivation', 'deactivate', refusal('conflict', 'No se puede dar de baja al último administrador.'), 'No se pudo dar de baja el miembro del staff.'],
    ['an interface error of a deactivation', 'deactivate', new Error('Sin conexión con el programa.'), 'Sin conexión con el programa.'],
    ['a refusal of a deletion', 'delete', 'staff: member is active', 'No se pudo eliminar el miembro del staff.'],
    ['an interface error holding store wording', 'delete', new Error('dynamodb: throttled'), 'No se pudo eliminar el miembro del staff.'],
    ['a reset whose e-mail was not sent', 'reset', `${EMAIL_NOT_SENT}: sqs: down`, `${EMAIL_NOT_SENT}: sqs: down`],
    ['a reset ending in the store’s account', 'reset', `${EMAIL_NOT_SENT}: operation error SQS`, EMAIL_NOT_SENT],
    ['an English refusal of a reset', 'reset', 'staff not found', 'No se pudo restablecer la contraseña.'],
  ])('%s', (_name, kind, failure, text) => {
    expect(confirmationFailureText(kind, failure)).toBe(text);
  });

  it.each<[string, unknown, boolean, string]>([
    ['an unknown outcome in the back end’s words', refusal('outcome_unknown', 'No se pudo confirmar si se guardó la invitación de n@example.com.'), true, 'No se pudo confirmar si se guardó la invitación de n@example.com.'],
    ['an unknown outcome in English', refusal('outcome_unknown', 'outcome unknown'), true, INVITATION_UNCONFIRMED],
    ['a Spanish refusal', 'No se pudo enviar el correo a la persona invitada, por lo que no se creó la invitación', false, 'No se pudo enviar el correo a la persona invitada, por lo que no se creó la invitación'],
    ['an English refusal', refusal('conflict', 'invitation: already a member'), false, 'No se pudo enviar la invitación.'],
    ['an interface error', new Error('No hay sesión activa.'), false, 'No hay sesión activa.'],
  ])('an invitation failed with %s', (_name, failure, mayBeStored, text) => {
    expect(invitationFailure(failure)).toEqual({ mayBeStored, text });
  });
});
