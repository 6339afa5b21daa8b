import { afterEach, describe, expect, it } from 'vitest';
import { act, render, screen } from '@testing-library/react';
import { useState } from 'react';
import { MemoryRouter, Route, Routes } from 'react-router';
import { AppLayout } from './AppLayout';
import { TooltipProvider } from '../ui/tooltip';
import { useAuthStore } from '../../stores/auth';
import { installFakeBridge } from '../../test/fakeBridge';
import { signIn, signOutStore } from '../../test/auth';
import { forgetProgramZone, setProgramZone } from '../../lib/today';

let mounts = 0;
function StatefulPage() {
  const [mountNo] = useState(() => ++mounts);
  return <p data-testid="page">mount {mountNo}</p>;
}

function renderLayout() {
  render(
    <TooltipProvider>
      <MemoryRouter initialEntries={['/x']}>
        <Routes>
          <Route element={<AppLayout />}>
            <Route path="/x" element={<StatefulPage />} />
          </Route>
        </Routes>
      </MemoryRouter>
    </TooltipProvider>,
  );
}

describe('page area', () => {
  afterEach(signOutStore);

  it('a switch of community discards the shown page and renders it anew', async () => {
    installFakeBridge({ 'App.GetVersion': () => '1.0.0' });
    signIn('admin', { activeTenantId: 'tenant-a' });
    renderLayout();
    const first = screen.getByTestId('page').textContent;
    act(() => useAuthStore.setState({ profile: { ...useAuthStore.getState().profile!, name: 'Otro' } }));
    expect(screen.getByTestId('page').textContent).toBe(first);
    act(() => useAuthStore.setState({ activeTenantId: 'tenant-b' }));
    expect(screen.getByTestId('page').textContent).not.toBe(first);
    await screen.findByText('v1.0.0');
  });

  it("the page waits for the program's time zone, so that its first render reads the program's today", async () => {
    installFakeBridge({ 'App.GetVersion': () => '1.0.0' });
    signIn('admin');
    forgetProgramZone();
    try {
      renderLayout();
      expect(screen.queryByTestId('page')).toBeNull();
      expect(screen.getByRole('navigation', { name: 'Navegación principal' })).toBeInTheDocument();
      act(() => setProgramZone('America/Panama'));
      expect(screen.getByTestId('page')).toBeInTheDocument();
    } finally {
      setProgramZone(process.env.TZ);
    }
    await screen.findByText('v1.0.0');
  });
});
