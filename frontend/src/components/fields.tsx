// The form controls of the interface: the text field and label, the native drop-down, the
// password field with its show/hide button, the rule checklist and the hint that tells
// whether two passwords match, and a form's alert box. Inside a FormField the controls take
// the field's id and aria links.

import { useState, type ComponentProps, type InputHTMLAttributes, type SelectHTMLAttributes } from 'react';
import { Label as LabelPrimitive } from 'radix-ui';
import { Check, Circle, Eye, EyeOff, X } from 'lucide-react';
import { cn } from '../lib/cn';
import { checkPasswordRules } from '../lib/passwordRules';
import { useFieldControl, withFieldControl } from './fieldControl';

const CONTROL_CLASSES = [
  'flex h-9 w-full min-w-0 rounded-md border border-input bg-background px-3 py-1 text-sm shadow-xs outline-none',
  'focus-visible:ring-2 focus-visible:ring-ring/50',
  'disabled:cursor-not-allowed disabled:opacity-50',
  'aria-invalid:border-destructive aria-invalid:ring-destructive/20',
].join(' ');

export function Input({ className, type, ...props }: ComponentProps<'input'>) {
  const field = useFieldControl();
  return (
    <input
      data-slot="input"
      type={type}
      className={cn(CONTROL_CLASSES, 'placeholder:text-muted-foreground', className)}
      {...withFieldControl(field, props)}
    />
  );
}

/** The browser's own drop-down, styled like the text field. */
export function NativeSelect({ className, ...props }: SelectHTMLAttributes<HTMLSelectElement>) {
  const field = useFieldControl();
  return <select data-slot="select" className={cn(CONTROL_CLASSES, className)} {...withFieldControl(field, props)} />;
}

export function Label({ className, ...props }: ComponentProps<typeof LabelPrimitive.Root>) {
  return (
    <LabelPrimitive.Root
      data-slot="label"
      className={cn('flex select-none items-center gap-2 text-sm font-medium leading-none', className)}
      {...props}
    />
  );
}

/** True when the browser says it runs on Windows (whose own reveal control serves there). */
function onWindows(): boolean {
  return typeof navigator !== 'undefined' && /Windows/i.test(navigator.userAgent);
}

export interface PasswordInputProps extends Omit<InputHTMLAttributes<HTMLInputElement>, 'type'> {
  /** Shows the show/hide button also where the system offers its own. */
  forceShowToggle?: boolean;
}

export function PasswordInput({ forceShowToggle = false, className, ...props }: PasswordInputProps) {
  const [visible, setVisible] = useState(false);
  const withToggle = forceShowToggle || !onWindows();
  return (
    <div className="relative">
      <Input type={visible ? 'text' : 'password'} className={cn(withToggle && 'pr-10', className)} {...props} />
      {withToggle && (
        <button
          type="button"
          tabIndex={-1}
          aria-label={visible ? 'Ocultar contraseña' : 'Mostrar contraseña'}
          onClick={() => setVisible((v) => !v)}
          className="absolute inset-y-0 right-0 flex w-10 items-center justify-center text-muted-foreground hover:text-foreground"
        >
          {visible ? <EyeOff className="size-4" aria-hidden="true" /> : <Eye className="size-4" aria-hidden="true" />}
        </button>
      )}
    </div>
  );
}

export function PasswordChecklist({ password }: { password: string }) {
  if (!password) return null;
  const results = checkPasswordRules(password);
  const allPass = results.every((r) => r.passed);
  return (
    <div className="mt-2 space-y-1 text-xs">
      <p className="text-muted-foreground">La contraseña debe cumplir:</p>
      <ul className="space-y-0.5">
        {results.map((rule) => (
          <li
            key={rule.key}
            data-rule={rule.key}
            data-passed={rule.passed}
            className={cn('flex items-center gap-1.5', rule.passed ? 'text-green-700' : 'text-muted-foreground')}
          >
            {rule.passed ? (
              <Check className="size-3.5" aria-label="Cumple" />
            ) : (
              <Circle className="size-3.5" aria-label="Pendiente" />
            )}
            {rule.label}
          </li>
        ))}
      </ul>
      {allPass && <p className="font-medium text-green-700">✓ La contraseña cumple todos los requisitos</p>}
    </div>
  );
}

export function PasswordMatchHint({ password, confirmation }: { password: string; confirmation: string }) {
  if (!password || !confirmation) return null;
  const match = password === confirmation;
  return (
    <p
      aria-live="polite"
      className={cn('mt-2 flex items-center gap-1.5 text-xs', match ? 'text-green-700' : 'text-destructive')}
    >
      {match ? <Check className="size-3.5" aria-hidden="true" /> : <X className="size-3.5" aria-hidden="true" />}
      {match ? 'Las contraseñas coinciden' : 'Las contraseñas no coinciden'}
    </p>
  );
}

/** The alert box of a form: its own message first, else the store's error. */
export function FormAlert({ message }: { message: string | null | undefined }) {
  if (!message) return null;
  return (
    <div role="alert" className="rounded-md border border-destructive/30 bg-destructive/10 px-3 py-2 text-sm text-destructive">
      {message}
    </div>
  );
}
