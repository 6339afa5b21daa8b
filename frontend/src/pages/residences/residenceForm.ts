// The residence form's values, its checks before sending and the turning of a refused
// save into one field message.

import type { Residence } from '../../components/residence-filter';
import { storeTextOr } from '../../lib/errorText';

export interface ResidenceFormValues {
  houseID: string;
  ownerName: string;
  contactEmail: string;
  phone: string;
  /** Dollars; an empty field is 0. */
  monthlyFee: number;
}

export type ResidenceField = keyof ResidenceFormValues;
export type FieldErrors = Partial<Record<ResidenceField, string>>;

export const EMPTY_FORM: ResidenceFormValues = { houseID: '', ownerName: '', contactEmail: '', phone: '', monthlyFee: 0 };

export function formValuesOf(residence: Residence | null | undefined): ResidenceFormValues {
  if (!residence) return { ...EMPTY_FORM };
  return {
    houseID: residence.houseID,
    ownerName: residence.ownerName,
    contactEmail: residence.contactEmail,
    phone: residence.phone,
    monthlyFee: residence.monthlyFee,
  };
}

export const MSG_HOUSE_REQUIRED = 'La casa es obligatoria';
export const MSG_OWNER_REQUIRED = 'El nombre del propietario es obligatorio';
export const MSG_EMAIL_REQUIRED = 'El correo es obligatorio';
export const MSG_FEE_NEGATIVE = 'La cuota mensual no puede ser negativa';
export const MSG_EMAIL_INVALID = 'Formato de correo inválido';
export const MSG_PHONE_INVALID = 'El teléfono debe tener entre 7 y 15 dígitos';
export const MSG_FEE_NOT_POSITIVE = 'La cuota mensual debe ser mayor a cero';
export const MSG_SAVE_FAILED = 'No se pudo guardar la residencia.';

/** The checks made before anything is sent; an empty result lets the form send. */
export function validateResidenceForm(values: ResidenceFormValues, creating: boolean): FieldErrors {
  const errors: FieldErrors = {};
  if (creating && !values.houseID.trim()) errors.houseID = MSG_HOUSE_REQUIRED;
  if (!values.ownerName.trim()) errors.ownerName = MSG_OWNER_REQUIRED;
  if (!values.contactEmail.trim()) errors.contactEmail = MSG_EMAIL_REQUIRED;
  if (values.monthlyFee < 0) errors.monthlyFee = MSG_FEE_NEGATIVE;
  return errors;
}

/** The text of a refused call: the plain text the shell delivers, or an error's message. */
export function failureText(reason: unknown): string {
  if (typeof reason === 'string') return reason;
  if (reason instanceof Error) return reason.message;
  return String(reason);
}

export type SaveFailure = { field: ResidenceField; message: string } | { general: string };

/** The first rule that the refusal's text (lower-cased) meets; otherwise the text itself. */
export function saveFailure(reason: unknown, creating: boolean): SaveFailure {
  const text = failureText(reason);
  const lower = text.toLowerCase();
  const has = (...parts: string[]) => parts.some((p) => lower.includes(p));
  if (creating && has('house id', 'invalid_house_id', 'house id cannot be empty')) {
    return { field: 'houseID', message: MSG_HOUSE_REQUIRED };
  }
  if (has('owner name', 'invalid_owner_name', 'owner name cannot be empty')) {
    return { field: 'ownerName', message: MSG_OWNER_REQUIRED };
  }
  if (has('email', 'invalid_email', 'email cannot be empty', 'email format', 'email exceeds')) {
    return { field: 'contactEmail', message: MSG_EMAIL_INVALID };
  }
  if (has('phone', 'invalid_phone')) return { field: 'phone', message: MSG_PHONE_INVALID };
  if (has('monthly fee', 'invalid_amount', 'monthly fee cannot be negative')) {
    return { field: 'monthlyFee', message: MSG_FEE_NOT_POSITIVE };
  }
  return { general: storeTextOr(text, MSG_SAVE_FAILED) };
}

/** The fee in whole cents, to the nearest cent. */
export function toCents(dollars: number): number {
  return Math.round(dollars * 100);
}
