// One field of a form: its label, its control, an optional description and the field's
// error, linked the way assistive technology expects. The control inside (`Input`,
// `PasswordInput`, `NativeSelect` of ./fields) takes the field's id, is described by the
// description and the error, and is marked invalid while there is an error:
//
//   <FormField id="residence-ownerName" label="Propietario" error={errors.ownerName}>
//     <Input value={owner} onChange={(e) => setOwner(e.target.value)} />
//   </FormField>
//
// Inside a ValidatedForm the field also shows the form's own message for its control.

import { useContext, type ReactNode } from 'react';
import { cn } from '../lib/cn';
import { FieldContext, FormErrorsContext, fieldDescriptionId, fieldErrorId } from './fieldControl';
import { Label } from './fields';

export interface FormFieldProps {
  /** The control's id; the description and error ids derive from it. */
  id: string;
  label: ReactNode;
  /** A hint under the control. */
  description?: ReactNode;
  /** The field's error; none (or "") when the value is fine. */
  error?: string | null;
  className?: string;
  /** The control, and anything that goes with it (a checklist, a hint). */
  children: ReactNode;
}

export function FormField({ id, label, description, error: ownError, className, children }: FormFieldProps) {
  // The field's own error first, else what the enclosing checked form found for it.
  const formErrors = useContext(FormErrorsContext);
  const error = ownError || formErrors[id];
  const hasDescription = description !== undefined && description !== null && description !== '';
  const hasError = !!error;
  const describedBy =
    [hasDescription ? fieldDescriptionId(id) : null, hasError ? fieldErrorId(id) : null].filter(Boolean).join(' ') ||
    undefined;
  return (
    <FieldContext.Provider value={{ id, describedBy, invalid: hasError }}>
      <div data-slot="form-field" className={cn('flex flex-col gap-2', className)}>
        <Label htmlFor={id}>{label}</Label>
        {children}
        {hasDescription && (
          <p id={fieldDescriptionId(id)} className="text-xs text-muted-foreground">
            {description}
          </p>
        )}
        {hasError && (
          <p id={fieldErrorId(id)} className="text-sm text-destructive">
            {error}
          </p>
        )}
      </div>
    </FieldContext.Provider>
  );
}
