import { describe, expect, it, vi } from 'vitest';
import { BridgeUnavailableError, onEvent, waitForBridge } from './bridge';
import { installFakeBridge } from '../test/fakeBridge';

describe('events', () => {
  it('a listener hears every delivery until its own unsubscribe, which leaves the others listening', () => {
    const bridge = installFakeBridge();
    const seen: unknown[] = [];
    const other: unknown[] = [];
    const stop = onEvent('report:progress', (p) => seen.push(p));
    const stopReady = onEvent('report:ready', (p) => seen.push(p));
    onEvent('report:progress', (p) => other.push(p));
    for (let i = 0; i < 5; i++) bridge.emit('report:progress', { percent: i * 20 });
    stop();
    stop(); // a second call changes nothing
    stopReady();
    expect(bridge.emit('report:progress', { percent: 100 })).toBe(1);
    expect(bridge.emit('report:ready', {})).toBe(0);
    expect(seen).toEqual([0, 20, 40, 60, 80].map((percent) => ({ percent })));
    expect(other).toEqual([0, 20, 40, 60, 80, 100].map((percent) => ({ percent })));
  });

  it('the same callback listening twice is removed once per unsubscribe', () => {
    const bridge = installFakeBridge();
    const seen: unknown[] = [];
    const cb = (p: unknown) => seen.push(p);
    const first = onEvent('x', cb);
    onEvent('x', cb);
    first();
    bridge.emit('x', 1);
    expect(seen).toEqual([1]);
  });

  it('without the runtime, listening fails clearly', () => {
    expect(() => onEvent('x', () => {})).toThrow(BridgeUnavailableError);
  });

  it('waitForBridge resolves once the runtime appears', async () => {
    vi.useFakeTimers();
    try {
      let done = false;
      void waitForBridge().then(() => {
        done = true;
      });
      await vi.advanceTimersByTimeAsync(350);
      expect(done).toBe(false);
      installFakeBridge();
      await vi.advanceTimersByTimeAsync(100);
      expect(done).toBe(true);
    } finally {
      vi.useRealTimers();
    }
  });
});
