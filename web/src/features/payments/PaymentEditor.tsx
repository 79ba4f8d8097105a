'use client';
import { useId, useRef, useState, type FormEvent } from 'react';
import { tr } from '@/lib/i18n';
import type { PlanDate } from '@/lib/dates';
import type { CustomRecurrence, PlanEvent, RecurrenceType } from '@/lib/plan';
import { accountOptions, CheckedField, defaultCategories, FormActions, recurrenceLabels, Sheet, useFormErrors } from '@/components/ui';
import { usePlan } from '@/features/store';
import { buildPayment, maxNoteLength, maxTitleLength, paymentFormFor, paymentMessages, removePayment, savePayment, type PaymentField, type PaymentForm } from './editor';

const recurrences: readonly RecurrenceType[] = ['once', 'daily', 'weekly', 'monthly', 'quarterly', 'yearly', 'custom'];
const unitTexts: Record<CustomRecurrence['unit'], readonly [string, string]> = {
  days: ['Tage', 'Days'], weeks: ['Wochen', 'Weeks'], months: ['Monate', 'Months'], years: ['Jahre', 'Years'],
};

export interface PaymentEditorProps {
  record: PlanEvent | null;
  date: PlanDate;
  close: () => void;
}

/** Adds or edits a planned payment. */
export function PaymentEditor({ record, date, close }: PaymentEditorProps) {
  const { plan, update } = usePlan();
  const [form, setForm] = useState<PaymentForm>(() => paymentFormFor(record, date));
  const { formRef, errors: fieldErrorsShown, show: showFieldErrors, clear: clearFieldErrors } = useFormErrors<PaymentField>();
  const [problem, setProblem] = useState<string | null>(null);
  const busy = useRef(false);
  const listId = useId();
  const options = accountOptions(plan);

  const set = (patch: Partial<PaymentForm>) => {
    setForm((current) => ({ ...current, ...patch }));
    setProblem(null);
    clearFieldErrors();
  };
  const errorOf = (field: PaymentField) => fieldErrorsShown[field] ?? null;

  const submit = async (event: FormEvent<HTMLFormElement>) => {
    event.preventDefault();
    if (busy.current) return;
    const built = buildPayment(plan, record, form);
    if (!built.ok) {
      if (built.field) showFieldErrors({ [built.field]: built.message } as Partial<Record<PaymentField, string>>);
      else setProblem(built.message);
      return;
    }
    busy.current = true;
    const saved = await update((current) => savePayment(current, built.event, !record));
    busy.current = false;
    if (saved) close();
    else setProblem(paymentMessages.failed());
  };

  const remove = async () => {
    if (!record || busy.current) return;
    if (!window.confirm(paymentMessages.deleteQuestion())) return;
    busy.current = true;
    const removed = await update((current) => removePayment(current, record.id));
    busy.current = false;
    if (removed) close();
    else setProblem(tr('Die Zahlung konnte nicht gelöscht werden.', 'The payment could not be deleted.'));
  };

  const income = form.direction === 'income';
  return (
    <Sheet title={record ? tr('Zahlung bearbeiten', 'Edit payment') : tr('Zahlung hinzufügen', 'Add payment')} close={close}>
      <form ref={formRef} className="rec-form payment-form" onSubmit={submit} noValidate>
        <div className="rec-wide payment-direction" role="group" aria-label={tr('Richtung', 'Direction')}>
          <button type="button" aria-pressed={!income} onClick={() => set({ direction: 'expense' })}>{tr('Ausgabe', 'Expense')}</button>
          <button type="button" aria-pressed={income} onClick={() => set({ direction: 'income' })}>{tr('Einnahme', 'Income')}</button>
        </div>
        <CheckedField label={tr('Bezeichnung', 'Name')} error={errorOf('title')} wide>
          {(a11y) => (
            <input type="text" name="title" value={form.title} maxLength={maxTitleLength} autoComplete="off"
              placeholder={income ? tr('z. B. Gehalt', 'e.g. salary') : tr('z. B. Miete', 'e.g. rent')}
              onChange={(e) => set({ title: e.target.value })} {...a11y} />
          )}
        </CheckedField>
        <CheckedField label={tr('Betrag', 'Amount')} error={errorOf('amount')}>
          {(a11y) => (
            <span className="rec-money">
              <input type="text" name="amount" inputMode="decimal" autoComplete="off" maxLength={16} value={form.amount}
                title={tr('Betrag in Euro, z. B. 12,50 oder 1.234,00', 'Amount in euros, e.g. 12.50 or 1,234.00')}
                onChange={(e) => set({ amount: e.target.value })} {...a11y} />
              <span className="rec-money-unit" aria-hidden>€</span>
            </span>
          )}
        </CheckedField>
        <CheckedField label={tr('Erste Zahlung', 'First payment')} error={errorOf('start')}>
          {(a11y) => <input type="date" name="start" value={form.start} onChange={(e) => set({ start: e.target.value })} {...a11y} />}
        </CheckedField>
        <CheckedField label={tr('Wiederholung', 'Repeats')}>
          {(a11y) => (
            <select name="recurrence" value={form.recurrence} onChange={(e) => set({ recurrence: e.target.value as RecurrenceType })} {...a11y}>
              {recurrences.map((r) => <option key={r} value={r}>{recurrenceLabels[r]}</option>)}
            </select>
          )}
        </CheckedField>
        {form.recurrence === 'custom' ? (
          <>
            <CheckedField label={tr('Alle', 'Every')} error={errorOf('interval')}>
              {(a11y) => <input type="number" name="interval" min={1} max={999} step={1} value={form.interval} onChange={(e) => set({ interval: e.target.value })} {...a11y} />}
            </CheckedField>
            <CheckedField label={tr('Zeiteinheit', 'Unit')}>
              {(a11y) => (
                <select name="unit" value={form.unit} onChange={(e) => set({ unit: e.target.value as CustomRecurrence['unit'] })} {...a11y}>
                  {(Object.keys(unitTexts) as CustomRecurrence['unit'][]).map((u) => <option key={u} value={u}>{tr(...unitTexts[u])}</option>)}
                </select>
              )}
            </CheckedField>
          </>
        ) : null}
        {options.length > 1 ? (
          <CheckedField label={tr('Konto', 'Account')}>
            {(a11y) => (
              <select name="account" value={form.account && options.some((o) => o.id === form.account) ? form.account : plan.account.id}
                onChange={(e) => set({ account: e.target.value })} {...a11y}>
                {options.map((o) => <option key={o.id} value={o.id}>{o.label}</option>)}
              </select>
            )}
          </CheckedField>
        ) : null}
        <CheckedField label={tr('Kategorie', 'Category')} error={errorOf('category')}>
          {(a11y) => <input type="text" name="category" list={listId} autoComplete="off" value={form.category} onChange={(e) => set({ category: e.target.value })} {...a11y} />}
        </CheckedField>
        <datalist id={listId}>{defaultCategories.map((c) => <option key={c} value={c} />)}</datalist>
        {form.recurrence !== 'once' ? (
          <CheckedField label={tr('Letzte Zahlung (optional)', 'Last payment (optional)')} error={errorOf('end')}>
            {(a11y) => <input type="date" name="end" value={form.end} onChange={(e) => set({ end: e.target.value })} {...a11y} />}
          </CheckedField>
        ) : null}
        <CheckedField label={tr('Betragsart', 'Amount type')}>
          {(a11y) => (
            <select name="confidence" value={form.confidence} onChange={(e) => set({ confidence: e.target.value as PaymentForm['confidence'] })} {...a11y}>
              <option value="confirmed">{tr('Fester Betrag', 'Fixed amount')}</option>
              <option value="estimated">{tr('Geschätzter Betrag', 'Estimated amount')}</option>
            </select>
          )}
        </CheckedField>
        <CheckedField label={tr('Notiz (optional)', 'Note (optional)')} error={errorOf('note')} wide>
          {(a11y) => <textarea name="note" rows={2} maxLength={maxNoteLength} value={form.note} onChange={(e) => set({ note: e.target.value })} {...a11y} />}
        </CheckedField>
        {problem ? <p role="alert" className="rec-field-error rec-wide">{problem}</p> : null}
        <FormActions close={close} onDelete={record ? () => void remove() : undefined} />
      </form>
    </Sheet>
  );
}
