import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { api, AUTH_LOGOUT_EVENT, direct } from './api';
import { BRIDGE_UNAVAILABLE_MESSAGE, BridgeUnavailableError } from './bridge';
import { WELCOME_SHOWN_KEY, useAuthStore } from '../stores/auth';
import { installFakeBridge } from '../test/fakeBridge';
import { signIn, signOutStore } from '../test/auth';

function rejectWith(text: string) {
  return () => {
    throw text;
  };
}

describe('wrapped bound objects', () => {
  let logoutEvents: number;
  const onLogout = () => {
    logoutEvents += 1;
  };

  beforeEach(() => {
    logoutEvents = 0;
    window.addEventListener(AUTH_LOGOUT_EVENT, onLogout);
    signIn('admin');
  });
  afterEach(() => {
    window.removeEventListener(AUTH_LOGOUT_EVENT, onLogout);
    signOutStore();
  });

  it('passes the arguments as one array and answers the result', async () => {
    const bridge = installFakeBridge({
      'App.GetVersion': () => '1.4.2',
      'AuthController.GetProfile': (req) => ({ got: req }),
    });
    await expect(api.App.GetVersion()).resolves.toBe('1.4.2');
    await expect(api.AuthController.GetProfile({ token: 't1' })).resolves.toEqual({ got: { token: 't1' } });
    await api.PaymentController.RegisterPayment({ token: 't1', houseId: 'A1' }).catch(() => undefined);
    expect(bridge.calls).toEqual([
      { object: 'App', method: 'GetVersion', args: [] },
      { object: 'AuthController', method: 'GetProfile', args: [{ token: 't1' }] },
      { object: 'PaymentController', method: 'RegisterPayment', args: [{ token: 't1', houseId: 'A1' }] },
    ]);
  });

  it.each([
    'forbidden',
    'Forbidden',
    'FORBIDDEN',
    'unauthenticated',
    'UnAuthenticated',
    'token expired',
    'Token Expired: please sign in again',
    'unauthorized',
    'request Unauthorized by policy',
    'payment list failed: forbidden',
  ])('a refusal reading %j signs out, fires "auth:logout" and passes the text on unchanged', async (text) => {
    localStorage.setItem(WELCOME_SHOWN_KEY, 'true');
    installFakeBridge({ 'PaymentController.ListPayments': rejectWith(text) });
    const reason = await api.PaymentController.ListPayments({ token: 'id-token' }).then(
      () => 'resolved',
      (r: unknown) => r,
    );
    expect(reason).toBe(text);
    expect(logoutEvents).toBe(1);
    const state = useAuthStore.getState();
    expect(state.isAuthenticated).toBe(false);
    expect(state.token).toBeNull();
    expect(state.profile).toBeNull();
    expect(state.activeTenantId).toBeNull();
    expect(localStorage.getItem(WELCOME_SHOWN_KEY)).toBeNull();
  });

  it.each(['payment not found', 'dynamodb: conflict', 'token invalid', 'for bidden', ''])(
    'a refusal reading %j only reaches the caller',
    async (text) => {
      installFakeBridge({ 'ResidenceController.ListResidences': rejectWith(text) });
      await expect(api.ResidenceController.ListResidences({ token: 'id-token' })).rejects.toBe(text);
      expect(logoutEvents).toBe(0);
      expect(useAuthStore.getState().isAuthenticated).toBe(true);
    },
  );

  it('the direct objects never sign out', async () => {
    installFakeBridge({
      'AuthController.Login': rejectWith('Unauthorized'),
      'AuthController.GetProfile': rejectWith('forbidden'),
      'App.StartUpdateDownload': rejectWith('forbidden'),
    });
    await expect(direct.AuthController.Login('a@b.c', 'x')).rejects.toBe('Unauthorized');
    await expect(direct.AuthController.GetProfile({ token: 't' })).rejects.toBe('forbidden');
    await expect(direct.App.StartUpdateDownload('https://x', 'abc')).rejects.toBe('forbidden');
    expect(logoutEvents).toBe(0);
    expect(useAuthStore.getState().isAuthenticated).toBe(true);
  });

  it('the wrapped App signs out too', async () => {
    installFakeBridge({ 'App.CheckForUpdates': rejectWith('Forbidden') });
    await expect(api.App.CheckForUpdates()).rejects.toBe('Forbidden');
    expect(useAuthStore.getState().isAuthenticated).toBe(false);
  });

  it('without the shell runtime every call fails clearly and nobody is signed out', async () => {
    const wrapped = api.App.GetVersion();
    await expect(wrapped).rejects.toBeInstanceOf(BridgeUnavailableError);
    await expect(api.App.GetVersion()).rejects.toThrow(BRIDGE_UNAVAILABLE_MESSAGE);
    await expect(direct.AuthController.Login('a', 'b')).rejects.toThrow(/window\.tolvia/);
    expect(logoutEvents).toBe(0);
    expect(useAuthStore.getState().isAuthenticated).toBe(true);
  });

  it('a bound object is not mistaken for a promise and offers only exported method names', async () => {
    const obj = api.ReportController as unknown as Record<string, unknown>;
    expect(obj.then).toBeUndefined();
    expect(obj.toJSON).toBeUndefined();
    expect(typeof obj.GenerateCollectionReport).toBe('function');
    expect(obj.GenerateCollectionReport).toBe(obj.GenerateCollectionReport);
    await expect(Promise.resolve(api.ReportController)).resolves.toBe(api.ReportController);
  });

  it('an error raised inside the interface keeps its message and object', async () => {
    const err = new Error('boom');
    window.tolvia = { call: vi.fn(() => Promise.reject(err)), on: vi.fn(), off: vi.fn() };
    await expect(api.StaffController.ListStaff({ token: 't' })).rejects.toBe(err);
    expect(logoutEvents).toBe(0);
  });
});
