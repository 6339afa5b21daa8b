import { afterEach, describe, expect, it } from 'vitest';
import { screen, waitFor } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { installFakeBridge, refusal, refusedBecause, type FakeHandler } from '../../test/fakeBridge';
import type { Refusal } from '../../lib/refusal';
import { SIGN_IN_NO_COMMUNITY, SIGN_IN_REFUSED } from '../../lib/errorText';
import {
  SESSION_CLOCK,
  SESSION_EXPIRED,
  SESSION_REPLACED,
  SESSION_WITHDRAWN,
  type SessionEnd,
} from '../../lib/sessionEnd';
import { signOutStore } from '../../test/auth';
import { useAuthStore } from '../../stores/auth';
import LoginPage, { REMEMBERED_EMAIL_KEY } from './LoginPage';
import { renderPage } from '../../test/renderPage';

const community = (id: string) => ({ tenantId: id, tenantName: id, role: 'admin', status: 'active', isActive: id === 'a' });
const profileWith = (ids: string[]) => ({
  name: 'Ana',
  email: 'ana@example.com',
  role: 'admin',
  status: 'active',
  tenantName: 'a',
  activeTenantId: 'a',
  communities: ids.map(community),
});

function bridge(handlers: Record<string, FakeHandler> = {}) {
  return installFakeBridge({
    'App.GetVersion': () => '1.2.3',
    'AuthController.Logout': () => ({ success: true }),
    ...handlers,
  });
}

const path = () => screen.getByTestId('location').textContent;

afterEach(() => signOutStore());

