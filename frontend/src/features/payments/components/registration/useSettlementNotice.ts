// A finished bulk settlement is reported once, by whichever registration dialog sees it
// first: its counts as notices, then the page reloads.

import { useEffect } from 'react';
import { toast } from 'sonner';
import { useSettlementStore } from '../../stores/settlement';

export function useSettlementNotice(onSuccess?: () => void): void {
  const settlementPhase = useSettlementStore((s) => s.phase);
  useEffect(() => {
    if (settlementPhase !== 'completed') return;
    const store = useSettlementStore.getState();
    if (store.phase !== 'completed') return;
    const { succeeded, failed, skipped } = store;
    store.reset();
    if (succeeded > 0) toast.success(`${succeeded} mes(es) saldado(s)`);
    if (failed > 0) toast.warning(`${failed} fallaron`);
    if (skipped > 0) toast.info(`${skipped} ya estaban saldados`);
    onSuccess?.();
  }, [settlementPhase, onSuccess]);
}
