import { afterEach, describe, expect, it, vi } from 'vitest';
import { screen, waitFor, within } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { toast } from 'sonner';
import { installFakeBridge, refusal, type FakeHandler } from '../../../test/fakeBridge';
import { signIn, signOutStore } from '../../../test/auth';
import { renderPage } from '../../../test/renderPage';
import { StaffPage } from './StaffPage';

const members = [
  { name: 'Ana María Pérez', email: 'ana@example.com', role: 'admin', status: 'active', tenantName: '' },
  { name: 'Beto', email: 'beto@example.com', role: 'treasurer', status: 'active', tenantName: '' },
  { name: 'Carla', email: 'carla@example.com', role: 'treasurer', status: 'inactive', tenantName: '' },
];
const invitations = [
  { email: 'p@example.com', name: 'Pendiente', role: 'treasurer', status: 'pending', invitedBy: 'ana', expiresAt: '' },
  { email: 'r@example.com', name: 'Revocada', role: 'admin', status: 'revoked', invitedBy: 'ana', expiresAt: '' },
  { email: 'x@example.com', name: 'Aceptada', role: 'admin', status: 'accepted', invitedBy: 'ana', expiresAt: '' },
];

function bridge(handlers: Record<string, FakeHandler> = {}) {
  return installFakeBridge({
    'StaffController.ListStaff': () => ({ staff: members }),
    'InvitationController.ListTenantInvitations': () => ({ invitations }),
    'AuthController.Logout': () => ({ success: true }),
    ...handlers,
  });
}

const row = (email: string) => document.querySelector(`tr[data-email="${email}"]`) as HTMLElement;

afterEach(() => signOutStore());

