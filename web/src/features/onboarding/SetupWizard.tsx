'use client';
// The guided setup: four short steps in one form, then one replacement of the plan.
import { useRouter } from 'next/navigation';
import { useEffect, useRef, useState, type FormEvent } from 'react';
import { ZodError } from 'zod';
import { Field, MoneyInput } from '@/components/ui/forms';
import { Sheet } from '@/components/ui/Sheet';
import { readMoneyField, readTextField } from '@/components/ui/kit';
import { todayBerlin } from '@/lib/dates';
import { tr } from '@/lib/i18n';
import type { IncomeFrequency } from '@/lib/plan';
import { createEmptyPlan } from '@/lib/store/demo';
import { usePlan } from '@/features/store';
import { useNativeBridge } from '@/platform';
import { incomeFrequencyLabels, lifeSituationOptions, priorityOptions } from './profileOptions';
import {
  buildSetupPlan, checkIncomeStep, checkSubscriptionStep, isEmptyPlan, setupDefaults, SetupError, setupMessages, type SetupAnswers,
} from './setup';

const stepTitles = () => [
  tr('Konto und Einkommen', 'Account and income'),
  tr('Regelmäßige Ausgaben', 'Regular spending'),
  tr('Sparziel und Reserve', 'Savings goal and buffer'),
  tr('Über dich (optional)', 'About you (optional)'),
];

const incomeLabel = (f: IncomeFrequency) =>
  f === 'monthly' ? tr('Monatliches Nettoeinkommen (optional)', 'Monthly net income (optional)')
    : f === 'irregular' ? tr('Durchschnitt pro Monat, nur zur Orientierung (optional)', 'Average per month, for orientation only (optional)')
      : tr('Nettoeinkommen je Zahlung (optional)', 'Net income per payment (optional)');

function answersOf(form: FormData, frequency: IncomeFrequency): SetupAnswers {
  const text = (name: string) => readTextField(form, name);
  return {
    account: text('account'), balanceCents: readMoneyField(form, 'balance'), asOf: text('asof'),
    incomeFrequency: frequency, incomeCents: frequency === 'none' ? 0 : readMoneyField(form, 'income'), payday: text('payday'),
    rentCents: readMoneyField(form, 'rent'), rentDate: text('rentdate'),
    variableCents: readMoneyField(form, 'variable'), variableDate: text('vardate'),
    subName: text('sub'), subCents: readMoneyField(form, 'subamount'), subDate: text('subdate'),
    bufferCents: readMoneyField(form, 'buffer'),
    goalName: text('goal'), targetCents: readMoneyField(form, 'target'), goalDate: text('goaldate'), rateCents: readMoneyField(form, 'rate'),
    situation: text('situation'), profession: text('profession'),
    priorities: form.getAll('priority').filter((v): v is string => typeof v === 'string'),
  };
}

