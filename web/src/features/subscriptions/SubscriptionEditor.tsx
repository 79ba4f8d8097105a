'use client';
import { Trash2 } from 'lucide-react';
import { useRef, useState, type FormEvent, type ReactNode } from 'react';
import { tr } from '@/lib/i18n';
import { billingPlatforms, subscriptionPurposes, type BillingFrequency, type Subscription, type SubscriptionStatus } from '@/lib/plan';
import type { UpdateMeta } from '@/lib/store';
import { accountOptions, CheckedField, FormActions, recurrenceLabels, Sheet, useFormErrors, type CheckedProps } from '@/components/ui';
import { usePlan } from '@/features/store';
import { billingPlatformLabels, purposeLabels } from '@/features/merchants';
import {
  applyCatalogue, buildSubscription, catalogueHint, maxDescriptionLength, maxManageUrlLength, maxServiceNameLength, newPhaseRow,
  removeSubscription, saveSubscription, subscriptionFormFor, subscriptionMessages, type PhaseRow, type SubscriptionField,
  type SubscriptionForm, type SubscriptionPrefill,
} from './editor';
import { importanceLabels, statusLabels, usageLabels, type Importance, type Usage } from './labels';
import './subscriptions.css';

const frequencies: readonly BillingFrequency[] = ['weekly', 'monthly', 'quarterly', 'yearly'];
const statuses: readonly SubscriptionStatus[] = ['active', 'paused', 'cancelled'];
const capitalised = (text: string) => text.charAt(0).toUpperCase() + text.slice(1);

export interface SubscriptionEditorProps {
  record: Subscription | null;
  prefill?: SubscriptionPrefill | null;
  /** Handed to the plan update, so that the activity log names the source. */
  meta?: UpdateMeta | null;
  close: () => void;
}

function Section({ title, open, onToggle, children }: { title: string; open: boolean; onToggle: (open: boolean) => void; children: ReactNode }) {
  return (
    <details className="rec-wide sub-section" open={open} onToggle={(e) => onToggle((e.currentTarget as HTMLDetailsElement).open)}>
      <summary>{title}</summary>
      <div className="rec-form sub-section-body">{children}</div>
    </details>
  );
}

function TextField({ label, value, onChange, error, wide, type = 'text', ...rest }: {
  label: string; value: string; onChange: (v: string) => void; error?: string | null; wide?: boolean; type?: string;
  maxLength?: number; placeholder?: string; min?: number; max?: number; inputMode?: 'decimal' | 'numeric';
}) {
  return (
    <CheckedField label={label} error={error} wide={wide}>
      {(a11y: CheckedProps) => <input type={type} value={value} autoComplete="off" onChange={(e) => onChange(e.target.value)} {...rest} {...a11y} />}
    </CheckedField>
  );
}

