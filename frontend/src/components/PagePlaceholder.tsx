// What a route shows until its page is built: the page's name as a heading.

export function PagePlaceholder({ title }: { title: string }) {
  return (
    <section aria-labelledby="page-title" className="flex flex-col gap-2">
      <h2 id="page-title" className="text-2xl font-semibold tracking-tight">
        {title}
      </h2>
    </section>
  );
}
