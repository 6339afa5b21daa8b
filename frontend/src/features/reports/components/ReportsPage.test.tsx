import { afterEach, beforeAll, beforeEach, describe, expect, it, vi } from 'vitest';
import { screen, waitFor, within } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { toast } from 'sonner';
import { signIn, signOutStore } from '../../../test/auth';
import { refusal } from '../../../test/fakeBridge';
import { installReportBridge, type ReportBridge } from '../../../test/reportBridge';
import { renderPage } from '../../../test/renderPage';
import { resetJobStores } from '../../../lib/jobStores';
import ReportsPage from './ReportsPage';

const saved = vi.hoisted(() => [] as { name: string; type: string }[]);
vi.mock('../../../lib/download', async (original) => {
  const actual = await original<typeof import('../../../lib/download')>();
  return { ...actual, saveFile: (_content: unknown, name: string, type: string) => saved.push({ name, type }) };
});

let fake: ReportBridge;

beforeAll(() => {
  fake = installReportBridge();
});

beforeEach(() => {
  // The notices of earlier tests are gone: a new notices area would show them again (one
  // task after it mounts), and each closes on its own clock, so none may be counted here.
  toast.dismiss();
  fake.restore();
  vi.useFakeTimers({ toFake: ['Date'] });
  vi.setSystemTime(new Date(2026, 2, 10, 9, 0));
  signIn('treasurer');
});

afterEach(() => {
  vi.useRealTimers();
  resetJobStores();
  signOutStore();
  saved.length = 0;
});

function card(title: string) {
  return screen.getByRole('region', { name: title });
}

const lastCall = () => fake.bridge.calls.at(-1)!;

async function pick(user: ReturnType<typeof userEvent.setup>, label: string, month: string) {
  await user.click(screen.getByLabelText(label));
  const panel = await screen.findByRole('dialog', { name: 'Seleccionar mes' });
  await user.click(within(panel).getByRole('button', { name: month }));
}

