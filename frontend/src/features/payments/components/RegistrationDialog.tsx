// The registration dialog of the payments page: a payment of one month for one house or for
// several, a range of months, a condoned month or range ("Paz y salvo"), and a charge; one
// small form for each kind. Several houses and every condonation start a background run:
// the dialog waits for the call's answer, closes only when the run has started and hands
// its identifier to the job guard; a refusal keeps it open with an error notice.

import { useState, type ReactNode } from 'react';
import { Plus } from 'lucide-react';
import { toast } from 'sonner';
import { Dialog } from '../../../components/Dialog';
import { DialogFooter } from '../../../components/DialogFooter';
import type { AnnualOverview, Residence } from '../../../components/residence-filter';
import { Button } from '../../../components/ui/button';
import { isOutcomeUnknown, outcomeUnknownText } from '../../../lib/errorText';
import { sessionToken } from '../../../lib/session';
import { useSubmissionKey } from '../../../lib/submission';
import { sendRegistration, startsRun } from '../calls/registration';
import {
  rangeNotices,
  refusalMessage,
  refusalText,
  registrationCall,
  submitLabel,
  validate,
  type RecordType,
  type RegistrationForm,
} from '../model/registration';
import { useSettlementStore } from '../stores/settlement';
import { ChargeFields } from './registration/ChargeFields';
import { KindChoice } from './registration/KindChoice';
import { MonthRangeFields } from './registration/MonthRangeFields';
import { PazYSalvoFields } from './registration/PazYSalvoFields';
import { SingleMonthFields } from './registration/SingleMonthFields';
import { DetailsSection, ResidenceSection } from './registration/Sections';
import { useRegistrationForm } from './registration/useRegistrationForm';
import { useSettlementNotice } from './registration/useSettlementNotice';

export interface RegistrationDialogProps {
  residences: Residence[];
  overview?: AnnualOverview | null;
  onSuccess?: () => void;
  /** The element that opens the dialog; by default a "Registrar" button. */
  trigger?: ReactNode;
  initialRecordType?: RecordType;
  presetHouse?: string;
}

const PAYMENT_UNCONFIRMED = 'No se pudo confirmar si se guardó el pago. Revise la lista antes de intentarlo de nuevo.';
const CHARGE_UNCONFIRMED =
  'No se pudo confirmar si se guardó el cargo. Revise la lista de cargos antes de intentarlo de nuevo.';

function describe(form: RegistrationForm): string {
  if (form.recordType === 'charge') {
    return 'Registra una multa o cargo extraordinario para una residencia. A diferencia de un pago, un cargo no tiene mes asociado.';
  }
  const one = form.houses.length <= 1;
  if (form.scope === 'single-month') {
    return one ? 'Registra un pago para una residencia y un mes específico.' : 'Registra el mismo mes para varias residencias.';
  }
  return one
    ? 'Registra varios meses para una residencia en una sola operación.'
    : 'Registra un rango de meses para varias residencias en una sola operación.';
}

export function RegistrationDialog({
  residences,
  overview,
  onSuccess,
  trigger,
  initialRecordType = 'payment',
  presetHouse,
}: RegistrationDialogProps) {
  const [open, setOpen] = useState(false);
  const [submitting, setSubmitting] = useState(false);
  const submissionKey = useSubmissionKey(open);
  const state = useRegistrationForm(initialRecordType, presetHouse, residences);
  const { form, errors } = state;
  useSettlementNotice(onSuccess);

  const openChange = (next: boolean) => {
    if (next) {
      state.reset();
      setSubmitting(false);
      useSettlementStore.getState().reset();
    }
    setOpen(next);
  };

  const submit = async () => {
    const found = validate(form);
    if (Object.keys(found).length > 0) {
      state.showErrors(found, state.formError);
      return;
    }
    if (!sessionToken()) return;
    setSubmitting(true);
    state.showErrors({});
    const call = registrationCall(form, submissionKey);
    try {
      const answer = await sendRegistration(call);
      // Made by a session that no longer holds the window: nothing of it is shown.
      if (answer.kind === 'left') return;
      if (answer.kind === 'done') toast.success(answer.notice);
      if (answer.kind === 'range') {
        for (const notice of rangeNotices(answer.answer, answer.fromMonth, answer.toMonth)) toast[notice.level](notice.text);
      }
      setOpen(false);
      if (answer.kind !== 'started') onSuccess?.();
    } catch (failure) {
      if (isOutcomeUnknown(failure)) {
        // It may be stored: the page reads it again, and a press again (same key) finds it.
        state.showErrors({}, outcomeUnknownText(failure, form.recordType === 'charge' ? CHARGE_UNCONFIRMED : PAYMENT_UNCONFIRMED));
        onSuccess?.();
        return;
      }
      const message = refusalMessage(failure, form);
      state.showErrors(message.fields, message.form);
      if (startsRun(call)) toast.error(refusalText(message));
    } finally {
      setSubmitting(false);
    }
  };

  const isCharge = form.recordType === 'charge';
  const fields = { form, errors, submitting, residences, update: state.update };
  return (
    <Dialog
      open={open}
      onOpenChange={openChange}
      busy={submitting}
      size="lg"
      title={isCharge ? 'Registrar Cargo o Multa' : 'Registrar Pago'}
      description={describe(form)}
      trigger={
        trigger ?? (
          <Button disabled={residences.length === 0}>
            <Plus className="size-4" aria-hidden="true" />
            Registrar
          </Button>
        )
      }
    >
      <form
        noValidate
        className="flex flex-col gap-5"
        onSubmit={(event) => {
          event.preventDefault();
          void submit();
        }}
      >
        <KindChoice
          recordType={form.recordType}
          scope={form.scope}
          onRecordType={state.setRecordType}
          onScope={state.setScope}
          disabled={submitting}
        />
        <ResidenceSection
          isCharge={isCharge}
          residences={residences}
          overview={overview}
          selected={form.houses}
          onToggle={state.toggleHouse}
          onSelectAll={(houses) => state.update({ houses }, 'houses')}
          disabled={submitting}
          error={errors.houses}
        />
        <DetailsSection isCharge={isCharge}>
          {isCharge ? (
            <ChargeFields {...fields} />
          ) : (
            <>
              {form.scope === 'single-month' ? <SingleMonthFields {...fields} /> : <MonthRangeFields {...fields} />}
              <PazYSalvoFields {...fields} onPazYSalvo={state.setPazYSalvo} />
            </>
          )}
        </DetailsSection>
        <DialogFooter
          error={state.formError}
          busy={submitting}
          onCancel={() => setOpen(false)}
          submitLabel={submitLabel(form, false)}
          busyLabel={submitLabel(form, true)}
          submitDisabled={form.houses.length === 0}
        />
      </form>
    </Dialog>
  );
}
