import { afterEach, describe, expect, it } from 'vitest';
import { screen, waitFor, within } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { CommunicationsPage } from './CommunicationsPage';
import { installFakeBridge, refusal, type FakeHandler } from '../../../test/fakeBridge';
import { renderPage } from '../../../test/renderPage';
import { signIn, signOutStore } from '../../../test/auth';
import { useCommunicationStore } from '../../../stores/communication';
import { TooltipProvider } from '../../../components/ui/tooltip';
import type { TemplateRecord } from '../../../lib/calls/communication';

const builtIn: TemplateRecord = {
  id: 't1',
  name: 'Aviso general',
  category: 'general',
  subject: 'Aviso importante de {{tenantName}}',
  body: '# {{title}}\n\n{{body}}',
  isBuiltIn: true,
  createdAt: '2025-01-01T00:00:00Z',
  updatedAt: '2025-01-01T00:00:00Z',
};

const residences = [
  { houseId: 'A10', ownerName: 'Ana', contactEmail: 'ana@example.com', phone: '', monthlyFee: 5000, status: 'active' },
  { houseId: 'A2', ownerName: 'Beto', contactEmail: 'beto@example.com', phone: '', monthlyFee: 5000, status: 'active' },
  { houseId: 'B1', ownerName: 'Carla', contactEmail: '  ', phone: '', monthlyFee: 5000, status: 'active' },
];

function bridge(templates: () => TemplateRecord[], extra: Record<string, FakeHandler> = {}) {
  return installFakeBridge({
    'ResidenceController.ListResidences': () => ({ residences }),
    'PaymentController.GetAnnualOverview': () => {
      throw 'no overview';
    },
    'CommunicationController.ListTemplates': () => ({ templates: templates() }),
    ...extra,
  });
}

afterEach(() => {
  useCommunicationStore.getState().reset();
  signOutStore();
});

function renderCommunications() {
  renderPage(
    '/communications',
    <TooltipProvider>
      <CommunicationsPage />
    </TooltipProvider>,
  );
}

