'use client';
import './calendar.css';
import { useMemo, useState } from 'react';
import { todayBerlin } from '@/lib/dates';
import { tr } from '@/lib/i18n';
import { nowTimestamp } from '@/lib/plan';
import { usePlan } from '@/features/store';
import {
  dismissSuggestion, findSuggestions, maxSuggestionName, planSuggestion, readDismissedSuggestions, suggestionAccountProblem, suggestionHash,
  suggestionText, type Suggestion,
} from './suggestions';

/** Regular payments found in the bookings that the plan does not hold yet; nothing without any. */
export function RecurringSuggestions() {
  const { plan, update } = usePlan();
  const today = todayBerlin();
  const [dismissed, setDismissed] = useState(() => readDismissedSuggestions());
  const [names, setNames] = useState<Record<string, string>>({});
  const [problems, setProblems] = useState<Record<string, string>>({});
  const [status, setStatus] = useState('');
  const [busy, setBusy] = useState(false);
  const suggestions = useMemo(() => findSuggestions(plan, today, dismissed), [plan, today, dismissed]);

  if (suggestions.length === 0) return status ? <p role="status" className="suggestions-status rec-positive">{status}</p> : null;

  const plan_ = async (s: Suggestion) => {
    if (busy) return;
    const problem = suggestionAccountProblem(plan, s);
    if (problem) {
      setProblems((p) => ({ ...p, [s.key]: problem }));
      return;
    }
    setBusy(true);
    const title = (names[s.key] ?? '').trim().slice(0, maxSuggestionName) || s.title;
    const ok = await update((current) => planSuggestion(current, s, names[s.key] ?? '', today, nowTimestamp()));
    setBusy(false);
    if (ok) setStatus(tr(`„${title}“ ist jetzt eingeplant.`, `“${title}” is now in your plan.`));
    else setProblems((p) => ({ ...p, [s.key]: tr('Das konnte nicht gespeichert werden.', 'This could not be saved.') }));
  };

  const hide = (s: Suggestion) => {
    setDismissed(dismissSuggestion(suggestionHash(s.accountId, s.id), dismissed));
  };

  return (
    <section className="rec-card suggestions-card" aria-labelledby="suggestions-title">
      <h2 id="suggestions-title">{tr(`In deinen Buchungen gefunden (${suggestions.length})`, `Found in your bookings (${suggestions.length})`)}</h2>
      <p className="muted">
        {tr(
          'Diese Zahlungen kommen regelmäßig vor, stehen aber noch nicht in deinem Plan. Nichts wird übernommen, bevor du es bestätigst.',
          'These payments come up regularly but are not in your plan yet. Nothing is applied before you confirm.',
        )}
      </p>
      {status ? <p role="status" className="suggestions-status rec-positive">{status}</p> : null}
      <ul className="suggestions-list">
        {suggestions.map((s) => {
          const text = suggestionText(plan, s);
          const name = names[s.key] ?? '';
          return (
            <li key={s.key}>
              <div className="suggestion-text">
                <strong>{text.headline}</strong>
                <span className="muted">{text.text}</span>
                {s.needsName ? (
                  <input type="text" value={name} maxLength={maxSuggestionName} aria-label={tr('Wofür ist das?', 'What is this for?')}
                    placeholder={tr('Wofür? z. B. Claude', 'What for? e.g. Claude')}
                    onChange={(e) => { setNames((n) => ({ ...n, [s.key]: e.target.value })); setProblems((p) => ({ ...p, [s.key]: '' })); }} />
                ) : null}
                {problems[s.key] ? <span role="alert" className="rec-field-error">{problems[s.key]}</span> : null}
              </div>
              <div className="suggestion-actions">
                <button type="button" className="button small primary" disabled={busy || (s.needsName && name.trim() === '')} onClick={() => void plan_(s)}>{text.planLabel}</button>
                <button type="button" className="button small ghost" onClick={() => hide(s)}>{text.hideLabel}</button>
              </div>
            </li>
          );
        })}
      </ul>
    </section>
  );
}
