// The bound objects as the pages use them: one wrapped object per bound object, with the
// same methods (`api.App.GetVersion()`, `api.PaymentController.RegisterPayment(request)`).
//
// A wrapped method calls the bound method. When the call is refused as unauthenticated or
// forbidden (the refusal's code: `signOut.ts`), it first ends the session (the sign-in
// store signs out, keeping why: `sessionEnd.ts`) and dispatches the window event
// "auth:logout"; in every case it then passes the refusal on unchanged (the shell's refusal
// object, `refusal.ts`). A refusal that arrives after the session it was sent in has
// already ended (a sign-out, or a sign-in of someone else since) ends nothing: it belongs
// to a session that is gone, not to the one now signed in.
//
// `direct` reaches the same methods without that rule. Only the sign-in store's own calls
// (sign-in, the two challenge answers, the profile read) and the update download and
// restart use it: their failures belong to their own screens.
//
// Pages do not call these objects: they use the typed methods of `lib/calls/`, which add
// the signed-in user's token and give each answer its type.

import { callBound } from './bridge';
import { isSignOutFailure } from './signOut';
import { endSession, sessionEpoch } from './session';
import { sessionEndOf } from './sessionEnd';
import type { CommunityResponse, StaffResponse } from './profile';

export const AUTH_LOGOUT_EVENT = 'auth:logout';

/** The bound objects, in the order the shell binds them. */
export const BOUND_OBJECTS = [
  'App',
  'ResidenceController',
  'PaymentController',
  'ChargeController',
  'DashboardController',
  'NotificationController',
  'StaffController',
  'AuthController',
  'TenantController',
  'FinanceController',
  'CommunicationController',
  'ReportController',
  'SettlementController',
  'CommunityController',
  'InvitationController',
] as const;

export type BoundObjectName = (typeof BOUND_OBJECTS)[number];

/** Every controller request carries the signed-in user's identity token. */
export interface TokenRequest {
  token: string;
  [key: string]: unknown;
}

/** A controller whose methods each take one request object. */
export type ControllerObject = {
  readonly [method: string]: (request: TokenRequest) => Promise<unknown>;
};

export interface UpdateResult {
  updateAvailable: boolean;
  forceUpgrade: boolean;
  latestVersion: string;
  downloadUrl: string;
  sha256: string;
}

/** `App` takes plain values and passes no access wrapper. */
export interface AppObject {
  GetVersion(): Promise<string>;
  GetTimeZone(): Promise<string>;
  OpenURL(url: string): Promise<void>;
  CheckForUpdates(): Promise<UpdateResult>;
  SelectImportFile(): Promise<string>;
  RefreshCredentials(idToken: string): Promise<void>;
  StartUpdateDownload(downloadUrl: string, sha256: string): Promise<void>;
  GetUpdateState(): Promise<unknown>;
  ApplyUpdateAndRestart(installerPath: string): Promise<void>;
}

export interface LoginResponse {
  accessToken: string;
  idToken: string;
  expiresIn: number;
  challenge?: string;
  session?: string;
}

export interface AuthControllerObject {
  Login(email: string, password: string): Promise<LoginResponse>;
  RespondToNewPassword(email: string, newPassword: string, session: string): Promise<LoginResponse>;
  RespondToMFA(email: string, code: string, session: string): Promise<LoginResponse>;
  GetProfile(request: TokenRequest): Promise<StaffResponse>;
  AssociateMFA(request: TokenRequest): Promise<{ secretCode: string }>;
  VerifyMFA(code: string): Promise<{ status: string }>;
  GetMFAStatus(request: TokenRequest): Promise<{ enabled: boolean; preferredMfa: string }>;
  DisableMFA(request: TokenRequest): Promise<{ status: string }>;
}

export type CommunityControllerObject = ControllerObject & {
  SwitchCommunity(
    request: TokenRequest & { tenantId: string },
  ): Promise<{ tenantId: string; tenantName: string; role: string }>;
  ListMyCommunities(request: TokenRequest): Promise<{ communities: CommunityResponse[] }>;
};

/** The typed shape of each bound object; controllers not yet described take any method. */
export interface BoundObjects {
  App: AppObject;
  ResidenceController: ControllerObject;
  PaymentController: ControllerObject;
  ChargeController: ControllerObject;
  DashboardController: ControllerObject;
  NotificationController: ControllerObject;
  StaffController: ControllerObject;
  AuthController: AuthControllerObject;
  TenantController: ControllerObject;
  FinanceController: ControllerObject;
  CommunicationController: ControllerObject;
  ReportController: ControllerObject;
  SettlementController: ControllerObject;
  CommunityController: CommunityControllerObject;
  InvitationController: ControllerObject;
}

/** Calls a bound method and applies the sign-out rule to a refusal. */
export async function wrappedCall(object: string, method: string, args: unknown[]): Promise<unknown> {
  const sentIn = sessionEpoch();
  try {
    return await callBound(object, method, args);
  } catch (reason) {
    if (isSignOutFailure(reason) && sessionEpoch() === sentIn) {
      endSession(sessionEndOf(reason));
      window.dispatchEvent(new Event(AUTH_LOGOUT_EVENT));
    }
    throw reason;
  }
}

type Caller = (object: string, method: string, args: unknown[]) => Promise<unknown>;

// Bound method names are exported names and start with a capital letter. Anything else
// (symbols, "then", "toJSON") is not a method, so the object is never taken for a promise.
function isMethodName(key: string | symbol): key is string {
  return typeof key === 'string' && /^[A-Z]/.test(key);
}

function boundObject<T>(object: BoundObjectName, caller: Caller): T {
  const methods = new Map<string, (...args: unknown[]) => Promise<unknown>>();
  return new Proxy(Object.freeze({}), {
    get(_target, key) {
      if (!isMethodName(key)) return undefined;
      let fn = methods.get(key);
      if (!fn) {
        fn = (...args: unknown[]) => caller(object, key, args);
        methods.set(key, fn);
      }
      return fn;
    },
  }) as T;
}

function buildObjects(caller: Caller): BoundObjects {
  const out: Record<string, unknown> = {};
  for (const name of BOUND_OBJECTS) out[name] = boundObject(name, caller);
  return Object.freeze(out) as unknown as BoundObjects;
}

/** The wrapped bound objects, for every page. */
export const api: BoundObjects = buildObjects(wrappedCall);

/** The bound objects without the sign-out rule (sign-in store and update download only). */
export const direct: Pick<BoundObjects, 'App' | 'AuthController'> = (() => {
  const all = buildObjects(callBound);
  return Object.freeze({ App: all.App, AuthController: all.AuthController });
})();
