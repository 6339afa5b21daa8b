// AuthController: the signed-in member's own account (profile, authenticator app). The
// sign-in calls themselves belong to the sign-in store, which makes them without the
// sign-out rule.

import { boundObject } from './define';
import type { StaffResponse } from '../profile';

export type { CommunityResponse, StaffResponse } from '../profile';

export interface MFAStatus {
  enabled: boolean;
  preferredMfa: string;
}

const bound = boundObject('AuthController');

export const AuthController = {
  GetProfile: bound.signedIn<void, StaffResponse>('GetProfile'),
  AssociateMFA: bound.signedIn<void, { secretCode: string }>('AssociateMFA'),
  VerifyMFA: bound.plain<[code: string], { status: string }>('VerifyMFA'),
  GetMFAStatus: bound.signedIn<void, MFAStatus>('GetMFAStatus'),
  DisableMFA: bound.signedIn<void, { status: string }>('DisableMFA'),
};
