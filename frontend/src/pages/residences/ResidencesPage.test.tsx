import { afterEach, describe, expect, it } from 'vitest';
import { render, screen, waitFor, within } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { installFakeBridge, refusal, type FakeHandler } from '../../test/fakeBridge';
import { signIn, signOutStore } from '../../test/auth';
import { useAuthStore } from '../../stores/auth';
import { ResidencesPage } from './ResidencesPage';

interface ResidenceRow {
  houseId: string;
  ownerName: string;
  contactEmail: string;
  phone: string;
  monthlyFee: number;
  status: string;
  createdBy?: string;
}

function record(houseId: string, overrides: Partial<ResidenceRow> = {}): ResidenceRow {
  return {
    houseId,
    ownerName: `Dueño ${houseId}`,
    contactEmail: `${houseId.toLowerCase()}@example.com`,
    phone: '',
    monthlyFee: 5000,
    status: 'active',
    ...overrides,
  };
}

/** A store of residences behind ResidenceController, answering like the back end. */
function backEnd(initial: ResidenceRow[], extra: { [name: string]: FakeHandler } = {}) {
  let rows = [...initial];
  const bridge = installFakeBridge({
    'ResidenceController.ListResidences': () => ({ residences: rows }),
    'ResidenceController.CreateResidence': (req) => {
      const r = req as ResidenceRow & { token: string };
      if (r.monthlyFee <= 0) throw refusal('validation', 'monthly fee must be greater than zero', 'monthlyFee');
      const houseId = r.houseId.replace(/[^A-Za-z0-9]/g, '');
      if (rows.some((x) => x.houseId === houseId)) throw refusal('conflict', 'dynamodb: conflict: residence already exists');
      rows.push({ ...record(houseId), ownerName: r.ownerName, contactEmail: r.contactEmail, monthlyFee: r.monthlyFee });
      return rows[rows.length - 1];
    },
    'ResidenceController.UpdateResidence': (req) => {
      const r = req as ResidenceRow;
      rows = rows.map((x) => (x.houseId === r.houseId ? { ...x, ownerName: r.ownerName, contactEmail: r.contactEmail } : x));
      return rows.find((x) => x.houseId === r.houseId);
    },
    'ResidenceController.DeactivateResidence': (req) => {
      const { houseId } = req as { houseId: string };
      rows = rows.map((x) => (x.houseId === houseId ? { ...x, status: 'inactive' } : x));
      return { success: true };
    },
    'ResidenceController.DeleteResidence': (req) => {
      const { houseId } = req as { houseId: string };
      rows = rows.filter((x) => x.houseId !== houseId);
      return { success: true };
    },
    ...extra,
  });
  return { bridge, rows: () => rows };
}

const bodyRows = () => within(screen.getByRole('table')).getAllByRole('row').slice(1);
const houseColumn = () => bodyRows().map((r) => within(r).getAllByRole('cell')[0].textContent);

afterEach(() => signOutStore());

