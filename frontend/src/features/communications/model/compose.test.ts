import { describe, expect, it } from 'vitest';
import type { Residence } from '../../../components/residence-filter';
import type { TemplateRecord } from '../../../lib/calls/communication';
import { buildSendRequest, contentFrom, editContent, selectionOf, toggleShown } from './compose';

const house = (houseId: string, contactEmail: string) => ({ houseId, contactEmail, ownerName: houseId }) as Residence;
const template = { id: 'tp1', name: 'Aviso', subject: 'Aviso', body: 'Hola', category: 'general' } as TemplateRecord;

describe('the compose wizard', () => {
  it('selects the shown houses, or unselects them once all of them are selected', () => {
    const shown = [house('A1', 'a@x.pa'), house('A2', 'b@x.pa')];
    const some = toggleShown(new Set(['Z9']), shown.slice(0, 1));
    expect(selectionOf(shown, some)).toEqual({ allShown: false, someShown: true });
    const all = toggleShown(some, shown);
    expect([...all].sort()).toEqual(['A1', 'A2', 'Z9']);
    expect(selectionOf(shown, all)).toEqual({ allShown: true, someShown: false });
    expect([...toggleShown(all, shown)]).toEqual(['Z9']);
  });

  it('sends an untouched template by its id, and edited texts as free-form values', () => {
    const residences = [house('A1', 'a@x.pa'), house('A2', ' '), house('A3', 'c@x.pa')];
    const selected = new Set(['A3', 'A2', 'A1']);
    const untouched = buildSendRequest(residences, selected, contentFrom(template));
    expect(untouched.recipients).toEqual([
      { houseId: 'A1', email: 'a@x.pa' },
      { houseId: 'A3', email: 'c@x.pa' },
    ]);
    expect([untouched.templateId, untouched.freeFormVars]).toEqual(['tp1', undefined]);
    const edited = buildSendRequest(residences, selected, editContent(contentFrom(template), 'message', 'Chao'));
    expect([edited.templateId, edited.freeFormVars]).toEqual([undefined, { title: 'Aviso', body: 'Chao' }]);
    expect(editContent(contentFrom(null), 'subject', 'x').edited).toBe(false);
  });
});
