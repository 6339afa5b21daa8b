// The workbook's drop zone, which also opens the file chooser, and the chosen file with
// its size and the button that clears it.

import { useId, useRef, type DragEvent } from 'react';
import { FileSpreadsheet, Upload, X } from 'lucide-react';
import { Button } from '../../../components/ui/button';
import { cn } from '../../../lib/cn';
import type { ChosenFile } from '../model/importForm';

export interface WorkbookDropProps {
  file: ChosenFile | null;
  dragOver: boolean;
  onDragOver: (over: boolean) => void;
  onChoose: (file: File | undefined) => void;
  onClear: () => void;
}

export function WorkbookDrop({ file, dragOver, onDragOver, onChoose, onClear }: WorkbookDropProps) {
  const input = useRef<HTMLInputElement | null>(null);
  const id = useId();
  const onDrop = (e: DragEvent<HTMLDivElement>) => {
    e.preventDefault();
    onDragOver(false);
    onChoose(e.dataTransfer.files?.[0]);
  };
  const clear = () => {
    onClear();
    if (input.current) input.current.value = '';
  };

  return (
    <div className="flex flex-col gap-2">
      <span id={`${id}-label`} className="text-sm font-medium">
        Archivo Excel
      </span>
      {/* Named by the field's label and all that it reads, so that the name holds its words. */}
      <div
        role="button"
        tabIndex={0}
        aria-labelledby={`${id}-label ${id}-text ${id}-hint`}
        className={cn(
          'flex cursor-pointer flex-col items-center gap-2 rounded-lg border-2 border-dashed p-6 text-center text-sm',
          dragOver ? 'border-primary bg-primary/5' : 'border-border',
        )}
        onClick={() => input.current?.click()}
        // As a button: Enter opens the chooser as it goes down, Space as it comes up
        // (its going down would scroll the page).
        onKeyDown={(e) => {
          if (e.key === 'Enter') {
            e.preventDefault();
            input.current?.click();
          } else if (e.key === ' ') {
            e.preventDefault();
          }
        }}
        onKeyUp={(e) => {
          if (e.key === ' ') {
            e.preventDefault();
            input.current?.click();
          }
        }}
        onDragOver={(e) => {
          e.preventDefault();
          onDragOver(true);
        }}
        onDragLeave={() => onDragOver(false)}
        onDrop={onDrop}
      >
        <Upload className="size-6 text-muted-foreground" aria-hidden />
        <p id={`${id}-text`}>{dragOver ? 'Suelta el archivo aquí' : 'Arrastra tu archivo Excel aquí o haz clic para buscar'}</p>{' '}
        <p id={`${id}-hint`} className="text-xs text-muted-foreground">
          Solo archivos <code>.xlsx</code> de hasta 10MB
        </p>
        <input
          ref={input}
          type="file"
          accept=".xlsx"
          className="hidden"
          data-testid="import-file"
          onChange={(e) => onChoose(e.target.files?.[0])}
        />
      </div>
      {file && (
        <div className="flex items-center gap-3 rounded-md border border-border p-3 text-sm">
          <FileSpreadsheet className="size-5 text-primary" aria-hidden />
          <span className="flex-1 truncate">{file.name}</span>
          <span className="text-muted-foreground">{(file.size / (1024 * 1024)).toFixed(2)} MB</span>
          <Button type="button" size="icon" variant="ghost" aria-label="Quitar archivo" onClick={clear}>
            <X className="size-4" />
          </Button>
        </div>
      )}
    </div>
  );
}
