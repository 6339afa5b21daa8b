import { afterEach, beforeAll, describe, expect, it, vi } from 'vitest';
import { act, cleanup, render, screen, waitFor } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { Toaster } from 'sonner';
import { installFakeBridge, type FakeBridge } from '../../test/fakeBridge';
import { registerJobStore } from '../../lib/jobStores';
import { NO_LINK_TEXT, runningJobsText, UpdateScreens } from './UpdateScreens';

const available = {
  updateAvailable: true,
  forceUpgrade: false,
  latestVersion: '9.1.0',
  downloadUrl: 'https://updates.example/tolvia',
  sha256: 'ab'.repeat(32),
};

function mount(result: object, handlers: Record<string, (...a: unknown[]) => unknown> = {}): FakeBridge {
  const bridge = installFakeBridge({
    'App.CheckForUpdates': () => result,
    'App.StartUpdateDownload': () => null,
    'App.ApplyUpdateAndRestart': () => null,
    ...handlers,
  });
  render(
    <UpdateScreens>
      <Toaster />
      <p>la aplicación</p>
    </UpdateScreens>,
  );
  return bridge;
}

afterEach(() => cleanup());

// The views are fetched when first shown; the first fetch also compiles them here, which
// on a busy machine can outlast a wait for the banner. Fetch them once before the tests.
beforeAll(async () => {
  await import('./UpdateViews');
}, 60_000);

