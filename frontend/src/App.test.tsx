import { afterEach, beforeAll, beforeEach, describe, expect, it, vi } from 'vitest';
import { act, screen, waitFor, within } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { create } from 'zustand';
import { renderApp } from './test/renderApp';
import { installFakeBridge, refusal } from './test/fakeBridge';
import { signIn, signOutStore } from './test/auth';
import { api } from './lib/api';
import { registerJobStore } from './lib/jobStores';
import { useAuthStore } from './stores/auth';

const currentPath = () => screen.getByTestId('location').textContent;
const locationState = () => JSON.parse(screen.getByTestId('location').dataset.state ?? 'null');
const sidebar = () => screen.getByTestId('sidebar');
const navLabels = () =>
  within(within(sidebar()).getByRole('navigation')).getAllByRole('link').map((a) => a.textContent);

// Two stores of the kinds the frame resets: one report store and one other task store.
const reportStore = create<{ phase: string }>()(() => ({ phase: 'idle' }));
const taskStore = create<{ phase: string }>()(() => ({ phase: 'idle' }));
registerJobStore({ name: 'app-test-report', kind: 'report', reset: () => reportStore.setState({ phase: 'idle' }) });
registerJobStore({ name: 'app-test-task', kind: 'task', reset: () => taskStore.setState({ phase: 'idle' }) });

beforeEach(() => {
  installFakeBridge({
    'App.GetVersion': () => '2.3.4',
    'App.CheckForUpdates': () => ({ updateAvailable: false, forceUpgrade: false, latestVersion: '2.3.4', downloadUrl: '', sha256: '' }),
  });
});
afterEach(() => {
  signOutStore();
  reportStore.setState({ phase: 'idle' });
  taskStore.setState({ phase: 'idle' });
});

describe('routes and guards', () => {
  it('a path that no route names, while signed out, ends on /login via /dashboard', async () => {
    renderApp('/foo');
    await waitFor(() => expect(currentPath()).toBe('/login'));
    expect(locationState().from.pathname).toBe('/dashboard');
    expect(screen.getByText('Iniciar Sesión')).toBeInTheDocument();
    expect(await screen.findByText('v2.3.4')).toBeInTheDocument();
  });

  it.each(['/dashboard', '/staff', '/payments/import', '/select-community', '/reports'])(
    'signed out, %s goes to /login remembering the address',
    async (path) => {
      renderApp(path);
      await waitFor(() => expect(currentPath()).toBe('/login'));
      expect(locationState().from.pathname).toBe(path);
    },
  );

  it('a treasurer who types /staff lands on /dashboard and sees no Staff entry', async () => {
    signIn('treasurer');
    renderApp('/staff');
    await waitFor(() => expect(currentPath()).toBe('/dashboard'));
    expect(navLabels()).not.toContain('Staff');
    expect(navLabels()).not.toContain('Importar');
    expect(navLabels()).not.toContain('Configuración');
  });

  it.each([
    ['treasurer', '/payments/import', '/dashboard'],
    ['treasurer', '/settings', '/dashboard'],
    ['treasurer', '/communications', '/communications'],
    ['treasurer', '/invitations', '/invitations'],
    ['admin', '/staff', '/staff'],
    ['admin', '/payments/import', '/payments/import'],
    ['admin', '/settings', '/settings'],
    ['viewer', '/communications', '/dashboard'],
    ['viewer', '/ledger', '/ledger'],
    // The community choice sends a profile with fewer than two communities on.
    ['admin', '/select-community', '/dashboard'],
    ['admin', '/', '/dashboard'],
    ['admin', '/nothing/here', '/dashboard'],
  ])('role %s opening %s ends on %s', async (role, path, expected) => {
    signIn(role);
    renderApp(path);
    await waitFor(() => expect(currentPath()).toBe(expected));
  });

  it('a signed-in user without a profile is kept out of the role routes', async () => {
    signIn('admin');
    useAuthStore.setState({ profile: null });
    renderApp('/reports');
    await waitFor(() => expect(currentPath()).toBe('/dashboard'));
  });

  it('the reports page loads separately, behind a grey placeholder', async () => {
    signIn('treasurer');
    renderApp('/reports');
    expect(screen.getByTestId('reports-loading')).toBeInTheDocument();
    expect(await screen.findByRole('heading', { name: 'Reportes', level: 2 })).toBeInTheDocument();
    expect(screen.queryByTestId('reports-loading')).not.toBeInTheDocument();
  });
});

