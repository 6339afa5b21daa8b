// One way to follow a background job (a report generation, a bulk run, a communication
// batch) or a call whose answer belongs to whoever made it (a month range, one payment, the
// yearly import).
//
// The community and signed-in session are noted before the call goes out. When the call
// answers, the job's identifier is filed under them (the job guard), not under whoever holds
// the window by then; and the answer, or the refusal, reaches the caller only while that
// session and community still hold the window and the job is still followed. Otherwise the
// caller hears "left" and shows nothing: a job of one signed-in person never tells anything
// to whoever signs in after them.
//
// A store that follows one job at a time leaves the job it follows when it starts another,
// is reset or is cancelled; a job left with a cancel is stopped in the back end as soon as
// its identifier is known, by the session that started it (after a sign-out nobody may name
// it), and nothing it answers later changes the store.

import { claimJob, currentJobOwner, isCurrentOwner, type JobOwner } from './jobGuard';
import { sessionToken } from './session';
import { isSignOutFailure } from './signOut';

export type JobAnswer<A> = { kind: 'answered'; answer: A } | { kind: 'left' };

export interface FollowedJob<A> {
  /** The job's identifier, once the call that started it has answered one. */
  readonly id: () => string | null;
  /** True while the job is followed and its community and session hold the window. */
  readonly followed: () => boolean;
  /** True while the community and session that started the job hold the window. */
  readonly ownersWindow: () => boolean;
  /**
   * Stops following the job. With `cancel`, the job is stopped in the back end: at once when
   * its identifier is known (the promise of that call is answered), else when it arrives.
   */
  readonly leave: (cancel?: (id: string) => Promise<unknown>) => Promise<unknown> | undefined;
  /** What the call that started the job comes to. */
  readonly answer: Promise<JobAnswer<A>>;
}

export interface FollowOptions<A> {
  /** Names the job in the call's answer (none for a call that does its work inside itself). */
  idOf?: (answer: A) => string | null | undefined;
  /**
   * Runs with the call's answer whether the job is still followed or not, given the
   * community and session noted before the call: for what the answer means to the community
   * that made it (an import wrote its payments), which stays true after the window has moved
   * on. Nothing it does may reach the screen; a refusal does not run it.
   */
  onAnswer?: (answer: A, owner: JobOwner | null) => void;
}

/**
 * Makes the call that starts a job, with its options. A refusal rejects `answer` while the job is followed, or when the refusal itself signed the
 * session out and nobody has signed in since; otherwise `answer` is "left" too.
 */
export function followJob<A>(call: () => Promise<A>, { idOf = () => null, onAnswer }: FollowOptions<A> = {}): FollowedJob<A> {
  const owner: JobOwner | null = currentJobOwner();
  let id: string | null = null;
  let left = false;
  /** The cancel of a job left before its identifier was known. */
  const pending: { cancel: ((id: string) => Promise<unknown>) | null } = { cancel: null };

  const ownersWindow = () => isCurrentOwner(owner);
  const followed = () => !left && ownersWindow();
  // A refusal that signed its own session out (and nobody has signed in since) still goes to
  // the person who made the call, though the sign-out left the job: it says why it ended.
  const endedItsOwnSession = (err: unknown) => owner !== null && isSignOutFailure(err) && !sessionToken();

  const answer = (async (): Promise<JobAnswer<A>> => {
    let got: A;
    try {
      got = await call();
    } catch (err) {
      if (followed() || endedItsOwnSession(err)) throw err;
      return { kind: 'left' };
    }
    id = idOf(got) || null;
    if (id) claimJob(id, owner);
    onAnswer?.(got, owner);
    if (id && pending.cancel && ownersWindow()) pending.cancel(id).catch(() => undefined);
    return followed() ? { kind: 'answered', answer: got } : { kind: 'left' };
  })();

  return {
    id: () => id,
    followed,
    ownersWindow,
    leave: (cancel) => {
      if (left) return undefined;
      left = true;
      if (!cancel) return undefined;
      if (id) return ownersWindow() ? cancel(id) : undefined;
      pending.cancel = cancel;
      return undefined;
    },
    answer,
  };
}
