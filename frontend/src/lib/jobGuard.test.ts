import { afterEach, describe, expect, it } from 'vitest';
import { acceptJobEvent, claimJob, isActiveCommunityJob, recordJob } from './jobGuard';
import { useAuthStore } from '../stores/auth';
import { signIn, signOutStore } from '../test/auth';

// The map lives as long as the page, so every test uses identifiers of its own.
let counter = 0;
const jobId = () => `REP-${Date.now()}-${++counter}`;
const activate = (tenant: string | null) => useAuthStore.setState({ activeTenantId: tenant });

describe('job-to-community guard', () => {
  afterEach(signOutStore);

  it('a job recorded in one community is ignored after switching to another, and again its own after switching back', () => {
    const id = jobId();
    activate('tenant-a');
    recordJob(id);
    expect(isActiveCommunityJob(id)).toBe(true);
    activate('tenant-b');
    expect(isActiveCommunityJob(id)).toBe(false);
    recordJob(id); // already known: keeps its first community
    expect(isActiveCommunityJob(id)).toBe(false);
    activate('tenant-a');
    expect(isActiveCommunityJob(id)).toBe(true);
  });

  it('without an active community nothing is recorded and nothing passes', () => {
    const id = jobId();
    activate(null);
    recordJob(id);
    expect(isActiveCommunityJob(id)).toBe(false);
    activate('');
    recordJob(id);
    expect(isActiveCommunityJob(id)).toBe(false);
    activate('tenant-c');
    expect(isActiveCommunityJob(id)).toBe(false); // still unknown
    recordJob(id);
    expect(isActiveCommunityJob(id)).toBe(true);
  });

  it('a job first seen through its events counts as the active community’s', () => {
    const id = jobId();
    activate('tenant-a');
    expect(acceptJobEvent(id)).toBe(true);
    activate('tenant-b');
    expect(acceptJobEvent(id)).toBe(false);
  });

  it('a job of one session is ignored in the next, in the same community, and a start answer claims its job', () => {
    const [seen, started] = [jobId(), jobId()];
    signIn('admin', { activeTenantId: 'tenant-a' });
    recordJob(seen);
    recordJob(started);
    expect(isActiveCommunityJob(seen)).toBe(true);
    useAuthStore.getState().logout();
    signIn('treasurer', { activeTenantId: 'tenant-a' });
    expect(isActiveCommunityJob(seen)).toBe(false);
    expect(acceptJobEvent(seen)).toBe(false); // already known: stays the last session's
    claimJob(started);
    expect(isActiveCommunityJob(started)).toBe(true);
  });

  it.each([undefined, null, ''])('no identifier (%j) never passes', (id) => {
    activate('tenant-a');
    recordJob(id);
    expect(isActiveCommunityJob(id)).toBe(false);
    expect(acceptJobEvent(id)).toBe(false);
  });
});
