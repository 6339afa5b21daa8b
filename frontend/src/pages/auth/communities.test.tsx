import { afterEach, describe, expect, it } from 'vitest';
import { screen, waitFor } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { installFakeBridge, type FakeHandler } from '../../test/fakeBridge';
import { signIn, signOutStore } from '../../test/auth';
import { useAuthStore } from '../../stores/auth';
import SelectCommunityPage from './SelectCommunityPage';
import { CommunitySwitcher } from '../../components/CommunitySwitcher';
import { renderPage } from '../../test/renderPage';

const communities = [
  { tenantId: 'a', tenantName: 'Jardines del Norte', role: 'admin', status: 'active', isActive: true },
  { tenantId: 'b', tenantName: 'El Sol', role: 'treasurer', status: 'active', isActive: false },
];

function bridge(handlers: Record<string, FakeHandler>) {
  return installFakeBridge({ 'AuthController.Logout': () => ({ success: true }), ...handlers });
}

const path = () => screen.getByTestId('location').textContent;

afterEach(() => signOutStore());

describe('SelectCommunityPage', () => {
  it('with one community switches to it at once and moves on', async () => {
    signIn('admin', { communities: [communities[0]] });
    const fake = bridge({
      'CommunityController.SwitchCommunity': () => ({ tenantId: 'a', tenantName: 'x', role: 'admin' }),
      'AuthController.GetProfile': () => useAuthStore.getState().profile,
    });
    renderPage('/select-community', <SelectCommunityPage />);
    await waitFor(() => expect(path()).toBe('/dashboard'));
    expect(fake.calls[0].args).toEqual([{ token: 'id-token', tenantId: 'a' }]);
  });

  it('lists the communities and a failed choice lets the user try again', async () => {
    signIn('admin', { name: 'Ana María Pérez', communities });
    let fail = true;
    bridge({
      'CommunityController.SwitchCommunity': () => {
        if (fail) throw 'dynamodb: offline';
        return { tenantId: 'b', tenantName: 'El Sol', role: 'treasurer' };
      },
      'AuthController.GetProfile': () => ({ ...useAuthStore.getState().profile, activeTenantId: 'b' }),
    });
    renderPage('/select-community', <SelectCommunityPage />);
    expect(screen.getByText('Hola, Ana')).toBeInTheDocument();
    expect(screen.getByText('Elige una comunidad')).toBeInTheDocument();
    expect(screen.getByText('JD')).toBeInTheDocument();
    expect(screen.getByText('Tesorero')).toBeInTheDocument();

    await userEvent.click(screen.getByRole('button', { name: /El Sol/ }));
    expect(await screen.findByRole('alert')).toHaveTextContent('No se pudo cambiar de comunidad. Intenta nuevamente.');
    expect(screen.getByRole('button', { name: /El Sol/ })).toBeEnabled();

    fail = false;
    await userEvent.click(screen.getByRole('button', { name: /El Sol/ }));
    await waitFor(() => expect(path()).toBe('/dashboard'));
    expect(useAuthStore.getState().activeTenantId).toBe('b');
  });
});

describe('CommunitySwitcher', () => {
  it('with one community shows its name only', () => {
    signIn('admin', { communities: [communities[0]] });
    renderPage('/', <CommunitySwitcher collapsed={false} />);
    expect(screen.getByText('Jardines del Norte')).toBeInTheDocument();
    expect(screen.queryByRole('button', { name: /^Cambiar de comunidad/ })).toBeNull();
  });

  it('switches to another community and tells when the switch failed', async () => {
    signIn('admin', { communities });
    bridge({
      'CommunityController.SwitchCommunity': () => {
        throw 'dynamodb: offline';
      },
    });
    renderPage('/', <CommunitySwitcher collapsed={false} />);
    await userEvent.click(screen.getByRole('button', { name: 'Cambiar de comunidad Jardines del Norte Administrador' }));
    expect(await screen.findByText('Comunidades')).toBeInTheDocument();
    expect(screen.getByLabelText('Comunidad activa')).toBeInTheDocument();
    await userEvent.click(screen.getByRole('menuitem', { name: /El Sol/ }));
    expect(await screen.findByText('No se pudo cambiar de comunidad. Intenta nuevamente.')).toBeInTheDocument();
    expect(useAuthStore.getState().activeTenantId).toBe('tenant-a');
  });
});
