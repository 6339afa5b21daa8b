import { describe, expect, it } from 'vitest';
import { render, screen } from '@testing-library/react';
import { FormField } from './FormField';
import { Input, NativeSelect, PasswordInput } from './fields';

describe('FormField', () => {
  it('links the label, the description and the error to its control', () => {
    render(
      <FormField id="tenant-due-day" label="Día de vencimiento" description="De 1 a 28." error="Fuera de rango">
        <Input type="number" />
      </FormField>,
    );
    const input = screen.getByLabelText('Día de vencimiento');
    expect(input).toHaveAttribute('id', 'tenant-due-day');
    expect(input).toHaveAttribute('aria-invalid', 'true');
    expect(input).toHaveAccessibleDescription('De 1 a 28. Fuera de rango');
    expect(screen.getByText('Fuera de rango')).toHaveAttribute('id', 'tenant-due-day-error');
  });

  it('without an error the control is neither invalid nor described by one', () => {
    const { rerender } = render(
      <FormField id="owner" label="Propietario" error="">
        <Input />
      </FormField>,
    );
    const input = screen.getByLabelText('Propietario');
    expect(input).not.toHaveAttribute('aria-invalid');
    expect(input).not.toHaveAttribute('aria-describedby');
    rerender(
      <FormField id="owner" label="Propietario" error="El nombre es obligatorio">
        <Input aria-describedby="own-hint" />
      </FormField>,
    );
    expect(input).toHaveAttribute('aria-describedby', 'own-hint owner-error');
    expect(input).toBeInvalid();
  });

  it('gives the password field and the drop-down the same links', () => {
    render(
      <>
        <FormField id="pw" label="Contraseña" error="Muy corta">
          <PasswordInput forceShowToggle />
        </FormField>
        <FormField id="role" label="Rol">
          <NativeSelect defaultValue="admin">
            <option value="admin">Administrador</option>
          </NativeSelect>
        </FormField>
      </>,
    );
    expect(screen.getByLabelText('Contraseña')).toHaveAccessibleDescription('Muy corta');
    expect(screen.getByRole('combobox', { name: 'Rol' })).toHaveAttribute('id', 'role');
  });
});