describe('sign-out', () => {
  // These tests wait on what the pages show once drawn, not on how long their code takes to
  // arrive: on a busy machine the first load of the frame and a page can outlast the wait
  // for a text. Their code is loaded first (the time limit is a hang guard).
  beforeAll(async () => {
    await Promise.all([
      import('./components/layout/AppLayout'),
      import('./features/payments/components/PaymentsPage'),
      import('./features/ledger/components/LedgerPage'),
    ]);
  }, 120_000);

  it('a wrapped call refused as forbidden signs out, resets every job store and shows /login', async () => {
    const forbidden = refusal('forbidden', 'Forbidden');
    installFakeBridge({
      'App.GetVersion': () => '2.3.4',
      'PaymentController.ListPayments': () => {
        throw forbidden;
      },
    });
    signIn('admin');
    reportStore.setState({ phase: 'generating' });
    taskStore.setState({ phase: 'registering' });
    renderApp('/payments');
    await screen.findByText('Historial y registro de pagos');

    let reason: unknown;
    await act(async () => {
      reason = await api.PaymentController.ListPayments({ token: 'id-token' }).catch((r: unknown) => r);
    });
    expect(reason).toBe(forbidden);
    await waitFor(() => expect(currentPath()).toBe('/login'));
    expect(useAuthStore.getState().isAuthenticated).toBe(false);
    expect(reportStore.getState().phase).toBe('idle');
    expect(taskStore.getState().phase).toBe('idle');
  });

  it('a refusal with another text only reaches the page', async () => {
    installFakeBridge({
      'App.GetVersion': () => '2.3.4',
      'PaymentController.ListPayments': () => {
        throw 'payment list failed: dynamodb: throttled';
      },
    });
    signIn('admin');
    reportStore.setState({ phase: 'generating' });
    renderApp('/payments');
    await screen.findByText('Historial y registro de pagos');
    await act(async () => {
      await api.PaymentController.ListPayments({ token: 'id-token' }).catch(() => undefined);
    });
    expect(currentPath()).toBe('/payments');
    expect(useAuthStore.getState().isAuthenticated).toBe(true);
    expect(reportStore.getState().phase).toBe('generating');
  });

  it('"Cerrar Sesión" signs out, shows /login and resets every job store', async () => {
    signIn('admin');
    reportStore.setState({ phase: 'generating' });
    taskStore.setState({ phase: 'settling' });
    renderApp('/ledger');
    await userEvent.click(within(sidebar()).getByRole('button', { name: 'Cerrar Sesión' }));
    await waitFor(() => expect(currentPath()).toBe('/login'));
    expect(useAuthStore.getState().token).toBeNull();
    expect(reportStore.getState().phase).toBe('idle');
    expect(taskStore.getState().phase).toBe('idle');
  });
});

