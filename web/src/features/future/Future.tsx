'use client';
// The future page: the long forecast, the what-if simulator with its impact, the savings hints and
// the monthly review.
import Link from 'next/link';
import { useLayoutEffect, useMemo, useRef, useState, type FormEvent } from 'react';
import { todayBerlin } from '@/lib/dates';
import { tr } from '@/lib/i18n';
import type { Plan, Scenario, ScenarioChange } from '@/lib/plan';
import { CheckedField, Sheet } from '@/components/ui';
import { usePlan } from '@/features/store';
import type { ChartRange } from '@/features/chart/model';
import { LazyForecastChart } from '@/features/chart/lazy';
import { cancelLine, contractSchedule, draftToForm, takeScenarioDraft, type DraftRead } from './draft';
import {
  amountTextIn, amountlessTemplateTypes, buildScenarioChanges, builderErrorField, defaultTemplateInput, describeScenarioChange,
  entryChoices, entryTemplateTypes, scenarioTemplateLabels, scenarioTemplateTypes, simulationStart, withEntry, withTemplateType,
  type BuilderField, type ScenarioTemplateInput, type ScenarioTemplateType,
} from './templates';
import { computeWhatIf, projectFrom, resultSentence } from './whatIf';
import { scenarioNameProblem, scenarioRecord, storeScenario } from './scenarios';
import { ScenarioImpactCard } from './ScenarioImpactCard';
import { SavingsDetective } from './SavingsDetective';
import { MonthlyReview } from './MonthlyReview';
import './future.css';


const sentenceMax = 160;
const demoAmount = '899';

interface Built {
  changes: ScenarioChange[];
  problem: { message: string; field: BuilderField | null } | null;
}

function build(plan: Parameters<typeof buildScenarioChanges>[0], form: ScenarioTemplateInput): Built {
  try {
    return { changes: buildScenarioChanges(plan, form), problem: null };
  } catch (error) {
    return { changes: [], problem: { message: error instanceof Error ? error.message : String(error), field: builderErrorField(error) } };
  }
}

interface Opening {
  form: ScenarioTemplateInput;
  touched: boolean;
  imported: Scenario | null;
  edited: Scenario | null;
  message: string;
}

/** The page's first state: the plain simulator (a demo plan starts with a purchase), or the handed-over scenario. */
function openingState(plan: Plan, today: string, read: DraftRead): Opening {
  const form = defaultTemplateInput(plan, today, plan.isDemo ? demoAmount : '');
  const plain: Opening = { form, touched: plan.isDemo, imported: null, edited: null, message: '' };
  if (read.kind === 'none') return plain;
  if (read.kind === 'broken') return { ...plain, message: read.message };
  const scenario = read.scenario;
  const edited = plan.scenarios.find((s) => s.id === scenario.id) ?? null;
  const shown = draftToForm(scenario);
  if (shown.kind === 'imported') return { ...plain, touched: true, imported: scenario, edited };
  return { ...plain, touched: true, edited, form: { ...defaultTemplateInput(plan, today), ...shown.patch } };
}

