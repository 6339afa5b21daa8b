import { afterEach, describe, expect, it, vi } from 'vitest';
import { create } from 'zustand';
import { registerJobStore, resetJobStores, startJobStoreListeners } from './jobStores';
import { acceptJobEvent } from './jobGuard';
import { onEvent } from './bridge';
import { useAuthStore } from '../stores/auth';
import { installFakeBridge } from '../test/fakeBridge';
import { signIn, signOutStore } from '../test/auth';

// A report store of the kind the reports page keeps: phase, generation id and file.
interface ReportState {
  phase: 'idle' | 'generating' | 'ready';
  generationId: string | null;
  percent: number;
  fileName: string | null;
}
const initialReport: ReportState = { phase: 'idle', generationId: null, percent: 0, fileName: null };

function makeReportStore(name: string, prefix: string) {
  const store = create<ReportState>()(() => ({ ...initialReport }));
  registerJobStore({
    name,
    kind: 'report',
    reset: () => store.setState({ ...initialReport }),
    listen: () => {
      onEvent(`${prefix}:progress`, (payload) => {
        const p = payload as { generationId: string; percent: number };
        if (!acceptJobEvent(p.generationId)) return;
        store.setState({ phase: 'generating', generationId: p.generationId, percent: p.percent });
      });
      onEvent(`${prefix}:ready`, (payload) => {
        const p = payload as { generationId: string; fileName: string };
        if (!acceptJobEvent(p.generationId)) return;
        store.setState({ phase: 'ready', fileName: p.fileName });
      });
    },
  });
  return store;
}

describe('job stores', () => {
  afterEach(signOutStore);

  it('an event of a report started before a switch of community is ignored after it, and the store is empty after the switch', () => {
    const bridge = installFakeBridge();
    const report = makeReportStore('test-collection', 'test-report');
    const task = create<{ done: number }>()(() => ({ done: 0 }));
    registerJobStore({ name: 'test-task', kind: 'task', reset: () => task.setState({ done: 0 }) });
    startJobStoreListeners();

    signIn('admin', { activeTenantId: 'tenant-a' });
    bridge.emit('test-report:progress', { generationId: 'REP-1', percent: 40 });
    task.setState({ done: 3 });
    expect(report.getState()).toMatchObject({ phase: 'generating', generationId: 'REP-1', percent: 40 });

    // What a successful switch of community does.
    useAuthStore.setState({ activeTenantId: 'tenant-b' });
    resetJobStores();
    expect(report.getState()).toEqual(initialReport);
    expect(task.getState().done).toBe(0);

    bridge.emit('test-report:progress', { generationId: 'REP-1', percent: 80 });
    bridge.emit('test-report:ready', { generationId: 'REP-1', fileName: 'cobranza.xlsx' });
    expect(report.getState()).toEqual(initialReport);

    // A job of the new community is followed.
    bridge.emit('test-report:ready', { generationId: 'REP-2', fileName: 'otro.xlsx' });
    expect(report.getState()).toMatchObject({ phase: 'ready', fileName: 'otro.xlsx' });
  });

  it('the report reset leaves the other stores; listeners start once, late stores as they register', async () => {
    vi.resetModules();
    const registry = await import('./jobStores');
    const listenEarly = vi.fn();
    const listenLate = vi.fn();
    const report = vi.fn();
    const task = vi.fn();
    registry.registerJobStore({ name: 'early', kind: 'report', reset: report, listen: listenEarly });
    registry.registerJobStore({ name: 'tasky', kind: 'task', reset: task });
    expect(listenEarly).not.toHaveBeenCalled();
    registry.startJobStoreListeners();
    registry.startJobStoreListeners();
    expect(listenEarly).toHaveBeenCalledTimes(1);
    registry.registerJobStore({ name: 'late', kind: 'task', reset: task, listen: listenLate });
    expect(listenLate).toHaveBeenCalledTimes(1);

    registry.resetReportStores();
    expect(report).toHaveBeenCalledTimes(1);
    expect(task).not.toHaveBeenCalled();
    registry.resetJobStores();
    expect(report).toHaveBeenCalledTimes(2);
    expect(task).toHaveBeenCalledTimes(2);
  });

  it('a store whose listeners cannot register (no runtime) does not stop the others', async () => {
    vi.resetModules();
    const registry = await import('./jobStores');
    const bridgeModule = await import('./bridge');
    const error = vi.spyOn(console, 'error').mockImplementation(() => {});
    const second = vi.fn();
    registry.registerJobStore({ name: 'a', kind: 'report', reset: () => {}, listen: () => bridgeModule.onEvent('x', () => {}) });
    registry.registerJobStore({ name: 'b', kind: 'report', reset: () => {}, listen: second });
    registry.startJobStoreListeners();
    expect(second).toHaveBeenCalledTimes(1);
    expect(error).toHaveBeenCalledWith(expect.stringContaining('"a"'), expect.any(bridgeModule.BridgeUnavailableError));
  });

  it('the task panel reads each source by name and hears every change, only from the latest registration', async () => {
    vi.resetModules();
    const registry = await import('./jobStores');
    const first = create<{ phase: string }>()(() => ({ phase: 'idle' }));
    const second = create<{ phase: string }>()(() => ({ phase: 'idle' }));
    const heard = vi.fn();
    const off = registry.subscribeJobSources(heard);
    registry.registerJobStore({ name: 'job', kind: 'task', reset: () => {}, source: first });
    expect(registry.jobSource('job')?.getState()).toEqual({ phase: 'idle' });
    expect(registry.jobSource('other')).toBeUndefined();

    const before = registry.jobSourcesVersion();
    heard.mockClear();
    first.setState({ phase: 'running' });
    expect(heard).toHaveBeenCalledTimes(1);
    expect(registry.jobSourcesVersion()).not.toBe(before);

    // A second registration under the name replaces the first: the old store is no longer heard.
    registry.registerJobStore({ name: 'job', kind: 'task', reset: () => {}, source: second });
    heard.mockClear();
    first.setState({ phase: 'done' });
    expect(heard).not.toHaveBeenCalled();
    second.setState({ phase: 'running' });
    expect(heard).toHaveBeenCalledTimes(1);
    expect(registry.jobSource('job')?.getState()).toEqual({ phase: 'running' });

    off();
    second.setState({ phase: 'done' });
    expect(heard).toHaveBeenCalledTimes(1);
  });
});
