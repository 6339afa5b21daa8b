import { afterEach, describe, expect, it } from 'vitest';
import { render, screen } from '@testing-library/react';
import { Toaster } from 'sonner';
import { installFakeBridge } from '../test/fakeBridge';
import { listenDownloadNotices } from './downloadNotices';

describe('download notices', () => {
  let stop: () => void = () => {};
  afterEach(() => stop());

  it('tells where the window saved a download, and when it could not', async () => {
    const bridge = installFakeBridge();
    render(<Toaster />);
    stop = listenDownloadNotices();
    bridge.emit('download:saved', { fileName: 'reporte (1).csv', path: '/home/ana/Descargas/reporte (1).csv' });
    expect(await screen.findByText('Archivo guardado en /home/ana/Descargas/reporte (1).csv')).toBeInTheDocument();
    bridge.emit('download:failed', { fileName: 'plantilla.xlsx', error: 'disk full' });
    expect(await screen.findByText('No se pudo guardar el archivo plantilla.xlsx.')).toBeInTheDocument();
  });
});