describe('the communications page', { timeout: 60_000 }, () => {
  it('seeds the built-in templates for an administrator of a community without templates', async () => {
    signIn('admin');
    let seeded = false;
    const fake = bridge(() => (seeded ? [builtIn] : []), {
      'CommunicationController.SeedBuiltInTemplates': () => {
        seeded = true;
        return { created: 3 };
      },
    });
    renderCommunications();
    await screen.findByText('Aviso general');
    expect(screen.getByText('Sistema')).toBeInTheDocument();
    expect(screen.getByRole('button', { name: 'Eliminar' })).toBeDisabled();
    expect(fake.calls.filter((c) => c.method === 'SeedBuiltInTemplates')).toHaveLength(1);
  });

  it('never seeds for a treasurer, who sees the empty list without a way to create one', async () => {
    signIn('treasurer');
    const fake = bridge(() => []);
    renderCommunications();
    await screen.findByText('No hay plantillas.');
    expect(fake.calls.some((c) => c.method === 'SeedBuiltInTemplates')).toBe(false);
    expect(screen.queryByRole('button', { name: 'Crear plantilla' })).not.toBeInTheDocument();
  });

  it('a template list that fails to load shows its error with "Reintentar" and no count', async () => {
    signIn('treasurer');
    // The page's own read gets through; the tab's read of its list does not.
    let reads = 0;
    let down = true;
    bridge(() => {
      reads += 1;
      if (down && reads > 1) throw refusal('unavailable', 'operation error DynamoDB: Query, connection refused');
      return [builtIn];
    });
    renderCommunications();
    expect(await screen.findByText('No se pudieron cargar las plantillas.')).toBeInTheDocument();
    expect(screen.getByTestId('templates-count')).toBeEmptyDOMElement();
    down = false;
    await userEvent.click(screen.getByRole('button', { name: 'Reintentar' }));
    await screen.findByText('Aviso general');
    expect(screen.getByTestId('templates-count')).toHaveTextContent('1 plantillas disponibles');
  });

  it('shows a treasurer the templates without the controls that change them', async () => {
    signIn('treasurer');
    bridge(() => [builtIn]);
    renderCommunications();
    await screen.findByText('Aviso general');
    for (const name of ['Crear plantilla', 'Editar', 'Eliminar']) {
      expect(screen.queryByRole('button', { name })).not.toBeInTheDocument();
    }
  });

  it('sends the edited texts, without the template, once the chosen template was changed', async () => {
    signIn('admin');
    const user = userEvent.setup();
    const fake = bridge(() => [builtIn], {
      'CommunicationController.SendCommunication': () => ({ batchId: 'COMM-5', status: 'accepted', total: 2 }),
    });
    renderCommunications();
    await screen.findByText('Aviso general');
    await user.click(screen.getByRole('tab', { name: 'Enviar' }));
    await user.click(screen.getAllByRole('button', { name: 'Nueva comunicación' })[0]);

    expect(screen.getByText(/1 residencia no tiene correo electrónico registrado y no recibirá esta comunicación\./)).toBeInTheDocument();
    const list = screen.getByRole('list', { name: 'Destinatarios' });
    expect(within(list).getAllByRole('checkbox')).toHaveLength(2);
    await user.click(screen.getByRole('checkbox', { name: 'Seleccionar todos los destinatarios visibles' }));
    expect(screen.getByTestId('selected-count')).toHaveTextContent('2 de 2 seleccionados');
    await user.click(screen.getByRole('button', { name: 'Siguiente' }));

    await user.selectOptions(screen.getByLabelText('Plantilla (opcional)'), 't1');
    expect(screen.getByLabelText('Asunto')).toHaveValue('Aviso importante de {{tenantName}}');
    await user.clear(screen.getByLabelText('Asunto'));
    await user.type(screen.getByLabelText('Asunto'), 'Corte de agua');
    await user.click(screen.getByRole('button', { name: 'Siguiente' }));
    const review = screen.getByTestId('compose-review');
    expect(review).toHaveTextContent('Destinatarios: 2 residencias');
    expect(review).toHaveTextContent('Asunto: Corte de agua');
    await user.click(screen.getByRole('button', { name: 'Enviar comunicación' }));

    await waitFor(() => expect(useCommunicationStore.getState().phase).toBe('accepted'));
    const sent = fake.calls.find((c) => c.method === 'SendCommunication')!.args[0];
    expect(sent).toEqual({
      token: 'id-token',
      channel: 'email',
      subject: 'Corte de agua',
      bodyMd: builtIn.body,
      recipients: [
        { houseId: 'A2', email: 'beto@example.com' },
        { houseId: 'A10', email: 'ana@example.com' },
      ],
      freeFormVars: { title: 'Corte de agua', body: builtIn.body },
    });
    expect(useCommunicationStore.getState().batchId).toBe('COMM-5');
  });

  it('a failed save keeps the editor open with its own text, or the Spanish refusal of the back end', async () => {
    signIn('admin');
    const user = userEvent.setup();
    const refusals = [
      'template with this name already exists: "Aviso general"',
      'El campo «Cuerpo» supera el tamaño máximo de 100 KB.',
    ];
    bridge(() => [builtIn], {
      'CommunicationController.CreateTemplate': () => {
        throw refusals.shift();
      },
    });
    renderCommunications();
    await screen.findByText('Aviso general');
    await user.click(screen.getByRole('button', { name: 'Crear plantilla' }));
    const dialog = screen.getByRole('dialog', { name: 'Nueva plantilla' });
    await user.type(within(dialog).getByLabelText('Nombre'), 'Aviso general');
    await user.type(within(dialog).getByLabelText('Asunto'), 'Hola');
    await user.type(within(dialog).getByLabelText('Cuerpo (Markdown)'), '**Hola** <b>x</b>');
    expect(within(dialog).getByTestId('template-preview').innerHTML).toBe('<strong>Hola</strong> &lt;b&gt;x&lt;/b&gt;');
    await user.click(within(dialog).getByRole('button', { name: 'Crear' }));
    await within(dialog).findByText('Error al guardar la plantilla.');
    expect(screen.getByRole('dialog', { name: 'Nueva plantilla' })).toBeInTheDocument();
    await user.click(within(dialog).getByRole('button', { name: 'Crear' }));
    await within(dialog).findByText('El campo «Cuerpo» supera el tamaño máximo de 100 KB.');
  });

  it('a creation whose outcome cannot be told is said, the list is read again, and pressing again is the same submission', async () => {
    signIn('admin');
    const user = userEvent.setup();
    const unconfirmed = 'No se pudo confirmar si se guardó la plantilla. Revise la lista de plantillas antes de intentarlo de nuevo.';
    let presses = 0;
    const fake = bridge(() => [builtIn], {
      'CommunicationController.CreateTemplate': (req) => {
        presses += 1;
        if (presses === 1) throw refusal('outcome_unknown', unconfirmed);
        return { ...builtIn, ...(req as object), id: 't2', isBuiltIn: false };
      },
    });
    const keys = () =>
      fake.calls.filter((c) => c.method === 'CreateTemplate').map((c) => (c.args[0] as { submissionKey: string }).submissionKey);
    const lists = () => fake.calls.filter((c) => c.method === 'ListTemplates').length;
    renderCommunications();
    await screen.findByText('Aviso general');
    const create = async (name: string) => {
      await user.click(screen.getByRole('button', { name: 'Crear plantilla' }));
      const dialog = screen.getByRole('dialog', { name: 'Nueva plantilla' });
      await user.type(within(dialog).getByLabelText('Nombre'), name);
      await user.type(within(dialog).getByLabelText('Asunto'), 'Hola');
      await user.type(within(dialog).getByLabelText('Cuerpo (Markdown)'), 'Texto');
      await user.click(within(dialog).getByRole('button', { name: 'Crear' }));
      return dialog;
    };
    const before = lists();
    const dialog = await create('Corte de agua');
    expect(await within(dialog).findByText(unconfirmed)).toBeInTheDocument();
    await waitFor(() => expect(lists()).toBeGreaterThan(before));
    await user.click(within(dialog).getByRole('button', { name: 'Crear' }));
    await waitFor(() => expect(screen.queryByRole('dialog', { name: 'Nueva plantilla' })).toBeNull());
    expect(keys()).toHaveLength(2);
    expect(keys()[0]).toMatch(/^[0-9a-f]{32}$/);
    expect(keys()[1]).toBe(keys()[0]);

    await create('Otro aviso');
    await waitFor(() => expect(keys()).toHaveLength(3));
    expect(keys()[2]).toMatch(/^[0-9a-f]{32}$/);
    expect(keys()[2]).not.toBe(keys()[0]);
  });
});
