// A form that checks its controls' constraints (required, min, max, step, e-mail, length, a
// control's own refusal) itself and shows Spanish messages under the fields, instead of the
// browser's own bubbles, which speak the browser's language. The submit handler runs only
// when every control passes; a control's message goes as soon as it is edited.
//
//   <ValidatedForm onSubmit={save}>
//     <FormField id="tenant-due-day" label="Día">
//       <Input type="number" min={1} max={28} required value={day} onChange={…} />
//     </FormField>
//   </ValidatedForm>
//
// A control outside a FormField (or without an id) has its message in an alert at the end
// of the form.

import { useState, type ComponentProps } from 'react';
import { FormErrorsContext } from './fieldControl';

type Control = HTMLInputElement | HTMLSelectElement | HTMLTextAreaElement;

function isControl(element: Element): element is Control {
  return (
    element instanceof HTMLInputElement || element instanceof HTMLSelectElement || element instanceof HTMLTextAreaElement
  );
}

/**
 * The message of a value between two steps. A number field without a step of its own (or a
 * step of 1) takes whole numbers only; other kinds of field have steps the person does not
 * see (a time's seconds), so they only hear that the value does not fit.
 */
function stepMessage(control: HTMLInputElement): string {
  if (control.type !== 'number') return 'El valor no es válido.';
  const step = control.getAttribute('step')?.trim() ?? '';
  const size = Number(step);
  // A missing or unreadable step is the browser's default of 1.
  if (step === '' || !(size > 0) || size === 1) return 'Ingresa un número entero.';
  if (step === '0.01') return 'Usa como máximo dos decimales.';
  return `El valor debe ir en pasos de ${step}.`;
}

/** The Spanish message for a control that fails its constraints, or null when it passes. */
export function constraintMessage(control: Control): string | null {
  if (control.disabled || !control.willValidate) return null;
  const v = control.validity;
  if (v.valid) return null;
  // A control that words its own refusal (a money field) keeps its words.
  if (v.customError) return control.validationMessage;
  const isNumber = control instanceof HTMLInputElement && control.type === 'number';
  if (v.badInput) return isNumber ? 'Ingresa un número válido.' : 'El valor no es válido.';
  if (v.valueMissing) return 'Este campo es obligatorio.';
  if (v.typeMismatch) {
    return control instanceof HTMLInputElement && control.type === 'email'
      ? 'Ingresa un correo electrónico válido.'
      : 'El valor no es válido.';
  }
  if (control instanceof HTMLInputElement) {
    if (v.rangeUnderflow) return `El valor debe ser mayor o igual a ${control.min}.`;
    if (v.rangeOverflow) return `El valor debe ser menor o igual a ${control.max}.`;
    if (v.stepMismatch) return stepMessage(control);
  }
  if (v.tooLong) return `Usa como máximo ${control.getAttribute('maxlength')} caracteres.`;
  if (v.tooShort) return `Usa al menos ${control.getAttribute('minlength')} caracteres.`;
  if (v.patternMismatch) return 'El formato no es válido.';
  return 'El valor no es válido.';
}

/** Every failing control of a form: its id ("" without one) to its message, and the first of them. */
export function checkForm(form: HTMLFormElement): { errors: Record<string, string>; first: Control | null } {
  const errors: Record<string, string> = {};
  let first: Control | null = null;
  for (const element of Array.from(form.elements)) {
    if (!isControl(element)) continue;
    const message = constraintMessage(element);
    if (!message) continue;
    const key = element.id;
    if (!(key in errors)) errors[key] = message;
    first ??= element;
  }
  return { errors, first };
}

export type ValidatedFormProps = ComponentProps<'form'>;
type SubmitEvent = Parameters<NonNullable<ValidatedFormProps['onSubmit']>>[0];
type InputEvent = Parameters<NonNullable<ValidatedFormProps['onInput']>>[0];

export function ValidatedForm({ onSubmit, onInput, children, ...props }: ValidatedFormProps) {
  const [errors, setErrors] = useState<Record<string, string>>({});

  const submit = (event: SubmitEvent) => {
    event.preventDefault();
    const { errors: found, first } = checkForm(event.currentTarget);
    setErrors(found);
    if (first) {
      first.focus();
      return;
    }
    onSubmit?.(event);
  };

  const input = (event: InputEvent) => {
    const id = (event.target as Element).id ?? '';
    setErrors((current) => {
      if (!(id in current)) return current;
      const next = { ...current };
      delete next[id];
      return next;
    });
    onInput?.(event);
  };

  const loose = errors[''];
  return (
    <FormErrorsContext.Provider value={errors}>
      <form {...props} noValidate onSubmit={submit} onInput={input}>
        {children}
        {loose && (
          <p role="alert" className="text-sm text-destructive">
            {loose}
          </p>
        )}
      </form>
    </FormErrorsContext.Provider>
  );
}
