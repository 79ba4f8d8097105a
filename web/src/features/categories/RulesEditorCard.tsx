'use client';
// The settings card for category rules: add, enable, disable and delete rules, preview what they
// change in the planned payments and apply all of it in one plan update.
import { Trash2 } from 'lucide-react';
import { useMemo, useState, type FormEvent } from 'react';
import { ZodError } from 'zod';
import { tr } from '@/lib/i18n';
import { newId } from '@/lib/ids';
import { Field } from '@/components/ui';
import { usePlan } from '@/features/store';
import {
  maxCategoryRules, previewRuleChanges, readCategoryRulesState, saveCategoryRules, type CategoryRule, type RuleDirection,
  type RuleMatchMode,
} from './rules';
import { UnreadableStoredListError } from './storedList';
import {
  appliedMessage, emptyRuleForm, previewListLimit, ruleApplication, ruleFromForm, ruleSummary, type RuleFormFields,
} from './editor';
import './rules-editor.css';

type Message = { text: string; tone: 'ok' | 'error' };

export function RulesEditorCard() {
  const { plan, ready, update } = usePlan();
  const [initial] = useState(() => readCategoryRulesState());
  const [rules, setRules] = useState<CategoryRule[]>(initial.rules);
  const [unreadable, setUnreadable] = useState(initial.message);
  const [form, setForm] = useState<RuleFormFields>(emptyRuleForm);
  const [previewOpen, setPreviewOpen] = useState(false);
  const [message, setMessage] = useState<Message | null>(null);
  /** The list a refused save would have stored, offered for replacing an unreadable stored list. */
  const [blocked, setBlocked] = useState<CategoryRule[] | null>(null);
  const [busy, setBusy] = useState(false);

  const changes = useMemo(() => previewRuleChanges(plan, rules), [plan, rules]);

  /** Stores the list; only a stored list becomes the card's list. */
  const store = (next: CategoryRule[], success: string | null, replaceUnreadable = false): boolean => {
    try {
      const saved = saveCategoryRules(next, { replaceUnreadable });
      setRules(saved);
      setUnreadable(null);
      setBlocked(null);
      setMessage(success ? { text: success, tone: 'ok' } : null);
      return true;
    } catch (error) {
      if (error instanceof UnreadableStoredListError) setBlocked(next);
      const text = error instanceof ZodError
        ? tr('Die Regeln konnten nicht gespeichert werden.', 'The rules could not be saved.')
        : error instanceof Error ? error.message : String(error);
      setMessage({ text, tone: 'error' });
      return false;
    }
  };

  const addRule = (event: FormEvent<HTMLFormElement>) => {
    event.preventDefault();
    const built = ruleFromForm(form, newId());
    if (built.error !== undefined) {
      setMessage({ text: built.error, tone: 'error' });
      return;
    }
    if (rules.length >= maxCategoryRules) {
      setMessage({
        text: tr(`Es können höchstens ${maxCategoryRules} Regeln gespeichert werden.`, `At most ${maxCategoryRules} rules can be saved.`),
        tone: 'error',
      });
      return;
    }
    if (store([...rules, built.rule], tr('Regel lokal gespeichert.', 'Rule saved on this device.'))) {
      setForm((f) => ({ ...f, pattern: '', setCategory: '', renameTitle: '', name: '' }));
    }
  };

  const apply = async () => {
    if (busy || changes.length === 0) return;
    const application = ruleApplication(rules);
    setBusy(true);
    const ok = await update(application.transform, { source: 'settings' });
    setBusy(false);
    if (!ok) return;
    setPreviewOpen(false);
    setMessage({ text: appliedMessage(application.applied()), tone: 'ok' });
  };

  const set = <K extends keyof RuleFormFields>(key: K, value: RuleFormFields[K]) => setForm((f) => ({ ...f, [key]: value }));

  return (
    <section id="regeln" className="rec-card settings-card rules-card" aria-labelledby="regeln-title">
      <h2 id="regeln-title">{tr('Automatisch sortieren', 'Sort automatically')}</h2>
      <p className="muted">
        {tr(
          'Sag der App einmal, wohin etwas gehört, z. B. „Stadtwerke“ → Strom. Danach sortiert sie es immer so. Du siehst vorher, was sich ändert, und bestätigst es.',
          'Tell the app once where something belongs, e.g. “Stadtwerke” → electricity. It then always sorts it that way. You see beforehand what changes and confirm it.',
        )}
      </p>
      {unreadable ? <p role="alert" className="settings-form-error">{unreadable}</p> : null}

      <form className="settings-form" onSubmit={addRule} noValidate>
        <div className="settings-form-row">
          <Field label={tr('Suchbegriff (z. B. REWE, DB Fernverkehr)', 'Search term (e.g. REWE, DB Fernverkehr)')}>
            <input type="text" maxLength={120} autoComplete="off" placeholder="REWE" value={form.pattern} onChange={(e) => set('pattern', e.target.value)} />
          </Field>
          <Field label={tr('Vergleichsart', 'Match')}>
            <select value={form.matchMode} onChange={(e) => set('matchMode', e.target.value as RuleMatchMode)}>
              <option value="contains">{tr('Enthält', 'Contains')}</option>
              <option value="startsWith">{tr('Beginnt mit', 'Starts with')}</option>
              <option value="exact">{tr('Exakter Name', 'Exact name')}</option>
            </select>
          </Field>
          <Field label={tr('Richtung', 'Direction')}>
            <select value={form.direction} onChange={(e) => set('direction', e.target.value as RuleDirection)}>
              <option value="any">{tr('Alle Zahlungen', 'All payments')}</option>
              <option value="expense">{tr('Nur Ausgaben', 'Expenses only')}</option>
              <option value="income">{tr('Nur Einnahmen', 'Income only')}</option>
            </select>
          </Field>
        </div>
        <div className="settings-form-row">
          <Field label={tr('Zielkategorie', 'Target category')}>
            <input type="text" maxLength={80} autoComplete="off" placeholder="Lebensmittel" value={form.setCategory} onChange={(e) => set('setCategory', e.target.value)} />
          </Field>
          <Field label={tr('Titel bereinigen (optional)', 'Clean up title (optional)')}>
            <input type="text" maxLength={120} autoComplete="off" placeholder={tr('z. B. REWE Supermarkt', 'e.g. REWE Supermarkt')} value={form.renameTitle} onChange={(e) => set('renameTitle', e.target.value)} />
          </Field>
          <Field label={tr('Regelname (optional)', 'Rule name (optional)')}>
            <input type="text" maxLength={80} autoComplete="off" placeholder={tr('Supermarkt-Regel', 'Supermarket rule')} value={form.name} onChange={(e) => set('name', e.target.value)} />
          </Field>
        </div>
        <div className="settings-actions">
          <button type="submit" className="button primary">{tr('Regel hinzufügen', 'Add rule')}</button>
          {blocked ? (
            <button type="button" className="button ghost" onClick={() => store(blocked, tr('Regel lokal gespeichert.', 'Rule saved on this device.'), true)}>
              {tr('Gespeicherte Regeln ersetzen', 'Replace stored rules')}
            </button>
          ) : null}
        </div>
      </form>

      {message ? (
        <p role={message.tone === 'ok' ? 'status' : 'alert'} className={message.tone === 'ok' ? 'rules-message' : 'settings-form-error'}>
          {message.text}
        </p>
      ) : null}

      {rules.length ? (
        <div className="rules-list">
          <h3>{tr('Gespeicherte Kategorieregeln', 'Saved category rules')}</h3>
          <ul>
            {rules.map((rule) => (
              <li key={rule.id}>
                <div className="rules-text">
                  <strong>{rule.name}</strong>
                  <span className="muted">{ruleSummary(rule)}</span>
                </div>
                <label className="settings-check">
                  <input
                    type="checkbox"
                    checked={rule.enabled}
                    onChange={(e) => store(rules.map((r) => (r.id === rule.id ? { ...r, enabled: e.target.checked } : r)), null)}
                  />
                  <span>{tr('Aktiv', 'Active')}</span>
                </label>
                <button
                  type="button"
                  className="button ghost small icon"
                  aria-label={tr(`Regel ${rule.name} löschen`, `Delete rule ${rule.name}`)}
                  onClick={() => store(rules.filter((r) => r.id !== rule.id), null)}
                >
                  <Trash2 size={16} aria-hidden />
                </button>
              </li>
            ))}
          </ul>
        </div>
      ) : null}

      {changes.length > 0 ? (
        <div className="settings-actions">
          <button type="button" className="button" aria-expanded={previewOpen} disabled={!ready} onClick={() => setPreviewOpen((o) => !o)}>
            {tr(`Vorschau (${changes.length} Treffer)`, `Preview (${changes.length} matches)`)}
          </button>
        </div>
      ) : null}
      {previewOpen && changes.length > 0 ? (
        <div className="rules-preview" role="region" aria-labelledby="regeln-preview-title">
          <h3 id="regeln-preview-title">{tr(`Vorschau (${changes.length} Änderungen)`, `Preview (${changes.length} changes)`)}</h3>
          <ul>
            {changes.slice(0, previewListLimit).map((change) => (
              <li key={change.eventId}>
                <span>
                  {change.currentTitle}
                  {change.nextTitle !== change.currentTitle ? ` → ${change.nextTitle}` : ''}
                </span>
                <span className="muted">
                  {change.currentCategory} → <strong>{change.nextCategory}</strong> ({change.ruleName})
                </span>
              </li>
            ))}
          </ul>
          <div className="settings-actions">
            <button type="button" className="button primary" disabled={busy || !ready} aria-busy={busy} onClick={() => void apply()}>
              {tr(`${changes.length} Änderungen übernehmen`, `Apply ${changes.length} changes`)}
            </button>
            <button type="button" className="button ghost" onClick={() => setPreviewOpen(false)}>{tr('Abbrechen', 'Cancel')}</button>
          </div>
        </div>
      ) : null}
    </section>
  );
}
