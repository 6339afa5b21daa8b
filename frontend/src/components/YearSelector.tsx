// A drop-down of years showing the chosen one: by default the current year and the two
// before it, newest first; a page may pass its own list.

import { Select } from 'radix-ui';
import { ChevronDown } from 'lucide-react';
import { cn } from '../lib/cn';
import { currentYear } from '../lib/today';
import { SelectItemCheck, selectContentClasses, selectItemClasses } from './ui/select';

export function defaultYears(now: Date = new Date()): number[] {
  const year = currentYear(now);
  return [year, year - 1, year - 2];
}

export interface YearSelectorProps {
  value: number;
  onChange: (year: number) => void;
  years?: number[];
  className?: string;
  'aria-label'?: string;
}

export function YearSelector({ value, onChange, years, className, 'aria-label': ariaLabel = 'Año' }: YearSelectorProps) {
  const options = years ?? defaultYears();
  return (
    <Select.Root value={String(value)} onValueChange={(next) => onChange(Number(next))}>
      <Select.Trigger
        aria-label={ariaLabel}
        className={cn(
          'inline-flex h-9 w-28 items-center justify-between gap-2 rounded-md border border-input bg-background px-3 text-sm shadow-xs',
          'outline-none focus-visible:ring-2 focus-visible:ring-ring/50',
          className,
        )}
      >
        <Select.Value>{String(value)}</Select.Value>
        <Select.Icon>
          <ChevronDown className="size-4 opacity-50" />
        </Select.Icon>
      </Select.Trigger>
      <Select.Portal>
        <Select.Content
          position="popper"
          sideOffset={4}
          className={selectContentClasses}
        >
          <Select.Viewport className="p-1">
            {options.map((year) => (
              <Select.Item
                key={year}
                value={String(year)}
                className={selectItemClasses}
              >
                <Select.ItemText>{year}</Select.ItemText>
                <SelectItemCheck />
              </Select.Item>
            ))}
          </Select.Viewport>
        </Select.Content>
      </Select.Portal>
    </Select.Root>
  );
}
