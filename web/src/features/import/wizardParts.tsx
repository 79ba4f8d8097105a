'use client';
// Small pieces the statement wizards share.
import { tr } from '@/lib/i18n';
import { formatAmount } from '@/lib/format';

/** Rows per page of the wizards' booking lists; counts and choices always cover all rows. */
export const bookingPageSize = 50;

export function StepList({ steps, current }: { steps: readonly string[]; current: number }) {
  return (
    <ol className="import-steps">
      {steps.map((label, i) => (
        <li key={label} aria-current={i + 1 === current ? 'step' : undefined} data-done={i + 1 < current ? '' : undefined}>
          <span className="import-step-number" aria-hidden>{i + 1}</span>
          {label}
        </li>
      ))}
    </ol>
  );
}

/** An amount with "+" before credits and the format's minus before debits, coloured by its sign. */
export function SignedAmount({ cents }: { cents: number }) {
  return (
    <span className={cents < 0 ? 'import-amount negative' : 'import-amount positive'}>
      {cents > 0 ? '+' : ''}
      {formatAmount(cents)}
    </span>
  );
}

export const planChangedMessage = () => tr(
  'Der Plan wurde inzwischen geändert (z. B. in einem anderen Fenster). Es wurde nichts ersetzt – bitte noch einmal versuchen.',
  'The plan was changed in the meantime (e.g. in another window). Nothing was replaced – please try again.',
);

/** The failure line and the Cancel/Back, Next/confirm row under a statement wizard's steps. */
export function WizardActions({ step, lastStep, setStep, close, failure, nextDisabled, confirmDisabled, confirmLabel, busy, onConfirm }: {
  step: number;
  lastStep: number;
  setStep: (step: number) => void;
  close: () => void;
  failure: string;
  nextDisabled?: boolean;
  confirmDisabled: boolean;
  confirmLabel: string;
  busy: boolean;
  onConfirm: () => void;
}) {
  return (
    <>
      {failure ? <p role="alert" className="settings-form-error">{failure}</p> : null}
      <div className="rec-actions">
        {step === 1 ? (
          <button type="button" className="button ghost" onClick={close}>{tr('Abbrechen', 'Cancel')}</button>
        ) : (
          <button type="button" className="button ghost" onClick={() => setStep(step - 1)}>{tr('Zurück', 'Back')}</button>
        )}
        <span className="rec-actions-spacer" />
        {step < lastStep ? (
          <button type="button" className="button primary" disabled={nextDisabled} onClick={() => setStep(step + 1)}>{tr('Weiter', 'Next')}</button>
        ) : (
          <button type="button" className="button primary" disabled={confirmDisabled} onClick={onConfirm}>
            {busy ? tr('Wird importiert …', 'Importing …') : confirmLabel}
          </button>
        )}
      </div>
    </>
  );
}
