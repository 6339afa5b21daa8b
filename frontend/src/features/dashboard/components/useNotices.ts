// The delinquency notice of each house listed: its state, and the toast that tells the outcome.

import { useState } from 'react';
import { toast } from 'sonner';
import { errorMessageOr } from '../../../lib/errorText';
import { sendDelinquencyNotice } from '../calls/dashboardCalls';
import { noticeOutcome, type NoticeState } from '../model/dashboard';

export function useNotices(token: string | null) {
  const [notices, setNotices] = useState<Record<string, NoticeState>>({});
  const mark = (houseId: string, state: NoticeState) => setNotices((n) => ({ ...n, [houseId]: state }));

  const notify = async (houseId: string) => {
    if (!token) {
      toast.error('No hay sesión activa.');
      return;
    }
    mark(houseId, 'sending');
    try {
      const outcome = noticeOutcome(houseId, await sendDelinquencyNotice(houseId));
      toast[outcome.tone](outcome.text);
      mark(houseId, outcome.state);
    } catch (reason) {
      toast.error(errorMessageOr(reason, 'Error al enviar aviso de morosidad'));
      mark(houseId, 'error');
    }
  };

  return { notices, notify };
}