describe('UpdateScreens', () => {
  it('offers the update in a banner, downloads, and restarts only on "Reiniciar Ahora"', async () => {
    const user = userEvent.setup();
    const bridge = mount(available);
    expect(await screen.findByText(/Nueva versión disponible/)).toHaveTextContent(
      'Nueva versión disponible (v9.1.0). Hay mejoras y correcciones de errores.',
    );
    expect(screen.getByText('la aplicación')).toBeInTheDocument();
    await user.click(screen.getByRole('button', { name: 'Actualizar' }));
    expect(screen.getByRole('button', { name: /Descargando\.\.\./ })).toBeDisabled();
    await waitFor(() => expect(screen.queryByText(/Nueva versión disponible/)).not.toBeInTheDocument());
    const start = bridge.calls.find((c) => c.method === 'StartUpdateDownload');
    expect(start?.args).toEqual([available.downloadUrl, available.sha256]);

    act(() => {
      bridge.emit('update:status', 'downloading');
      bridge.emit('update:progress', { downloaded: 50, total: 100 });
      bridge.emit('update:path', '/tmp/tolvia-update-x');
      bridge.emit('update:status', 'ready');
    });
    expect(await screen.findByText('Actualización Lista')).toBeInTheDocument();
    // Ready does not restart by itself.
    expect(bridge.calls.some((c) => c.method === 'ApplyUpdateAndRestart')).toBe(false);
    await user.click(screen.getByRole('button', { name: 'Más tarde' }));
    await user.click(await screen.findByRole('button', { name: /Actualización pendiente/ }));
    await user.click(await screen.findByRole('button', { name: 'Reiniciar Ahora' }));
    await waitFor(() =>
      expect(bridge.calls.filter((c) => c.method === 'ApplyUpdateAndRestart').map((c) => c.args)).toEqual([
        ['/tmp/tolvia-update-x'],
      ]),
    );
  });

  it('the restart dialog says first that running jobs will be cancelled', async () => {
    let running = true;
    registerJobStore({ name: 'update-test-job', kind: 'task', reset: () => {}, running: () => running });
    const bridge = mount(available);
    await screen.findByText(/Nueva versión disponible/);
    act(() => {
      bridge.emit('update:path', '/tmp/f');
      bridge.emit('update:status', 'ready');
    });
    expect(await screen.findByText(runningJobsText(1))).toBeInTheDocument();
    running = false;
    registerJobStore({ name: 'update-test-job', kind: 'task', reset: () => {} });
  });

  it('a forced update blocks the application and shows each state', async () => {
    const user = userEvent.setup();
    const bridge = mount({ ...available, forceUpgrade: true });
    expect(await screen.findByText('Actualización necesaria')).toBeInTheDocument();
    expect(screen.queryByText('la aplicación')).not.toBeInTheDocument();
    await user.click(screen.getByRole('button', { name: 'Descargar e Instalar' }));
    expect(await screen.findByText('Descargando actualización')).toBeInTheDocument();
    act(() => {
      bridge.emit('update:progress', { downloaded: 1, total: 4 });
    });
    expect(screen.getByText('25%')).toBeInTheDocument();
    act(() => {
      bridge.emit('update:status', 'error');
      bridge.emit('update:error', 'SHA-256 mismatch: got 00, expected ab');
    });
    expect(await screen.findByText('No se pudo descargar')).toBeInTheDocument();
    expect(screen.getByText('SHA-256 mismatch: got 00, expected ab')).toBeInTheDocument();
    expect(screen.getByRole('button', { name: /Reintentar/ })).toBeInTheDocument();
  });

  it('a download that ends within the start\'s busy time keeps its outcome; retry starts again', async () => {
    const user = userEvent.setup();
    let bridge: FakeBridge | null = null;
    const fail = () => {
      bridge!.emit('update:status', 'downloading');
      bridge!.emit('update:status', 'error');
      bridge!.emit('update:error', 'download returned status 404');
    };
    // The retry's failure is sent when the test has seen the retry start, so a
    // slow machine cannot deliver it before that first look.
    const retry: { fail?: () => void } = {};
    let starts = 0;
    bridge = mount(
      { ...available, forceUpgrade: true },
      {
        'App.StartUpdateDownload': () => {
          starts += 1;
          // The events of a fast failing download arrive before the call's busy time ends.
          if (starts === 1) setTimeout(fail, 50);
          else retry.fail = fail;
          return null;
        },
      },
    );
    await user.click(await screen.findByRole('button', { name: 'Descargar e Instalar' }));
    expect(await screen.findByText('download returned status 404')).toBeInTheDocument();
    // Past the busy time the screen still shows the failure, not a download that never ends.
    await new Promise((r) => setTimeout(r, 1500));
    expect(screen.getByText('No se pudo descargar')).toBeInTheDocument();
    expect(screen.queryByText('Descargando actualización')).not.toBeInTheDocument();

    await user.click(screen.getByRole('button', { name: /Reintentar/ }));
    expect(screen.getByRole('button', { name: /Iniciando descarga\.\.\./ })).toBeDisabled();
    expect(screen.queryByText('download returned status 404')).not.toBeInTheDocument();
    await waitFor(() => expect(retry.fail).toBeDefined());
    act(() => retry.fail!());
    expect(await screen.findByText('download returned status 404')).toBeInTheDocument();
    expect(bridge.calls.filter((c) => c.method === 'StartUpdateDownload')).toHaveLength(2);
  });

  it('without a download link says so and calls nothing', async () => {
    const user = userEvent.setup();
    const bridge = mount({ ...available, downloadUrl: '', sha256: '' });
    await user.click(await screen.findByRole('button', { name: 'Actualizar' }));
    expect(await screen.findByText(NO_LINK_TEXT)).toBeInTheDocument();
    expect(screen.getByText('Error al descargar actualización')).toBeInTheDocument();
    expect(bridge.calls.some((c) => c.method === 'StartUpdateDownload')).toBe(false);
    await user.click(screen.getByRole('button', { name: 'Cerrar' }));
    expect(screen.queryByText(NO_LINK_TEXT)).not.toBeInTheDocument();
  });

  it('a refused start shows the start error', async () => {
    const user = userEvent.setup();
    mount(available, {
      'App.StartUpdateDownload': () => {
        throw 'an update download is already running';
      },
    });
    await user.click(await screen.findByRole('button', { name: 'Actualizar' }));
    expect(await screen.findByText('Error desconocido al iniciar la descarga.')).toBeInTheDocument();
    expect(await screen.findByText('Error al iniciar la descarga. Verifica tu conexión e intenta de nuevo.')).toBeInTheDocument();
  });

  it('has the notice library before it offers an update, and leaves it unloaded when there is none', async () => {
    for (const result of [{ ...available, updateAvailable: false }, available]) {
      vi.resetModules();
      const notices = await import('../../lib/notices');
      const { UpdateScreens: Fresh } = await import('./UpdateScreens');
      const bridge = installFakeBridge({ 'App.CheckForUpdates': () => result });
      render(
        <Fresh>
          <p>la aplicación</p>
        </Fresh>,
      );
      if (result.updateAvailable) {
        await screen.findByText(/Nueva versión disponible/);
        expect(notices.noticeLibraryRequested()).toBe(true);
      } else {
        await waitFor(() => expect(bridge.calls.some((c) => c.method === 'CheckForUpdates')).toBe(true));
        // Let the check's answer be handled.
        await act(() => new Promise((resolve) => setTimeout(resolve, 0)));
        expect(notices.noticeLibraryRequested()).toBe(false);
      }
      cleanup();
    }
  });

  it('no update: nothing is shown and the listeners go when removed', async () => {
    const bridge = mount({ ...available, updateAvailable: false });
    await waitFor(() => expect(bridge.listenerCount('update:status')).toBe(1));
    expect(screen.queryByText(/Nueva versión/)).not.toBeInTheDocument();
    cleanup();
    expect(bridge.listenerCount('update:status')).toBe(0);
  });
});
