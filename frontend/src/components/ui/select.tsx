// The look shared by every drop-down built on Radix Select: the floating list,
// its rows and the check mark of the chosen row.

import { Select } from 'radix-ui';
import { Check } from 'lucide-react';

export const selectContentClasses =
  'z-50 min-w-[var(--radix-select-trigger-width)] overflow-hidden rounded-md border border-border bg-popover text-popover-foreground shadow-md';

export const selectItemClasses =
  'relative flex cursor-default select-none items-center rounded-sm py-1.5 pl-2 pr-8 text-sm outline-none data-[highlighted]:bg-accent data-[highlighted]:text-accent-foreground';

export function SelectItemCheck() {
  return (
    <Select.ItemIndicator className="absolute right-2 inline-flex items-center">
      <Check className="size-4" />
    </Select.ItemIndicator>
  );
}
