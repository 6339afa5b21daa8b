import { afterEach, describe, expect, it } from 'vitest';
import { screen, waitFor, within } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { installFakeBridge, refusal, type FakeHandler } from '../../../test/fakeBridge';
import { signIn, signOutStore } from '../../../test/auth';
import { renderPage } from '../../../test/renderPage';
import { useAuthStore, WELCOME_SHOWN_KEY } from '../../../stores/auth';
import { DashboardPage } from './DashboardPage';

const kpis = (overrides: Record<string, unknown> = {}) => ({
  monthlyCollection: 125000,
  totalOutstanding: 30000,
  healthIndex: 66.7,
  topDelinquent: [
    { houseId: 'A2', ownerName: 'Ana', monthlyFee: 5000, totalDebt: 15000 },
    { houseId: 'A10', ownerName: 'Beto', monthlyFee: 5000, totalDebt: 10000 },
  ],
  historicalTrend: Array.from({ length: 12 }, (_, i) => ({ month: `2026-${String(i + 1).padStart(2, '0')}`, total: 0 })),
  ...overrides,
});

const annual = {
  year: 2026,
  totalResidences: 3,
  fullyPaidCount: 1,
  collectionRate: 45.5,
  monthlyDelinquency: [{ month: '2026-01', delinquentCount: 1, paidCount: 2, totalResidences: 3, collectionRate: 66.7 }],
};

function backEnd(extra: Record<string, FakeHandler> = {}) {
  return installFakeBridge({
    'DashboardController.GetDashboardKPIs': () => kpis(),
    'PaymentController.GetAnnualOverview': () => annual,
    'NotificationController.SendDelinquencyNotice': () => ({ notified: 1, failed: 0 }),
    ...extra,
  });
}

