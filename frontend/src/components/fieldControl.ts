// What a form field tells the control inside it: its id, the ids of the texts that
// describe it and whether it is invalid (see FormField).

import { createContext, useContext } from 'react';

export interface FieldControl {
  id: string;
  describedBy: string | undefined;
  invalid: boolean;
}

export const FieldContext = createContext<FieldControl | null>(null);

/** The control props of the enclosing field, or null outside a field. */
export function useFieldControl(): FieldControl | null {
  return useContext(FieldContext);
}

export function fieldDescriptionId(id: string): string {
  return `${id}-description`;
}

export function fieldErrorId(id: string): string {
  return `${id}-error`;
}

/** Merges a field's links into a control's own props (the control's own values first). */
export function withFieldControl<P extends { id?: string; 'aria-describedby'?: string; 'aria-invalid'?: unknown }>(
  field: FieldControl | null,
  props: P,
): P {
  if (!field) return props;
  const describedBy = [props['aria-describedby'], field.describedBy].filter(Boolean).join(' ') || undefined;
  return {
    ...props,
    id: props.id ?? field.id,
    'aria-describedby': describedBy,
    'aria-invalid': props['aria-invalid'] ?? (field.invalid ? true : undefined),
  };
}

/** The messages a checked form found, by control id (see ValidatedForm). */
export const FormErrorsContext = createContext<Readonly<Record<string, string>>>({});
