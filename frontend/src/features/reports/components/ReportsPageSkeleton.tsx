/** Shown while the reports page loads: a grey title, a line and two blocks. */
export function ReportsPageSkeleton() {
  return (
    <div data-testid="reports-loading" aria-busy="true" className="flex animate-pulse flex-col gap-4">
      <div className="h-8 w-48 rounded-md bg-muted" />
      <div className="h-4 w-80 max-w-full rounded-md bg-muted" />
      <div className="grid gap-4 md:grid-cols-2">
        <div className="h-64 rounded-lg bg-muted" />
        <div className="h-64 rounded-lg bg-muted" />
      </div>
    </div>
  );
}
