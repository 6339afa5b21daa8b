/** Shown while a page's code loads on its first visit: a grey title, a line and a block. */
export function PageLoading() {
  return (
    <div data-testid="page-loading" aria-busy="true" className="flex animate-pulse flex-col gap-4">
      <div className="h-8 w-48 rounded-md bg-muted" />
      <div className="h-4 w-80 max-w-full rounded-md bg-muted" />
      <div className="h-64 rounded-lg bg-muted" />
    </div>
  );
}