describe('dashboard page', { timeout: 60_000 }, () => {
  afterEach(() => signOutStore());

  it('shows the cards, the charts and the debtors; a notice sent leaves the button disabled', async () => {
    signIn('treasurer');
    const bridge = backEnd();
    renderPage('/dashboard', <DashboardPage />);
    const cards = await screen.findByTestId('dashboard-cards');
    expect(cards).toHaveTextContent('66.7%');
    expect(cards).toHaveTextContent('45.5%');
    expect(cards).toHaveTextContent('1/3 al día');
    expect(screen.getByText('Cobranza por Mes')).toBeInTheDocument();
    expect(screen.getByText('Tendencia Histórica')).toBeInTheDocument();
    expect(screen.getByText('Top 15 residencias con deuda')).toBeInTheDocument();
    expect(bridge.calls.find((c) => c.method === 'GetAnnualOverview')?.args[0]).toMatchObject({
      year: new Date().getFullYear(),
    });

    const row = screen.getByRole('cell', { name: 'A2' }).closest('tr') as HTMLElement;
    await userEvent.click(within(row).getByRole('button', { name: 'Notificar' }));
    const sent = await within(row).findByRole('button', { name: 'Enviado' });
    expect(sent).toBeDisabled();
    expect(await screen.findByText('Aviso de morosidad enviado a la casa A2')).toBeInTheDocument();
    expect(bridge.calls.find((c) => c.method === 'SendDelinquencyNotice')?.args[0]).toEqual({
      token: 'id-token',
      houseId: 'A2',
    });
  });

  it('a failed notice leaves the button usable; a failed overview only hides what needs it', async () => {
    signIn('admin');
    backEnd({
      'PaymentController.GetAnnualOverview': () => {
        throw 'boom';
      },
      'NotificationController.SendDelinquencyNotice': () => {
        throw 'email sender not configured';
      },
      'DashboardController.GetDashboardKPIs': () => kpis({ topDelinquent: [kpis().topDelinquent[0]] }),
    });
    renderPage('/dashboard', <DashboardPage />);
    const cards = await screen.findByTestId('dashboard-cards');
    expect(within(cards).getByText('—')).toBeInTheDocument();
    expect(screen.queryByText('Cobranza por Mes')).not.toBeInTheDocument();
    await userEvent.click(screen.getByRole('button', { name: 'Notificar' }));
    expect(await screen.findByText('Error al enviar aviso de morosidad')).toBeInTheDocument();
    expect(screen.getByRole('button', { name: 'Notificar' })).toBeEnabled();
  });

  // An answer that queued nothing is no "Enviado": a skipped debtor and a refused send say so
  // (with the back end's reason when it gave one) and leave the button usable; an unconfirmed
  // send is never offered again.
  it.each<[string, Record<string, unknown>, string, string, boolean]>([
    [
      'a debtor the notice window skips',
      { notified: 0, failed: 0, unconfirmed: 0, reason: 'la casa A10 no debe cuotas del período de aviso de morosidad de este año' },
      'No se envió el aviso de morosidad a la casa A10: la casa A10 no debe cuotas del período de aviso de morosidad de este año.',
      'Notificar',
      true,
    ],
    ['a queue that refused it', { notified: 0, failed: 1 }, 'No se envió el aviso de morosidad a la casa A10.', 'Notificar', true],
    [
      'a send whose answer was lost',
      { notified: 0, failed: 0, unconfirmed: 1 },
      'No se pudo confirmar si el aviso de morosidad llegó a la casa A10; no se volverá a enviar.',
      'Sin confirmar',
      false,
    ],
  ])('a notice answered for %s says no notice was sent', async (_name, answer, toastText, label, enabled) => {
    signIn('admin');
    backEnd({
      'NotificationController.SendDelinquencyNotice': () => answer,
      'DashboardController.GetDashboardKPIs': () => kpis({ topDelinquent: [kpis().topDelinquent[1]] }),
    });
    renderPage('/dashboard', <DashboardPage />);
    await userEvent.click(await screen.findByRole('button', { name: 'Notificar' }));
    expect(await screen.findByText(toastText)).toBeInTheDocument();
    expect(screen.queryByText('Aviso de morosidad enviado a la casa A10')).not.toBeInTheDocument();
    expect(screen.queryByRole('button', { name: 'Enviado' })).not.toBeInTheDocument();
    const button = screen.getByRole('button', { name: label });
    if (enabled) expect(button).toBeEnabled();
    else expect(button).toBeDisabled();
  });

  it('a refused load shows its fixed text; no debtors and no residences have their own boxes', async () => {
    signIn('admin');
    backEnd({
      'DashboardController.GetDashboardKPIs': () => {
        throw 'dynamodb: timeout';
      },
    });
    const first = renderPage('/dashboard', <DashboardPage />);
    expect(await screen.findByText('No se pudieron cargar los indicadores.')).toBeInTheDocument();
    first.unmount();

    backEnd({ 'DashboardController.GetDashboardKPIs': () => kpis({ topDelinquent: [] }) });
    const second = renderPage('/dashboard', <DashboardPage />);
    expect(await screen.findByText('No hay deudores registrados.')).toBeInTheDocument();
    second.unmount();

    backEnd({ 'PaymentController.GetAnnualOverview': () => ({ ...annual, totalResidences: 0 }) });
    renderPage('/dashboard', <DashboardPage />);
    expect(await screen.findByText('Bienvenido a Tolvia')).toBeInTheDocument();
  });

  it('during an outage the error offers "Reintentar", which loads the figures again', async () => {
    signIn('admin');
    let down = true;
    const bridge = backEnd({
      'DashboardController.GetDashboardKPIs': () => {
        if (down) throw refusal('unavailable', 'bridge: HTTP 502');
        return kpis();
      },
    });
    renderPage('/dashboard', <DashboardPage />);
    expect(await screen.findByText('No se pudieron cargar los indicadores.')).toBeInTheDocument();
    expect(screen.queryByText(/bridge|HTTP/)).toBeNull();
    down = false;
    await userEvent.click(screen.getByRole('button', { name: 'Reintentar' }));
    expect(await screen.findByRole('cell', { name: 'A2' })).toBeInTheDocument();
    expect(screen.queryByText('No se pudieron cargar los indicadores.')).toBeNull();
    expect(bridge.calls.filter((c) => c.method === 'GetDashboardKPIs')).toHaveLength(2);
  });

  it('the welcome opens once after a first sign-in and remembers that it was shown', async () => {
    signIn('admin');
    useAuthStore.setState({ showWelcome: true });
    backEnd();
    const view = renderPage('/dashboard', <DashboardPage />);
    const dialog = await screen.findByRole('alertdialog');
    expect(dialog).toHaveTextContent('¡Te damos la bienvenida, Ana María Pérez!');
    expect(dialog).toHaveTextContent('Tu cuenta para Jardines del Norte fue creada con éxito.');
    await userEvent.click(within(dialog).getByRole('button', { name: '¡Empecemos!' }));
    await waitFor(() => expect(screen.queryByRole('alertdialog')).not.toBeInTheDocument());
    expect(localStorage.getItem(WELCOME_SHOWN_KEY)).toBe('true');
    expect(useAuthStore.getState().showWelcome).toBe(false);
    view.unmount();
    renderPage('/dashboard', <DashboardPage />);
    await screen.findByTestId('dashboard-cards');
    expect(screen.queryByRole('alertdialog')).not.toBeInTheDocument();
  });

  it.each([
    ['admin', ['Definir el día de corte y las plantillas', 'Importar residencias y saldos iniciales', 'Gestionar el libro mayor y la conciliación', 'Invitar al equipo de trabajo'], ['Configuración', 'Importar', 'Libro Mayor', 'Staff']],
    ['treasurer', ['Gestionar el libro mayor y la conciliación'], ['Libro Mayor']],
  ])('the welcome points a %s only to the pages that role can open', async (role, titles, pages) => {
    signIn(role);
    useAuthStore.setState({ showWelcome: true });
    backEnd();
    renderPage('/dashboard', <DashboardPage />);
    const dialog = await screen.findByRole('alertdialog');
    const steps = within(dialog).getAllByRole('listitem');
    expect(steps.map((li) => li.querySelector('.font-medium')?.textContent)).toEqual(titles);
    expect(steps.map((li) => li.querySelector('strong')?.textContent)).toEqual(pages);
    expect(steps.map((li) => li.querySelector('.rounded-full')?.textContent)).toEqual(titles.map((_, i) => String(i + 1)));
  });
});
