import { describe, expect, it, vi } from 'vitest';
import { render, screen, waitFor } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { ConfirmDialog } from './ConfirmDialog';

function deferred() {
  let resolve!: () => void;
  let reject!: (reason: unknown) => void;
  const promise = new Promise<void>((res, rej) => {
    resolve = res;
    reject = rej;
  });
  return { promise, resolve, reject };
}

function openDialog(props: Partial<React.ComponentProps<typeof ConfirmDialog>> = {}) {
  render(
    <ConfirmDialog
      title="¿Eliminar residencia?"
      description="Esta acción no se puede deshacer."
      onConfirm={() => {}}
      trigger={<button type="button">Abrir</button>}
      {...props}
    />,
  );
  return userEvent.click(screen.getByRole('button', { name: 'Abrir' }));
}

describe('ConfirmDialog', () => {
  it('shows the title, the description and the default labels', async () => {
    await openDialog();
    const dialog = screen.getByRole('alertdialog', { name: '¿Eliminar residencia?' });
    expect(dialog).toHaveTextContent('Esta acción no se puede deshacer.');
    expect(screen.getByRole('button', { name: 'Confirmar' })).toBeEnabled();
    expect(screen.getByRole('button', { name: 'Cancelar' })).toBeEnabled();
  });

  it('while the action runs both buttons are disabled, the confirm reads "Procesando…" and nothing closes it; success closes it', async () => {
    const action = deferred();
    const onConfirm = vi.fn(() => action.promise);
    await openDialog({ onConfirm, confirmLabel: 'Eliminar', cancelLabel: 'Volver', destructive: true });
    await userEvent.click(screen.getByRole('button', { name: 'Eliminar' }));
    expect(onConfirm).toHaveBeenCalledTimes(1);
    expect(screen.getByRole('button', { name: 'Procesando…' })).toBeDisabled();
    expect(screen.getByRole('button', { name: 'Volver' })).toBeDisabled();
    await userEvent.keyboard('{Escape}');
    expect(screen.getByRole('alertdialog')).toBeInTheDocument();

    action.resolve();
    await waitFor(() => expect(screen.queryByRole('alertdialog')).not.toBeInTheDocument());
  });

  it('a failed action leaves the dialog open and usable again', async () => {
    vi.spyOn(console, 'error').mockImplementation(() => {});
    const action = deferred();
    await openDialog({ onConfirm: () => action.promise });
    await userEvent.click(screen.getByRole('button', { name: 'Confirmar' }));
    action.reject('payment revert failed');
    expect(await screen.findByRole('button', { name: 'Confirmar' })).toBeEnabled();
    expect(screen.getByRole('alertdialog')).toBeInTheDocument();
    expect(screen.getByRole('button', { name: 'Cancelar' })).toBeEnabled();
  });

  it('an action that throws at once also keeps it open; cancel closes it without running anything', async () => {
    vi.spyOn(console, 'error').mockImplementation(() => {});
    const onConfirm = vi.fn(() => {
      throw new Error('no');
    });
    await openDialog({ onConfirm });
    await userEvent.click(screen.getByRole('button', { name: 'Confirmar' }));
    expect(screen.getByRole('alertdialog')).toBeInTheDocument();
    await userEvent.click(screen.getByRole('button', { name: 'Cancelar' }));
    await waitFor(() => expect(screen.queryByRole('alertdialog')).not.toBeInTheDocument());
    expect(onConfirm).toHaveBeenCalledTimes(1);
  });

  it('a controlled dialog reports its closing', async () => {
    const onOpenChange = vi.fn();
    render(<ConfirmDialog open title="¿Seguro?" onConfirm={async () => {}} onOpenChange={onOpenChange} />);
    await userEvent.click(screen.getByRole('button', { name: 'Confirmar' }));
    await waitFor(() => expect(onOpenChange).toHaveBeenCalledWith(false));
  });
});
