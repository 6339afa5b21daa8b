// The sign-in store: who is signed in, with which profile and active community, and the
// actions that talk to AuthController (sign-in, the two challenge answers, the profile)
// and to the community switch.
//
// It lives in memory only, so closing or reloading the program means signing in again.
// The sign-in, challenge and profile calls go to the bound methods directly, so their
// failures stay on the sign-in pages; the community switch is a typed call like every page
// call. Signing out also ends the back end's session (its session store and the process's
// cloud keys) and returns every background-job store to its initial state, so that whoever
// signs in next on the same window starts from nothing; a new sign-in does the same. The
// store is the session of lib/session.ts: the typed calls read its token and a refused call
// signs out through it.

import { create } from 'zustand';
import { callBound } from '../lib/bridge';
import { direct, type LoginResponse } from '../lib/api';
import { CommunityController } from '../lib/calls/community';
import { errorTextOr } from '../lib/errorText';
import { resetJobStores } from '../lib/jobStores';
import type { StaffResponse } from '../lib/profile';
import { connectSession } from '../lib/session';
import { rejectionText } from '../lib/signOut';
import { sessionEndOf, type SessionEnd } from '../lib/sessionEnd';

export type { CommunityResponse, StaffResponse } from '../lib/profile';

export const NEW_PASSWORD_CHALLENGE = 'NEW_PASSWORD_REQUIRED';
export const MFA_CHALLENGE = 'SOFTWARE_TOKEN_MFA';

export interface AuthState {
  /** The identity token, sent as "token" in every controller request. */
  token: string | null;
  profile: StaffResponse | null;
  activeTenantId: string | null;
  isAuthenticated: boolean;
  isLoading: boolean;
  error: string | null;
  /** The pending sign-in challenge's name. */
  challenge: string | null;
  /** The user pool's session for that challenge. */
  session: string | null;
  /** Set after a first sign-in with a new password; read by the welcome dialog. */
  showWelcome: boolean;
  /** The kind of the failure in `error` (its code and the back end's reason), or null. */
  errorKind: SessionEnd | null;
  /**
   * Why the last session ended when a refused call ended it (the back end's code and
   * reason), shown on the sign-in card; null after a sign-out by the user or a new attempt.
   */
  endedBecause: SessionEnd | null;

  /** Signs in; a pending challenge is kept in `challenge`/`session`. Rethrows a failure. */
  login: (email: string, password: string) => Promise<void>;
  /** Answers the new-password challenge of a first sign-in. Rethrows a failure. */
  completeNewPasswordChallenge: (email: string, newPassword: string) => Promise<void>;
  /** Answers the authenticator-code challenge. Rethrows a failure. */
  verifyMFA: (email: string, code: string) => Promise<void>;
  /** Makes another community the active one and reloads the profile. Rethrows a failure. */
  switchCommunity: (tenantId: string) => Promise<void>;
  /** Reads the profile again; failures are ignored. */
  refreshProfile: () => Promise<void>;
  clearChallenge: () => void;
  clearWelcome: () => void;
  /**
   * Signs out: clears the signed-in fields and the job stores, and ends the back end's
   * session. `ended` says why when a refused call ended the session.
   */
  logout: (ended?: SessionEnd) => void;
}

/** Written by the dashboard once the welcome was shown; removed at every sign-in and sign-out. */
export const WELCOME_SHOWN_KEY = 'tolvia:welcomeShown';

export function removeWelcomeShown(): void {
  try {
    localStorage.removeItem(WELCOME_SHOWN_KEY);
  } catch {
    // Storage refused (private mode, quota): nothing to remove.
  }
}

export const initialAuthState = {
  token: null,
  profile: null,
  activeTenantId: null,
  isAuthenticated: false,
  isLoading: false,
  error: null,
  challenge: null,
  session: null,
  showWelcome: false,
  errorKind: null,
  endedBecause: null,
} satisfies Partial<AuthState>;

/** The sign-in card's fallback when a sign-in fails without any text of the back end. */
export const SIGN_IN_FAILED = 'No se pudo iniciar sesión. Intenta nuevamente.';

const signedOutFields = {
  token: null,
  profile: null,
  activeTenantId: null,
  isAuthenticated: false,
} as const;

/**
 * The signed-in fields after a sign-in with tokens: reads the profile with the new token.
 * The job stores start empty for the new session (they may still hold an earlier one's jobs
 * when nobody signed out in between).
 */
