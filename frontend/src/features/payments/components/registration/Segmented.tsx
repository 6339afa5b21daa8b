// A labelled group of toggle buttons of which one is pressed (the record type, the months).

import { Hint } from './Hint';

export interface SegmentedProps<T extends string> {
  label: string;
  value: T;
  options: { value: T; label: string }[];
  onChange: (value: T) => void;
  disabled?: boolean;
  hint?: string;
}

export function Segmented<T extends string>({ label, value, options, onChange, disabled, hint }: SegmentedProps<T>) {
  return (
    <div className="flex flex-col gap-2">
      <div className="flex items-center gap-1.5">
        <span className="text-sm font-medium">{label}</span>
        {hint && <Hint label={hint} />}
      </div>
      <div role="group" aria-label={label} className="inline-flex w-fit rounded-md border border-border p-0.5">
        {options.map((o) => (
          <button
            key={o.value}
            type="button"
            aria-pressed={value === o.value}
            disabled={disabled}
            onClick={() => onChange(o.value)}
            className={
              value === o.value
                ? 'rounded bg-primary px-3 py-1 text-sm text-primary-foreground'
                : 'rounded px-3 py-1 text-sm hover:bg-muted'
            }
          >
            {o.label}
          </button>
        ))}
      </div>
    </div>
  );
}
