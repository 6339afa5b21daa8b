// The typed bridge layer's building blocks. Each controller file of this folder declares
// its bound methods once, with the request each takes and the answer it gives:
//
//   const bound = boundObject('ResidenceController');
//   export const ResidenceController = {
//     ListResidences: bound.signedIn<void, ListResidencesAnswer>('ListResidences'),
//     DeleteResidence: bound.signedIn<HouseRequest, SuccessAnswer>('DeleteResidence'),
//   };
//
// A signed-in method takes its request without "token": the layer adds the signed-in
// user's identity token, and rejects with a NoSessionError, sending nothing, when nobody
// is signed in. Every call goes through the wrapped objects of `api.ts`, so a refusal
// that means the session is over signs the user out; refusals reach the caller unchanged
// (the shell's refusal: the back end's text with its code).

import { callBound } from '../bridge';
import { wrappedCall, type BoundObjectName } from '../api';
import { NoSessionError, sessionToken } from '../session';

/** The request of a signed-in method, as the page gives it (the layer adds the token). */
export type SignedInRequest = object & { token?: never };

/** A signed-in method: no argument when `Req` is void, else the request object. */
export type SignedInMethod<Req extends SignedInRequest | void, Ans> = [Req] extends [void]
  ? () => Promise<Ans>
  : (request: Req) => Promise<Ans>;

/** A method that takes plain positional values and no token (App, the sign-in calls). */
export type PlainMethod<Args extends unknown[], Ans> = (...args: Args) => Promise<Ans>;

/** The answer of the calls that only report that they succeeded. */
export interface SuccessAnswer {
  success: boolean;
}

export interface PlainOptions {
  /**
   * Skips the sign-out rule: a refusal only reaches the caller. For calls whose failures
   * belong to their own screen (the update download and restart).
   */
  direct?: boolean;
}

export interface BoundObject {
  signedIn<Req extends SignedInRequest | void = void, Ans = void>(method: string): SignedInMethod<Req, Ans>;
  plain<Args extends unknown[] = [], Ans = void>(method: string, options?: PlainOptions): PlainMethod<Args, Ans>;
}

/** The method builders of one bound object. */
export function boundObject(object: BoundObjectName): BoundObject {
  return {
    signedIn<Req extends SignedInRequest | void, Ans>(method: string) {
      const call = (request?: object) => {
        const token = sessionToken();
        if (!token) return Promise.reject(new NoSessionError());
        return wrappedCall(object, method, [{ ...request, token }]) as Promise<Ans>;
      };
      return call as SignedInMethod<Req, Ans>;
    },
    plain<Args extends unknown[], Ans>(method: string, options: PlainOptions = {}) {
      const caller = options.direct ? callBound : wrappedCall;
      return ((...args: Args) => caller(object, method, args)) as PlainMethod<Args, Ans>;
    },
  };
}
