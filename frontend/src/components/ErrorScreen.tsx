// The error screen: when rendering fails anywhere below it, it shows what went wrong and
// a button that clears the error and renders the application again.

import { Component, type ErrorInfo, type ReactNode } from 'react';
import { AlertTriangle } from 'lucide-react';
import { buttonClasses } from './ui/button';

interface State {
  error: Error | null;
}

export class ErrorScreen extends Component<{ children: ReactNode }, State> {
  state: State = { error: null };

  static getDerivedStateFromError(error: unknown): State {
    return { error: error instanceof Error ? error : new Error(String(error)) };
  }

  componentDidCatch(error: unknown, info: ErrorInfo): void {
    console.error('interface render failed', error, info.componentStack);
  }

  private retry = () => this.setState({ error: null });

  render() {
    const { error } = this.state;
    if (!error) return this.props.children;
    return (
      <div className="flex min-h-screen items-center justify-center bg-background p-6">
        <div className="flex w-full max-w-lg flex-col items-center gap-4 text-center">
          <AlertTriangle className="size-12 text-destructive" aria-hidden="true" />
          <h1 className="text-2xl font-semibold">Algo salió mal</h1>
          <p className="text-muted-foreground">
            Se produjo un error inesperado en la aplicación. Por favor, intentá recargar la página.
          </p>
          <pre className="max-h-40 w-full overflow-auto rounded-md bg-muted p-3 text-left text-xs text-muted-foreground">
            {error.message}
          </pre>
          <button type="button" className={buttonClasses('default')} onClick={this.retry}>
            Reintentar
          </button>
        </div>
      </div>
    );
  }
}