describe('LoginPage', () => {
  it('opens with the remembered e-mail ticked and forgets it when signing in unticked', async () => {
    localStorage.setItem(REMEMBERED_EMAIL_KEY, 'ana@example.com');
    bridge({
      'AuthController.Login': () => ({ accessToken: 'A', idToken: 'ID', expiresIn: 1 }),
      'AuthController.GetProfile': () => profileWith(['a']),
    });
    renderPage('/login', <LoginPage />);
    expect(screen.getByLabelText('Email')).toHaveValue('ana@example.com');
    const box = screen.getByLabelText('Recordar mis credenciales');
    expect(box).toBeChecked();
    expect(await screen.findByText('v1.2.3')).toBeInTheDocument();

    await userEvent.type(screen.getByLabelText('Contraseña'), 'Secret1!');
    await userEvent.click(box);
    await userEvent.click(screen.getByRole('button', { name: 'Iniciar Sesión' }));
    await waitFor(() => expect(path()).toBe('/dashboard'));
    expect(localStorage.getItem(REMEMBERED_EMAIL_KEY)).toBeNull();
    expect(JSON.stringify(localStorage)).not.toContain('Secret1!');
  });

  it.each([
    [['a'], '/dashboard'],
    [['a', 'b'], '/select-community'],
  ])('a profile with communities %j lands on %s and remembers the ticked e-mail', async (ids, landing) => {
    bridge({
      'AuthController.Login': () => ({ accessToken: 'A', idToken: 'ID', expiresIn: 1 }),
      'AuthController.GetProfile': () => profileWith(ids),
    });
    renderPage('/login', <LoginPage />);
    await userEvent.type(screen.getByLabelText('Email'), 'ana@example.com');
    await userEvent.type(screen.getByLabelText('Contraseña'), 'Secret1!');
    await userEvent.click(screen.getByLabelText('Recordar mis credenciales'));
    await userEvent.click(screen.getByRole('button', { name: 'Iniciar Sesión' }));
    await waitFor(() => expect(path()).toBe(landing));
    expect(localStorage.getItem(REMEMBERED_EMAIL_KEY)).toBe('ana@example.com');
  });

  // The shell's refusals, decided by their kind: a wrong password, the machine's clock, no
  // active membership, the limiter; the SDK's text; a failure without any text.
  it.each<[string, string | Refusal, string, string]>([
    ['a wrong password', refusedBecause('unauthenticated', 'unauthenticated', 'credentials'), 'unauthenticated', SIGN_IN_REFUSED],
    ['the clock', refusedBecause('unauthenticated', 'sign-in refused: clock', 'clock'), 'sign-in refused: clock', SESSION_CLOCK],
    ['no active membership', refusal('forbidden', 'forbidden'), 'forbidden', SIGN_IN_NO_COMMUNITY],
    [
      'the limiter',
      refusedBecause('unavailable', 'too many login attempts', 'throttled'),
      'too many login attempts',
      'Demasiados intentos. Espera unos minutos e inténtalo de nuevo.',
    ],
    [
      'an SDK text',
      'login failed: operation error Cognito: InitiateAuth, StatusCode: 503, RequestID: r',
      'login failed: operation error Cognito: InitiateAuth, StatusCode: 503, RequestID: r',
      'No se pudo iniciar sesión. Intenta nuevamente.',
    ],
    ['no text at all', refusal('internal', ''), 'No se pudo iniciar sesión. Intenta nuevamente.', 'No se pudo iniciar sesión. Intenta nuevamente.'],
  ])('a sign-in refused for %s shows its Spanish text and leaves local storage alone', async (_name, refused, kept, shown) => {
    localStorage.setItem(REMEMBERED_EMAIL_KEY, 'ana@example.com');
    bridge({
      'AuthController.Login': () => {
        throw refused;
      },
    });
    renderPage('/login', <LoginPage />);
    await userEvent.type(screen.getByLabelText('Contraseña'), 'Secret1!');
    await userEvent.click(screen.getByLabelText('Recordar mis credenciales'));
    await userEvent.click(screen.getByRole('button', { name: 'Iniciar Sesión' }));
    expect(await screen.findByRole('alert')).toHaveTextContent(shown);
    expect(screen.getByRole('alert')).not.toHaveTextContent('Login failed');
    expect(useAuthStore.getState().error).toBe(kept);
    expect(localStorage.getItem(REMEMBERED_EMAIL_KEY)).toBe('ana@example.com');
    expect(path()).toBe('/login');
  });

  // The profile read that completes a sign-in is refused with the back end's reason: the
  // card says that reason, never "wrong password".
  it('a profile read refused for the clock after the password passed shows the clock, not the password', async () => {
    bridge({
      'AuthController.Login': () => ({ accessToken: 'A', idToken: 'ID', expiresIn: 1 }),
      'AuthController.GetProfile': () => {
        throw refusedBecause('unauthenticated', 'unauthenticated', 'clock');
      },
    });
    renderPage('/login', <LoginPage />);
    await userEvent.type(screen.getByLabelText('Email'), 'ana@example.com');
    await userEvent.type(screen.getByLabelText('Contraseña'), 'Secret1!');
    await userEvent.click(screen.getByRole('button', { name: 'Iniciar Sesión' }));
    expect(await screen.findByRole('alert')).toHaveTextContent(SESSION_CLOCK);
    expect(useAuthStore.getState().isAuthenticated).toBe(false);
  });

  it.each<[SessionEnd, string]>([
    [{ code: 'unauthenticated', reason: 'replaced' }, SESSION_REPLACED],
    [{ code: 'forbidden', reason: 'withdrawn' }, SESSION_WITHDRAWN],
    [{ code: 'unauthenticated', reason: 'expired' }, SESSION_EXPIRED],
  ])('a session ended by a refusal (%o) says why on the card until the next attempt', async (ended, shown) => {
    bridge({
      'AuthController.Login': () => {
        throw refusedBecause('unauthenticated', 'unauthenticated', 'credentials');
      },
    });
    useAuthStore.getState().logout(ended);
    renderPage('/login', <LoginPage />);
    expect(await screen.findByRole('alert')).toHaveTextContent(shown);
    await userEvent.type(screen.getByLabelText('Email'), 'ana@example.com');
    await userEvent.type(screen.getByLabelText('Contraseña'), 'Secret1!');
    await userEvent.click(screen.getByRole('button', { name: 'Iniciar Sesión' }));
    await waitFor(() => expect(screen.getByRole('alert')).toHaveTextContent(SIGN_IN_REFUSED));
    expect(useAuthStore.getState().endedBecause).toBeNull();
  });

  it('a sign-out by the user leaves the card without a message', async () => {
    bridge();
    useAuthStore.getState().logout({ code: 'unauthenticated', reason: 'expired' });
    useAuthStore.getState().logout();
    renderPage('/login', <LoginPage />);
    await screen.findByRole('button', { name: 'Iniciar Sesión' });
    expect(screen.queryByRole('alert')).toBeNull();
  });

  it.each([
    ['nothing', '', ''],
    ['only the e-mail', 'ana@example.com', ''],
    ['only the password', '', 'Secret1!'],
    ['blanks for the e-mail', '   ', 'Secret1!'],
  ])('a form with %s is refused on the card and nothing is sent', async (_, email, password) => {
    const sent = bridge({ 'AuthController.Login': () => ({ accessToken: 'A', idToken: 'ID', expiresIn: 1 }) });
    renderPage('/login', <LoginPage />);
    if (email) await userEvent.type(screen.getByLabelText('Email'), email);
    if (password) await userEvent.type(screen.getByLabelText('Contraseña'), password);
    await userEvent.click(screen.getByRole('button', { name: 'Iniciar Sesión' }));
    expect(await screen.findByRole('alert')).toHaveTextContent('Ingresa tus credenciales para continuar');
    expect(sent.calls.filter((c) => c.object === 'AuthController')).toEqual([]);
    expect(path()).toBe('/login');
  });

  it('the new-password card checks its fields before answering the challenge', async () => {
    const fake = bridge({
      'AuthController.Login': () => ({ accessToken: '', idToken: '', expiresIn: 0, challenge: 'NEW_PASSWORD_REQUIRED', session: 'S' }),
      'AuthController.RespondToNewPassword': () => ({ accessToken: 'A', idToken: 'ID', expiresIn: 1 }),
      'AuthController.GetProfile': () => profileWith(['a']),
    });
    renderPage('/login', <LoginPage />);
    await userEvent.type(screen.getByLabelText('Email'), 'new@example.com');
    await userEvent.type(screen.getByLabelText('Contraseña'), 'Temp1234');
    await userEvent.click(screen.getByRole('button', { name: 'Iniciar Sesión' }));
    expect(await screen.findByText('Establece tu contraseña')).toBeInTheDocument();

    const submit = screen.getByRole('button', { name: 'Establecer Contraseña' });
    await userEvent.type(screen.getByLabelText('Nueva Contraseña'), 'Abcdefg1');
    await userEvent.type(screen.getByLabelText('Confirmar Contraseña'), 'Abcdefg1');
    expect(screen.getByText('Las contraseñas coinciden')).toBeInTheDocument();
    expect(submit).toBeDisabled(); // the special character is missing

    await userEvent.type(screen.getByLabelText('Nueva Contraseña'), '!');
    expect(screen.getByText('Las contraseñas no coinciden')).toBeInTheDocument();
    await userEvent.type(screen.getByLabelText('Confirmar Contraseña'), '!');
    expect(screen.getByText('✓ La contraseña cumple todos los requisitos')).toBeInTheDocument();
    await userEvent.click(submit);
    await waitFor(() => expect(path()).toBe('/dashboard'));
    expect(fake.calls.find((c) => c.method === 'RespondToNewPassword')?.args).toEqual(['new@example.com', 'Abcdefg1!', 'S']);
    expect(useAuthStore.getState().showWelcome).toBe(true);
  });

  it('the code card keeps digits only and empties the field after a failure', async () => {
    bridge({
      'AuthController.Login': () => ({ accessToken: '', idToken: '', expiresIn: 0, challenge: 'SOFTWARE_TOKEN_MFA', session: 'S' }),
      'AuthController.RespondToMFA': () => {
        throw refusedBecause('validation', 'MFA verification failed: cognito MFA challenge failed: CodeMismatchException', 'code_refused', 'code');
      },
    });
    renderPage('/login', <LoginPage />);
    await userEvent.type(screen.getByLabelText('Email'), 'ana@example.com');
    await userEvent.type(screen.getByLabelText('Contraseña'), 'Secret1!');
    await userEvent.click(screen.getByRole('button', { name: 'Iniciar Sesión' }));
    const code = await screen.findByLabelText('Código de verificación');
    const verify = screen.getByRole('button', { name: 'Verificar' });
    await userEvent.type(code, '12a3b');
    expect(code).toHaveValue('123');
    expect(verify).toBeDisabled();
    await userEvent.type(code, '45678');
    expect(code).toHaveValue('123456');
    await userEvent.click(verify);
    expect(await screen.findByRole('alert')).toHaveTextContent('El código no es válido o ya expiró.');
    expect(code).toHaveValue('');

    await userEvent.click(screen.getByRole('button', { name: 'Cancelar' }));
    expect(screen.getByRole('button', { name: 'Iniciar Sesión' })).toBeInTheDocument();
  });
});
