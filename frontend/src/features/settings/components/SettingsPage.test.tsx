import { afterEach, describe, expect, it } from 'vitest';
import { screen, waitFor } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { installFakeBridge, refusal, type FakeHandler } from '../../../test/fakeBridge';
import { signIn, signOutStore } from '../../../test/auth';
import { renderPage } from '../../../test/renderPage';
import { totpURI } from '../model/mfa';
import { SettingsPage } from './SettingsPage';

const tenant = {
  tenantId: 'tenant-a',
  name: 'Los Pinos',
  dueDay: 10,
  delinquencyMonths: 4,
  reminderTemplate: 'Texto de recordatorio',
  delinquencyTemplate: 'Texto de mora',
};

function bridge(handlers: Record<string, FakeHandler> = {}) {
  return installFakeBridge({
    'TenantController.GetTenant': () => tenant,
    'AuthController.GetMFAStatus': () => ({ enabled: false, preferredMfa: '' }),
    'AuthController.Logout': () => ({ success: true }),
    ...handlers,
  });
}

afterEach(() => signOutStore());

describe('SettingsPage, general', () => {
  it('saving twice sends the two template texts back exactly as received', async () => {
    signIn('admin');
    const fake = bridge({
      'TenantController.UpdateTenant': (req) => {
        const r = req as Record<string, unknown>;
        return { ...tenant, name: r.name, dueDay: r.dueDay, delinquencyMonths: r.delinquencyMonths };
      },
    });
    renderPage('/settings', <SettingsPage />);
    const name = await screen.findByLabelText('Nombre de la comunidad');
    expect(name).toHaveValue('Los Pinos');
    expect(screen.getByLabelText('Día de vencimiento de cuota')).toHaveValue(10);
    await userEvent.clear(name);
    await userEvent.type(name, 'Los Pinos II');
    await userEvent.click(screen.getByRole('button', { name: 'Guardar' }));
    expect(await screen.findByText('Configuración guardada correctamente.')).toBeInTheDocument();
    await userEvent.click(screen.getByRole('button', { name: 'Guardar' }));
    await waitFor(() => expect(fake.calls.filter((c) => c.method === 'UpdateTenant').length).toBe(2));
    for (const call of fake.calls.filter((c) => c.method === 'UpdateTenant')) {
      expect(call.args[0]).toEqual({
        token: 'id-token',
        name: 'Los Pinos II',
        dueDay: 10,
        delinquencyMonths: 4,
        reminderTemplate: 'Texto de recordatorio',
        delinquencyTemplate: 'Texto de mora',
      });
    }
  });

  it('"Restablecer" brings back the loaded values and the form refuses numbers out of range', async () => {
    signIn('admin');
    const fake = bridge();
    renderPage('/settings', <SettingsPage />);
    const day = await screen.findByLabelText('Día de vencimiento de cuota');
    await userEvent.clear(day);
    await userEvent.type(day, '30');
    await userEvent.click(screen.getByRole('button', { name: 'Guardar' }));
    expect(fake.calls.some((c) => c.method === 'UpdateTenant')).toBe(false);
    await userEvent.click(screen.getByRole('button', { name: 'Restablecer' }));
    expect(day).toHaveValue(10);
  });

  it.each([
    ['Día de vencimiento de cuota', '5.5'],
    ['Meses de morosidad', '2.5'],
  ])('a fraction in "%s" asks for a whole number and sends nothing', async (label, typed) => {
    signIn('admin');
    const fake = bridge();
    renderPage('/settings', <SettingsPage />);
    const field = await screen.findByLabelText(label);
    await userEvent.clear(field);
    await userEvent.type(field, typed);
    await userEvent.click(screen.getByRole('button', { name: 'Guardar' }));
    expect(await screen.findByText('Ingresa un número entero.')).toBeInTheDocument();
    expect(screen.queryByText(/pasos de/)).not.toBeInTheDocument();
    expect(field).toHaveFocus();
    expect(fake.calls.some((c) => c.method === 'UpdateTenant')).toBe(false);
  });

  it('with the store out of reach the page says so in Spanish and the hints are Spanish too', async () => {
    signIn('admin');
    bridge({
      'TenantController.GetTenant': () => {
        throw refusal('unavailable', 'operation error DynamoDB: GetItem, connection refused');
      },
    });
    renderPage('/settings', <SettingsPage />);
    expect(await screen.findByText('No se pudieron cargar los datos de la comunidad.')).toBeInTheDocument();
    expect(screen.getByText('Meses sin pagar para considerar una residencia morosa (predeterminado: 3).')).toBeInTheDocument();
    expect(screen.queryByText(/tenant|default|DynamoDB/i)).not.toBeInTheDocument();
  });

  it('a treasurer sees the notice and cannot edit', async () => {
    signIn('treasurer');
    bridge();
    renderPage('/settings', <SettingsPage />);
    expect(screen.getByText('Solo los administradores pueden modificar la configuración.')).toBeInTheDocument();
    expect(await screen.findByLabelText('Nombre de la comunidad')).toBeDisabled();
  });
});

