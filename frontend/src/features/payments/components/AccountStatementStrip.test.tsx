import { afterEach, beforeAll, beforeEach, describe, expect, it, vi } from 'vitest';
import { screen, within } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { signIn, signOutStore } from '../../../test/auth';
import { installReportBridge, type ReportBridge } from '../../../test/reportBridge';
import { renderPage } from '../../../test/renderPage';
import { resetJobStores } from '../../../lib/jobStores';
import { useAccountStatementStore } from '../../../stores/report';
import { AccountStatementStrip } from './AccountStatementStrip';

const saved = vi.hoisted(() => [] as string[]);
vi.mock('../../../lib/download', async (original) => {
  const actual = await original<typeof import('../../../lib/download')>();
  return { ...actual, saveFile: (_content: unknown, name: string) => saved.push(name) };
});

let fake: ReportBridge;

beforeAll(() => {
  fake = installReportBridge();
});

beforeEach(() => {
  fake.restore();
  signIn('treasurer');
});

afterEach(() => {
  resetJobStores();
  signOutStore();
  saved.length = 0;
});

const strip = () => within(screen.getByRole('region', { name: 'Estado de Cuenta' }));
const ready = (generationId: string) => ({
  generationId,
  fileBase64: btoa('PK'),
  fileName: '',
  emailHTML: '<p>estado</p>',
});

describe('the account-statement strip', () => {
  it('generates the year of the house, then downloads, e-mails to the contact and starts anew', async () => {
    const user = userEvent.setup();
    renderPage('/payments', <AccountStatementStrip houseId="A12" year={2025} contactEmail="dueno.a12@ejemplo.com" />);
    expect(strip().getByText('Informe de pagos de A12 en 2025')).toBeInTheDocument();

    await user.click(strip().getByRole('button', { name: 'Generar Excel' }));
    expect(fake.bridge.calls.at(-1)).toMatchObject({
      method: 'GenerateAccountStatement',
      args: [{ houseId: 'A12', startMonth: 1, startYear: 2025, endMonth: 12, endYear: 2025, token: 'id-token' }],
    });
    const generating = strip().getByRole('button', { name: 'Generando...' });
    expect(generating).toBeDisabled();
    expect(strip().queryByRole('button', { name: /Cancelar/ })).toBeNull();

    fake.bridge.emit('account:ready', ready('ACC-1'));
    expect(await strip().findByText('Reporte generado correctamente')).toBeInTheDocument();
    await user.click(strip().getByRole('button', { name: 'Descargar' }));
    expect(saved).toEqual(['estado_cuenta.xlsx']);

    fake.handlers['ReportController.SendReportByEmail'] = () => {
      throw 'error al enviar correo: sqs: throttled';
    };
    await user.click(strip().getByRole('button', { name: 'Enviar por correo' }));
    expect(await screen.findByText('No se pudo enviar el correo. Intente de nuevo.')).toBeInTheDocument();

    fake.handlers['ReportController.SendReportByEmail'] = () => ({ success: true, hasAttachment: true });
    await user.click(strip().getByRole('button', { name: 'Enviar por correo' }));
    expect(fake.bridge.calls.at(-1)).toMatchObject({
      method: 'SendReportByEmail',
      args: [{ generationId: 'ACC-1', email: 'dueno.a12@ejemplo.com', subject: 'Estado de Cuenta', token: 'id-token' }],
    });
    expect(await screen.findByText('Estado de cuenta enviado a dueno.a12@ejemplo.com')).toBeInTheDocument();

    // "Nuevo" starts the same statement again at once.
    await user.click(strip().getByRole('button', { name: 'Nuevo' }));
    expect(fake.bridge.calls.at(-1)).toMatchObject({ method: 'GenerateAccountStatement', args: [{ houseId: 'A12', startYear: 2025 }] });
    expect(strip().getByRole('button', { name: 'Generando...' })).toBeDisabled();
  });

  it('a statement the back end no longer holds says so and offers to generate it again', async () => {
    const user = userEvent.setup();
    renderPage('/payments', <AccountStatementStrip houseId="A12" year={2025} contactEmail="dueno.a12@ejemplo.com" />);
    await user.click(strip().getByRole('button', { name: 'Generar Excel' }));
    fake.bridge.emit('account:ready', ready('ACC-1'));
    await strip().findByText('Reporte generado correctamente');
    fake.handlers['ReportController.SendReportByEmail'] = () => {
      throw 'el reporte ya no está disponible: genérelo de nuevo';
    };
    await user.click(strip().getByRole('button', { name: 'Enviar por correo' }));
    const notice = 'Este reporte ya no está disponible para enviar por correo. Genérelo de nuevo.';
    expect(await strip().findByText(notice)).toBeInTheDocument();
    expect(strip().queryByRole('button', { name: 'Enviar por correo' })).toBeNull();
    await user.click(strip().getByRole('button', { name: 'Generar de nuevo' }));
    expect(fake.bridge.calls.at(-1)).toMatchObject({
      method: 'GenerateAccountStatement',
      args: [{ houseId: 'A12', startMonth: 1, startYear: 2025, endMonth: 12, endYear: 2025 }],
    });
    fake.bridge.emit('account:ready', ready('ACC-2'));
    expect(await strip().findByText('Reporte generado correctamente')).toBeInTheDocument();
    expect(strip().getByRole('button', { name: 'Enviar por correo' })).toBeEnabled();
  });

  it('a house without contact e-mail gets "Descargar" and "Nuevo" only', async () => {
    const user = userEvent.setup();
    renderPage('/payments', <AccountStatementStrip houseId="B3" year={2024} contactEmail="" />);
    await user.click(strip().getByRole('button', { name: 'Generar Excel' }));
    fake.bridge.emit('account:ready', ready('ACC-1'));
    await strip().findByText('Reporte generado correctamente');
    expect(strip().getAllByRole('button').map((b) => b.textContent?.trim())).toEqual(['Descargar', 'Nuevo']);
  });

  it('a failed generation shows as idle, without its text', async () => {
    const user = userEvent.setup();
    renderPage('/payments', <AccountStatementStrip houseId="A12" year={2025} contactEmail="" />);
    await user.click(strip().getByRole('button', { name: 'Generar Excel' }));
    fake.bridge.emit('account:error', { generationId: 'ACC-1', error: 'error al leer los pagos de la casa' });
    expect(await strip().findByRole('button', { name: 'Generar Excel' })).toBeEnabled();
    expect(useAccountStatementStore.getState().phase).toBe('error');
    expect(screen.queryByText('error al leer los pagos de la casa')).toBeNull();
  });

  it('choosing another house resets the store; the same house keeps its ready statement', async () => {
    const user = userEvent.setup();
    const view = renderPage('/payments', <AccountStatementStrip houseId="A12" year={2025} contactEmail="" />);
    await user.click(strip().getByRole('button', { name: 'Generar Excel' }));
    fake.bridge.emit('account:ready', ready('ACC-1'));
    await strip().findByText('Reporte generado correctamente');

    // Shown again for the same house (the detail view left and came back): still ready.
    view.unmount();
    const again = renderPage('/payments', <AccountStatementStrip houseId="A12" year={2025} contactEmail="" />);
    expect(strip().getByText('Reporte generado correctamente')).toBeInTheDocument();

    again.rerender(<AccountStatementStrip houseId="C7" year={2025} contactEmail="" />);
    expect(await strip().findByText('Informe de pagos de C7 en 2025')).toBeInTheDocument();
    expect(useAccountStatementStore.getState().phase).toBe('idle');
  });
});
