import { describe, expect, it, vi } from 'vitest';
import { fireEvent, render, screen } from '@testing-library/react';
import { FormField } from './FormField';
import { Input } from './fields';
import { ValidatedForm } from './ValidatedForm';

function renderForm(value: string, attrs: Record<string, unknown>, onSubmit = vi.fn()) {
  render(
    <ValidatedForm onSubmit={onSubmit} aria-label="Formulario">
      <FormField id="field" label="Campo">
        <Input defaultValue={value} {...attrs} />
      </FormField>
      <button type="submit">Guardar</button>
    </ValidatedForm>,
  );
  return onSubmit;
}

describe('ValidatedForm', () => {
  it.each([
    ['an empty required field', '', { required: true }, 'Este campo es obligatorio.'],
    ['a number above its maximum', '29', { type: 'number', min: 1, max: 28 }, 'El valor debe ser menor o igual a 28.'],
    ['a number below its minimum', '0', { type: 'number', min: 1, max: 28 }, 'El valor debe ser mayor o igual a 1.'],
    ['an amount with three decimals', '1.234', { type: 'number', min: 0, step: '0.01' }, 'Usa como máximo dos decimales.'],
    // A number field without a step of its own takes whole numbers (the due day, the months).
    ['a fraction in a whole-number field', '5.5', { type: 'number', min: 1, max: 28 }, 'Ingresa un número entero.'],
    ['a fraction in a field of step 1', '2.5', { type: 'number', min: 1, step: '1' }, 'Ingresa un número entero.'],
    ['a value off a step of 5', '7', { type: 'number', min: 0, step: '5' }, 'El valor debe ir en pasos de 5.'],
    ['an e-mail without its domain', 'ana@', { type: 'email' }, 'Ingresa un correo electrónico válido.'],
  ])('%s: its Spanish message under the field, and no submit', (_name, value, attrs, message) => {
    const onSubmit = renderForm(value, attrs);
    fireEvent.click(screen.getByRole('button', { name: 'Guardar' }));
    expect(screen.getByText(message)).toBeInTheDocument();
    expect(screen.getByLabelText('Campo')).toHaveAttribute('aria-invalid', 'true');
    expect(screen.getByLabelText('Campo')).toHaveFocus();
    expect(onSubmit).not.toHaveBeenCalled();
  });

  it('submits a form whose fields pass, and drops a message once its field is edited', () => {
    const onSubmit = renderForm('', { type: 'number', min: 1, max: 28, required: true });
    fireEvent.click(screen.getByRole('button', { name: 'Guardar' }));
    expect(screen.getByText('Este campo es obligatorio.')).toBeInTheDocument();
    fireEvent.input(screen.getByLabelText('Campo'), { target: { value: '5' } });
    expect(screen.queryByText('Este campo es obligatorio.')).not.toBeInTheDocument();
    fireEvent.click(screen.getByRole('button', { name: 'Guardar' }));
    expect(onSubmit).toHaveBeenCalledTimes(1);
  });

  it('a failing control outside a field shows its message at the end of the form', () => {
    const onSubmit = vi.fn();
    render(
      <ValidatedForm onSubmit={onSubmit}>
        <input aria-label="Suelto" required defaultValue="" />
        <button type="submit">Guardar</button>
      </ValidatedForm>,
    );
    fireEvent.click(screen.getByRole('button', { name: 'Guardar' }));
    expect(screen.getByRole('alert')).toHaveTextContent('Este campo es obligatorio.');
    expect(onSubmit).not.toHaveBeenCalled();
  });
});
