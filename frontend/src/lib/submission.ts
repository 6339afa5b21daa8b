// The submission key of a create dialog. Each opening of a dialog that creates a record
// gets a key of its own, and every press of its button sends that key: pressing again
// after a failure is the same submission, so the back end finds the record an earlier
// press may have stored instead of storing a second one. Opening the dialog again is a
// new submission with a new key. The key is never shown.

import { useState } from 'react';

/** 32 lower-case hexadecimal digits from 16 random bytes. */
export function newSubmissionKey(): string {
  const bytes = new Uint8Array(16);
  crypto.getRandomValues(bytes);
  return Array.from(bytes, (byte) => byte.toString(16).padStart(2, '0')).join('');
}

/**
 * The key of the dialog's current opening: a new one each time `open` turns true, the same
 * one for every render (and so every press) while it stays open.
 */
export function useSubmissionKey(open: boolean): string {
  const [state, setState] = useState(() => ({ open, key: newSubmissionKey() }));
  if (state.open !== open) {
    const next = { open, key: open ? newSubmissionKey() : state.key };
    setState(next);
    return next.key;
  }
  return state.key;
}
