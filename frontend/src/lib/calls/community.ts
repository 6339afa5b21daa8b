// CommunityController: the member's communities and the switch of the active one.

import { boundObject } from './define';
import type { CommunityResponse } from '../profile';

export interface SwitchCommunityAnswer {
  tenantId: string;
  tenantName: string;
  role: string;
}

const bound = boundObject('CommunityController');

export const CommunityController = {
  ListMyCommunities: bound.signedIn<void, { communities: CommunityResponse[] }>('ListMyCommunities'),
  SwitchCommunity: bound.signedIn<{ tenantId: string }, SwitchCommunityAnswer>('SwitchCommunity'),
};
