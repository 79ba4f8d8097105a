'use client';
// The dialogs of the bank flows that the real card and the demo share in form: choosing an
// institution and giving a read-only consent.
import { AlertTriangle, Check, ShieldOff } from 'lucide-react';
import { useEffect, useId, useRef, useState, type ReactNode } from 'react';
import { tr } from '@/lib/i18n';
import { Modal } from '@/components/ui';
import { bankAccessLimits, bankDataScopes } from './errors';
import type { Institution } from './provider';

export const consentChoices = [30, 90, 180] as const;
export const defaultConsentDays = 90;

/**
 * The consent lengths offered for an institution and the length sent for a choice: both capped
 * at its longest consent (90 days when it names none).
 */
export function consentOffer(institution: Pick<Institution, 'maxConsentDays'>, chosen: number): { choices: number[]; sent: number } {
  const max = institution.maxConsentDays > 0 ? institution.maxConsentDays : 90;
  return { choices: consentChoices.filter((d) => d <= max), sent: Math.min(chosen, max) };
}

export interface InstitutionSearchProps {
  title: string;
  fieldLabel: string;
  placeholder: string;
  hint: string;
  emptyText: string;
  errorText: string;
  /** Milliseconds between the last change and the search; 0 searches at once. */
  delayMs: number;
  limit: number;
  search: (query: string) => Promise<Institution[]>;
  detail: (institution: Institution) => string;
  onChoose: (institution: Institution) => void;
  close: () => void;
}

export function InstitutionSearch(props: InstitutionSearchProps) {
  const { search, delayMs, limit } = props;
  const [query, setQuery] = useState('Sparkasse');
  const [state, setState] = useState<{ loading: boolean; hits: Institution[]; failed: boolean }>({ loading: true, hits: [], failed: false });
  const listId = useId();
  const latest = useRef(0);

  useEffect(() => {
    const run = ++latest.current;
    const go = () => {
      setState((s) => ({ ...s, loading: true }));
      search(query.trim()).then(
        (hits) => { if (latest.current === run) setState({ loading: false, hits: hits.slice(0, limit), failed: false }); },
        () => { if (latest.current === run) setState({ loading: false, hits: [], failed: true }); },
      );
    };
    if (delayMs <= 0) {
      go();
      return () => { latest.current += 1; };
    }
    const timer = setTimeout(go, delayMs);
    // A newer change or closing the dialog cancels the pending search and drops its answer.
    return () => { clearTimeout(timer); latest.current += 1; };
  }, [query, search, delayMs, limit]);

  return (
    <Modal open onClose={props.close} title={props.title}>
      <label className="rec-field">
        <span className="rec-field-label">{props.fieldLabel}</span>
        <input type="search" value={query} placeholder={props.placeholder} aria-controls={listId} autoComplete="off"
          onChange={(event) => setQuery(event.target.value)} />
      </label>
      <p className="bank-hint">{props.hint}</p>
      <div id={listId} className="bank-institutions" aria-live="polite" aria-busy={state.loading || undefined}>
        {state.loading ? (
          <p className="bank-hint">{tr('Lade Bankenverzeichnis …', 'Loading bank directory …')}</p>
        ) : state.failed ? (
          <p className="bank-error-text" role="alert">{props.errorText}</p>
        ) : state.hits.length === 0 ? (
          <p className="bank-hint">{props.emptyText}</p>
        ) : (
          <ul>
            {state.hits.map((institution) => (
              <li key={institution.id}>
                <button type="button" className="bank-institution" onClick={() => props.onChoose(institution)}>
                  <strong>{institution.name}</strong>
                  <span>{props.detail(institution)}</span>
                </button>
              </li>
            ))}
          </ul>
        )}
      </div>
    </Modal>
  );
}

export interface ConsentDialogProps {
  title: string;
  institution: Institution;
  chip?: string;
  limitsHeading: string;
  choiceLabel: string;
  hint: string;
  submitLabel: string;
  busy: boolean;
  children?: ReactNode;
  onSubmit: (consentDays: number) => void;
  close: () => void;
}

export function ConsentDialog({ title, institution, chip, limitsHeading, choiceLabel, hint, submitLabel, busy, children, onSubmit, close }: ConsentDialogProps) {
  const [days, setDays] = useState<number>(defaultConsentDays);
  const { choices, sent } = consentOffer(institution, days);
  const choiceId = useId();
  return (
    <Modal open onClose={close} className="wide" title={title}>
      {chip ? <span className="bank-chip bank-chip-demo">{chip}</span> : null}
      <div className="bank-consent">
        <div>
          <h3>{tr('VELLANORDA darf lesen', 'VELLANORDA may read')}</h3>
          <ul className="bank-consent-list">
            {bankDataScopes.map((s) => (
              <li key={s.key}><Check size={15} aria-hidden className="bank-ok-icon" />{`${s.label} – ${s.detail}`}</li>
            ))}
          </ul>
        </div>
        <div>
          <h3>{limitsHeading}</h3>
          <ul className="bank-consent-list">
            {bankAccessLimits.map((text) => (
              <li key={text}><ShieldOff size={15} aria-hidden className="bank-no-icon" />{text}</li>
            ))}
          </ul>
        </div>
      </div>
      {institution.limitations.map((text) => (
        <p key={text} className="bank-warn-text"><AlertTriangle size={15} aria-hidden /> {text}</p>
      ))}
      {children}
      <label className="rec-field" htmlFor={choiceId}>
        <span className="rec-field-label">{choiceLabel}</span>
        <select id={choiceId} value={choices.includes(days) ? days : ''} disabled={choices.length === 0} onChange={(event) => setDays(Number(event.target.value))}>
          {choices.map((d) => <option key={d} value={d}>{tr(`${d} Tage`, `${d} days`)}</option>)}
        </select>
      </label>
      <p className="bank-hint">{hint}</p>
      <div className="rec-actions">
        <span className="rec-actions-spacer" />
        <button type="button" className="button ghost" onClick={close}>{tr('Abbrechen', 'Cancel')}</button>
        <button type="button" className="button primary" disabled={busy} onClick={() => onSubmit(sent)}>{submitLabel}</button>
      </div>
    </Modal>
  );
}
