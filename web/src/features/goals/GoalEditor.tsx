'use client';
import { useId, useRef, useState, type FormEvent } from 'react';
import { tr } from '@/lib/i18n';
import type { Goal } from '@/lib/plan';
import { CheckedField, FormActions, Sheet, useFormErrors } from '@/components/ui';
import { usePlan } from '@/features/store';
import { buildGoal, goalFormFor, goalMessages, maxGoalTitleLength, removeGoal, saveGoal, type GoalField, type GoalForm } from './goals';

function MoneyField({ label, value, error, onChange }: { label: string; value: string; error: string | null; onChange: (value: string) => void }) {
  return (
    <CheckedField label={label} error={error}>
      {(a11y) => (
        <span className="rec-money">
          <input type="text" inputMode="decimal" autoComplete="off" maxLength={16} value={value} onChange={(e) => onChange(e.target.value)} {...a11y} />
          <span className="rec-money-unit" aria-hidden>€</span>
        </span>
      )}
    </CheckedField>
  );
}

/** Adds or edits a savings goal. */
export function GoalEditor({ record, close }: { record: Goal | null; close: () => void }) {
  const { plan, update } = usePlan();
  const [form, setForm] = useState<GoalForm>(() => goalFormFor(plan, record));
  const { formRef, errors: fieldErrorsShown, show: showFieldErrors, clear: clearFieldErrors } = useFormErrors<GoalField>();
  const [problem, setProblem] = useState<string | null>(null);
  const busy = useRef(false);
  const noteId = useId();
  const set = (patch: Partial<GoalForm>) => {
    setForm((current) => ({ ...current, ...patch }));
    setProblem(null);
    clearFieldErrors();
  };
  const errorOf = (field: GoalField) => fieldErrorsShown[field] ?? null;

  const submit = async (event: FormEvent<HTMLFormElement>) => {
    event.preventDefault();
    if (busy.current) return;
    const built = buildGoal(plan, record, form);
    if (!built.ok) {
      if (built.field) showFieldErrors({ [built.field]: built.message } as Partial<Record<GoalField, string>>);
      else setProblem(built.message);
      return;
    }
    busy.current = true;
    const saved = await update((current) => saveGoal(current, built.goal));
    busy.current = false;
    if (saved) close();
    else setProblem(goalMessages.failed());
  };

  const remove = async () => {
    if (!record || busy.current || !window.confirm(goalMessages.deleteQuestion())) return;
    busy.current = true;
    const removed = await update((current) => removeGoal(current, record.id));
    busy.current = false;
    if (removed) close();
    else setProblem(tr('Das Sparziel konnte nicht gelöscht werden.', 'The savings goal could not be deleted.'));
  };

  return (
    <Sheet title={record ? tr('Sparziel bearbeiten', 'Edit savings goal') : tr('Sparziel anlegen', 'Add savings goal')} close={close}>
      <form ref={formRef} className="rec-form" onSubmit={submit} noValidate>
        <CheckedField label={tr('Wofür sparst du?', 'What are you saving for?')} error={errorOf('title')} wide>
          {(a11y) => (
            <input type="text" value={form.title} maxLength={maxGoalTitleLength} autoComplete="off" placeholder={tr('z. B. Sommerurlaub', 'e.g. summer holiday')}
              onChange={(e) => set({ title: e.target.value })} {...a11y} />
          )}
        </CheckedField>
        <MoneyField label={tr('Zielbetrag', 'Target amount')} value={form.target} error={errorOf('target')} onChange={(target) => set({ target })} />
        <MoneyField label={tr('Bereits gespart', 'Already saved')} value={form.saved} error={errorOf('saved')} onChange={(saved) => set({ saved })} />
        <CheckedField label={tr('Wo liegt das bereits Gesparte?', 'Where is the money already saved?')} wide>
          {(a11y) => (
            <select value={form.savedLocation} onChange={(e) => set({ savedLocation: e.target.value as GoalForm['savedLocation'] })} {...a11y}>
              <option value="">{tr('Nicht angegeben', 'Not stated')}</option>
              <option value="this-account">{tr('Auf diesem Konto (im Kontostand enthalten)', 'On this account (included in the balance)')}</option>
              <option value="elsewhere">{tr('Auf einem anderen Konto', 'On another account')}</option>
            </select>
          )}
        </CheckedField>
        <CheckedField label={tr('Zieldatum', 'Target date')} error={errorOf('date')}>
          {(a11y) => <input type="date" value={form.targetDate} onChange={(e) => set({ targetDate: e.target.value })} {...a11y} />}
        </CheckedField>
        <MoneyField label={tr('Monatliche Sparrate', 'Monthly saving')} value={form.monthly} error={errorOf('monthly')} onChange={(monthly) => set({ monthly })} />
        <CheckedField label={tr('Priorität', 'Priority')}>
          {(a11y) => (
            <select value={form.priority} onChange={(e) => set({ priority: e.target.value as Goal['priority'] })} {...a11y}>
              <option value="low">{tr('Niedrig', 'Low')}</option>
              <option value="medium">{tr('Mittel', 'Medium')}</option>
              <option value="high">{tr('Hoch', 'High')}</option>
            </select>
          )}
        </CheckedField>
        <div className="rec-check rec-wide">
          <label>
            <input type="checkbox" checked={form.transferEnabled} onChange={(e) => set({ transferEnabled: e.target.checked })} aria-describedby={noteId} />
            <span>{tr('Monatlichen Übertrag vom Hauptkonto einplanen', 'Plan a monthly transfer from the main account')}</span>
          </label>
          <small id={noteId} className="muted">
            {tr('Nur mit dieser Option verringert die Sparrate deinen prognostizierten Kontostand.', 'Only with this option does the saving lower your forecast balance.')}
          </small>
        </div>
        {problem ? <p role="alert" className="rec-field-error rec-wide">{problem}</p> : null}
        <FormActions close={close} onDelete={record ? () => void remove() : undefined} />
      </form>
    </Sheet>
  );
}
