// The sign-in page (/login): the credentials card, and in its place the new-password card
// or the authenticator-code card while the user pool holds a challenge.

import { useState, type FormEvent, type ReactNode } from 'react';
import { useNavigate } from 'react-router';
import { BrandLogotype, BrandMark } from '../../components/Brand';
import { Button } from '../../components/ui/button';
import { useAppVersion } from '../../components/useAppVersion';
import { MFA_CHALLENGE, NEW_PASSWORD_CHALLENGE, SIGN_IN_FAILED, useAuthStore } from '../../stores/auth';
import { landingRouteFor } from '../../lib/communities';
import { FormAlert, Input, PasswordChecklist, PasswordInput, PasswordMatchHint } from '../../components/fields';
import { FormField } from '../../components/FormField';
import { isPasswordValid } from '../../lib/passwordRules';
import { hasSignInReason, signInCardText } from '../../lib/errorText';
import { sessionEndText, type SessionEnd } from '../../lib/sessionEnd';

/** The remembered e-mail address (never the password). */
export const REMEMBERED_EMAIL_KEY = 'tolvia:rememberedEmail';

function readRememberedEmail(): string {
  try {
    return localStorage.getItem(REMEMBERED_EMAIL_KEY) ?? '';
  } catch {
    return '';
  }
}

function rememberEmail(email: string, remember: boolean): void {
  try {
    if (remember) localStorage.setItem(REMEMBERED_EMAIL_KEY, email);
    else localStorage.removeItem(REMEMBERED_EMAIL_KEY);
  } catch {
    // Storage refused: the e-mail is simply not remembered.
  }
}

/** The credentials card's line, also its answer to a form sent without an e-mail or password. */
const CREDENTIALS_PROMPT = 'Ingresa tus credenciales para continuar';

/** A challenge card words a failure by the back end's reason only (its codes mean other things there). */
function reasonOnly(kind: SessionEnd | null): SessionEnd | null {
  return hasSignInReason(kind) ? kind : null;
}

/** Keeps the digits only, at most six of them. */
export function codeDigits(text: string): string {
  return text.replace(/\D/g, '').slice(0, 6);
}

// `heading` names the logo row as the card's heading for assistive technology.
function Card({ heading, children }: { heading?: string; children: ReactNode }) {
  const Logo = heading ? 'h1' : 'div';
  return (
    <div className="flex w-full max-w-sm flex-col gap-5 rounded-xl border border-border bg-card p-8 shadow-sm">
      <Logo aria-label={heading} className="flex items-center justify-center gap-2">
        <BrandMark />
        <BrandLogotype />
      </Logo>
      {children}
    </div>
  );
}

export default function LoginPage() {
  const navigate = useNavigate();
  const version = useAppVersion();
  const challenge = useAuthStore((s) => s.challenge);

  const [email, setEmail] = useState(readRememberedEmail);
  const [password, setPassword] = useState('');
  const [remember, setRemember] = useState(() => readRememberedEmail() !== '');

  const goToLanding = () => {
    navigate(landingRouteFor(useAuthStore.getState().profile), { replace: true });
  };

  let card: ReactNode;
  if (challenge === MFA_CHALLENGE) {
    card = <CodeCard email={email} onDone={goToLanding} />;
  } else if (challenge === NEW_PASSWORD_CHALLENGE) {
    card = <NewPasswordCard email={email} onDone={goToLanding} />;
  } else {
    card = (
      <CredentialsCard
        email={email}
        password={password}
        remember={remember}
        onEmail={setEmail}
        onPassword={setPassword}
        onRemember={setRemember}
        onSignedIn={() => {
          rememberEmail(email, remember);
          if (!useAuthStore.getState().challenge) goToLanding();
        }}
      />
    );
  }

  return (
    <main className="flex min-h-screen flex-col items-center justify-center gap-6 bg-muted p-6">
      {card}
      {version && <p className="text-xs text-muted-foreground">v{version}</p>}
    </main>
  );
}

