import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { installFakeBridge, refusal, type FakeHandler } from '../../test/fakeBridge';
import { signOutStore } from '../../test/auth';
import { registerJobStore } from '../../lib/jobStores';
import { useAuthStore, WELCOME_SHOWN_KEY } from '../../stores/auth';

const profile = {
  name: 'Ana',
  email: 'ana@example.com',
  role: 'admin',
  status: 'active',
  tenantName: 'Norte',
  activeTenantId: 't1',
  communities: [],
};

let resets = 0;
registerJobStore({ name: 'auth-store-test', kind: 'task', reset: () => (resets += 1) });

function bridge(handlers: Record<string, FakeHandler>) {
  return installFakeBridge({ 'AuthController.Logout': () => ({ success: true }), ...handlers });
}

beforeEach(() => {
  resets = 0;
  localStorage.setItem(WELCOME_SHOWN_KEY, 'true');
});
afterEach(() => signOutStore());

describe('auth store', () => {
  it('a sign-in with tokens reads the profile with the new token', async () => {
    const fake = bridge({
      'AuthController.Login': () => ({ accessToken: 'A', idToken: 'ID', expiresIn: 3600 }),
      'AuthController.GetProfile': () => profile,
    });
    await useAuthStore.getState().login('ana@example.com', 'Secret1!');
    const s = useAuthStore.getState();
    expect(s.isAuthenticated).toBe(true);
    expect(s.token).toBe('ID');
    expect(s.activeTenantId).toBe('t1');
    expect(s.isLoading).toBe(false);
    expect(fake.calls.find((c) => c.method === 'GetProfile')?.args).toEqual([{ token: 'ID' }]);
    expect(localStorage.getItem(WELCOME_SHOWN_KEY)).toBeNull();
  });

  it('keeps a challenge and its session without signing in', async () => {
    bridge({ 'AuthController.Login': () => ({ accessToken: '', idToken: '', expiresIn: 0, challenge: 'SOFTWARE_TOKEN_MFA', session: 'S' }) });
    await useAuthStore.getState().login('a@example.com', 'p');
    const s = useAuthStore.getState();
    expect(s.challenge).toBe('SOFTWARE_TOKEN_MFA');
    expect(s.session).toBe('S');
    expect(s.isAuthenticated).toBe(false);
  });

  it('a failed sign-in keeps the failure text and clears the signed-in fields', async () => {
    useAuthStore.setState({ token: 'old', isAuthenticated: true });
    bridge({
      'AuthController.Login': () => {
        throw 'unauthenticated';
      },
    });
    await expect(useAuthStore.getState().login('a@example.com', 'bad')).rejects.toBe('unauthenticated');
    const s = useAuthStore.getState();
    expect(s.error).toBe('unauthenticated');
    expect(s.token).toBeNull();
    expect(s.isAuthenticated).toBe(false);
  });

  it('a challenge answer needs its session', async () => {
    bridge({});
    await useAuthStore.getState().completeNewPasswordChallenge('a@example.com', 'x');
    expect(useAuthStore.getState().error).toBe('No se inició una sesión de cambio de contraseña');
    await useAuthStore.getState().verifyMFA('a@example.com', '123456');
    expect(useAuthStore.getState().error).toBe('No hay una sesión MFA activa');
  });

  it('the new password signs in with the welcome, and internal failures give way to the fallback', async () => {
    useAuthStore.setState({ challenge: 'NEW_PASSWORD_REQUIRED', session: 'S' });
    let fail = true;
    const fake = bridge({
      'AuthController.RespondToNewPassword': () => {
        if (fail) throw 'password change failed: cognito: boom';
        return { accessToken: 'A', idToken: 'ID2', expiresIn: 1 };
      },
      'AuthController.GetProfile': () => profile,
    });
    await expect(useAuthStore.getState().completeNewPasswordChallenge('a@example.com', 'Nueva1!x')).rejects.toBeTruthy();
    expect(useAuthStore.getState().error).toBe('No se pudo cambiar la contraseña');
    fail = false;
    await useAuthStore.getState().completeNewPasswordChallenge('a@example.com', 'Nueva1!x');
    const s = useAuthStore.getState();
    expect(s.showWelcome).toBe(true);
    expect(s.challenge).toBeNull();
    expect(s.token).toBe('ID2');
    expect(fake.calls.find((c) => c.method === 'RespondToNewPassword')?.args).toEqual(['a@example.com', 'Nueva1!x', 'S']);
  });

  it('a community switch reloads the profile and resets the job stores', async () => {
    useAuthStore.setState({ token: 'ID', isAuthenticated: true, profile, activeTenantId: 't1' });
    const fake = bridge({
      'CommunityController.SwitchCommunity': () => ({ tenantId: 't2', tenantName: 'Sur', role: 'admin' }),
      'AuthController.GetProfile': () => ({ ...profile, activeTenantId: 't2' }),
    });
    await useAuthStore.getState().switchCommunity('t2');
    expect(useAuthStore.getState().activeTenantId).toBe('t2');
    expect(resets).toBe(1);
    expect(fake.calls[0].args).toEqual([{ token: 'ID', tenantId: 't2' }]);
  });

  it('signing out ends the back end session too', async () => {
    useAuthStore.setState({ token: 'ID', isAuthenticated: true, profile });
    const fake = bridge({});
    useAuthStore.getState().logout();
    expect(useAuthStore.getState().isAuthenticated).toBe(false);
    expect(useAuthStore.getState().profile).toBeNull();
    expect(fake.calls.map((c) => `${c.object}.${c.method}`)).toEqual(['AuthController.Logout']);
    expect(localStorage.getItem(WELCOME_SHOWN_KEY)).toBeNull();
  });

  it('a refused page call that signs out also reaches the back end', async () => {
    const forbidden = refusal('forbidden', 'forbidden');
    const { api } = await import('../../lib/api');
    useAuthStore.setState({ token: 'ID', isAuthenticated: true, profile });
    const fake = bridge({
      'StaffController.ListStaff': () => {
        throw forbidden;
      },
    });
    await expect(api.StaffController.ListStaff({ token: 'ID' })).rejects.toBe(forbidden);
    expect(useAuthStore.getState().isAuthenticated).toBe(false);
    expect(fake.calls.map((c) => c.method)).toContain('Logout');
  });
});
