import { beforeEach, describe, expect, it, vi } from 'vitest';
import { render, screen, waitFor } from '@testing-library/react';

// The notice library is loaded once per page: each test starts from a fresh module graph.
async function freshModules() {
  vi.resetModules();
  const notices = await import('../lib/notices');
  const { NoticesArea } = await import('./Notices');
  return { ...notices, NoticesArea };
}

const noticesArea = () => document.querySelector('section[aria-label^="Notifications"]');

describe('the notices area', () => {
  beforeEach(() => vi.resetModules());

  it('loads nothing while signed out and no notice was raised, then shows the first notice', async () => {
    const { NoticesArea, toast, noticeLibraryRequested } = await freshModules();
    render(<NoticesArea signedIn={false} />);
    expect(noticeLibraryRequested()).toBe(false);
    expect(noticesArea()).toBeNull();

    toast.error('No se pudo guardar el archivo.');
    expect(await screen.findByText('No se pudo guardar el archivo.')).toBeInTheDocument();
    expect(noticesArea()).not.toBeNull();
  });

  it('opens once somebody is signed in, before any notice', async () => {
    const { NoticesArea, noticeLibraryRequested } = await freshModules();
    const { rerender } = render(<NoticesArea signedIn={false} />);
    expect(noticesArea()).toBeNull();
    rerender(<NoticesArea signedIn />);
    await waitFor(() => expect(noticesArea()).not.toBeNull());
    expect(noticeLibraryRequested()).toBe(true);
    // Signing out keeps the area: a notice raised afterwards still shows.
    rerender(<NoticesArea signedIn={false} />);
    expect(noticesArea()).not.toBeNull();
  });

  it('keeps the order of notices raised before the library arrived', async () => {
    const { NoticesArea, toast } = await freshModules();
    render(<NoticesArea signedIn={false} />);
    const loading = toast.loading('Descargando actualización…');
    toast.dismiss(loading);
    toast.success('Archivo guardado en /tmp/a.csv');
    expect(await screen.findByText('Archivo guardado en /tmp/a.csv')).toBeInTheDocument();
    // The loading notice was dismissed right after it was raised: it is gone, not left over.
    await waitFor(() => expect(screen.queryByText('Descargando actualización…')).toBeNull());
    // Each notice has an id of its own, so two equal texts are two notices.
    toast.error('Error al descargar la actualización.');
    toast.error('Error al descargar la actualización.');
    await waitFor(() => expect(screen.getAllByText('Error al descargar la actualización.')).toHaveLength(2));
  });
});