interface CredentialsCardProps {
  email: string;
  password: string;
  remember: boolean;
  onEmail: (v: string) => void;
  onPassword: (v: string) => void;
  onRemember: (v: boolean) => void;
  onSignedIn: () => void;
}

function CredentialsCard(props: CredentialsCardProps) {
  const login = useAuthStore((s) => s.login);
  const isLoading = useAuthStore((s) => s.isLoading);
  const error = useAuthStore((s) => s.error);
  const errorKind = useAuthStore((s) => s.errorKind);
  const endedBecause = useAuthStore((s) => s.endedBecause);

  // Missing credentials never reach the user pool.
  const [formError, setFormError] = useState<string | null>(null);

  const submit = async (event: FormEvent) => {
    event.preventDefault();
    setFormError(null);
    if (props.email.trim() === '' || props.password === '') {
      setFormError(CREDENTIALS_PROMPT);
      return;
    }
    try {
      await login(props.email, props.password);
    } catch {
      return; // the store holds the failure's text; local storage stays as it was
    }
    props.onSignedIn();
  };

  return (
    <Card heading="Iniciar Sesión">
      <div className="text-center">
        <p className="text-sm text-muted-foreground">{CREDENTIALS_PROMPT}</p>
      </div>
      <form className="flex flex-col gap-4" onSubmit={(e) => void submit(e)} noValidate>
        <FormField id="login-email" label="Email">
          <Input
            type="email"
            autoComplete="username"
            placeholder="admin@ejemplo.com"
            value={props.email}
            onChange={(e) => props.onEmail(e.target.value)}
          />
        </FormField>
        <FormField id="login-password" label="Contraseña">
          <PasswordInput
            autoComplete="current-password"
            placeholder="••••••••"
            value={props.password}
            onChange={(e) => props.onPassword(e.target.value)}
          />
        </FormField>
        <label className="flex items-center gap-2 text-sm">
          <input
            type="checkbox"
            className="size-4 accent-[var(--brand)]"
            checked={props.remember}
            onChange={(e) => props.onRemember(e.target.checked)}
          />
          Recordar mis credenciales
        </label>
        <FormAlert
          message={
            formError ??
            signInCardText(error, SIGN_IN_FAILED, errorKind) ??
            (endedBecause ? sessionEndText(endedBecause) : null)
          }
        />
        <Button type="submit" disabled={isLoading} className="w-full">
          {isLoading ? 'Iniciando sesión…' : 'Iniciar Sesión'}
        </Button>
      </form>
    </Card>
  );
}

/**
 * What the two challenge cards share: the store's state, the card's own refusal of the form,
 * the message shown (the card's, else the store's failure worded by its reason) and the
 * sending of the challenge's answer.
 */
function useChallengeCard(failure: string, onDone: () => void) {
  const clearChallenge = useAuthStore((s) => s.clearChallenge);
  const storeError = useAuthStore((s) => s.error);
  const storeErrorKind = useAuthStore((s) => s.errorKind);
  const [formError, setFormError] = useState<string | null>(null);

  /** Sends the answer; once signed in, leaves the page. False when the store refused it. */
  const answer = async (send: () => Promise<unknown>): Promise<boolean> => {
    try {
      await send();
    } catch {
      return false;
    }
    if (useAuthStore.getState().isAuthenticated) onDone();
    return true;
  };

  return {
    clearChallenge,
    message: formError ?? signInCardText(storeError, failure, reasonOnly(storeErrorKind)),
    setFormError,
    answer,
  };
}

