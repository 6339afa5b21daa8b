// Keeps each background job with the community that was active, and the signed-in session
// that was running, when the job was first seen, so that a job started in one community
// never updates the screens of another, and a job of one signed-in person never updates the
// screens of whoever signs in after them on the same window.
//
// The map lives as long as the page and is never emptied: a job of an earlier community
// stays that community's even after several switches back and forth.

import { sessionCommunity, sessionEpoch } from './session';

/** The community and signed-in session a job belongs to. */
export interface JobOwner {
  community: string;
  session: number;
}

const jobOwner = new Map<string, JobOwner>();

/** The active community and session now, or null without a community. */
export function currentJobOwner(): JobOwner | null {
  const community = sessionCommunity();
  return community ? { community, session: sessionEpoch() } : null;
}

/** True while `owner` is the active community and session. */
export function isCurrentOwner(owner: JobOwner | null): boolean {
  const now = currentJobOwner();
  return owner !== null && now !== null && owner.community === now.community && owner.session === now.session;
}

/** Maps a job not yet known to the active community and session; does nothing without one. */
export function recordJob(jobId: string | null | undefined): void {
  if (!jobId || jobOwner.has(jobId)) return;
  const community = sessionCommunity();
  if (!community) return;
  jobOwner.set(jobId, { community, session: sessionEpoch() });
}

/**
 * Maps a job to `owner` even when it is known: for the answer of the call that started it,
 * which names its owner for certain. The owner is the one noted before the call
 * (`currentJobOwner`), not whoever holds the window when the answer arrives.
 */
export function claimJob(jobId: string | null | undefined, owner: JobOwner | null = currentJobOwner()): void {
  if (!jobId || !owner) return;
  jobOwner.set(jobId, owner);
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