export function Future() {
  const { plan, update } = usePlan();
  const today = todayBerlin();
  const from = simulationStart(plan, today);
  const balanceDate = plan.account.balanceAsOfDate;
  const currency = plan.account.currency || 'EUR';

  const [opening] = useState(() => openingState(plan, today, { kind: 'none' }));
  const [form, setForm] = useState<ScenarioTemplateInput>(opening.form);
  const [touched, setTouched] = useState(opening.touched);
  const [imported, setImported] = useState<Scenario | null>(opening.imported);
  const [edited, setEdited] = useState<Scenario | null>(opening.edited);
  const [range, setRange] = useState<ChartRange>(12);
  const [sentence, setSentence] = useState('');
  const [sentenceError, setSentenceError] = useState('');
  const [status, setStatus] = useState('');
  const [draftMessage, setDraftMessage] = useState(opening.message);
  const [saveOpen, setSaveOpen] = useState(false);
  const [saveName, setSaveName] = useState('');
  const [saveProblem, setSaveProblem] = useState<{ message: string; field: boolean } | null>(null);
  const [saving, setSaving] = useState(false);
  const editorHeading = useRef<HTMLHeadingElement>(null);

  // The hand-over of another page is read once the page is shown (the read removes it), so a
  // render that is thrown away before it is shown cannot lose it.
  const planRef = useRef(plan);
  useLayoutEffect(() => {
    const read = takeScenarioDraft();
    if (read.kind === 'none') return;
    const state = openingState(planRef.current, todayBerlin(), read);
    setForm(state.form);
    setTouched(state.touched);
    setImported(state.imported);
    setEdited(state.edited);
    setDraftMessage(state.message);
  }, []);

  const built = useMemo<Built>(() => {
    if (!touched) return { changes: [], problem: null };
    if (imported) return { changes: imported.changes, problem: null };
    return build(plan, form);
  }, [touched, imported, plan, form]);
  const changes = built.changes;

  const base = useMemo(() => projectFrom(plan, from, null), [plan, from]);
  const result = useMemo(() => computeWhatIf(plan, from, changes, base), [plan, from, changes, base]);
  const delta6 = result.deltas.find((d) => d.horizon === 6)?.delta ?? 0;
  const sentenceParts = resultSentence(delta6, form.type === 'purchase' && !imported, currency);

  const change = (patch: Partial<ScenarioTemplateInput> | ((f: ScenarioTemplateInput) => ScenarioTemplateInput)) => {
    setForm((current) => (typeof patch === 'function' ? patch(current) : { ...current, ...patch }));
    setTouched(true);
    setStatus('');
  };

  const reset = () => {
    setImported(null);
    setEdited(null);
    setStatus('');
    setDraftMessage('');
    setSaveName('');
    setSentence('');
    setSentenceError('');
    setTouched(false);
    setForm(defaultTemplateInput(plan, today));
  };

  const applySentence = () => {
    const amount = amountTextIn(sentence);
    if (amount === null) {
      setSentenceError(tr('Beschreibe einen Kauf mit Euro-Betrag, etwa „Ein Fahrrad für 899 €“.', 'Describe a purchase with a euro amount, e.g. “A bike for 899 €”.'));
      return;
    }
    setSentenceError('');
    setImported(null);
    change((current) => ({ ...(current.type === 'purchase' ? current : withTemplateType(current, 'purchase')), amount, title: sentence.trim().slice(0, sentenceMax) }));
  };

  const openSave = () => {
    setSaveName(edited?.name ?? imported?.name ?? form.title);
    setSaveProblem(null);
    setSaveOpen(true);
  };
  const closeSave = () => setSaveOpen(false);

  const submitSave = async (event: FormEvent<HTMLFormElement>) => {
    event.preventDefault();
    if (saving || changes.length === 0) return;
    const problem = scenarioNameProblem(saveName);
    if (problem) {
      setSaveProblem({ message: problem, field: true });
      return;
    }
    const failed = tr('Speichern fehlgeschlagen. Bitte prüfe den aktuellen Eintrag unter Szenarien.', 'Saving failed. Please check the current entry under Scenarios.');
    let record: Scenario;
    try {
      record = scenarioRecord(edited, saveName, changes);
    } catch {
      setSaveProblem({ message: failed, field: false });
      return;
    }
    setSaving(true);
    setSaveProblem(null);
    const ok = await update((current) => storeScenario(current, record, edited));
    setSaving(false);
    if (!ok) {
      setSaveProblem({ message: failed, field: false });
      return;
    }
    setEdited(record);
    setSaveOpen(false);
    setStatus(tr('Szenario gespeichert.', 'Scenario saved.'));
  };

  const type = form.type;
  const choices = entryTemplateTypes.has(type) ? entryChoices(plan, type) : [];
  const fieldError = (field: BuilderField) => (built.problem && built.problem.field === field ? built.problem.message : null);
  const generalProblem = built.problem && built.problem.field === null ? built.problem.message : null;

  return (
    <div className="rec-page future-page">
      <header className="rec-page-head future-head">
        <div>
          <h1>{tr('Deine Prognose', 'Your forecast')}</h1>
          <p>
            {tr(
              'So entwickelt sich dein Kontostand. Darunter kannst du prüfen, wie sich ein Kauf oder eine Änderung auswirkt.',
              'This is how your balance develops. Below you can check how a purchase or a change would affect it.',
            )}
          </p>
        </div>
        <div className="future-head-links">
          <a className="button" href="#simulation">{imported ? tr('Szenario ansehen', 'View scenario') : tr('Durchrechnen', 'Calculate')}</a>
          <Link className="button ghost" href="/scenarios/">{tr('Gespeicherte Szenarien', 'Saved scenarios')}</Link>
        </div>
      </header>
      {draftMessage ? <p role="alert" className="future-notice rec-warning">{draftMessage}</p> : null}

      <LazyForecastChart plan={plan} changes={changes} large range={range} setRange={setRange} fromDate={from} />

      <section id="simulation" className="rec-card future-sim" aria-labelledby="simulation-title">
        <h2 id="simulation-title" ref={editorHeading} tabIndex={-1}>{tr('Was wäre, wenn …?', 'What if …?')}</h2>
        {imported ? (
          <div className="future-imported">
            <h3>{imported.name}</h3>
            <ul>
              {imported.changes.map((c, i) => (
                <li key={i}>
                  {c.type === 'subscription' ? (
                    <>
                      <span>{c.subscription.serviceName}</span>
                      <ul className="future-schedule">
                        {contractSchedule(c.subscription, currency).map((line) => (
                          <li key={line.key}><span>{line.label}</span>{line.amount ? <span className="num">{line.amount}</span> : null}</li>
                        ))}
                      </ul>
                    </>
                  ) : c.type === 'cancel' ? cancelLine(plan, c) : describeScenarioChange(c, currency)}
                </li>
              ))}
            </ul>
            <button type="button" className="button" onClick={() => { reset(); editorHeading.current?.focus(); }}>
              {tr('Neue Simulation beginnen', 'Start a new simulation')}
            </button>
          </div>
        ) : (
          <>
            <div className="future-sentence">
              <CheckedField label={tr('Kauf beschreiben', 'Describe a purchase')} error={sentenceError || null}>
                {(a11y) => (
                  <input
                    type="text"
                    value={sentence}
                    maxLength={sentenceMax}
                    placeholder={tr('Ich kaufe ein iPhone für 899 €.', 'I am buying an iPhone for 899 €.')}
                    onChange={(e) => { setSentence(e.target.value); setSentenceError(''); }}
                    onKeyDown={(e) => { if (e.key === 'Enter' && sentence.trim()) { e.preventDefault(); applySentence(); } }}
                    {...a11y}
                  />
                )}
              </CheckedField>
              <button type="button" className="button" disabled={sentence.trim() === ''} onClick={applySentence}>{tr('Übernehmen', 'Apply')}</button>
            </div>
            <div className="rec-form future-form">
              <CheckedField label={tr('Änderung', 'Change')}>
                {(a11y) => (
                  <select value={type} onChange={(e) => change((f) => withTemplateType(f, e.target.value as ScenarioTemplateType))} {...a11y}>
                    {scenarioTemplateTypes.map((t) => <option key={t} value={t}>{scenarioTemplateLabels[t]}</option>)}
                  </select>
                )}
              </CheckedField>
              {entryTemplateTypes.has(type) ? (
                <CheckedField label={tr('Eintrag', 'Entry')} error={fieldError('entry')}>
                  {(a11y) => (
                    <select value={form.recordId} onChange={(e) => change((f) => withEntry(plan, f, e.target.value))} {...a11y}>
                      <option value="">{tr('Bitte wählen', 'Please choose')}</option>
                      {choices.map((c) => <option key={c.id} value={c.id}>{c.label}</option>)}
                    </select>
                  )}
                </CheckedField>
              ) : (
                <CheckedField label={tr('Bezeichnung', 'Name')}>
                  {(a11y) => <input type="text" value={form.title} maxLength={sentenceMax} onChange={(e) => change({ title: e.target.value })} {...a11y} />}
                </CheckedField>
              )}
              {amountlessTemplateTypes.has(type) ? null : (
                <CheckedField label={tr('Betrag in Euro', 'Amount in euros')} error={fieldError('amount')}>
                  {(a11y) => (
                    <span className="rec-money">
                      <input type="text" inputMode="decimal" autoComplete="off" maxLength={16} value={form.amount}
                        onChange={(e) => change({ amount: e.target.value })} {...a11y} />
                      <span className="rec-money-unit" aria-hidden>€</span>
                    </span>
                  )}
                </CheckedField>
              )}
              <CheckedField label={type === 'cancel' ? tr('Bestätigtes Vertragsende', 'Confirmed contract end') : tr('Wirksam ab', 'Effective from')} error={fieldError('date')}>
                {(a11y) => <input type="date" value={form.date} min={balanceDate} onChange={(e) => change({ date: e.target.value })} {...a11y} />}
              </CheckedField>
              {type === 'pause' ? (
                <CheckedField label={tr('Unterbrochen bis', 'Paused until')} error={fieldError('until')}>
                  {(a11y) => <input type="date" value={form.until} min={form.date} onChange={(e) => change({ until: e.target.value })} {...a11y} />}
                </CheckedField>
              ) : null}
            </div>
            {generalProblem ? <p role="alert" className="rec-field-error future-problem">{generalProblem}</p> : null}
          </>
        )}

        <p className="future-result" aria-live="polite">
          {!touched
            ? tr('Du siehst deinen aktuellen Plan. Gib einen Kauf oder Betrag ein, um die Auswirkung zu berechnen.', 'You are looking at your current plan. Enter a purchase or an amount to calculate its effect.')
            : changes.length > 0
              ? <>{sentenceParts.lead}{sentenceParts.amount ? <> <strong>{sentenceParts.amount}</strong>{sentenceParts.tail}</> : null}</>
              : null}
        </p>
        <div className="future-actions">
          <button type="button" className="button primary" disabled={changes.length === 0 || saving} onClick={openSave}>{tr('Szenario speichern', 'Save scenario')}</button>
          <button type="button" className="button ghost" disabled={!touched || saving} onClick={reset}>{tr('Zurücksetzen', 'Reset')}</button>
          {status ? <span role="status" className="future-status rec-positive">{status}</span> : null}
        </div>
      </section>

      {changes.length > 0 ? <ScenarioImpactCard plan={plan} changes={changes} result={result} /> : null}
      <SavingsDetective plan={plan} />
      <MonthlyReview plan={plan} today={today} />

      {saveOpen ? (
        <Sheet title={tr('Szenario speichern', 'Save scenario')} close={closeSave}>
          <form onSubmit={submitSave} noValidate className="rec-form">
            <CheckedField label="Name" wide error={saveProblem?.field ? saveProblem.message : null}>
              {(a11y) => <input type="text" name="name" required value={saveName} onChange={(e) => { setSaveName(e.target.value); setSaveProblem(null); }} {...a11y} />}
            </CheckedField>
            {saveProblem && !saveProblem.field ? <p role="alert" className="rec-field-error rec-wide">{saveProblem.message}</p> : null}
            <div className="rec-actions rec-wide">
              <span className="rec-actions-spacer" />
              <button type="button" className="button ghost" onClick={closeSave}>{tr('Abbrechen', 'Cancel')}</button>
              <button type="submit" className="button primary" disabled={saving}>{tr('Speichern', 'Save')}</button>
            </div>
          </form>
        </Sheet>
      ) : null}
    </div>
  );
}
