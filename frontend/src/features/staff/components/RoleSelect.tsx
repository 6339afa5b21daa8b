// The role choice of the role and invitation dialogs.

import { NativeSelect } from '../../../components/fields';
import { DEFAULT_ROLE } from '../model/staff';

export function RoleSelect({ value, onChange, disabled }: { value: string; onChange: (v: string) => void; disabled?: boolean }) {
  return (
    <NativeSelect value={value} disabled={disabled} onChange={(e) => onChange(e.target.value || DEFAULT_ROLE)}>
      <option value="admin">Administrador</option>
      <option value="treasurer">Tesorero</option>
    </NativeSelect>
  );
}