async function signedInFields(answer: LoginResponse) {
  const token = answer.idToken;
  if (!token) throw new Error('El inicio de sesión no devolvió credenciales');
  const profile = await direct.AuthController.GetProfile({ token });
  resetJobStores();
  return { token, profile, activeTenantId: profile.activeTenantId ?? null, isAuthenticated: true };
}

export const useAuthStore = create<AuthState>()((set, get) => ({
  ...initialAuthState,

  login: async (email, password) => {
    removeWelcomeShown();
    set({ isLoading: true, error: null, errorKind: null, endedBecause: null, challenge: null, session: null });
    try {
      const answer = await direct.AuthController.Login(email, password);
      if (answer.challenge === NEW_PASSWORD_CHALLENGE || answer.challenge === MFA_CHALLENGE) {
        set({ challenge: answer.challenge, session: answer.session ?? null, isLoading: false });
        return;
      }
      if (answer.challenge) {
        // A challenge without a card of its own cannot be answered here.
        throw new Error(`Paso de inicio de sesión no admitido: ${answer.challenge}`);
      }
      set({ ...(await signedInFields(answer)), isLoading: false });
    } catch (err) {
      set({ ...signedOutFields, error: rejectionText(err) || SIGN_IN_FAILED, errorKind: sessionEndOf(err), isLoading: false });
      throw err;
    }
  },

  completeNewPasswordChallenge: async (email, newPassword) => {
    const session = get().session;
    if (!session) {
      set({ error: 'No se inició una sesión de cambio de contraseña' });
      return;
    }
    set({ isLoading: true, error: null, errorKind: null, endedBecause: null });
    try {
      const answer = await direct.AuthController.RespondToNewPassword(email, newPassword, session);
      set({
        ...(await signedInFields(answer)),
        challenge: null,
        session: null,
        showWelcome: true,
        isLoading: false,
      });
    } catch (err) {
      set({ error: errorTextOr(err, 'No se pudo cambiar la contraseña'), errorKind: sessionEndOf(err), isLoading: false });
      throw err;
    }
  },

  verifyMFA: async (email, code) => {
    const session = get().session;
    if (!session) {
      set({ error: 'No hay una sesión MFA activa' });
      return;
    }
    set({ isLoading: true, error: null, errorKind: null, endedBecause: null });
    try {
      const answer = await direct.AuthController.RespondToMFA(email, code, session);
      set({ ...(await signedInFields(answer)), challenge: null, session: null, isLoading: false });
    } catch (err) {
      set({ error: rejectionText(err) || 'Error de verificación MFA', errorKind: sessionEndOf(err), isLoading: false });
      throw err;
    }
  },

  switchCommunity: async (tenantId) => {
    const token = get().token ?? '';
    set({ isLoading: true, error: null });
    try {
      await CommunityController.SwitchCommunity({ tenantId });
      const profile = await direct.AuthController.GetProfile({ token });
      set({ profile, activeTenantId: profile.activeTenantId ?? tenantId, isLoading: false });
      resetJobStores();
    } catch (err) {
      set({ error: errorTextOr(err, 'No se pudo cambiar de comunidad'), isLoading: false });
      throw err;
    }
  },

  refreshProfile: async () => {
    const token = get().token;
    if (!token) return;
    set({ isLoading: true });
    try {
      const profile = await direct.AuthController.GetProfile({ token });
      set({ profile, activeTenantId: profile.activeTenantId ?? null });
    } catch {
      // The profile stays as it was.
    } finally {
      set({ isLoading: false });
    }
  },

  clearChallenge: () => set({ challenge: null, session: null, error: null, errorKind: null }),

  clearWelcome: () => set({ showWelcome: false }),

  logout: (ended) => {
    const token = get().token;
    removeWelcomeShown();
    set({
      ...signedOutFields,
      error: null,
      errorKind: null,
      endedBecause: ended ?? null,
      challenge: null,
      session: null,
      showWelcome: false,
    });
    // Nothing of the session's jobs stays for whoever signs in next.
    resetJobStores();
    // The back end forgets this page's session and the cloud keys as well (a session that
    // another page's sign-in has taken since stays). Nothing waits for it, and a failure
    // (no bridge) changes nothing here.
    if (token) callBound('AuthController', 'Logout', [{ token }]).catch(() => undefined);
  },
}));

connectSession({
  token: () => useAuthStore.getState().token,
  community: () => useAuthStore.getState().activeTenantId,
  subscribe: (listener) => useAuthStore.subscribe(listener),
  end: (ended) => useAuthStore.getState().logout(ended),
});
