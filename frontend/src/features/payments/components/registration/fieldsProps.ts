// What every form of the registration dialog receives: the form, its errors, whether it is
// being sent, the residences (for their fees) and the change of some values, which clears
// the errors of the fields named.

import type { Residence } from '../../../../components/residence-filter';
import type { Field, FieldErrors, RegistrationForm } from '../../model/registration';

export interface RegistrationFieldsProps {
  form: RegistrationForm;
  errors: FieldErrors;
  submitting: boolean;
  residences: Residence[];
  update: (patch: Partial<RegistrationForm>, ...fields: Field[]) => void;
}
