'use client';
// The main-account, calculation-basis and profile editors. Each closes with "saved" only once the store has
// saved the change; a failed save keeps the entries open with the store's message.
import { useState, type FormEvent } from 'react';
import { tr } from '@/lib/i18n';
import type { Plan } from '@/lib/plan';
import { planMessages } from '@/lib/store';
import { Field, FormActions, MoneyInput, Sheet, readMoneyField, readTextField } from '@/components/ui';
import { usePlan } from '@/features/store';
import { incomeFrequencyLabels, lifeSituationOptions, priorityOptions } from '@/features/onboarding';
import { profileFromEntries, withProfile } from './profile';
import {
  applyAccountEdit, applyBasisEdit, checkAccountEdit, checkBufferCents, inflationFieldText, inputErrorMessage, maxAccountNameLength,
  parseInflation, parsePercent, settingsMessages,
} from './basis';

interface EditorProps {
  close: () => void;
  /** Called once the change is saved. */
  saved: (message: string) => void;
}

/** Reads the form, hands the change to the store and reports the outcome. */
function useEditorSubmit(props: EditorProps, change: (form: FormData) => (plan: Plan) => Plan) {
  const { update, error: storeError } = usePlan();
  const [error, setError] = useState('');
  const [failed, setFailed] = useState(false);
  const [busy, setBusy] = useState(false);

  const onSubmit = async (event: FormEvent<HTMLFormElement>) => {
    event.preventDefault();
    if (busy) return;
    let transform: (plan: Plan) => Plan;
    try {
      transform = change(new FormData(event.currentTarget));
    } catch (e) {
      setFailed(false);
      setError(inputErrorMessage(e));
      return;
    }
    setError('');
    setFailed(false);
    setBusy(true);
    const ok = await update(transform);
    setBusy(false);
    if (ok) props.saved(settingsMessages.saved());
    else setFailed(true);
  };
  const message = error || (failed ? storeError || planMessages.saveFailed() : '');
  return { onSubmit, message, busy };
}

function EditorError({ message }: { message: string }) {
  return message ? <p role="alert" className="settings-form-error">{message}</p> : null;
}

export function AccountEditor(props: EditorProps) {
  const { plan } = usePlan();
  const main = plan.account;
  const { onSubmit, message, busy } = useEditorSubmit(props, (form) => {
    const edit = checkAccountEdit({
      name: readTextField(form, 'name'),
      openingBalanceCents: readMoneyField(form, 'balance'),
      balanceAsOfDate: readTextField(form, 'asOf'),
    });
    const now = new Date().toISOString();
    return (stored) => applyAccountEdit(stored, edit, now);
  });
  return (
    <Sheet title={tr('Kontodaten ändern', 'Change account details')} close={props.close}>
      <form className="settings-form" onSubmit={onSubmit} noValidate aria-busy={busy}>
        <Field label={tr('Kontoname', 'Account name')}>
          <input name="name" type="text" required maxLength={maxAccountNameLength} defaultValue={main.name} autoComplete="off" />
        </Field>
        <MoneyInput name="balance" label={tr('Kontostand zu Tagesbeginn', 'Balance at the start of the day')} value={main.openingBalanceCents} negative required={false} />
        <Field label={tr('Stand vom', 'As of')}>
          <input name="asOf" type="date" required defaultValue={main.balanceAsOfDate} />
        </Field>
        <EditorError message={message} />
        <FormActions close={props.close} />
      </form>
    </Sheet>
  );
}

