// The compose wizard's last step: what will be sent, to how many houses.

import type { ComposeContent } from '../model/compose';

export function ReviewStep({ content, selectedCount }: { content: ComposeContent; selectedCount: number }) {
  return (
    <dl className="grid gap-2 text-sm" data-testid="compose-review">
      <div>
        <dt className="inline font-medium">Destinatarios:</dt> <dd className="inline">{selectedCount} residencias</dd>
      </div>
      <div>
        <dt className="inline font-medium">Asunto:</dt> <dd className="inline">{content.subject}</dd>
      </div>
      <div>
        <dt className="inline font-medium">Plantilla:</dt>{' '}
        <dd className="inline">{content.template ? content.template.name : 'Sin plantilla'}</dd>
      </div>
      <div>
        <dt className="font-medium">Vista previa del mensaje</dt>
        <dd>
          <pre className="whitespace-pre-wrap rounded-md border bg-muted p-3 font-mono text-xs">{content.message}</pre>
        </dd>
      </div>
    </dl>
  );
}
