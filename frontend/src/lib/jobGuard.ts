// Keeps each background job with the community that was active when the job was first
// seen, so that a job started in one community never updates the screens of another.
//
// The map lives as long as the page and is never emptied: a job of an earlier community
// stays that community's even after several switches back and forth.

import { sessionCommunity } from './session';

const jobCommunity = new Map<string, string>();

/** Maps a job not yet known to the active community; does nothing without one. */
export function recordJob(jobId: string | null | undefined): void {
  if (!jobId || jobCommunity.has(jobId)) return;
  const community = sessionCommunity();
  if (!community) return;
  jobCommunity.set(jobId, community);
}

/** True only when the job is known and belongs to the active community. */
export function isActiveCommunityJob(jobId: string | null | undefined): boolean {
  if (!jobId) return false;
  const community = sessionCommunity();
  if (!community) return false;
  return jobCommunity.get(jobId) === community;
}

/**
 * What every job-store event listener does first: record the event's job (a job first seen
 * through its events counts as the active community's), then tell whether to act on it.
 */
export function acceptJobEvent(jobId: string | null | undefined): boolean {
  recordJob(jobId);
  return isActiveCommunityJob(jobId);
}
