import { describe, expect, it, vi } from 'vitest';
import { render, screen, waitFor } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { Dialog } from './Dialog';

describe('Dialog', () => {
  it('is named by its title, described by its description and closes by its own controls', async () => {
    const user = userEvent.setup();
    const onDismiss = vi.fn();
    render(
      <Dialog title="Cambiar Rol" description="Selecciona el rol." trigger={<button type="button">Abrir</button>} onDismiss={onDismiss}>
        <p>contenido</p>
      </Dialog>,
    );
    await user.click(screen.getByRole('button', { name: 'Abrir' }));
    expect(screen.getByRole('dialog', { name: 'Cambiar Rol' })).toHaveAccessibleDescription('Selecciona el rol.');
    await user.click(screen.getByRole('button', { name: 'Cerrar' }));
    await waitFor(() => expect(screen.queryByRole('dialog')).not.toBeInTheDocument());
    expect(onDismiss).toHaveBeenCalledTimes(1);
  });

  it('while busy nothing closes it', async () => {
    const user = userEvent.setup();
    const onOpenChange = vi.fn();
    render(<Dialog open busy title="Guardando" onOpenChange={onOpenChange} />);
    await user.keyboard('{Escape}');
    expect(screen.getByRole('button', { name: 'Cerrar' })).toBeDisabled();
    expect(onOpenChange).not.toHaveBeenCalled();
  });

  it('an alert has its role, no close button, and Escape still cancels it', async () => {
    const user = userEvent.setup();
    const onOpenChange = vi.fn();
    render(<Dialog open alert title="¿Seguro?" onOpenChange={onOpenChange} />);
    expect(screen.getByRole('alertdialog', { name: '¿Seguro?' })).toBeInTheDocument();
    expect(screen.queryByRole('button', { name: 'Cerrar' })).not.toBeInTheDocument();
    await user.keyboard('{Escape}');
    expect(onOpenChange).toHaveBeenCalledWith(false);
  });
});
