import { describe, expect, it } from 'vitest';
import { jobCompletedFields, jobErrorText } from './jobProgress';

describe('the error lines of a background run', () => {
  it.each([
    [
      'A12/2025-03: payment create failed: operation error DynamoDB: PutItem, exceeded maximum number of attempts, 3: https request failed: Couldn\'t connect to server',
      'Casa A12 (2025-03): no se pudo registrar.',
    ],
    ['A12/2025-03: dynamodb: conflict: payment already exists', 'Casa A12 (2025-03): no se pudo registrar.'],
    ['B7: residence not found', 'Casa B7: la residencia no existe.'],
    ['A-12/2025-03: dynamodb: conflict: payment already exists', 'Casa A-12 (2025-03): no se pudo registrar.'],
    ['B7: invalid bulk payment item', 'Casa B7: los datos del pago no son válidos.'],
    ['C1/2025-04: el pago ya está registrado en otra sesión', 'Casa C1 (2025-04): el pago ya está registrado en otra sesión'],
    ['operación cancelada', 'operación cancelada'],
    ['context deadline exceeded', 'Un registro no se pudo completar.'],
    ['a/b/c: something', 'Un registro no se pudo completar.'],
  ])('%s', (line, spanish) => {
    expect(jobErrorText(line)).toBe(spanish);
  });

  it('the completion keeps every line in Spanish, in order', () => {
    expect(jobCompletedFields({ failed: 2, errors: ['A1: residence not found', 'A2/2025-01: payment create failed: x'] })).toEqual({
      succeeded: 0,
      failed: 2,
      skipped: 0,
      errors: ['Casa A1: la residencia no existe.', 'Casa A2 (2025-01): no se pudo registrar.'],
    });
  });
});
