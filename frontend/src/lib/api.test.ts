import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { api, AUTH_LOGOUT_EVENT, direct } from './api';
import { BRIDGE_UNAVAILABLE_MESSAGE, BridgeUnavailableError } from './bridge';
import { WELCOME_SHOWN_KEY, useAuthStore } from '../stores/auth';
import { installFakeBridge, refusal, refusedBecause } from '../test/fakeBridge';
import type { Refusal } from './refusal';
import { signIn, signOutStore } from '../test/auth';

function rejectWith(reason: string | Refusal) {
  return () => {
    throw reason;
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
    refusal('forbidden', 'forbidden'),
    refusal('forbidden', 'payment list failed: forbidden'),
    refusal('unauthenticated', 'unauthenticated'),
    refusal('unauthenticated', 'token expired'),
  ])('a refusal $code ($text) signs out, fires "auth:logout" and passes the refusal on unchanged', async (refused) => {
    localStorage.setItem(WELCOME_SHOWN_KEY, 'true');
    installFakeBridge({ 'PaymentController.ListPayments': rejectWith(refused) });
    const reason = await api.PaymentController.ListPayments({ token: 'id-token' }).then(
      () => 'resolved',
      (r: unknown) => r,
    );
    expect(reason).toBe(refused);
    expect(logoutEvents).toBe(1);
    const state = useAuthStore.getState();
    expect(state.isAuthenticated).toBe(false);
    expect(state.token).toBeNull();
    expect(state.profile).toBeNull();
    expect(state.activeTenantId).toBeNull();
    expect(localStorage.getItem(WELCOME_SHOWN_KEY)).toBeNull();
  });

  it.each([
    refusal('not_found', 'payment not found'),
    refusal('conflict', 'dynamodb: conflict'),
    refusal('validation', 'cannot decode field "token": expected text, got number', 'token'),
    refusal('internal', 'Forbidden by a text, not by its code'),
    refusal('unavailable', 'context deadline exceeded'),
    'forbidden',
    '',
  ])(
    'a refusal %j only reaches the caller',
    async (refused) => {
      installFakeBridge({ 'ResidenceController.ListResidences': rejectWith(refused) });
      await expect(api.ResidenceController.ListResidences({ token: 'id-token' })).rejects.toBe(refused);
      expect(logoutEvents).toBe(0);
      expect(useAuthStore.getState().isAuthenticated).toBe(true);
    },
  );

  it.each([
    [refusedBecause('unauthenticated', 'unauthenticated', 'expired'), { code: 'unauthenticated', reason: 'expired' }],
    [refusedBecause('unauthenticated', 'unauthenticated', 'replaced'), { code: 'unauthenticated', reason: 'replaced' }],
    [refusedBecause('forbidden', 'forbidden', 'withdrawn'), { code: 'forbidden', reason: 'withdrawn' }],
    // A field is no reason, whatever it names.
    [refusal('unauthenticated', 'unauthenticated', 'expired'), { code: 'unauthenticated', reason: '' }],
    [refusal('forbidden', 'forbidden'), { code: 'forbidden', reason: '' }],
  ])('the sign-out keeps why the session ended: %o', async (refused, ended) => {
    installFakeBridge({
      'PaymentController.RegisterPayment': rejectWith(refused),
      'AuthController.Logout': () => ({ success: true }),
    });
    await expect(api.PaymentController.RegisterPayment({ token: 'id-token' })).rejects.toBe(refused);
    expect(useAuthStore.getState().isAuthenticated).toBe(false);
    expect(useAuthStore.getState().endedBecause).toEqual(ended);
  });

  // A refusal that comes back after its session ended belongs to that session: it must not
  // sign out whoever signed in meanwhile.
  it('a refusal of a call sent before a new sign-in leaves the new session alone', async () => {
    let refuse: (reason: unknown) => void = () => undefined;
    const bridge = installFakeBridge({
      'PaymentController.RegisterPayment': () => new Promise((_, reject) => (refuse = reject)),
      'AuthController.Logout': () => ({ success: true }),
    });
    const pending = api.PaymentController.RegisterPayment({ token: 'id-token' });
    useAuthStore.getState().logout();
    signIn('treasurer');
    useAuthStore.setState({ token: 'next-id-token' });
    const replaced = refusedBecause('unauthenticated', 'unauthenticated', 'replaced');
    refuse(replaced);
    await expect(pending).rejects.toBe(replaced);
    expect(useAuthStore.getState().isAuthenticated).toBe(true);
    expect(useAuthStore.getState().token).toBe('next-id-token');
    expect(logoutEvents).toBe(0);
    // The sign-out named the page's own token, so the back end ends only that session.
    expect(bridge.calls.filter((c) => c.method === 'Logout').map((c) => c.args)).toEqual([[{ token: 'id-token' }]]);
  });

  it('the direct objects never sign out', async () => {
    const unauthenticated = refusal('unauthenticated', 'unauthenticated');
    const forbidden = refusal('forbidden', 'forbidden');
    installFakeBridge({
      'AuthController.Login': rejectWith(unauthenticated),
      'AuthController.GetProfile': rejectWith(forbidden),
      'App.StartUpdateDownload': rejectWith(forbidden),
    });
    await expect(direct.AuthController.Login('a@b.c', 'x')).rejects.toBe(unauthenticated);
    await expect(direct.AuthController.GetProfile({ token: 't' })).rejects.toBe(forbidden);
    await expect(direct.App.StartUpdateDownload('https://x', 'abc')).rejects.toBe(forbidden);
    expect(logoutEvents).toBe(0);
    expect(useAuthStore.getState().isAuthenticated).toBe(true);
  });

  it('the wrapped App signs out too', async () => {
    const forbidden = refusal('forbidden', 'Forbidden');
    installFakeBridge({ 'App.CheckForUpdates': rejectWith(forbidden) });
    await expect(api.App.CheckForUpdates()).rejects.toBe(forbidden);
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
