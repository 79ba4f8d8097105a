'use client';
// The settings button "Kontoauszüge (CSV) importieren": chooses files, routes them and hosts the
// wizard they open. Shows progress while files are read.
import { useRef, useState, type ChangeEvent, type ComponentType } from 'react';
import { tr } from '@/lib/i18n';
import { usePlan } from '@/features/store';
import { routeStatementFiles, type BrokerRoute, type ChosenFile, type ReadBytes, type StatementRoute } from './routing';
import { parseStatementBytesOffThread } from './statementWorker';
import { SingleStatementWizard } from './SingleStatementWizard';
import { MultiStatementWizard } from './MultiStatementWizard';
import './import.css';

export interface StatementImportButtonProps<Result> {
  /** Id of the button, so the page can focus it. */
  buttonId?: string;
  disabled?: boolean;
  /** Shows a success message in the page's status line. */
  say: (message: string) => void;
  /** Shows a failure in the page's status line. */
  fail: (message: string) => void;
  /** The broker import: its recognition and its wizard, which broker exports open instead. */
  broker?: BrokerImport<Result>;
}

export interface BrokerImport<Result> extends BrokerRoute<Result> {
  Wizard: ComponentType<{ fileName: string; parsed: Result; close: () => void; onImported?: (message: string) => void }>;
}

/** Reads a file through FileReader, so large files report their progress. */
const readWithProgress: ReadBytes = (file, progress) => new Promise((resolve, reject) => {
  const reader = new FileReader();
  reader.onprogress = (event) => { if (event.lengthComputable && event.total > 0) progress?.(event.loaded / event.total); };
  reader.onerror = () => reject(reader.error ?? new Error(tr('Die Datei konnte nicht gelesen werden.', 'The file could not be read.')));
  reader.onload = () => resolve(new Uint8Array(reader.result as ArrayBuffer));
  reader.readAsArrayBuffer(file as unknown as Blob);
});

export function StatementImportButton<Result>({ buttonId, disabled, say, fail, broker }: StatementImportButtonProps<Result>) {
  const { plan } = usePlan();
  const input = useRef<HTMLInputElement>(null);
  const [route, setRoute] = useState<StatementRoute<Result> | null>(null);
  const [reading, setReading] = useState<{ done: number; total: number; share: number } | null>(null);

  const onChoose = async (event: ChangeEvent<HTMLInputElement>) => {
    const element = event.target;
    const files: ChosenFile[] = Array.from(element.files ?? []);
    // Emptied at once, so choosing the same file again is a new choice.
    element.value = '';
    if (files.length === 0) return;
    setReading({ done: 0, total: files.length, share: 0 });
    const result = await routeStatementFiles<Result>(files, plan, {
      read: readWithProgress,
      parse: parseStatementBytesOffThread,
      broker,
      progress: (done, total, share) => setReading({ done, total, share }),
    });
    setReading(null);
    if (result.kind === 'message') fail(result.message);
    else if (result.kind !== 'none') setRoute(result);
  };

  const close = () => setRoute(null);
  const done = (message: string) => {
    setRoute(null);
    say(message);
  };
  const percent = reading ? Math.round(((reading.done + (reading.done < reading.total ? reading.share : 0)) / reading.total) * 100) : 0;

  return (
    <>
      <input
        ref={input}
        type="file"
        accept=".csv,text/csv,text/plain"
        multiple
        hidden
        data-testid="statement-import-input"
        title={tr('Mehrere Dateien wählen, um mehrere Konten gemeinsam zu prüfen', 'Choose several files to check several accounts together')}
        onChange={(e) => void onChoose(e)}
      />
      <button
        id={buttonId}
        type="button"
        className="button"
        disabled={disabled}
        // Kept focusable while files are read, so the wizard gives focus back to it when it closes.
        aria-disabled={reading !== null ? true : undefined}
        title={tr('Mehrere Dateien wählen, um mehrere Konten gemeinsam zu prüfen', 'Choose several files to check several accounts together')}
        onClick={() => { if (reading === null) input.current?.click(); }}
      >
        {tr('Kontoauszüge (CSV) importieren', 'Import statements (CSV)')}
      </button>
      {reading ? (
        <span role="status" className="import-reading">
          <progress max={100} value={percent} aria-label={tr('Dateien werden gelesen', 'Reading files')} />
          {reading.total > 1
            ? tr(`${reading.done} von ${reading.total} Dateien gelesen …`, `${reading.done} of ${reading.total} files read …`)
            : tr(`Datei wird gelesen … ${percent} %`, `Reading the file … ${percent}%`)}
        </span>
      ) : null}
      {route?.kind === 'single' ? <SingleStatementWizard name={route.name} read={route.read} done={done} close={close} /> : null}
      {route?.kind === 'multi' ? <MultiStatementWizard files={route.files} done={done} close={close} /> : null}
      {route?.kind === 'broker' && broker ? <broker.Wizard fileName={route.name} parsed={route.result} close={close} onImported={done} /> : null}
    </>
  );
}