describe('StaffPage', () => {
  it('lists the members; the own row is disabled and an inactive member offers Eliminar', async () => {
    signIn('admin');
    bridge();
    renderPage('/staff', <StaffPage />);
    expect(await screen.findByText('3 miembros registrados')).toBeInTheDocument();
    for (const b of within(row('ana@example.com')).getAllByRole('button')) expect(b).toBeDisabled();
    expect(within(row('beto@example.com')).getByRole('button', { name: 'Dar de Baja' })).toBeEnabled();
    expect(within(row('carla@example.com')).getByRole('button', { name: 'Eliminar' })).toBeInTheDocument();
    expect(within(row('carla@example.com')).queryByRole('button', { name: 'Dar de Baja' })).toBeNull();
    expect(within(row('beto@example.com')).getByText('Treasurer')).toBeInTheDocument();

    // Only pending invitations are shown.
    expect(await screen.findByText('1 invitaciones pendientes')).toBeInTheDocument();
    expect(screen.getByText('Pendiente')).toBeInTheDocument();
    expect(screen.queryByText('Revocada')).toBeNull();
  });

  it('lists that fail to load show their errors with "Reintentar" and no count; a retry reads each again', async () => {
    signIn('admin');
    let down = true;
    const outage = (answer: unknown) => () => {
      if (down) throw refusal('unavailable', 'operation error DynamoDB: Query, connection refused');
      return answer;
    };
    const fake = bridge({
      'StaffController.ListStaff': outage({ staff: members }),
      'InvitationController.ListTenantInvitations': outage({ invitations }),
    });
    renderPage('/staff', <StaffPage />);
    expect(await screen.findByText('No se pudo cargar el personal.')).toBeInTheDocument();
    expect(await screen.findByText('No se pudieron cargar las invitaciones.')).toBeInTheDocument();
    expect(screen.queryByText(/miembros registrados|invitaciones pendientes|No hay/)).toBeNull();
    const retries = screen.getAllByRole('button', { name: 'Reintentar' });
    expect(retries).toHaveLength(2);
    down = false;
    for (const retry of retries) await userEvent.click(retry);
    expect(await screen.findByText('3 miembros registrados')).toBeInTheDocument();
    expect(await screen.findByText('1 invitaciones pendientes')).toBeInTheDocument();
    expect(screen.queryByRole('button', { name: 'Reintentar' })).toBeNull();
    expect(fake.calls.filter((c) => c.method === 'ListStaff')).toHaveLength(2);
  });

  it('an invitation answered with a warning shows the warning, never "sent"', async () => {
    signIn('admin');
    const success = vi.spyOn(toast, 'success');
    const fake = bridge({
      'InvitationController.CreateInvitation': () => ({ email: 'n@example.com', warning: 'La invitación se creó correctamente, pero no se pudo enviar el correo de aviso.' }),
    });
    renderPage('/staff', <StaffPage />);
    await screen.findByText('3 miembros registrados');
    await userEvent.click(screen.getByRole('button', { name: 'Invitar' }));
    await userEvent.type(screen.getByLabelText('Nombre'), 'Nueva');
    await userEvent.type(screen.getByLabelText('Email'), 'n@example.com');
    await userEvent.click(screen.getByRole('button', { name: 'Enviar Invitación' }));
    expect(await screen.findByText(/no se pudo enviar el correo de aviso/)).toBeInTheDocument();
    expect(success).not.toHaveBeenCalled();
    const create = fake.calls.find((c) => c.method === 'CreateInvitation');
    expect(create?.args).toEqual([
      {
        token: 'id-token',
        name: 'Nueva',
        email: 'n@example.com',
        role: 'treasurer',
        submissionKey: expect.stringMatching(/^[0-9a-f]{32}$/),
      },
    ]);
    // The card reloads.
    await waitFor(() => expect(fake.calls.filter((c) => c.method === 'ListTenantInvitations').length).toBe(2));
  });

  it('an invitation without a warning shows both success notices', async () => {
    signIn('admin');
    bridge({ 'InvitationController.CreateInvitation': () => ({ email: 'n@example.com' }) });
    renderPage('/staff', <StaffPage />);
    await screen.findByText('3 miembros registrados');
    await userEvent.click(screen.getByRole('button', { name: 'Invitar' }));
    await userEvent.type(screen.getByLabelText('Nombre'), 'Nueva');
    await userEvent.type(screen.getByLabelText('Email'), 'n@example.com');
    await userEvent.click(screen.getByRole('button', { name: 'Enviar Invitación' }));
    expect(await screen.findByText('Invitación enviada a n@example.com.')).toBeInTheDocument();
    expect(await screen.findByText('Invitación enviada.')).toBeInTheDocument();
  });

  it('a new person whose e-mail could not be sent sees why inside the dialog', async () => {
    signIn('admin');
    const success = vi.spyOn(toast, 'success');
    const why =
      'No se pudo enviar el correo con la contraseña temporal a la persona invitada, por lo que no se creó la invitación: invitation: email sender not configured';
    bridge({
      'InvitationController.CreateInvitation': () => {
        throw why;
      },
    });
    renderPage('/staff', <StaffPage />);
    await screen.findByText('3 miembros registrados');
    await userEvent.click(screen.getByRole('button', { name: 'Invitar' }));
    await userEvent.type(screen.getByLabelText('Nombre'), 'Nueva');
    await userEvent.type(screen.getByLabelText('Email'), 'n@example.com');
    await userEvent.click(screen.getByRole('button', { name: 'Enviar Invitación' }));
    expect(await screen.findByText(why)).toBeInTheDocument();
    expect(screen.getByLabelText('Email')).toHaveValue('n@example.com');
    expect(success).not.toHaveBeenCalled();
  });

  it('an invitation whose outcome cannot be told is said in the dialog and the invitations are read again', async () => {
    signIn('admin');
    const unconfirmed = 'No se pudo confirmar si se guardó la invitación. Revise la lista de invitaciones antes de intentarlo de nuevo.';
    const fake = bridge({
      'InvitationController.CreateInvitation': () => {
        throw refusal('outcome_unknown', unconfirmed);
      },
    });
    const lists = () => fake.calls.filter((c) => c.method === 'ListTenantInvitations').length;
    const keys = () =>
      fake.calls.filter((c) => c.method === 'CreateInvitation').map((c) => (c.args[0] as { submissionKey: string }).submissionKey);
    renderPage('/staff', <StaffPage />);
    await screen.findByText('3 miembros registrados');
    const before = lists();
    await userEvent.click(screen.getByRole('button', { name: 'Invitar' }));
    await userEvent.type(screen.getByLabelText('Nombre'), 'Nueva');
    await userEvent.type(screen.getByLabelText('Email'), 'n@example.com');
    await userEvent.click(screen.getByRole('button', { name: 'Enviar Invitación' }));
    expect(await screen.findByText(unconfirmed)).toBeInTheDocument();
    await waitFor(() => expect(lists()).toBeGreaterThan(before));
    expect(screen.getByLabelText('Email')).toHaveValue('n@example.com');
    // Pressed again in the same dialog: the same submission key; opened again: a new one.
    await userEvent.click(screen.getByRole('button', { name: 'Enviar Invitación' }));
    await waitFor(() => expect(keys()).toHaveLength(2));
    expect(keys()[0]).toMatch(/^[0-9a-f]{32}$/);
    expect(keys()[1]).toBe(keys()[0]);
    await userEvent.click(screen.getByRole('button', { name: 'Cancelar' }));
    await userEvent.click(screen.getByRole('button', { name: 'Invitar' }));
    await userEvent.type(screen.getByLabelText('Nombre'), 'Nueva');
    await userEvent.type(screen.getByLabelText('Email'), 'n@example.com');
    await userEvent.click(screen.getByRole('button', { name: 'Enviar Invitación' }));
    await waitFor(() => expect(keys()).toHaveLength(3));
    expect(keys()[2]).toMatch(/^[0-9a-f]{32}$/);
    expect(keys()[2]).not.toBe(keys()[0]);
  });

  it('a reset whose e-mail failed says so; other failures keep the fixed text', async () => {
    signIn('admin');
    const sentence =
      'La contraseña se restableció, pero no se pudo enviar el correo con la contraseña temporal. Restablécela nuevamente para enviar una nueva: sqs: down';
    let answer = sentence;
    const success = vi.spyOn(toast, 'success');
    bridge({
      'StaffController.ResetStaffPassword': () => {
        throw answer;
      },
    });
    renderPage('/staff', <StaffPage />);
    await screen.findByText('3 miembros registrados');
    await userEvent.click(within(row('beto@example.com')).getByRole('button', { name: 'Restablecer Contraseña' }));
    await userEvent.click(screen.getByRole('button', { name: 'Sí, restablecer' }));
    expect(await screen.findByText(sentence)).toBeInTheDocument();
    expect(success).not.toHaveBeenCalled();
    // The dialog stays open after the failure.
    expect(screen.getByRole('button', { name: 'Sí, restablecer' })).toBeInTheDocument();

    answer = 'staff not found';
    await userEvent.click(screen.getByRole('button', { name: 'Sí, restablecer' }));
    expect(await screen.findByText('No se pudo restablecer la contraseña.')).toBeInTheDocument();
  });

  it('demoting the last administrator fails inside the role dialog, which stays open', async () => {
    signIn('admin', { email: 'someone@example.com' });
    const fake = bridge({
      'StaffController.ChangeStaffRole': () => {
        throw 'staff: community must retain at least one active admin';
      },
    });
    renderPage('/staff', <StaffPage />);
    await screen.findByText('3 miembros registrados');
    await userEvent.click(within(row('ana@example.com')).getByRole('button', { name: 'Cambiar Rol' }));
    expect(screen.getByText('Selecciona el nuevo rol para ana@example.com.')).toBeInTheDocument();
    expect(screen.getByLabelText('Rol')).toHaveValue('admin');
    await userEvent.selectOptions(screen.getByLabelText('Rol'), 'treasurer');
    await userEvent.click(screen.getByRole('button', { name: 'Guardar' }));
    expect(await screen.findByText('No se pudo cambiar el rol.')).toBeInTheDocument();
    expect(screen.getByRole('dialog')).toBeInTheDocument();
    expect(fake.calls.find((c) => c.method === 'ChangeStaffRole')?.args).toEqual([
      { token: 'id-token', email: 'ana@example.com', newRole: 'treasurer' },
    ]);
  });

  it('a failed revoke replaces the table with its error', async () => {
    signIn('admin');
    bridge({
      'InvitationController.RevokeInvitation': () => {
        throw 'dynamodb: conflict: invitation is not pending';
      },
    });
    renderPage('/staff', <StaffPage />);
    await userEvent.click(await screen.findByRole('button', { name: 'Revocar' }));
    expect(await screen.findByText('No se pudo revocar la invitación.')).toBeInTheDocument();
    expect(screen.queryByRole('button', { name: 'Revocar' })).toBeNull();
  });
});
