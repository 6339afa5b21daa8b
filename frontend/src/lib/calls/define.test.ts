import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { boundObject } from './define';
import { AUTH_LOGOUT_EVENT } from '../api';
import { NoSessionError } from '../session';
import { useAuthStore } from '../../stores/auth';
import { installFakeBridge, refusal } from '../../test/fakeBridge';
import { signIn, signOutStore } from '../../test/auth';

const bound = boundObject('PaymentController');
const listPayments = bound.signedIn<void, { payments: string[] }>('ListPayments');
const registerPayment = bound.signedIn<{ houseId: string; amount: number }, { paymentId: string }>('RegisterPayment');
const download = boundObject('App').plain<[url: string, sha: string]>('StartUpdateDownload', { direct: true });
const checkForUpdates = boundObject('App').plain<[], unknown>('CheckForUpdates');

const forbidden = refusal('forbidden', 'forbidden');
const expired = refusal('unauthenticated', 'token expired');

describe('typed bound methods', () => {
  let logoutEvents = 0;
  const onLogout = () => (logoutEvents += 1);
  beforeEach(() => {
    logoutEvents = 0;
    window.addEventListener(AUTH_LOGOUT_EVENT, onLogout);
  });
  afterEach(() => {
    window.removeEventListener(AUTH_LOGOUT_EVENT, onLogout);
    signOutStore();
  });

  it('adds the signed-in token to the request and answers the result', async () => {
    signIn('admin');
    const bridge = installFakeBridge({
      'PaymentController.ListPayments': () => ({ payments: ['p1'] }),
      'PaymentController.RegisterPayment': (req) => ({ paymentId: `for ${(req as { houseId: string }).houseId}` }),
    });
    await expect(listPayments()).resolves.toEqual({ payments: ['p1'] });
    await expect(registerPayment({ houseId: 'A1', amount: 500 })).resolves.toEqual({ paymentId: 'for A1' });
    useAuthStore.setState({ token: 'renewed' });
    await listPayments();
    expect(bridge.calls.map((c) => c.args)).toEqual([
      [{ token: 'id-token' }],
      [{ token: 'id-token', houseId: 'A1', amount: 500 }],
      [{ token: 'renewed' }],
    ]);
  });

  it('without a session rejects with a NoSessionError and sends nothing', async () => {
    const bridge = installFakeBridge({ 'PaymentController.ListPayments': () => ({ payments: [] }) });
    const reason = await listPayments().catch((r: unknown) => r);
    expect(reason).toBeInstanceOf(NoSessionError);
    expect((reason as Error).message).toBe('No hay sesión activa.');
    expect(bridge.calls).toHaveLength(0);
  });

  it('a refusal that ends the session signs out; a direct plain call only passes it on', async () => {
    signIn('admin');
    installFakeBridge({
      'App.StartUpdateDownload': () => {
        throw forbidden;
      },
      'PaymentController.RegisterPayment': () => {
        throw expired;
      },
    });
    await expect(download('https://x', 'abc')).rejects.toBe(forbidden);
    expect(useAuthStore.getState().isAuthenticated).toBe(true);
    expect(logoutEvents).toBe(0);
    await expect(registerPayment({ houseId: 'A1', amount: 1 })).rejects.toBe(expired);
    expect(useAuthStore.getState().isAuthenticated).toBe(false);
    expect(logoutEvents).toBe(1);
  });

  it('a plain call sends its values as they are, and is wrapped by default', async () => {
    signIn('admin');
    const bridge = installFakeBridge({
      'App.CheckForUpdates': () => {
        throw expired;
      },
      'App.StartUpdateDownload': () => null,
    });
    await download('https://example.com/x', 'ff00');
    await expect(checkForUpdates()).rejects.toBe(expired);
    expect(bridge.calls[0].args).toEqual(['https://example.com/x', 'ff00']);
    expect(bridge.calls[1].args).toEqual([]);
    expect(useAuthStore.getState().isAuthenticated).toBe(false);
  });
});
