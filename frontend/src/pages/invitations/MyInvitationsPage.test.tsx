import { afterEach, describe, expect, it } from 'vitest';
import { screen, waitFor, within } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { installFakeBridge, type FakeHandler } from '../../test/fakeBridge';
import { signIn, signOutStore } from '../../test/auth';
import { useAuthStore } from '../../stores/auth';
import { renderPage } from '../../test/renderPage';
import MyInvitationsPage, { expiryText } from './MyInvitationsPage';

const invitations = [
  { tenantId: 't2', tenantName: 'El Sol', role: 'treasurer', status: 'pending', invitedBy: 'ana@example.com', expiresAt: '2026-12-21T12:00:00-05:00' },
  { tenantId: 't3', tenantName: 'La Luna', role: 'admin', status: 'pending', invitedBy: 'beto@example.com', expiresAt: '' },
];

function bridge(handlers: Record<string, FakeHandler> = {}) {
  return installFakeBridge({
    'InvitationController.ListMyInvitations': () => ({ invitations }),
    'AuthController.Logout': () => ({ success: true }),
    ...handlers,
  });
}

const card = (name: string) => screen.getByText(name).closest('li') as HTMLElement;

afterEach(() => signOutStore());

describe('MyInvitationsPage', () => {
  it('shows each invitation with its role, inviter and expiry', async () => {
    signIn('treasurer');
    bridge();
    renderPage('/invitations', <MyInvitationsPage />);
    expect(await screen.findByText('El Sol')).toBeInTheDocument();
    expect(within(card('El Sol')).getByText('Rol: Tesorero · Invitado por ana@example.com')).toBeInTheDocument();
    expect(within(card('El Sol')).getByText('Vence el 21 de diciembre de 2026')).toBeInTheDocument();
    expect(within(card('La Luna')).queryByText(/Vence el/)).toBeNull();
    expect(expiryText('not a date')).toBe('');
  });

  it('accepting removes the invitation and reads the profile again', async () => {
    signIn('treasurer');
    const fake = bridge({
      'InvitationController.AcceptInvitation': () => ({ success: true }),
      'AuthController.GetProfile': () => ({ ...useAuthStore.getState().profile, communities: [{ tenantId: 't2', tenantName: 'El Sol', role: 'treasurer', status: 'active', isActive: false }] }),
    });
    renderPage('/invitations', <MyInvitationsPage />);
    await userEvent.click(within(await screen.findByText('El Sol').then((e) => e.closest('li') as HTMLElement)).getByRole('button', { name: 'Aceptar' }));
    expect(await screen.findByText('Te uniste a El Sol.')).toBeInTheDocument();
    expect(screen.queryByText('El Sol', { selector: 'p' })).toBeNull();
    await waitFor(() => expect(useAuthStore.getState().profile?.communities?.[0].tenantId).toBe('t2'));
    expect(fake.calls.find((c) => c.method === 'AcceptInvitation')?.args).toEqual([{ token: 'id-token', tenantId: 't2' }]);
    expect(useAuthStore.getState().activeTenantId).toBe('tenant-a');
  });

  it('a failed decline keeps the invitation with its buttons enabled', async () => {
    signIn('treasurer');
    bridge({
      'InvitationController.DeclineInvitation': () => {
        throw 'dynamodb: conflict: invitation is not pending';
      },
    });
    renderPage('/invitations', <MyInvitationsPage />);
    await screen.findByText('La Luna');
    await userEvent.click(within(card('La Luna')).getByRole('button', { name: 'Rechazar' }));
    expect(await screen.findByText('No se pudo rechazar la invitación.')).toBeInTheDocument();
    expect(within(card('La Luna')).getByRole('button', { name: 'Rechazar' })).toBeEnabled();
  });

  it('with nothing pending, or a failed load, says so', async () => {
    signIn('treasurer');
    bridge({ 'InvitationController.ListMyInvitations': () => ({}) });
    const first = renderPage('/invitations', <MyInvitationsPage />);
    expect(await screen.findByText('No tienes invitaciones pendientes.')).toBeInTheDocument();
    first.unmount();
    bridge({
      'InvitationController.ListMyInvitations': () => {
        throw 'dynamodb: offline';
      },
    });
    renderPage('/invitations', <MyInvitationsPage />);
    expect(await screen.findByText('No se pudieron cargar tus invitaciones. Intenta nuevamente.')).toBeInTheDocument();
  });
});
