import { afterEach, describe, expect, it, vi } from 'vitest';
import { toast } from 'sonner';
import { installFakeBridge, refusal, refusedBecause } from '../../test/fakeBridge';
import { signIn, signOutStore } from '../../test/auth';
import { useCollectionReportStore } from '../../stores/report';
import { isSendableAddress, sendReportWithNotices, SEND_REFUSED } from './sendReport';

describe('the report e-mail address check', () => {
  it.each([
    ['junta@ejemplo.com', true],
    ['  Junta.Directiva+2026@Los-Pinos.com.pa ', true],
    ['a_b%c@x.io', true],
    ['', false],
    ['   ', false],
    ['junta', false],
    ['junta@', false],
    ['@ejemplo.com', false],
    ['junta@ejemplo', false],
    ['junta@ejemplo.c', false],
    ['junta@ejemplo.c0m', false],
    ['junta@.com', false],
    ['junta@@ejemplo.com', false],
    ['jun ta@ejemplo.com', false],
    ['josé@ejemplo.com', false],
    ['junta@ejemplo.com,otra@ejemplo.com', false],
    [`${'a'.repeat(242)}@ejemplo.com`, true],
    [`${'a'.repeat(243)}@ejemplo.com`, false],
  ])('"%s" is sendable: %s', (address, sendable) => {
    expect(isSendableAddress(address)).toBe(sendable);
  });
});

describe('sending a ready report', () => {
  afterEach(() => {
    useCollectionReportStore.setState({ phase: 'idle', file: null, generationId: null });
    signOutStore();
    vi.restoreAllMocks();
  });

  const tooLarge =
    'El reporte es demasiado grande para enviarlo por correo: ocupa 1.35 MB (1,415,577 bytes) y el correo ' +
    'admite hasta 1.00 MB (1,048,576 bytes). Descárguelo con «Descargar» y compártalo como archivo.';

  it.each([
    ['a report too large for e-mail, in the back end\'s words', refusedBecause('validation', tooLarge, 'too_large'), tooLarge],
    ['the queue refusing it, in the page\'s own words', refusal('unavailable', 'error al enviar correo: sqs: send message'), SEND_REFUSED],
    ['a validation refusal of another reason', refusal('validation', 'email, subject y body son requeridos', 'subject'), SEND_REFUSED],
  ])('says %s', async (_name, refused, shown) => {
    signIn('treasurer');
    installFakeBridge({
      'ReportController.SendReportByEmail': () => {
        throw refused;
      },
    });
    useCollectionReportStore.setState({
      phase: 'ready',
      generationId: 'REP-1',
      file: { generationId: 'REP-1', fileName: 'estado_cobranza_2024-01_2025-12.xlsx', emailHTML: '<p>x</p>' },
    });
    const error = vi.spyOn(toast, 'error');
    const outcome = await sendReportWithNotices(useCollectionReportStore, 'junta@ejemplo.com', 'Estado de Cobranza', {
      loading: 'Enviando…',
      sentTo: 'Enviado a ',
    });
    expect(outcome).toBe('failed');
    expect(error).toHaveBeenCalledWith(shown, expect.anything());
    expect(useCollectionReportStore.getState().phase).toBe('ready');
  });
});
