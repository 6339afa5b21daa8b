// A drop-down of years showing the chosen one: by default the current year and the two
// before it, newest first; a page may pass its own list.

import { Select } from 'radix-ui';
import { Check, ChevronDown } from 'lucide-react';
import { cn } from '../lib/cn';

export function defaultYears(now: Date = new Date()): number[] {
  const year = now.getFullYear();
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
          className="z-50 min-w-[var(--radix-select-trigger-width)] overflow-hidden rounded-md border border-border bg-popover text-popover-foreground shadow-md"
        >
          <Select.Viewport className="p-1">
            {options.map((year) => (
              <Select.Item
                key={year}
                value={String(year)}
                className="relative flex cursor-default select-none items-center rounded-sm py-1.5 pl-2 pr-8 text-sm outline-none data-[highlighted]:bg-accent data-[highlighted]:text-accent-foreground"
              >
                <Select.ItemText>{year}</Select.ItemText>
                <Select.ItemIndicator className="absolute right-2 inline-flex items-center">
                  <Check className="size-4" />
                </Select.ItemIndicator>
              </Select.Item>
            ))}
          </Select.Viewport>
        </Select.Content>
      </Select.Portal>
    </Select.Root>
  );
}