function MoneyText({ label, value, onChange, error }: { label: string; value: string; onChange: (v: string) => void; error?: string | null }) {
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

/** The one dialog that creates and edits subscriptions. */
export function SubscriptionEditor({ record, prefill = null, meta = null, close }: SubscriptionEditorProps) {
  const { plan, update } = usePlan();
  const [form, setForm] = useState<SubscriptionForm>(() => subscriptionFormFor(plan, record, prefill));
  const { formRef, errors: fieldErrorsShown, show: showFieldErrors, clear: clearFieldErrors } = useFormErrors<SubscriptionField>();
  const [problem, setProblem] = useState<string | null>(null);
  const [termsOpen, setTermsOpen] = useState(() => !!record && !!(record.contractStartDate || record.minimumContractEndDate
    || record.cancellationNoticeDays !== null || record.cancellationDeadline || record.notes));
  const [classOpen, setClassOpen] = useState(() => !!record && !!(record.description || record.billingPlatform || record.manageUrl
    || Object.values(record.classification ?? {}).some((v) => v !== null && v !== undefined)));
  const [phasesOpen, setPhasesOpen] = useState(() => (record?.pricePhases ?? []).length > 0);
  const busy = useRef(false);
  const options = accountOptions(plan);
  const hint = catalogueHint(form);

  const set = (patch: Partial<SubscriptionForm>) => {
    setForm((current) => ({ ...current, ...patch }));
    setProblem(null);
    clearFieldErrors();
  };
  const setRow = (key: string, patch: Partial<PhaseRow>) => {
    setForm((current) => ({ ...current, phases: current.phases.map((r) => (r.key === key ? { ...r, ...patch } : r)) }));
    setProblem(null);
  };
  const errorOf = (field: SubscriptionField) => fieldErrorsShown[field] ?? null;

  const submit = async (event: FormEvent<HTMLFormElement>) => {
    event.preventDefault();
    if (busy.current) return;
    const built = buildSubscription(plan, record, form);
    if (!built.ok) {
      if (built.field) showFieldErrors({ [built.field]: built.message } as Partial<Record<SubscriptionField, string>>);
      else setProblem(built.message);
      const field = built.field ?? '';
      if (field === 'cancellationNoticeDays') setTermsOpen(true);
      if (field === 'description' || field === 'manageUrl') setClassOpen(true);
      if (field.startsWith('phase:')) setPhasesOpen(true);
      return;
    }
    busy.current = true;
    const saved = await update((current) => saveSubscription(current, built.subscription), meta ?? undefined);
    busy.current = false;
    if (saved) close();
    else setProblem(subscriptionMessages.failed());
  };

  const remove = async () => {
    if (!record || busy.current || !window.confirm(subscriptionMessages.deleteQuestion())) return;
    busy.current = true;
    const removed = await update((current) => removeSubscription(current, record.id));
    busy.current = false;
    if (removed) close();
    else setProblem(tr('Das Abonnement konnte nicht gelöscht werden.', 'The subscription could not be deleted.'));
  };

  return (
    <Sheet title={record ? tr('Abonnement bearbeiten', 'Edit subscription') : tr('Abonnement hinzufügen', 'Add subscription')} close={close}>
      <form ref={formRef} className="rec-form sub-form" onSubmit={submit} noValidate>
        <TextField label={tr('Anbieter', 'Provider')} value={form.serviceName} onChange={(serviceName) => set({ serviceName })} error={errorOf('serviceName')}
          maxLength={maxServiceNameLength} wide />
        {hint ? (
          <div className="rec-wide sub-hint" role="status">
            <span>{hint.text}</span>
            {hint.mixed ? <span className="muted">{hint.mixed}</span> : null}
            <button type="button" className="button small" onClick={() => set(applyCatalogue(form, hint.entry))}>{tr('Übernehmen', 'Apply')}</button>
          </div>
        ) : null}
        <TextField label={tr('Tarif', 'Plan')} value={form.planName} onChange={(planName) => set({ planName })} error={errorOf('planName')} maxLength={maxServiceNameLength} />
        <MoneyText label={tr('Regulärer Beitrag', 'Regular fee')} value={form.amount} onChange={(amount) => set({ amount })} error={errorOf('amount')} />
        <CheckedField label={tr('Abrechnung', 'Billing')}>
          {(a11y) => (
            <select value={form.billingFrequency} onChange={(e) => set({ billingFrequency: e.target.value as BillingFrequency })} {...a11y}>
              {frequencies.map((f) => <option key={f} value={f}>{recurrenceLabels[f]}</option>)}
            </select>
          )}
        </CheckedField>
        <TextField type="date" label={tr('Nächster Abrechnungstermin', 'Next billing date')} value={form.nextBillingDate}
          onChange={(nextBillingDate) => set({ nextBillingDate })} error={errorOf('nextBillingDate')} />
        <TextField label={tr('Kategorie', 'Category')} value={form.category} onChange={(category) => set({ category })} maxLength={120} placeholder="Abonnements" />
        {options.length > 1 ? (
          <CheckedField label={tr('Konto', 'Account')}>
            {(a11y) => (
              <select value={form.account} onChange={(e) => set({ account: e.target.value })} {...a11y}>
                {options.map((o) => <option key={o.id} value={o.id}>{o.label}</option>)}
              </select>
            )}
          </CheckedField>
        ) : null}
        <CheckedField label="Status">
          {(a11y) => (
            <select value={form.status} onChange={(e) => set({ status: e.target.value as SubscriptionStatus })} {...a11y}>
              {statuses.map((s) => <option key={s} value={s}>{statusLabels[s]}</option>)}
            </select>
          )}
        </CheckedField>
        <TextField type="date" label={tr('Bestätigtes Ende (ab diesem Tag)', 'Confirmed end (from this day)')} value={form.cancellationEffectiveDate}
          onChange={(cancellationEffectiveDate) => set({ cancellationEffectiveDate })} error={errorOf('cancellationEffectiveDate')} />

        <Section title={tr('Vertragsbedingungen', 'Contract terms')} open={termsOpen} onToggle={setTermsOpen}>
          <TextField type="date" label={tr('Vertragsbeginn', 'Contract start')} value={form.contractStartDate} onChange={(contractStartDate) => set({ contractStartDate })} />
          <TextField type="date" label={tr('Mindestvertragsende', 'Minimum term end')} value={form.minimumContractEndDate} onChange={(minimumContractEndDate) => set({ minimumContractEndDate })} />
          <TextField type="number" label={tr('Kündigungsfrist in Tagen', 'Notice period in days')} value={form.cancellationNoticeDays} min={0} max={3650}
            placeholder={tr('Unbekannt', 'Unknown')} onChange={(cancellationNoticeDays) => set({ cancellationNoticeDays })} error={errorOf('cancellationNoticeDays')} />
          <TextField type="date" label={tr('Spätester Kündigungstermin', 'Latest cancellation date')} value={form.cancellationDeadline} onChange={(cancellationDeadline) => set({ cancellationDeadline })} />
          <CheckedField label={tr('Vertragsnotizen', 'Contract notes')} wide>
            {(a11y) => <textarea rows={2} value={form.notes} onChange={(e) => set({ notes: e.target.value })} {...a11y} />}
          </CheckedField>
        </Section>

        <Section title={tr('Einordnung und Verwaltung', 'Classification and management')} open={classOpen} onToggle={setClassOpen}>
          <CheckedField label={tr('Beschreibung', 'Description')} error={errorOf('description')} wide>
            {(a11y) => <textarea rows={2} maxLength={maxDescriptionLength} value={form.description} onChange={(e) => set({ description: e.target.value })} {...a11y} />}
          </CheckedField>
          <CheckedField label={tr('Abgerechnet über', 'Billed via')}>
            {(a11y) => (
              <select value={form.billingPlatform} onChange={(e) => set({ billingPlatform: e.target.value as SubscriptionForm['billingPlatform'] })} {...a11y}>
                <option value="">{tr('Nicht angegeben', 'Not stated')}</option>
                {billingPlatforms.map((p) => <option key={p} value={p}>{billingPlatformLabels[p]}</option>)}
              </select>
            )}
          </CheckedField>
          <TextField type="url" label={tr('Verwaltungsseite (https)', 'Management page (https)')} value={form.manageUrl} maxLength={maxManageUrlLength} placeholder="https://"
            onChange={(manageUrl) => set({ manageUrl })} error={errorOf('manageUrl')} />
          <CheckedField label={tr('Zweck', 'Purpose')}>
            {(a11y) => (
              <select value={form.purpose} onChange={(e) => set({ purpose: e.target.value as SubscriptionForm['purpose'] })} {...a11y}>
                <option value="">{tr('Nicht angegeben', 'Not stated')}</option>
                {subscriptionPurposes.map((p) => <option key={p} value={p}>{purposeLabels[p]}</option>)}
              </select>
            )}
          </CheckedField>
          <CheckedField label={tr('Wichtigkeit für dich', 'Importance for you')}>
            {(a11y) => (
              <select value={form.importance} onChange={(e) => set({ importance: e.target.value as SubscriptionForm['importance'] })} {...a11y}>
                <option value="">{tr('Nicht angegeben', 'Not stated')}</option>
                {(Object.keys(importanceLabels) as Importance[]).map((k) => <option key={k} value={k}>{capitalised(importanceLabels[k])}</option>)}
              </select>
            )}
          </CheckedField>
          <CheckedField label={tr('Wie oft nutzt du es?', 'How often do you use it?')}>
            {(a11y) => (
              <select value={form.usage} onChange={(e) => set({ usage: e.target.value as SubscriptionForm['usage'] })} {...a11y}>
                <option value="">{tr('Nicht angegeben', 'Not stated')}</option>
                {(Object.keys(usageLabels) as Usage[]).map((k) => <option key={k} value={k}>{capitalised(usageLabels[k])}</option>)}
              </select>
            )}
          </CheckedField>
          <label className="rec-check-line">
            <input type="checkbox" checked={form.workRelevant} onChange={(e) => set({ workRelevant: e.target.checked })} />
            {tr('Beruflich relevant', 'Work-related')}
          </label>
          <label className="rec-check-line">
            <input type="checkbox" checked={form.educationRelevant} onChange={(e) => set({ educationRelevant: e.target.checked })} />
            {tr('Für Ausbildung oder Studium relevant', 'Relevant for training or studies')}
          </label>
        </Section>

        <Section title={tr('Preisphasen und Zusatzgebühren', 'Price phases and extra fees')} open={phasesOpen} onToggle={setPhasesOpen}>
          {form.phases.map((row, index) => (
            <fieldset key={row.key} className="rec-wide sub-phase">
              <legend>{tr(`Preisregel ${index + 1}`, `Price rule ${index + 1}`)}</legend>
              <button type="button" className="icon-button sub-phase-remove" aria-label={tr(`Preisregel ${index + 1} entfernen`, `Remove price rule ${index + 1}`)}
                title={tr(`Preisregel ${index + 1} entfernen`, `Remove price rule ${index + 1}`)}
                onClick={() => set({ phases: form.phases.filter((r) => r.key !== row.key) })}>
                <Trash2 size={16} aria-hidden />
              </button>
              <div className="rec-form">
                <CheckedField label={tr('Art', 'Type')}>
                  {(a11y) => (
                    <select value={row.kind} onChange={(e) => setRow(row.key, { kind: e.target.value as PhaseRow['kind'] })} {...a11y}>
                      <option value="recurring">{tr('Abweichender Beitrag', 'Different amount')}</option>
                      <option value="once">{tr('Einmalige Gebühr', 'One-time fee')}</option>
                    </select>
                  )}
                </CheckedField>
                <CheckedField label={tr('Bedeutung (optional)', 'Meaning (optional)')}>
                  {(a11y) => (
                    <select value={row.label} onChange={(e) => setRow(row.key, { label: e.target.value as PhaseRow['label'] })} {...a11y}>
                      <option value="">{tr('Keine', 'None')}</option>
                      <option value="promotion">{tr('Aktionspreis', 'Promotional price')}</option>
                      <option value="increase">{tr('Preiserhöhung', 'Price increase')}</option>
                    </select>
                  )}
                </CheckedField>
                <MoneyText label={tr('Betrag', 'Amount')} value={row.amount} onChange={(amount) => setRow(row.key, { amount })} error={errorOf(`phase:${row.key}:amount`)} />
                <TextField type="date" label={tr('Gültig ab', 'Valid from')} value={row.start} onChange={(start) => setRow(row.key, { start })} error={errorOf(`phase:${row.key}:start`)} />
                <TextField type="date" label={tr('Gültig bis (optional)', 'Valid until (optional)')} value={row.end} onChange={(end) => setRow(row.key, { end })} error={errorOf(`phase:${row.key}:end`)} />
              </div>
            </fieldset>
          ))}
          <button type="button" className="button small rec-wide sub-add-phase" onClick={() => set({ phases: [...form.phases, newPhaseRow(plan)] })}>
            {tr('Preisregel hinzufügen', 'Add price rule')}
          </button>
        </Section>

        {problem ? <p role="alert" className="rec-field-error rec-wide">{problem}</p> : null}
        <FormActions close={close} onDelete={record ? () => void remove() : undefined} />
      </form>
    </Sheet>
  );
}
