import { describe, expect, it, vi } from 'vitest';
import { act, render, screen, waitFor } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { useState } from 'react';
import { Dialog } from './Dialog';

type Removal = 'none' | 'before close' | 'after close' | 'button';

/** Rows of houses with "Editar" and "Eliminar"; "Eliminar" opens a dialog whose "Sí" takes the row away. */
function Rows({ houses, removal, laterMs = 20 }: { houses: string[]; removal: Removal; laterMs?: number }) {
  const [rows, setRows] = useState(houses);
  const [gone, setGone] = useState<string[]>([]);
  const [target, setTarget] = useState<string | null>(null);
  const remove = (house: string) => {
    if (removal === 'button') setGone((g) => [...g, house]);
    else setRows((r) => r.filter((h) => h !== house));
  };
  const confirm = () => {
    const house = target!;
    if (removal === 'before close' || removal === 'button') remove(house);
    setTarget(null);
    if (removal === 'after close') setTimeout(() => remove(house), laterMs);
  };
  return (
    <>
      <table>
        <tbody>
          {rows.map((h) => (
            <tr key={h}>
              <td>{h}</td>
              <td>
                <button type="button">Editar {h}</button>
                {gone.includes(h) ? (
                  <button type="button">Activar {h}</button>
                ) : (
                  <button type="button" onClick={() => setTarget(h)}>
                    Eliminar {h}
                  </button>
                )}
              </td>
            </tr>
          ))}
        </tbody>
      </table>
      <Dialog open={target !== null} onOpenChange={(open) => !open && setTarget(null)} title={`Eliminar ${target ?? ''}`}>
        <button type="button" onClick={confirm}>
          Sí
        </button>
      </Dialog>
    </>
  );
}

async function openFor(user: ReturnType<typeof userEvent.setup>, house: string) {
  screen.getByRole('button', { name: `Eliminar ${house}` }).focus();
  await user.keyboard('{Enter}');
  const dialog = await screen.findByRole('dialog', { name: `Eliminar ${house}` });
  expect(dialog).toContainElement(document.activeElement as HTMLElement);
}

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

  it('Escape gives focus back to the control that opened it', async () => {
    const user = userEvent.setup();
    render(<Rows houses={['A1', 'A2']} removal="none" />);
    await openFor(user, 'A2');
    await user.keyboard('{Escape}');
    await waitFor(() => expect(screen.getByRole('button', { name: 'Eliminar A2' })).toHaveFocus());
  });

  it.each<[Removal, string, string]>([
    ['before close', 'A2', 'Eliminar A3'],
    ['before close', 'A3', 'Eliminar A2'],
    ['after close', 'A1', 'Eliminar A2'],
    ['button', 'A2', 'Activar A2'],
  ])('with its control gone (%s) focus goes to the control in its place: %s → %s', async (removal, house, next) => {
    const user = userEvent.setup();
    render(<Rows houses={['A1', 'A2', 'A3']} removal={removal} />);
    await openFor(user, house);
    await user.click(screen.getByRole('button', { name: 'Sí' }));
    await waitFor(() => expect(screen.getByRole('button', { name: next })).toHaveFocus());
  });

  it('once the person has moved on, a control that goes later takes focus nowhere', async () => {
    const user = userEvent.setup();
    render(<Rows houses={['A1', 'A2']} removal="after close" laterMs={500} />);
    await openFor(user, 'A1');
    await user.click(screen.getByRole('button', { name: 'Sí' }));
    await waitFor(() => expect(screen.getByRole('button', { name: 'Eliminar A1' })).toHaveFocus());
    act(() => screen.getByRole('button', { name: 'Editar A2' }).focus());
    await waitFor(() => expect(screen.queryByRole('button', { name: 'Eliminar A1' })).toBeNull());
    expect(screen.getByRole('button', { name: 'Editar A2' })).toHaveFocus();
  });
});
