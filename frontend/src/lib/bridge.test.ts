import { describe, expect, it, vi } from 'vitest';
import { BridgeUnavailableError, offEvents, onEvent, waitForBridge } from './bridge';
import { installFakeBridge } from '../test/fakeBridge';

describe('events', () => {
  it('a listener hears every delivery until its name is switched off', () => {
    const bridge = installFakeBridge();
    const seen: unknown[] = [];
    onEvent('report:progress', (p) => seen.push(p));
    onEvent('report:ready', (p) => seen.push(p));
    for (let i = 0; i < 5; i++) bridge.emit('report:progress', { percent: i * 20 });
    offEvents('report:progress', 'report:ready');
    expect(bridge.emit('report:progress', { percent: 100 })).toBe(0);
    expect(bridge.emit('report:ready', {})).toBe(0);
    expect(seen).toEqual([0, 20, 40, 60, 80].map((percent) => ({ percent })));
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