describe('the reports page', () => {
  it.each([
    ['March', new Date(2026, 2, 10), 'Mar 2026'],
    ['October', new Date(2026, 9, 31), 'Jun 2026'],
    ['January', new Date(2027, 0, 2), 'Ene 2027'],
  ])('opened in %s, the period runs from January to the earlier of this month and June', (_, now, hasta) => {
    vi.setSystemTime(now);
    renderPage('/reports', <ReportsPage />);
    expect(screen.getByRole('heading', { name: 'Reportes' })).toBeInTheDocument();
    expect(screen.getByLabelText('Desde')).toHaveTextContent(`Ene ${now.getFullYear()}`);
    expect(screen.getByLabelText('Hasta')).toHaveTextContent(hasta);
  });

  it('a wrong order of months reaches the card as the generation error; "Reintentar" starts over', async () => {
    const user = userEvent.setup();
    renderPage('/reports', <ReportsPage />);
    await pick(user, 'Desde', 'Jul');
    await pick(user, 'Hasta', 'Mar');
    await user.click(within(card('Estado de Cobranza')).getByRole('button', { name: 'Generar Excel' }));
    expect(lastCall()).toMatchObject({
      method: 'GenerateDelinquencyReport',
      args: [{ startMonth: 7, startYear: 2026, endMonth: 3, endYear: 2026, token: 'id-token' }],
    });
    const id = 'REP-1';
    fake.bridge.emit('report:progress', { generationId: id, percentage: 0, status: 'started' });
    fake.bridge.emit('report:error', { generationId: id, error: 'la fecha de inicio debe ser anterior a la fecha final' });

    const collection = card('Estado de Cobranza');
    expect(await within(collection).findByRole('alert')).toHaveTextContent(
      'la fecha de inicio debe ser anterior a la fecha final',
    );
    expect(within(collection).getByText('Error')).toBeInTheDocument();
    // The other card is untouched and the pickers are free again.
    expect(within(card('Estado de Resultados')).getByRole('button', { name: 'Generar Excel' })).toBeEnabled();
    expect(screen.getByLabelText('Desde')).toBeEnabled();

    await user.click(within(collection).getByRole('button', { name: 'Reintentar' }));
    expect(within(collection).getByRole('button', { name: 'Generar Excel' })).toBeInTheDocument();
    expect(within(collection).queryByRole('alert')).toBeNull();
  });

  it('a refused generate call shows its text in the card', async () => {
    fake.handlers['ReportController.GenerateIncomeStatement'] = () => {
      throw 'no se pudo iniciar la generación del reporte';
    };
    const user = userEvent.setup();
    renderPage('/reports', <ReportsPage />);
    const income = card('Estado de Resultados');
    await user.click(within(income).getByRole('button', { name: 'Generar Excel' }));
    expect(await within(income).findByRole('alert')).toHaveTextContent('no se pudo iniciar la generación del reporte');
  });

  it('while generating: progress, locked pickers, and a cancel that returns to "Generar Excel" at once', async () => {
    const user = userEvent.setup();
    renderPage('/reports', <ReportsPage />);
    const income = card('Estado de Resultados');
    await user.click(within(income).getByRole('button', { name: 'Generar Excel' }));
    const id = 'INC-1';
    fake.bridge.emit('income:progress', { generationId: id, percentage: 40, status: 'generating' });

    expect(await within(income).findByText('40%')).toBeInTheDocument();
    expect(within(income).getByRole('progressbar')).toHaveAttribute('aria-valuenow', '40');
    expect(within(income).getAllByText('Generando...')).toHaveLength(2); // the badge and the bar's label
    expect(screen.getByLabelText('Desde')).toBeDisabled();
    expect(screen.getByLabelText('Hasta')).toBeDisabled();

    await user.click(within(income).getByRole('button', { name: 'Cancelar generación' }));
    expect(lastCall()).toMatchObject({ method: 'CancelGeneration', args: [{ generationId: id, token: 'id-token' }] });
    expect(await within(income).findByRole('button', { name: 'Generar Excel' })).toBeInTheDocument();
    expect(screen.getByLabelText('Desde')).toBeEnabled();
    // Later events of the cancelled generation change nothing.
    fake.bridge.emit('income:ready', { generationId: id, fileBase64: btoa('PK'), fileName: 'x.xlsx', emailHTML: '<p>x</p>' });
    expect(within(income).getByRole('button', { name: 'Generar Excel' })).toBeInTheDocument();
    expect(within(income).queryByText('Listo')).toBeNull();
  });

  it('a ready report downloads under its default name and is e-mailed with the notices and the tick', async () => {
    const user = userEvent.setup();
    renderPage('/reports', <ReportsPage />);
    const collection = card('Estado de Cobranza');
    await user.click(within(collection).getByRole('button', { name: 'Generar Excel' }));
    fake.bridge.emit('report:ready', { generationId: 'REP-1', fileBase64: btoa('PK\u0003\u0004'), fileName: '', emailHTML: '<p>informe</p>' });

    expect(await within(collection).findByText('Reporte generado correctamente')).toBeInTheDocument();
    expect(within(collection).getByText('Listo')).toBeInTheDocument();
    await user.click(within(collection).getByRole('button', { name: 'Descargar' }));
    expect(saved).toEqual([{ name: 'estado_cobranza.xlsx', type: 'application/vnd.openxmlformats-officedocument.spreadsheetml.sheet' }]);

    // A refused send: the error notice, no tick, and the card stays ready.
    const box = within(collection).getByRole('form', { name: 'Enviar por correo: Estado de Cobranza' });
    const send = within(box).getByRole('button', { name: 'Enviar' });
    expect(send).toBeDisabled();
    await user.type(within(box).getByLabelText('Correo electrónico'), 'junta@ejemplo.com');
    fake.handlers['ReportController.SendReportByEmail'] = () => {
      throw 'error al enviar correo: sqs: queue unavailable';
    };
    await user.click(send);
    expect(await screen.findByText('No se pudo enviar el correo. Intente de nuevo.')).toBeInTheDocument();
    expect(within(box).queryByTestId('report-sent')).toBeNull();

    fake.handlers['ReportController.SendReportByEmail'] = () => ({ success: true, hasAttachment: true });
    await user.click(within(box).getByRole('button', { name: 'Enviar' }));
    expect(lastCall()).toMatchObject({
      method: 'SendReportByEmail',
      args: [{ generationId: 'REP-1', email: 'junta@ejemplo.com', subject: 'Estado de Cobranza', token: 'id-token' }],
    });
    expect(await screen.findByText('Reporte enviado a junta@ejemplo.com')).toBeInTheDocument();
    expect(within(box).getByTestId('report-sent')).toHaveTextContent('Enviado a junta@ejemplo.com');

    // "Nuevo" resets the card; the next ready report starts with an empty box.
    await user.click(within(collection).getByRole('button', { name: 'Nuevo' }));
    await user.click(within(collection).getByRole('button', { name: 'Generar Excel' }));
    fake.bridge.emit('report:ready', { generationId: 'REP-2', fileBase64: btoa('PK'), fileName: 'cobranza_2026.xlsx', emailHTML: '<p>otro</p>' });
    expect(await within(collection).findByText('cobranza_2026.xlsx')).toBeInTheDocument();
    expect(within(collection).getByLabelText('Correo electrónico')).toHaveValue('');
    expect(within(collection).queryByTestId('report-sent')).toBeNull();
  });

  it('an address that cannot be one is refused under the field; the back end’s refusal of it is named, not retried', async () => {
    const user = userEvent.setup();
    renderPage('/reports', <ReportsPage />);
    const collection = card('Estado de Cobranza');
    await user.click(within(collection).getByRole('button', { name: 'Generar Excel' }));
    fake.bridge.emit('report:ready', { generationId: 'REP-1', fileBase64: btoa('PK'), fileName: 'c.xlsx', emailHTML: '<p>c</p>' });
    const box = await within(collection).findByRole('form', { name: 'Enviar por correo: Estado de Cobranza' });
    const field = within(box).getByLabelText('Correo electrónico');
    const sends = () => fake.bridge.calls.filter((c) => c.method === 'SendReportByEmail');
    const retryNotices = () => screen.queryAllByText('No se pudo enviar el correo. Intente de nuevo.').length;

    await user.type(field, 'junta@ejemplo');
    await user.click(within(box).getByRole('button', { name: 'Enviar' }));
    expect(within(box).getByText('Ingresa un correo electrónico válido, por ejemplo nombre@dominio.com.')).toBeInTheDocument();
    expect(field).toHaveAttribute('aria-invalid', 'true');
    expect(sends()).toHaveLength(0);
    expect(retryNotices()).toBe(0);
    await user.type(field, '.pa');
    expect(within(box).queryByText(/Ingresa un correo/)).toBeNull();

    fake.handlers['ReportController.SendReportByEmail'] = () => {
      throw refusal('validation', 'invalid email format', 'email');
    };
    await user.click(within(box).getByRole('button', { name: 'Enviar' }));
    const refused = 'La dirección de correo no es válida. Revísala antes de enviar.';
    expect(await within(box).findByText(refused)).toBeInTheDocument();
    // The notice is drawn a task after the field's text: wait for both.
    await waitFor(() => expect(screen.getAllByText(refused)).toHaveLength(2)); // the field and the error notice
    expect(retryNotices()).toBe(0);
    expect(screen.queryByText(/invalid email/)).toBeNull();
    expect(within(box).queryByTestId('report-sent')).toBeNull();
    expect(sends()).toHaveLength(1);
  });

  it('a ready report the back end no longer holds says so and is generated again for its own period', async () => {
    const user = userEvent.setup();
    renderPage('/reports', <ReportsPage />);
    const collection = card('Estado de Cobranza');
    await user.click(within(collection).getByRole('button', { name: 'Generar Excel' }));
    const first = lastCall().args[0];
    fake.bridge.emit('report:ready', { generationId: 'REP-1', fileBase64: btoa('PK'), fileName: 'c.xlsx', emailHTML: '<p>c</p>' });
    await within(collection).findByText('Reporte generado correctamente');

    // The period picked afterwards is not the one of the report on the card.
    await pick(user, 'Desde', 'Feb');
    fake.handlers['ReportController.SendReportByEmail'] = () => {
      throw 'el reporte ya no está disponible: genérelo de nuevo';
    };
    const box = within(collection).getByRole('form', { name: 'Enviar por correo: Estado de Cobranza' });
    await user.type(within(box).getByLabelText('Correo electrónico'), 'junta@ejemplo.com');
    await user.click(within(box).getByRole('button', { name: 'Enviar' }));
    const notice = 'Este reporte ya no está disponible para enviar por correo. Genérelo de nuevo.';
    expect(await within(collection).findByText(notice)).toBeInTheDocument();
    await waitFor(() => expect(screen.getAllByText(notice)).toHaveLength(2)); // the card and the error notice
    expect(within(collection).queryByRole('form', { name: 'Enviar por correo: Estado de Cobranza' })).toBeNull();
    expect(within(collection).getByRole('button', { name: 'Descargar' })).toBeInTheDocument();

    fake.handlers['ReportController.SendReportByEmail'] = () => ({ success: true, hasAttachment: true });
    await user.click(within(collection).getByRole('button', { name: 'Generar de nuevo' }));
    expect(lastCall()).toMatchObject({ method: 'GenerateDelinquencyReport', args: [first] });
    expect(within(collection).getByRole('button', { name: 'Cancelar generación' })).toBeInTheDocument();
    fake.bridge.emit('report:ready', { generationId: 'REP-2', fileBase64: btoa('PK'), fileName: 'c.xlsx', emailHTML: '<p>c</p>' });
    const again = await within(collection).findByRole('form', { name: 'Enviar por correo: Estado de Cobranza' });
    expect(within(collection).queryByText(notice)).toBeNull();
    expect(within(again).getByLabelText('Correo electrónico')).toHaveValue('');
  });

  it('a ready report without e-mail HTML offers no e-mail box', async () => {
    const user = userEvent.setup();
    renderPage('/reports', <ReportsPage />);
    const income = card('Estado de Resultados');
    await user.click(within(income).getByRole('button', { name: 'Generar Excel' }));
    fake.bridge.emit('income:ready', { generationId: 'INC-1', fileBase64: btoa('PK'), fileName: 'estado.xlsx', emailHTML: '' });
    expect(await within(income).findByRole('button', { name: 'Descargar' })).toBeInTheDocument();
    expect(within(income).queryByText('Enviar por correo')).toBeNull();
  });
});
