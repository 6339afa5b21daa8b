// Tells the pages that show payments when a background job of a community has changed
// them: a bulk registration or a bulk settlement that completed, or an import that wrote.
// Each community keeps its own count, so a page follows only the jobs of its community.

import { useEffect, useRef } from 'react';
import { create } from 'zustand';
import { useAuthStore } from './auth';

interface LedgerChanges {
  byCommunity: Readonly<Record<string, number>>;
}

export const useLedgerChanges = create<LedgerChanges>()(() => ({ byCommunity: {} }));

/** Records that a job changed the payments of a community (the active one when not given). */
export function noteLedgerChanged(communityId?: string | null): void {
  const id = communityId ?? useAuthStore.getState().activeTenantId;
  if (!id) return;
  useLedgerChanges.setState((s) => ({ byCommunity: { ...s.byCommunity, [id]: (s.byCommunity[id] ?? 0) + 1 } }));
}

/**
 * Runs `reload` each time a job of the active community changes its payments after the
 * calling page was shown (changes recorded before do not count).
 */
export function useReloadOnLedgerChange(reload: () => void): void {
  const community = useAuthStore((s) => s.activeTenantId);
  const count = useLedgerChanges((s) => (community ? (s.byCommunity[community] ?? 0) : 0));
  const seen = useRef(count);
  const latest = useRef(reload);
  latest.current = reload;
  useEffect(() => {
    if (count === seen.current) return;
    seen.current = count;
    latest.current();
  }, [count]);
}
