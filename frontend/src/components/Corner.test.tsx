import { describe, expect, it } from 'vitest';
import { render, screen } from '@testing-library/react';
import { CornerProvider, InCorner } from './Corner';

describe('the shared bottom right corner', () => {
  it('stacks the panel above the update card in one column instead of overlapping them', () => {
    render(
      <CornerProvider>
        <InCorner order={2}>
          <p>Error al descargar actualización</p>
        </InCorner>
        <InCorner order={1}>
          <p>Registrando pagos...</p>
        </InCorner>
      </CornerProvider>,
    );
    const corner = screen.getByTestId('bottom-right-corner');
    const update = screen.getByText('Error al descargar actualización').parentElement!;
    const panel = screen.getByText('Registrando pagos...').parentElement!;
    expect(update.parentElement).toBe(corner);
    expect(panel.parentElement).toBe(corner);
    expect(corner).toHaveClass('fixed', 'flex-col');
    expect(panel).toHaveClass('order-1');
    expect(update).toHaveClass('order-2');
  });

  it('gives a screen rendered alone a corner of its own', () => {
    render(
      <InCorner order={1}>
        <p>Enviando comunicaciones...</p>
      </InCorner>,
    );
    expect(screen.getByText('Enviando comunicaciones...').parentElement).toHaveClass('fixed', 'right-4', 'bottom-4');
  });
});