export function BasisEditor(props: EditorProps) {
  const { plan } = usePlan();
  const { onSubmit, message, busy } = useEditorSubmit(props, (form) => {
    const edit = {
      bufferCents: checkBufferCents(readMoneyField(form, 'buffer')),
      reserveIrregularCosts: form.get('reserve') === 'on',
      inflationBasisPoints: parseInflation(readTextField(form, 'inflation')),
      optimisticPercent: parsePercent(readTextField(form, 'optimistic'), 0, 100, () => tr(
        'Bitte gib für den optimistischen Anteil eine ganze Zahl von 0 bis 100 ein.',
        'Please enter a whole number from 0 to 100 for the optimistic share.',
      )),
      conservativePercent: parsePercent(readTextField(form, 'conservative'), 100, 300, () => tr(
        'Bitte gib für den konservativen Anteil eine ganze Zahl von 100 bis 300 ein.',
        'Please enter a whole number from 100 to 300 for the conservative share.',
      )),
    };
    return (stored) => applyBasisEdit(stored, edit);
  });
  return (
    <Sheet title={tr('Berechnungsgrundlagen ändern', 'Change calculation basis')} close={props.close}>
      <form className="settings-form" onSubmit={onSubmit} noValidate aria-busy={busy}>
        <MoneyInput name="buffer" label={tr('Gewünschte Reserve', 'Desired buffer')} value={plan.bufferCents} required={false} />
        <label className="settings-check">
          <input name="reserve" type="checkbox" defaultChecked={!!plan.reserveIrregularCosts} aria-describedby="settings-reserve-hint" />
          <span>{tr('Rücklage für unregelmäßige Kosten bilden', 'Build a reserve for irregular costs')}</span>
        </label>
        <p id="settings-reserve-hint" className="settings-hint">
          {tr(
            'Versicherungen, Jahresabos und andere Kosten, die nicht monatlich anfallen, werden anteilig vom frei verfügbaren Betrag zurückgehalten. So sind sie bei Fälligkeit gedeckt.',
            'Insurance, yearly subscriptions and other costs that are not due every month are held back pro rata from the safe-to-spend amount, so they are covered when due.',
          )}
        </p>
        <Field label={tr('Inflation in % pro Jahr (optional)', 'Inflation in % per year (optional)')}>
          <input name="inflation" type="text" inputMode="decimal" autoComplete="off" placeholder={tr('z. B. 2,0', 'e.g. 2,0')} defaultValue={inflationFieldText(plan.inflationBasisPoints)} />
        </Field>
        <p className="settings-hint">
          {tr(
            'Die Inflation ändert weder die Prognose noch den frei verfügbaren Betrag. Sie zeigt zusätzlich, was künftige Beträge heute wert sind. Ein leeres Feld schaltet die Anzeige aus.',
            'Inflation changes neither the forecast nor the safe-to-spend amount. It also shows what future amounts are worth today. An empty field switches the display off.',
          )}
        </p>
        <div className="settings-form-row">
          <Field label={tr('Optimistischer Anteil in %', 'Optimistic share in %')}>
            <input name="optimistic" type="text" inputMode="numeric" required autoComplete="off" defaultValue={String(plan.optimisticPercent)} />
          </Field>
          <Field label={tr('Konservativer Anteil in %', 'Conservative share in %')}>
            <input name="conservative" type="text" inputMode="numeric" required autoComplete="off" defaultValue={String(plan.conservativePercent)} />
          </Field>
        </div>
        <p className="settings-hint">
          {tr(
            'Die Prozentsätze gelten für geschätzte Ausgaben. Fest vereinbarte Zahlungen bleiben in allen Varianten gleich.',
            'The percentages apply to estimated spending. Fixed payments stay the same in every variant.',
          )}
        </p>
        <EditorError message={message} />
        <FormActions close={props.close} />
      </form>
    </Sheet>
  );
}

export function ProfileEditor(props: EditorProps) {
  const { plan } = usePlan();
  const profile = plan.profile;
  const { onSubmit, message, busy } = useEditorSubmit(props, (form) => {
    const next = profileFromEntries({
      lifeSituation: readTextField(form, 'lifeSituation'),
      professionCategory: readTextField(form, 'profession'),
      incomeFrequency: readTextField(form, 'incomeFrequency'),
      incomeText: readTextField(form, 'income'),
      priorities: form.getAll('priorities').map(String),
    }, profile);
    return (stored) => withProfile(stored, next);
  });
  return (
    <Sheet title={tr('Persönliche Angaben', 'Personal details')} close={props.close}>
      <form className="settings-form" onSubmit={onSubmit} noValidate aria-busy={busy}>
        <p className="settings-hint">
          {tr(
            'Freiwillig und nur lokal gespeichert. Diese Angaben ändern keine Zahlungen oder Berechnungen – dein Einkommen planst du unter Zahlungen.',
            'Voluntary and stored only on this device. These details change no payments or calculations – you plan your income under Payments.',
          )}
        </p>
        <Field label={tr('Lebenssituation', 'Life situation')}>
          <select name="lifeSituation" defaultValue={profile.lifeSituation ?? ''}>
            <option value="">{tr('Keine Angabe', 'Not specified')}</option>
            {lifeSituationOptions.map(([id, label]) => <option key={id} value={id}>{label}</option>)}
          </select>
        </Field>
        <Field label={tr('Beruf oder Fachrichtung', 'Occupation or field')}>
          <input name="profession" type="text" maxLength={120} autoComplete="off" placeholder={tr('Keine Angabe', 'Not specified')} defaultValue={profile.professionCategory ?? ''} />
        </Field>
        <Field label={tr('Einkommen kommt', 'Income arrives')}>
          <select name="incomeFrequency" defaultValue={profile.incomeFrequency ?? ''}>
            <option value="">{tr('Keine Angabe', 'Not specified')}</option>
            {incomeFrequencyLabels.map(([id, label]) => <option key={id} value={id}>{label}</option>)}
          </select>
        </Field>
        <MoneyInput name="income" label={tr('Ungefähres Monatseinkommen (optional)', 'Approximate monthly income (optional)')} value={profile.approxMonthlyIncomeCents} required={false} negative />
        <fieldset className="settings-fieldset">
          <legend>{tr('Was ist dir gerade wichtig?', 'What matters to you right now?')}</legend>
          {priorityOptions.map(([id, label]) => (
            <label key={id} className="settings-check">
              <input type="checkbox" name="priorities" value={id} defaultChecked={profile.priorities.includes(id)} />
              <span>{label}</span>
            </label>
          ))}
        </fieldset>
        <EditorError message={message} />
        <FormActions close={props.close} />
      </form>
    </Sheet>
  );
}