/** A challenge card's frame: its title and line, the form's fields, its message and two buttons. */
function ChallengeForm({
  title,
  line,
  message,
  submit,
  submitting,
  canSubmit,
  onSubmit,
  onCancel,
  children,
}: {
  title: string;
  line: string;
  message: string | null;
  submit: string;
  submitting: string;
  canSubmit: boolean;
  onSubmit: (event: FormEvent) => void;
  onCancel: () => void;
  children: ReactNode;
}) {
  const isLoading = useAuthStore((s) => s.isLoading);
  return (
    <Card>
      <div className="flex flex-col gap-1 text-center">
        <h1 className="text-lg font-semibold">{title}</h1>
        <p className="text-sm text-muted-foreground">{line}</p>
      </div>
      <form className="flex flex-col gap-4" onSubmit={onSubmit} noValidate>
        {children}
        <FormAlert message={message} />
        <Button type="submit" disabled={isLoading || !canSubmit} className="w-full">
          {isLoading ? submitting : submit}
        </Button>
        <Button variant="ghost" className="w-full" onClick={onCancel}>
          Cancelar
        </Button>
      </form>
    </Card>
  );
}

function NewPasswordCard({ email, onDone }: { email: string; onDone: () => void }) {
  const complete = useAuthStore((s) => s.completeNewPasswordChallenge);
  const card = useChallengeCard('No se pudo cambiar la contraseña', onDone);
  const [password, setPassword] = useState('');
  const [confirmation, setConfirmation] = useState('');

  const valid = isPasswordValid(password);
  const match = password === confirmation;

  const submit = async (event: FormEvent) => {
    event.preventDefault();
    card.setFormError(null);
    if (!match) {
      card.setFormError('Las contraseñas no coinciden');
      return;
    }
    if (!valid) {
      card.setFormError('La contraseña no cumple con todos los requisitos de seguridad');
      return;
    }
    await card.answer(() => complete(email, password));
  };

  return (
    <ChallengeForm
      title="Establece tu contraseña"
      line="Es tu primer ingreso. Define la contraseña que usarás para acceder a tu cuenta."
      message={card.message}
      submit="Establecer Contraseña"
      submitting="Estableciendo contraseña…"
      canSubmit={valid && match}
      onSubmit={(e) => void submit(e)}
      onCancel={card.clearChallenge}
    >
      <FormField id="new-password" label="Nueva Contraseña">
        <PasswordInput autoComplete="new-password" value={password} onChange={(e) => setPassword(e.target.value)} />
        <PasswordChecklist password={password} />
      </FormField>
      <FormField id="confirm-password" label="Confirmar Contraseña">
        <PasswordInput autoComplete="new-password" value={confirmation} onChange={(e) => setConfirmation(e.target.value)} />
        <PasswordMatchHint password={password} confirmation={confirmation} />
      </FormField>
    </ChallengeForm>
  );
}

function CodeCard({ email, onDone }: { email: string; onDone: () => void }) {
  const verify = useAuthStore((s) => s.verifyMFA);
  const card = useChallengeCard('No se pudo verificar el código. Intenta nuevamente.', onDone);
  const [code, setCode] = useState('');

  const submit = async (event: FormEvent) => {
    event.preventDefault();
    card.setFormError(null);
    if (code.length < 6) {
      card.setFormError('El código debe tener 6 dígitos');
      return;
    }
    if (!(await card.answer(() => verify(email, code)))) setCode('');
  };

  return (
    <ChallengeForm
      title="Verificación en dos pasos"
      line="Ingresa el código de 6 dígitos de tu aplicación de autenticación."
      message={card.message}
      submit="Verificar"
      submitting="Verificando…"
      canSubmit={code.length >= 6}
      onSubmit={(e) => void submit(e)}
      onCancel={card.clearChallenge}
    >
      <FormField id="mfa-code" label="Código de verificación">
        <Input
          inputMode="numeric"
          autoComplete="one-time-code"
          placeholder="000000"
          className="h-12 text-center text-2xl tracking-[0.5em]"
          value={code}
          onChange={(e) => setCode(codeDigits(e.target.value))}
        />
      </FormField>
    </ChallengeForm>
  );
}
