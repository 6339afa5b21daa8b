// The residence form's values, its checks before sending and the turning of a refused
// save into one field message.

import type { Residence } from '../../components/residence-filter';
import { isOutcomeUnknown, outcomeUnknownText, userTextOr } from '../../lib/errorText';
import { moneyCents, moneyError, moneyText, type MoneyMessages, type MoneyRules } from '../../lib/money';
import { refusalCode, refusalField, rejectionText } from '../../lib/refusal';

export interface ResidenceFormValues {
  houseId: string;
  ownerName: string;
  contactEmail: string;
  phone: string;
  /** Dollars, as typed. */
  monthlyFee: string;
}

export type ResidenceField = keyof ResidenceFormValues;
export type FieldErrors = Partial<Record<ResidenceField, string>>;

export const EMPTY_FORM: ResidenceFormValues = { houseId: '', ownerName: '', contactEmail: '', phone: '', monthlyFee: '' };

export function formValuesOf(residence: Residence | null | undefined): ResidenceFormValues {
  if (!residence) return { ...EMPTY_FORM };
  return {
    houseId: residence.houseId,
    ownerName: residence.ownerName,
    contactEmail: residence.contactEmail,
    phone: residence.phone,
    monthlyFee: moneyText(residence.monthlyFee),
  };
}

export const MSG_HOUSE_REQUIRED = 'La casa es obligatoria';
export const MSG_OWNER_REQUIRED = 'El nombre del propietario es obligatorio';
export const MSG_EMAIL_REQUIRED = 'El correo es obligatorio';
export const MSG_FEE_NEGATIVE = 'La cuota mensual no puede ser negativa';
export const MSG_FEE_REQUIRED = 'La cuota mensual es obligatoria';
export const MSG_FEE_INVALID = 'Ingresa una cuota mensual válida, por ejemplo 1,250.50.';
export const MSG_EMAIL_INVALID = 'Formato de correo inválido';
export const MSG_PHONE_INVALID = 'El teléfono debe tener entre 7 y 15 dígitos';
export const MSG_FEE_NOT_POSITIVE = 'La cuota mensual debe ser mayor a cero';
export const MSG_HOUSE_TAKEN = 'Ya existe una residencia con esta casa.';
export const MSG_NOT_FOUND = 'La residencia ya no existe: puede que otra persona la haya eliminado.';
export const MSG_SAVE_FAILED = 'No se pudo guardar la residencia.';
export const MSG_UNCONFIRMED =
  'No se pudo confirmar si se guardó la residencia. Revise la lista de residencias antes de intentarlo de nuevo.';

/**
 * The fee: required; 0 passes (the back end answers that it must be above zero, shown
 * under the field), a negative one does not.
 */
export const FEE_RULES: MoneyRules = {};

/** The form's wording of a refused fee (the rest as every money field words it). */
export const FEE_MESSAGES: Partial<MoneyMessages> = {
  empty: MSG_FEE_REQUIRED,
  malformed: MSG_FEE_INVALID,
  negative: MSG_FEE_NEGATIVE,
};

/** The checks made before anything is sent; an empty result lets the form send. */
export function validateResidenceForm(values: ResidenceFormValues, creating: boolean): FieldErrors {
  const errors: FieldErrors = {};
  if (creating && !values.houseId.trim()) errors.houseId = MSG_HOUSE_REQUIRED;
  if (!values.ownerName.trim()) errors.ownerName = MSG_OWNER_REQUIRED;
  if (!values.contactEmail.trim()) errors.contactEmail = MSG_EMAIL_REQUIRED;
  const fee = moneyError(values.monthlyFee, FEE_RULES, FEE_MESSAGES);
  if (fee) errors.monthlyFee = fee;
  return errors;
}

/** The text of a refused call: the refusal's text, or an error's message. */
export function failureText(reason: unknown): string {
  return rejectionText(reason);
}

export type SaveFailure = { field: ResidenceField; message: string } | { general: string };

/** The form field and message of each request field a validation refusal names. */
const INVALID_FIELD: Record<string, { field: ResidenceField; message: string; creatingOnly?: boolean }> = {
  houseId: { field: 'houseId', message: MSG_HOUSE_REQUIRED, creatingOnly: true },
  ownerName: { field: 'ownerName', message: MSG_OWNER_REQUIRED },
  contactEmail: { field: 'contactEmail', message: MSG_EMAIL_INVALID },
  email: { field: 'contactEmail', message: MSG_EMAIL_INVALID },
  phone: { field: 'phone', message: MSG_PHONE_INVALID },
  monthlyFee: { field: 'monthlyFee', message: MSG_FEE_NOT_POSITIVE },
};

/**
 * A validation refusal goes to its field, with the back end's own Spanish sentence (a fee
 * above the bound) or else the field's message; a conflict of a new house (the house is stored
 * already) goes to the house; a residence that is gone says so. Any other refusal shows a
 * Spanish sentence of the back end, else the form's own text: the back end's English
 * texts and the store's wording never reach the user.
 */
export function saveFailure(reason: unknown, creating: boolean): SaveFailure {
  const code = refusalCode(reason);
  const field = refusalField(reason);
  const rule = code === 'validation' ? INVALID_FIELD[field] : undefined;
  if (rule && (creating || !rule.creatingOnly)) {
    return { field: rule.field, message: userTextOr(reason, rule.message) };
  }
  if (code === 'conflict' && creating && (field === '' || field === 'houseId')) {
    return { field: 'houseId', message: MSG_HOUSE_TAKEN };
  }
  if (code === 'not_found' && !creating) return { general: MSG_NOT_FOUND };
  if (isOutcomeUnknown(reason)) return { general: outcomeUnknownText(reason, MSG_UNCONFIRMED) };
  return { general: userTextOr(failureText(reason), MSG_SAVE_FAILED) };
}

/** The checked fee in whole cents. */
export function feeCents(values: ResidenceFormValues): number {
  return moneyCents(values.monthlyFee, FEE_RULES);
}
