// Keeps each background job with the community that was active, and the signed-in session
// that was running, when the job was first seen, so that a job started in one community
// never updates the screens of another, and a job of one signed-in person never updates the
// screens of whoever signs in after them on the same window.
//
// The map lives as long as the page and is never emptied: a job of an earlier community
// stays that community's even after several switches back and forth.

import { sessionCommunity, sessionEpoch } from './session';

interface Owner {
  community: string;
  session: number;
}

const jobOwner = new Map<string, Owner>();

/** Maps a job not yet known to the active community and session; does nothing without one. */
export function recordJob(jobId: string | null | undefined): void {
  if (!jobId || jobOwner.has(jobId)) return;
  const community = sessionCommunity();
  if (!community) return;
  jobOwner.set(jobId, { community, session: sessionEpoch() });
}

/**
 * Maps a job to the active community and session even when it is known: for the answer of
 * the call that started it, which names its owner for certain.
 */
export function claimJob(jobId: string | null | undefined): void {
  if (!jobId) return;
  const community = sessionCommunity();
  if (!community) return;
  jobOwner.set(jobId, { community, session: sessionEpoch() });
}

/** True only when the job is known and belongs to the active community and session. */
export function isActiveCommunityJob(jobId: string | null | undefined): boolean {
  if (!jobId) return false;
  const community = sessionCommunity();
  if (!community) return false;
  const owner = jobOwner.get(jobId);
  return owner !== undefined && owner.community === community && owner.session === sessionEpoch();
}

/**
 * What every job-store event listener does first: record the event's job (a job first seen
 * through its events counts as the active community's), then tell whether to act on it.
 */
export function acceptJobEvent(jobId: string | null | undefined): boolean {
  recordJob(jobId);
  return isActiveCommunityJob(jobId);
}