describe('SettingsPage, security', () => {
  it('draws the key URI locally, filters the code and keeps the dialog open on a failed check', async () => {
    signIn('admin');
    let secrets = 0;
    const fake = bridge({
      'AuthController.AssociateMFA': () => ({ secretCode: `SECRET${++secrets}` }),
      'AuthController.VerifyMFA': () => {
        throw '';
      },
    });
    renderPage('/settings', <SettingsPage />);
    await userEvent.click(screen.getByRole('tab', { name: 'Seguridad' }));
    await userEvent.click(await screen.findByRole('button', { name: 'Activar MFA' }));
    expect(await screen.findByText('SECRET1')).toBeInTheDocument();
    expect(screen.getByRole('img', { name: 'Código QR para autenticación de dos factores' })).toBeInTheDocument();
    expect(totpURI('ana+x@example.com', 'ABC')).toBe('otpauth://totp/Tolvia:ana%2Bx%40example.com?secret=ABC&issuer=Tolvia');

    const code = screen.getByLabelText('Código de verificación');
    const submit = screen.getByRole('button', { name: 'Verificar y Activar' });
    await userEvent.type(code, '12x34');
    expect(code).toHaveValue('1234');
    expect(submit).toBeDisabled();
    await userEvent.type(code, '5678');
    expect(code).toHaveValue('123456');
    await userEvent.click(submit);
    expect(await screen.findByText('Código inválido. Intenta de nuevo.')).toBeInTheDocument();
    expect(screen.getByRole('dialog')).toBeInTheDocument();
    expect(fake.calls.find((c) => c.method === 'VerifyMFA')?.args).toEqual(['123456']);

    // Cancelling and opening again asks for a new secret.
    await userEvent.click(screen.getByRole('button', { name: 'Cancelar' }));
    await userEvent.click(screen.getByRole('button', { name: 'Activar MFA' }));
    expect(await screen.findByText('SECRET2')).toBeInTheDocument();
    expect(screen.getByLabelText('Código de verificación')).toHaveValue('');
  });

  it('the user pool’s English refusals become the page’s Spanish texts', async () => {
    signIn('admin');
    let mfaOn = false;
    bridge({
      'AuthController.GetMFAStatus': () => ({ enabled: mfaOn, preferredMfa: '' }),
      'AuthController.AssociateMFA': () => {
        throw 'MFA association failed: cognito: InternalErrorException: service unavailable';
      },
      'AuthController.DisableMFA': () => {
        throw 'MFA deactivation failed: cognito: InternalErrorException: service unavailable';
      },
    });
    const first = renderPage('/settings', <SettingsPage />);
    await userEvent.click(screen.getByRole('tab', { name: 'Seguridad' }));
    await userEvent.click(await screen.findByRole('button', { name: 'Activar MFA' }));
    expect(await screen.findByText('Error al iniciar enrolamiento MFA')).toBeInTheDocument();
    first.unmount();

    mfaOn = true;
    renderPage('/settings', <SettingsPage />);
    await userEvent.click(screen.getByRole('tab', { name: 'Seguridad' }));
    await userEvent.click(await screen.findByRole('button', { name: 'Desactivar MFA' }));
    expect(await screen.findByText('Error al desactivar MFA')).toBeInTheDocument();
    expect(screen.queryByText(/cognito|failed/)).toBeNull();
  });

  it('a successful check turns MFA on, and turning it off asks the back end', async () => {
    signIn('admin');
    const fake = bridge({
      'AuthController.AssociateMFA': () => ({ secretCode: 'S' }),
      'AuthController.VerifyMFA': () => ({ status: 'enabled' }),
      'AuthController.DisableMFA': () => ({ status: 'disabled' }),
    });
    renderPage('/settings', <SettingsPage />);
    await userEvent.click(screen.getByRole('tab', { name: 'Seguridad' }));
    await userEvent.click(await screen.findByRole('button', { name: 'Activar MFA' }));
    await userEvent.type(await screen.findByLabelText('Código de verificación'), '654321');
    await userEvent.click(screen.getByRole('button', { name: 'Verificar y Activar' }));
    expect(await screen.findByText('MFA Activo')).toBeInTheDocument();
    expect(await screen.findByText('MFA activado correctamente.')).toBeInTheDocument();
    await userEvent.click(screen.getByRole('button', { name: 'Desactivar MFA' }));
    expect(await screen.findByText('MFA Inactivo')).toBeInTheDocument();
    expect(fake.calls.find((c) => c.method === 'DisableMFA')?.args).toEqual([{ token: 'id-token' }]);
  });
});