export function SetupWizard({ close }: { close: () => void }) {
  const { plan, replace } = usePlan();
  const router = useRouter();
  const desktop = useNativeBridge();
  const [today] = useState(() => todayBerlin());
  const defaults = setupDefaults(today);
  const [step, setStep] = useState(0);
  const [frequency, setFrequency] = useState<IncomeFrequency>('monthly');
  const [error, setError] = useState('');
  const formRef = useRef<HTMLFormElement>(null);
  const headingRef = useRef<HTMLHeadingElement>(null);
  const first = useRef(true);
  const titles = stepTitles();

  useEffect(() => {
    if (first.current) { first.current = false; return; }
    headingRef.current?.focus();
  }, [step]);

  const finish = async (next: Parameters<typeof replace>[0], reason: string) => {
    const ok = await replace(next, reason, { bulk: 'reset', source: 'onboarding' });
    if (!ok) return;
    close();
    router.push('/dashboard/');
  };

  const submit = async (event: FormEvent<HTMLFormElement>) => {
    event.preventDefault();
    setError('');
    const form = event.currentTarget;
    const visible = form.querySelector<HTMLElement>(`[data-step="${step}"]`);
    const invalid = [...(visible?.querySelectorAll<HTMLInputElement | HTMLSelectElement>('input, select') ?? [])].find((el) => !el.checkValidity());
    if (invalid) { invalid.reportValidity(); return; }
    const data = new FormData(form);
    try {
      if (step === 0) {
        const problem = checkIncomeStep(frequency, frequency === 'none' ? 0 : readMoneyField(data, 'income'), readTextField(data, 'payday'));
        if (problem) { setError(problem); return; }
      }
      if (step === 1) {
        const problem = checkSubscriptionStep(readTextField(data, 'sub'), readTextField(data, 'subamount'), readMoneyField(data, 'subamount'));
        if (problem) { setError(problem); return; }
      }
      if (step < 3) { setStep(step + 1); return; }
      const next = buildSetupPlan(answersOf(data, frequency), today);
      if (!plan.isDemo && !isEmptyPlan(plan)
        && !window.confirm(tr('Deinen bisherigen lokalen Finanzplan durch diese Angaben ersetzen?', 'Replace your current local financial plan with these details?'))) return;
      await finish(next, 'Vor der Einrichtung eines neuen Plans');
    } catch (e) {
      setError(e instanceof ZodError ? setupMessages.invalid() : e instanceof SetupError || e instanceof Error ? e.message : String(e));
    }
  };

  const startEmpty = async () => {
    if (!plan.isDemo && !window.confirm(tr('Den bisherigen Finanzplan durch einen leeren Plan ersetzen?', 'Replace the current financial plan with an empty plan?'))) return;
    try {
      await finish(createEmptyPlan(todayBerlin()), 'Vor dem Start mit leerem Plan');
    } catch (e) {
      setError(e instanceof Error ? e.message : String(e));
    }
  };

  const regular = frequency === 'monthly' || frequency === 'biweekly' || frequency === 'weekly';
  return (
    <Sheet title={tr('Eigenen Plan einrichten', 'Set up your own plan')} close={close}>
      <div className="setup-steps" aria-hidden>
        {titles.map((_, i) => <span key={i} className="setup-step-bar" data-active={i <= step || undefined} />)}
      </div>
      <p className="setup-step-line">{tr(`Schritt ${step + 1} von 4`, `Step ${step + 1} of 4`)}</p>
      <h3 className="setup-step-title" ref={headingRef} tabIndex={-1}>{titles[step]}</h3>
      <form ref={formRef} className="setup-form" onSubmit={(e) => void submit(e)} noValidate>
        <div data-step="0" hidden={step !== 0} className="rec-form">
          <p className="rec-wide muted">{desktop ? tr(
            'Deine Angaben bleiben auf diesem Computer, im Datenordner von VELLANORDA. VELLANORDA greift nicht auf dein Bankkonto zu. Die Prognose beruht auf deinem Plan.',
            'Your details stay on this computer, in VELLANORDA’s data folder. VELLANORDA does not access your bank account. The forecast is based on your plan.',
          ) : tr(
            'Deine Angaben bleiben in diesem Browser. VELLANORDA greift nicht auf dein Bankkonto zu. Die Prognose beruht auf deinem Plan.',
            'Your details stay in this browser. VELLANORDA does not access your bank account. The forecast is based on your plan.',
          )}</p>
          <Field label={tr('Kontoname', 'Account name')}><input name="account" defaultValue="Hauptkonto" maxLength={120} /></Field>
          <MoneyInput name="balance" label={tr('Verfügbarer Kontostand', 'Available balance')} value={0} negative />
          <Field label={tr('Stand vom', 'As of')}><input name="asof" type="date" defaultValue={today} required /></Field>
          <Field label={tr('Wie kommt dein Einkommen?', 'How does your income arrive?')}>
            <select name="incomefreq" value={frequency} onChange={(e) => setFrequency(e.target.value as IncomeFrequency)}>
              {incomeFrequencyLabels.map(([id, label]) => <option key={id} value={id}>{label}</option>)}
            </select>
          </Field>
          {frequency !== 'none' ? <MoneyInput key={`income-${frequency}`} name="income" label={incomeLabel(frequency)} required={false} /> : null}
          {regular ? <Field label={tr('Nächstes Einkommen', 'Next income')}><input name="payday" type="date" /></Field> : null}
          {frequency === 'irregular' ? (
            <p className="rec-wide muted">{tr(
              'Unregelmäßige Einnahmen planen wir nicht als feste Zahlung ein. Erfasse einzelne erwartete Eingänge später unter Zahlungen.',
              'Irregular income is not planned as a fixed payment. Add single expected incomes later under Payments.',
            )}</p>
          ) : null}
          {frequency === 'none' ? (
            <p className="rec-wide muted">{tr(
              'Ohne Einkommen rechnet die Prognose nur mit deinem Kontostand und deinen Ausgaben.',
              'Without income the forecast works only with your balance and your spending.',
            )}</p>
          ) : null}
        </div>
        <div data-step="1" hidden={step !== 1} className="rec-form">
          <MoneyInput name="rent" label={tr('Monatliche Wohnkosten (optional)', 'Monthly housing costs (optional)')} required={false} />
          <Field label={tr('Nächste Wohnkosten', 'Next housing payment')}><input name="rentdate" type="date" defaultValue={defaults.firstOfNextMonth} /></Field>
          <MoneyInput name="variable" label={tr('Lebenshaltung pro Monat (Schätzung)', 'Living costs per month (estimate)')} required={false} />
          <Field label={tr('Nächste Budgetreservierung', 'Next budget reservation')}><input name="vardate" type="date" defaultValue={defaults.firstOfNextMonth} /></Field>
          <Field label={tr('Abonnement (optional)', 'Subscription (optional)')}><input name="sub" maxLength={120} placeholder={tr('Anbieter', 'Provider')} /></Field>
          <MoneyInput name="subamount" label={tr('Monatlicher Beitrag', 'Monthly fee')} required={false} />
          <Field label={tr('Nächste Abo-Zahlung', 'Next subscription payment')}><input name="subdate" type="date" defaultValue={today} /></Field>
        </div>
        <div data-step="2" hidden={step !== 2} className="rec-form">
          <MoneyInput name="buffer" label={tr('Reserve', 'Buffer')} value={0} />
          <Field label={tr('Sparziel (optional)', 'Savings goal (optional)')}><input name="goal" maxLength={120} placeholder={tr('z. B. Urlaub', 'e.g. holiday')} /></Field>
          <MoneyInput name="target" label={tr('Zielbetrag', 'Target amount')} required={false} />
          <Field label={tr('Zieldatum', 'Target date')}><input name="goaldate" type="date" defaultValue={defaults.inTwelveMonths} /></Field>
          <MoneyInput name="rate" label={tr('Monatliche Sparrate', 'Monthly saving')} required={false} />
        </div>
        <div data-step="3" hidden={step !== 3} className="rec-form">
          <p className="rec-wide muted">{tr(
            'Diese Angaben sind freiwillig und bleiben lokal. Sie helfen, Hinweise einzuordnen – Berechnungen und Empfehlungen ändern sich dadurch nicht automatisch.',
            'These details are optional and stay local. They help to place notices – calculations and recommendations do not change because of them.',
          )}</p>
          <Field label={tr('Lebenssituation', 'Life situation')}>
            <select name="situation" defaultValue="">
              <option value="">{tr('Keine Angabe', 'Not stated')}</option>
              {lifeSituationOptions.map(([id, label]) => <option key={id} value={id}>{label}</option>)}
            </select>
          </Field>
          <Field label={tr('Beruf oder Fachrichtung', 'Profession or field')}><input name="profession" maxLength={120} placeholder={tr('Keine Angabe', 'Not stated')} /></Field>
          <fieldset className="rec-wide setup-priorities">
            <legend>{tr('Was ist dir gerade wichtig?', 'What matters to you right now?')}</legend>
            {priorityOptions.map(([id, label]) => (
              <label key={id} className="setup-check"><input type="checkbox" name="priority" value={id} /> {label}</label>
            ))}
          </fieldset>
        </div>
        {error ? <p className="setup-error" role="alert">{error}</p> : null}
        <div className="rec-actions">
          {step === 0
            ? <button type="button" className="button ghost" onClick={() => void startEmpty()}>{tr('Leer starten', 'Start empty')}</button>
            : <button type="button" className="button ghost" onClick={() => { setError(''); setStep(step - 1); }}>{tr('Zurück', 'Back')}</button>}
          <span className="rec-actions-spacer" />
          <button type="submit" className="button primary">{step < 3 ? tr('Weiter', 'Next') : tr('Finanzplan erstellen', 'Create financial plan')}</button>
        </div>
      </form>
    </Sheet>
  );
}