describe('residences page', () => {
  it('lists the houses in natural order with their columns and pages of ten', async () => {
    const user = userEvent.setup();
    const many = Array.from({ length: 12 }, (_, i) => record(String(i + 1)));
    backEnd([
      ...many,
      record('A1', { phone: '60001234', createdBy: 'admin@example.com', status: 'inactive', monthlyFee: 123456 }),
    ]);
    signIn('admin');
    render(<ResidencesPage />);
    expect(screen.getByTestId('residences-summary')).toHaveTextContent('Cargando residencias…');
    await waitFor(() => expect(screen.getByTestId('residences-summary')).toHaveTextContent('13 residencias registradas'));
    expect(screen.getByRole('heading', { name: 'Residencias' })).toBeInTheDocument();
    expect(screen.getByText('Gestión de casas y propietarios')).toBeInTheDocument();
    const headers = within(screen.getByRole('table')).getAllByRole('columnheader').map((h) => h.textContent);
    expect(headers).toEqual(['Casa', 'Propietario', 'Email', 'Celular', 'Cuota Mensual', 'Estado', 'Creado por', 'Acciones']);
    expect(houseColumn()).toEqual(['1', '2', '3', '4', '5', '6', '7', '8', '9', '10']);
    expect(screen.getByTestId('residences-range')).toHaveTextContent('Mostrando 1 a 10 de 13 residencias');
    expect(screen.getByRole('button', { name: 'Anterior' })).toBeDisabled();
    expect(screen.getByText('Página 1 de 2')).toBeInTheDocument();

    await user.click(screen.getByRole('button', { name: 'Siguiente' }));
    expect(houseColumn()).toEqual(['11', '12', 'A1']);
    expect(screen.getByRole('button', { name: 'Siguiente' })).toBeDisabled();
    const a1 = within(bodyRows()[2]).getAllByRole('cell').map((c) => c.textContent);
    expect(a1.slice(0, 7)).toEqual(['A1', 'Dueño A1', 'a1@example.com', '60001234', expect.stringMatching(/1,234\.56/), 'inactive', 'admin@example.com']);
    expect(within(bodyRows()[0]).getAllByRole('cell')[3].textContent).toBe('-');
    expect(within(bodyRows()[0]).getAllByRole('cell')[6].textContent).toBe('—');
    // An inactive house offers "Eliminar", an active one "Dar de Baja".
    expect(within(bodyRows()[2]).getByRole('button', { name: 'Eliminar' })).toBeInTheDocument();
    expect(within(bodyRows()[2]).queryByRole('button', { name: 'Dar de Baja' })).not.toBeInTheDocument();
    expect(within(bodyRows()[0]).getByRole('button', { name: 'Dar de Baja' })).toBeInTheDocument();

    // Searching returns to page 1; the table does not strip accents.
    await user.type(screen.getByPlaceholderText('Buscar por casa o propietario...'), 'dueño 1');
    expect(screen.getByTestId('residences-summary')).toHaveTextContent('Mostrando 4 de 13 residencias');
    expect(houseColumn()).toEqual(['1', '10', '11', '12']);
    await user.click(screen.getByRole('button', { name: 'Limpiar' }));
    await user.type(screen.getByPlaceholderText('Buscar por casa o propietario...'), 'dueno');
    expect(screen.getByText('No se encontraron residencias que coincidan con la búsqueda.')).toBeInTheDocument();
  });

  it('a treasurer sees the table without any action', async () => {
    backEnd([record('2'), record('10')]);
    signIn('treasurer');
    render(<ResidencesPage />);
    await waitFor(() => expect(houseColumn()).toEqual(['2', '10']));
    expect(screen.queryByRole('button', { name: 'Nueva Residencia' })).not.toBeInTheDocument();
    expect(screen.queryByRole('columnheader', { name: 'Acciones' })).not.toBeInTheDocument();
    expect(screen.queryByRole('button', { name: 'Editar' })).not.toBeInTheDocument();
  });

  it('shows the load failures and retries', async () => {
    const user = userEvent.setup();
    let fail = true;
    const { bridge } = backEnd([], {
      'ResidenceController.ListResidences': () => {
        if (fail) throw 'dynamodb: unavailable';
        return { residences: [] };
      },
    });
    signIn('admin');
    render(<ResidencesPage />);
    expect(await screen.findByText('No se pudieron cargar las residencias.')).toBeInTheDocument();
    expect(bridge.calls[0].args).toEqual([{ token: 'id-token' }]);
    // Nothing was read, so nothing is counted: no "0 residencias registradas" over the error.
    expect(screen.queryByText(/residencias registradas/)).toBeNull();
    expect(screen.queryByTestId('residences-summary')).toBeNull();
    fail = false;
    await user.click(screen.getByRole('button', { name: 'Reintentar' }));
    expect(await screen.findByText('No hay residencias registradas.')).toBeInTheDocument();
  });

  it('without a session it says so and calls nothing', async () => {
    const { bridge } = backEnd([record('1')]);
    render(<ResidencesPage />);
    expect(await screen.findByText('No hay sesión activa.')).toBeInTheDocument();
    expect(bridge.calls).toHaveLength(0);
  });

  it('a creation whose outcome cannot be told is said in the form and the list is read again', async () => {
    const user = userEvent.setup();
    const unconfirmed = 'No se pudo confirmar si se guardó la residencia. Revise la lista de residencias antes de intentarlo de nuevo.';
    const { bridge } = backEnd([record('A101')], {
      'ResidenceController.CreateResidence': () => {
        throw refusal('outcome_unknown', unconfirmed);
      },
    });
    signIn('admin');
    render(<ResidencesPage />);
    await waitFor(() => expect(houseColumn()).toEqual(['A101']));
    const lists = () => bridge.calls.filter((c) => c.method === 'ListResidences').length;
    const before = lists();
    await user.click(screen.getByRole('button', { name: 'Nueva Residencia' }));
    const dialog = await screen.findByRole('dialog', { name: 'Nueva Residencia' });
    await user.type(within(dialog).getByLabelText('Casa (ID)'), 'B7');
    await user.type(within(dialog).getByLabelText('Propietario'), 'Beto Ruiz');
    await user.type(within(dialog).getByLabelText('Email'), 'beto@example.com');
    await user.type(within(dialog).getByLabelText('Cuota Mensual ($)'), '45');
    await user.click(within(dialog).getByRole('button', { name: 'Guardar' }));
    expect(await within(dialog).findByText(unconfirmed)).toBeInTheDocument();
    await waitFor(() => expect(lists()).toBeGreaterThan(before));
  });

  it('creates a residence, turning back-end refusals into field and general messages', async () => {
    const user = userEvent.setup();
    const { bridge, rows } = backEnd([record('A101')]);
    signIn('admin');
    render(<ResidencesPage />);
    await waitFor(() => expect(houseColumn()).toEqual(['A101']));

    await user.click(screen.getByRole('button', { name: 'Nueva Residencia' }));
    const dialog = await screen.findByRole('dialog', { name: 'Nueva Residencia' });
    expect(within(dialog).getByText('Completa los datos de la nueva casa.')).toBeInTheDocument();
    await user.click(within(dialog).getByRole('button', { name: 'Guardar' }));
    expect(within(dialog).getByText('La casa es obligatoria')).toBeInTheDocument();
    expect(within(dialog).getByText('El nombre del propietario es obligatorio')).toBeInTheDocument();
    expect(within(dialog).getByText('El correo es obligatorio')).toBeInTheDocument();
    expect(bridge.calls.filter((c) => c.method === 'CreateResidence')).toHaveLength(0);

    await user.type(within(dialog).getByLabelText('Casa (ID)'), 'A-101');
    expect(within(dialog).queryByText('La casa es obligatoria')).not.toBeInTheDocument();
    await user.type(within(dialog).getByLabelText('Propietario'), 'Beto Ruiz');
    await user.type(within(dialog).getByLabelText('Email'), 'beto@example.com');
    // No fee is refused by the form; a fee of 0 passes it and the back end refuses it.
    await user.click(within(dialog).getByRole('button', { name: 'Guardar' }));
    expect(within(dialog).getByText('La cuota mensual es obligatoria')).toBeInTheDocument();
    expect(bridge.calls.filter((c) => c.method === 'CreateResidence')).toHaveLength(0);
    const fee = within(dialog).getByLabelText('Cuota Mensual ($)');
    await user.type(fee, '0');
    await user.click(within(dialog).getByRole('button', { name: 'Guardar' }));
    expect(await within(dialog).findByText('La cuota mensual debe ser mayor a cero')).toBeInTheDocument();

    await user.clear(fee);
    await user.type(fee, '45.5');
    await user.click(within(dialog).getByRole('button', { name: 'Guardar' }));
    // The store's own wording never reaches the user: the house field says it is taken.
    expect(await within(dialog).findByText('Ya existe una residencia con esta casa.')).toBeInTheDocument();
    expect(within(dialog).getByLabelText('Casa (ID)')).toHaveAttribute('aria-invalid', 'true');
    expect(within(dialog).queryByText(/dynamodb/)).toBeNull();
    const sent = bridge.calls.filter((c) => c.method === 'CreateResidence').at(-1)!.args[0];
    expect(sent).toEqual({
      token: 'id-token',
      houseId: 'A-101',
      ownerName: 'Beto Ruiz',
      contactEmail: 'beto@example.com',
      phone: '',
      monthlyFee: 4550,
    });

    const house = within(dialog).getByLabelText('Casa (ID)');
    await user.clear(house);
    await user.type(house, 'B-7');
    await user.click(within(dialog).getByRole('button', { name: 'Guardar' }));
    await waitFor(() => expect(screen.queryByRole('dialog')).not.toBeInTheDocument());
    await waitFor(() => expect(houseColumn()).toEqual(['A101', 'B7']));
    expect(rows()).toHaveLength(2);
  });

  it('edits a residence imported without e-mail only once an e-mail is given', async () => {
    const user = userEvent.setup();
    const { bridge } = backEnd([record('C3', { contactEmail: '', ownerName: 'Carla' })]);
    signIn('admin');
    render(<ResidencesPage />);
    await waitFor(() => expect(houseColumn()).toEqual(['C3']));
    await user.click(screen.getByRole('button', { name: 'Editar' }));
    const dialog = await screen.findByRole('dialog', { name: 'Editar Residencia' });
    expect(within(dialog).getByText('Modifica los datos de C3.')).toBeInTheDocument();
    expect(within(dialog).getByLabelText('Casa (ID)')).toBeDisabled();
    expect(within(dialog).getByLabelText('Propietario')).toHaveValue('Carla');
    await user.click(within(dialog).getByRole('button', { name: 'Guardar' }));
    expect(within(dialog).getByText('El correo es obligatorio')).toBeInTheDocument();
    expect(bridge.calls.filter((c) => c.method === 'UpdateResidence')).toHaveLength(0);

    await user.type(within(dialog).getByLabelText('Email'), 'carla@example.com');
    await user.click(within(dialog).getByRole('button', { name: 'Guardar' }));
    await waitFor(() => expect(screen.queryByRole('dialog')).not.toBeInTheDocument());
    expect(bridge.calls.filter((c) => c.method === 'UpdateResidence')[0].args[0]).toMatchObject({
      houseId: 'C3',
      contactEmail: 'carla@example.com',
      monthlyFee: 5000,
    });
    await waitFor(() => expect(within(bodyRows()[0]).getAllByRole('cell')[2].textContent).toBe('carla@example.com'));

    // Closing the dialog discards what was typed.
    await user.click(screen.getByRole('button', { name: 'Editar' }));
    const again = await screen.findByRole('dialog', { name: 'Editar Residencia' });
    await user.clear(within(again).getByLabelText('Propietario'));
    await user.click(within(again).getByRole('button', { name: 'Cancelar' }));
    await user.click(screen.getByRole('button', { name: 'Editar' }));
    expect(within(await screen.findByRole('dialog')).getByLabelText('Propietario')).toHaveValue('Carla');
  });

  it('deactivates with a note that promises no way back, then deletes', async () => {
    const user = userEvent.setup();
    backEnd([record('D4', { ownerName: 'Dora' })]);
    signIn('admin');
    render(<ResidencesPage />);
    await waitFor(() => expect(houseColumn()).toEqual(['D4']));

    await user.click(screen.getByRole('button', { name: 'Dar de Baja' }));
    const dialog = await screen.findByRole('alertdialog', { name: 'Dar de Baja' });
    expect(dialog).toHaveTextContent('¿Estás seguro de dar de baja la residencia D4 de Dora?');
    expect(within(dialog).getByText('D4').tagName).toBe('STRONG');
    expect(dialog).toHaveTextContent('La residencia quedará marcada como inactiva.');
    expect(dialog.textContent).not.toMatch(/edit|revert|reactiv|deshacer/i);
    await user.click(within(dialog).getByRole('button', { name: 'Sí, dar de baja' }));
    await waitFor(() => expect(screen.queryByRole('alertdialog')).not.toBeInTheDocument());
    await waitFor(() => expect(within(bodyRows()[0]).getAllByRole('cell')[5].textContent).toBe('inactive'));

    await user.click(screen.getByRole('button', { name: 'Eliminar' }));
    const del = await screen.findByRole('alertdialog', { name: 'Eliminar Residencia' });
    expect(del).toHaveTextContent('¿Estás seguro de eliminar permanentemente la residencia D4 de Dora?');
    expect(del).toHaveTextContent(
      'Esta acción eliminará la residencia de la base de datos de forma permanente. No se puede deshacer.',
    );
    await user.click(within(del).getByRole('button', { name: 'Sí, eliminar' }));
    expect(await screen.findByText('No hay residencias registradas.')).toBeInTheDocument();
  });

  it('a refused deactivation closes its dialog and shows its own message in the table\'s place', async () => {
    const user = userEvent.setup();
    backEnd([record('E5')], {
      'ResidenceController.DeactivateResidence': () => {
        throw 'residence not found';
      },
    });
    signIn('admin');
    render(<ResidencesPage />);
    await waitFor(() => expect(houseColumn()).toEqual(['E5']));
    await user.click(screen.getByRole('button', { name: 'Dar de Baja' }));
    await user.click(await screen.findByRole('button', { name: 'Sí, dar de baja' }));
    expect(await screen.findByText('No se pudo dar de baja la residencia.')).toBeInTheDocument();
    expect(screen.queryByRole('alertdialog')).not.toBeInTheDocument();
    expect(screen.queryByRole('table')).not.toBeInTheDocument();
    await user.click(screen.getByRole('button', { name: 'Reintentar' }));
    await waitFor(() => expect(houseColumn()).toEqual(['E5']));
  });

  // The list read again after an action stays on screen until the new answer replaces it:
  // no placeholders in its place, one read per visit and one per action.
  it('one read per visit, and a reload after an action keeps the rows on screen', async () => {
    const user = userEvent.setup();
    let release: () => void = () => undefined;
    let held = false;
    let reads = 0;
    const { bridge } = backEnd([record('D4', { ownerName: 'Dora' }), record('E5')], {
      'ResidenceController.ListResidences': () => {
        reads += 1;
        const rows = [record('D4', { ownerName: 'Dora', status: reads > 1 ? 'inactive' : 'active' }), record('E5')];
        if (!held) return { residences: rows };
        return new Promise((resolve) => (release = () => resolve({ residences: rows })));
      },
    });
    signIn('admin');
    render(<ResidencesPage />);
    await waitFor(() => expect(houseColumn()).toEqual(['D4', 'E5']));
    expect(bridge.calls.filter((c) => c.method === 'ListResidences')).toHaveLength(1);
    held = true;
    await user.click(screen.getAllByRole('button', { name: 'Dar de Baja' })[0]);
    await user.click(await screen.findByRole('button', { name: 'Sí, dar de baja' }));
    await waitFor(() => expect(bridge.calls.filter((c) => c.method === 'ListResidences')).toHaveLength(2));
    expect(houseColumn()).toEqual(['D4', 'E5']);
    expect(screen.queryByTestId('residences-loading')).toBeNull();
    expect(screen.getByTestId('residences-summary')).toHaveTextContent('2 residencias registradas');
    release();
    await waitFor(() => expect(within(bodyRows()[0]).getAllByRole('cell')[5].textContent).toBe('inactive'));
  });

  it('reloads when the token changes', async () => {
    const { bridge } = backEnd([record('1')]);
    signIn('admin');
    render(<ResidencesPage />);
    await waitFor(() => expect(houseColumn()).toEqual(['1']));
    useAuthStore.setState({ token: 'another-token' });
    await waitFor(() =>
      expect(bridge.calls.filter((c) => c.method === 'ListResidences').map((c) => c.args[0])).toEqual([
        { token: 'id-token' },
        { token: 'another-token' },
      ]),
    );
  });
});