describe('signed-in layout', () => {
  it('an administrator sees all ten entries; the active one is marked; the header names the section', async () => {
    signIn('admin');
    renderApp('/payments/import');
    expect(navLabels()).toEqual([
      'Dashboard',
      'Residencias',
      'Pagos',
      'Importar',
      'Comunicaciones',
      'Reportes',
      'Libro Contable',
      'Staff',
      'Mis Invitaciones',
      'Configuración',
    ]);
    const nav = within(sidebar()).getByRole('navigation');
    expect(within(nav).getByRole('link', { name: 'Importar' })).toHaveAttribute('aria-current', 'page');
    expect(within(nav).getByRole('link', { name: 'Pagos' })).not.toHaveAttribute('aria-current');
    expect(screen.getByRole('banner')).toHaveTextContent('Importar');
    expect(screen.getByRole('banner')).not.toHaveTextContent('Pagos');
    expect(await within(sidebar()).findByText('v2.3.4')).toBeInTheDocument();
  });

  it.each([
    [{ name: 'Ana María Pérez', role: 'admin' }, 'Ana María Pérez', 'Administrador', 'AM'],
    [{ name: 'Luis', role: 'treasurer' }, 'Luis', 'Tesorero', 'L'],
    [{ name: '', email: 'ana@example.com', role: 'auditor' }, 'ana@example.com', 'auditor', 'A'],
    [{ name: '', email: '', role: 'admin' }, 'Usuario', 'Administrador', 'U'],
  ])('header shows the user %j', async (profile, name, role, initials) => {
    signIn(profile.role, profile);
    renderApp('/dashboard');
    const header = screen.getByRole('banner');
    expect(within(header).getByText(name)).toBeInTheDocument();
    expect(within(header).getByText(role)).toBeInTheDocument();
    expect(within(header).getByText(initials)).toBeInTheDocument();
  });

  it('with "sidebar-collapsed" holding true the program starts with the narrow sidebar', async () => {
    localStorage.setItem('sidebar-collapsed', 'true');
    signIn('admin');
    renderApp('/dashboard');
    expect(sidebar()).toHaveAttribute('data-collapsed', 'true');
    expect(within(sidebar()).queryByText('Residencias')).not.toBeInTheDocument();
    expect(within(sidebar()).getByRole('link', { name: 'Residencias' })).toBeInTheDocument();
    expect(within(sidebar()).queryByText('v2.3.4')).not.toBeInTheDocument();
    expect(within(sidebar()).queryByRole('img', { name: 'Tolvia' })).not.toBeInTheDocument();
    expect(within(sidebar()).getByRole('button', { name: 'Expandir barra lateral' })).toBeInTheDocument();
  });

  it('the collapse button toggles the sidebar and writes the state back on every change', async () => {
    signIn('admin');
    renderApp('/dashboard');
    expect(sidebar()).toHaveAttribute('data-collapsed', 'false');
    expect(within(sidebar()).getByRole('img', { name: 'Tolvia' })).toBeInTheDocument();
    await userEvent.click(within(sidebar()).getByRole('button', { name: 'Colapsar barra lateral' }));
    expect(sidebar()).toHaveAttribute('data-collapsed', 'true');
    expect(localStorage.getItem('sidebar-collapsed')).toBe('true');
    await userEvent.click(within(sidebar()).getByRole('button', { name: 'Expandir barra lateral' }));
    expect(sidebar()).toHaveAttribute('data-collapsed', 'false');
    expect(localStorage.getItem('sidebar-collapsed')).toBe('false');
  });

  it('the menu button opens the navigation panel; choosing an entry goes there and closes it', async () => {
    signIn('treasurer');
    renderApp('/dashboard');
    await userEvent.click(screen.getByRole('button', { name: 'Abrir menú' }));
    const panel = await screen.findByRole('dialog', { name: 'Navegación' });
    expect(within(panel).queryByRole('link', { name: 'Staff' })).not.toBeInTheDocument();
    await userEvent.click(within(panel).getByRole('link', { name: 'Libro Contable' }));
    await waitFor(() => expect(screen.queryByRole('dialog', { name: 'Navegación' })).not.toBeInTheDocument());
    expect(currentPath()).toBe('/ledger');
  });

  it('without a version answer no version is shown', async () => {
    const failing = installFakeBridge({
      'App.GetVersion': () => {
        throw 'bridge: HTTP 500';
      },
    });
    const error = vi.spyOn(console, 'error').mockImplementation(() => {});
    signIn('admin');
    renderApp('/dashboard');
    await waitFor(() => expect(error).toHaveBeenCalledWith('GetVersion failed', 'bridge: HTTP 500'));
    expect(failing.calls).toContainEqual({ object: 'App', method: 'GetVersion', args: [] });
    expect(within(sidebar()).queryByText(/^v\d/)).not.toBeInTheDocument();
    expect(useAuthStore.getState().isAuthenticated).toBe(true);
  });
});
