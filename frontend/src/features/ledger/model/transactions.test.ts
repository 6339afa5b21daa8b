import { describe, expect, it } from 'vitest';
import { toTransaction } from '../calls/ledgerCalls';
import { formOf, pageOf, recordRequest } from './transactions';

describe('ledger transactions', () => {
  it('keep their cents through the record, the edit form and the request', () => {
    for (const cents of [1, 10, 1999, 29, 100_000_01, 57]) {
      const t = toTransaction({
        transactionId: 't',
        type: 'EXPENSE',
        amountCents: cents,
        description: 'Luz',
        dateLogged: '2025-03-04T10:00:00Z',
      });
      expect(t.amountCents).toBe(cents);
      expect([t.category, t.createdBy]).toEqual(['', '']);
      const form = formOf(t);
      expect(form.dateLogged).toBe('2025-03-04');
      expect(recordRequest(form)).toEqual({
        type: 'EXPENSE',
        amountCents: cents,
        description: 'Luz',
        category: '',
        dateLogged: '2025-03-04',
      });
    }
  });

  it('show a page of the list within the pages it has', () => {
    const list = Array.from({ length: 23 }, (_, i) => i);
    expect(pageOf(list, 3, 3)).toEqual({ rows: [20, 21, 22], page: 3 });
    expect(pageOf(list, 5, 3).page).toBe(3);
    expect(pageOf(list, 1, 3).rows).toHaveLength(10);
  });
});
