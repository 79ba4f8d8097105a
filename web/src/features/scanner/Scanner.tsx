'use client';
// The contract scanner: a contract from pasted text, a PDF or a photo, read on this device (or by
// the local AI service with consent), checked field by field and passed on to the comparison or
// the future page.
import { FileText, ShieldCheck } from 'lucide-react';
import Link from 'next/link';
import { useRouter } from 'next/navigation';
import { useEffect, useId, useMemo, useRef, useState, type ReactNode } from 'react';
import { addDays } from '@/lib/dates';
import { tr } from '@/lib/i18n';
import { formatAmount, formatDay } from '@/lib/format';
import type { BillingFrequency } from '@/lib/plan';
import { usePlan } from '@/features/store';
import { draftStorageKey, futurePath } from '@/features/future';
import { readerProgressText, type ReaderPhase } from '@/features/readers';
import {
  contractFieldLabels, emptyOfferForm, offerCost, offerFrequencies, offerFrequencyLabels, offerProblem, offerToScenario,
  reviewedOfferKey, sessionStore, validateOffer, type OfferField, type OfferForm,
} from '@/features/offers';
import { AiExtractError, extractWithAi, readAiStatus, servedFromLoopback, type AiStatus } from './ai';
import { parseContractText, type FindingsResult } from './parse';
import { acceptedFile, previewHorizon, readFailure } from './scan';
import './scanner.css';

type Mode = 'text' | 'file';

const groups: { id: string; title: () => string; fields: OfferField[]; folded: boolean }[] = [
  { id: 'offer', title: () => tr('Angebot und Abrechnung', 'Offer and billing'), fields: ['provider', 'plan', 'price', 'frequency', 'firstBilling'], folded: false },
  { id: 'prices', title: () => tr('Preisverlauf und Gebühren', 'Price history and fees'), fields: ['promo', 'promoMonths', 'increase', 'setup', 'extra', 'changes'], folded: true },
  { id: 'terms', title: () => tr('Vertragsbedingungen', 'Contract terms'), fields: ['start', 'term', 'fixedMonths', 'end', 'notice', 'deadline', 'renewal', 'clauses'], folded: true },
];

const dateFields = new Set<OfferField>(['start', 'firstBilling', 'increase', 'deadline', 'end']);
const decimalFields = new Set<OfferField>(['price', 'promo', 'setup', 'extra', 'promoMonths', 'term', 'fixedMonths']);

function Group({ title, open, hint, children }: { title: string; open: boolean; hint: string | null; children: ReactNode }) {
  if (hint === null) {
    return <fieldset className="scan-group"><legend>{title}</legend><div className="scan-fields">{children}</div></fieldset>;
  }
  return (
    <details className="scan-group" open={open}>
      <summary><span>{title}</span><span className="muted">{hint}</span></summary>
      <div className="scan-fields">{children}</div>
    </details>
  );
}

export function Scanner() {
  const { plan } = usePlan();
  const router = useRouter();
  const balanceDate = plan.account.balanceAsOfDate;
  const currency = plan.account.currency || 'EUR';
  const ids = useId();
  const [mode, setMode] = useState<Mode>('text');
  const [text, setText] = useState('');
  const [file, setFile] = useState<File | null>(null);
  const [preview, setPreview] = useState<string | null>(null);
  const [fileText, setFileText] = useState('');
  const [note, setNote] = useState('');
  const [result, setResult] = useState<FindingsResult | null>(null);
  const [values, setValues] = useState<OfferForm>(emptyOfferForm());
  const [confirmed, setConfirmed] = useState(false);
  const [error, setError] = useState('');
  const [ai, setAi] = useState<AiStatus | null>(null);
  const [consent, setConsent] = useState(false);
  const [busy, setBusy] = useState<string | null>(null);
  const [fromAi, setFromAi] = useState(false);
  const fileInput = useRef<HTMLInputElement>(null);
  const reviewHeading = useRef<HTMLHeadingElement>(null);

  useEffect(() => {
    if (!servedFromLoopback()) return;
    const controller = new AbortController();
    void readAiStatus(controller.signal).then((status) => { if (!controller.signal.aborted) setAi(status); });
    return () => controller.abort();
  }, []);
  useEffect(() => () => { if (preview) URL.revokeObjectURL(preview); }, [preview]);
  useEffect(() => { if (result) reviewHeading.current?.focus(); }, [result]);

  const chooseFile = (chosen: File | null) => {
    setConsent(false);
    setError('');
    if (!chosen) return;
    if (!acceptedFile(chosen)) {
      setFile(null);
      setPreview(null);
      if (fileInput.current) fileInput.current.value = '';
      setError(tr('Bitte wähle eine PDF-, PNG-, JPEG- oder WebP-Datei mit höchstens 5 MB.', 'Please choose a PDF, PNG, JPEG or WebP file of at most 5 MB.'));
      return;
    }
    setFile(chosen);
    setPreview(URL.createObjectURL(chosen));
  };

  const openReview = (found: FindingsResult | null, readNote: string, aiFound: boolean) => {
    const next = emptyOfferForm();
    for (const f of found?.findings ?? []) next[f.field] = f.value;
    setValues(next);
    setResult(found ?? { findings: [] });
    setNote(readNote);
    setFromAi(aiFound);
    setConfirmed(false);
  };

  const read = async () => {
    setError('');
    if (mode === 'file' && !file) { setError(tr('Bitte wähle zuerst eine Datei aus.', 'Please choose a file first.')); return; }
    if (mode === 'text' && text.trim() === '') { setError(tr('Bitte füge zuerst einen Vertragstext ein.', 'Please paste a contract text first.')); return; }
    const photo = mode === 'file' && !!file && file.type.startsWith('image/') && !(consent && ai);
    setBusy(photo ? tr('Foto wird gelesen …', 'Reading photo …') : tr('Wird ausgewertet …', 'Analysing …'));
    const progress = (percent: number, phase: ReaderPhase) => setBusy(readerProgressText(phase, percent));
    let known = true;
    try {
      if (consent && ai) {
        openReview(await extractWithAi(mode === 'text' ? { text } : { file: file! }, consent), '', true);
      } else if (mode === 'text') {
        openReview(parseContractText(text), '', false);
      } else if (file!.type === 'application/pdf') {
        const { readPdf } = await import('@/features/readers');
        const pdfText = await readPdf(file!, progress);
        setFileText(pdfText);
        if (pdfText) openReview(parseContractText(pdfText), tr('PDF-Text lokal ausgelesen.', 'PDF text read locally.'), false);
        else openReview(null, tr('Dieses PDF enthält keinen lesbaren Text. Übertrage die Angaben aus dem Original.', 'This PDF contains no readable text. Copy the details from the original.'), false);
      } else {
        const { ocrImage } = await import('@/features/readers');
        known = false;
        const photoText = await ocrImage(file!, progress);
        known = true;
        setFileText(photoText);
        if (photoText) openReview(parseContractText(photoText), tr('Foto auf diesem Gerät gelesen (Texterkennung). Prüfe jede Angabe mit dem Original.', 'Photo read on this device (text recognition). Check every detail against the original.'), false);
        else openReview(null, tr('Auf dem Foto war kein Text lesbar. Übertrage die Angaben aus dem Original.', 'No text was readable on the photo. Copy the details from the original.'), false);
      }
    } catch (failure) {
      setError(readFailure(failure, known || failure instanceof AiExtractError));
    } finally {
      setBusy(null);
    }
  };

  const backToSource = () => {
    setResult(null);
    setConsent(false);
    setError('');
    setConfirmed(false);
  };

  const edit = (field: OfferField, value: string) => {
    setValues((v) => ({ ...v, [field]: value }));
    setConfirmed(false);
  };

  const findingOf = (field: OfferField) => result?.findings.find((f) => f.field === field) ?? null;

  const outcome = useMemo(() => {
    if (!confirmed) return null;
    try {
      const offer = validateOffer(values);
      if (offer.start < balanceDate) {
        return { ok: false as const, message: tr('Die erste geplante Abrechnung liegt vor dem Kontostichtag.', 'The first planned billing is before the balance date.') };
      }
      const months = previewHorizon(values);
      return { ok: true as const, offer, months, cost: offerCost(offer, offer.start, months) };
    } catch (failure) {
      return { ok: false as const, message: offerProblem(failure) };
    }
  }, [confirmed, values, balanceDate]);

  const passOn = (target: 'future' | 'offers') => {
    setError('');
    if (!confirmed) { setError(tr('Bitte bestätige zuerst die geprüften Angaben.', 'Please confirm the checked details first.')); return; }
    if (!outcome || !outcome.ok) {
      setError(outcome && !outcome.ok && outcome.message !== tr('Die erste geplante Abrechnung liegt vor dem Kontostichtag.', 'The first planned billing is before the balance date.')
        ? outcome.message
        : tr('Für die Simulation muss die erste Abrechnung am Kontostichtag oder später liegen.', 'For the simulation the first billing must be on or after the balance date.'));
      return;
    }
    try {
      const storage = sessionStore();
      if (!storage) throw new Error('');
      if (target === 'future') {
        storage.setItem(draftStorageKey, JSON.stringify(offerToScenario(outcome.offer)));
        router.push(futurePath);
      } else {
        const slotText = new URLSearchParams(globalThis.location?.search ?? '').get('offer');
        const slot = slotText !== null && /^\d+$/.test(slotText) ? Number(slotText) : null;
        storage.setItem(reviewedOfferKey, JSON.stringify({ values, slot }));
        router.push('/offers/');
      }
    } catch {
      setError(tr('Die Weitergabe ist fehlgeschlagen.', 'Passing it on failed.'));
    }
  };

  const sideNote = (
    <aside className="rec-card scan-side" aria-labelledby={`${ids}-side`}>
      <h2 id={`${ids}-side`}><ShieldCheck size={18} aria-hidden /> {ai ? tr('Du bestimmst die Freigabe', 'You decide what is shared') : tr('Deine Dokumente bleiben bei dir', 'Your documents stay with you')}</h2>
      <p>{tr('Text, PDF und Fotos werden auf deinem Gerät gelesen. Nur bestätigte Vertragsdaten gelangen in den Vergleich oder die Simulation.', 'Text, PDF and photos are read on your device. Only confirmed contract data goes into the comparison or simulation.')}</p>
      <p>{tr('Quelldateien und Texte werden beim Verlassen dieser Ansicht verworfen.', 'Source files and texts are discarded when you leave this view.')}</p>
    </aside>
  );

  const found = result?.findings.length ?? 0;
  const disabled = busy !== null;

  return (
    <div className="rec-page scanner-page">
      <header className="rec-page-head">
        <div>
          <h1>{tr('Vertragsscanner', 'Contract scanner')}</h1>
          <p>{tr('Prüfe Angebote und sieh, wie sie deine Prognose verändern.', 'Check offers and see how they change your forecast.')}</p>
        </div>
        <Link className="button" href="/offers/">{tr('Angebote vergleichen', 'Compare offers')}</Link>
      </header>

      <div className="scan-layout">
        {!result ? (
          <section className="rec-card scan-capture" aria-labelledby={`${ids}-capture`} aria-busy={disabled}>
            <h2 id={`${ids}-capture`}>{tr('Vertrag erfassen', 'Capture contract')}</h2>
            <div className="scan-modes" role="group" aria-label={tr('Quelle', 'Source')}>
              {(['text', 'file'] as const).map((m) => (
                <button key={m} type="button" className={mode === m ? 'button small primary' : 'button small'} aria-pressed={mode === m} disabled={disabled}
                  onClick={() => { setMode(m); setConsent(false); setError(''); }}>
                  {m === 'text' ? tr('Text einfügen', 'Paste text') : tr('PDF oder Bild', 'PDF or image')}
                </button>
              ))}
            </div>
            {mode === 'text' ? (
              <div className="scan-field">
                <label htmlFor={`${ids}-text`}>{tr('Vertragstext', 'Contract text')}</label>
                <textarea id={`${ids}-text`} rows={10} maxLength={30_000} value={text} disabled={disabled}
                  placeholder={tr('Anbieter: …\nTarif: …\nRegulärer Preis: … € monatlich\nMindestlaufzeit: … Monate', 'Provider: …\nPlan: …\nRegular price: … € monthly\nMinimum term: … months')}
                  onChange={(e) => { setText(e.target.value); setConsent(false); }} />
              </div>
            ) : (
              <div className="scan-file">
                <p className="scan-file-title"><strong>{tr('Dokument auswählen', 'Choose document')}</strong> <span className="muted">{tr('PDF, PNG, JPEG oder WebP · bis 5 MB', 'PDF, PNG, JPEG or WebP · up to 5 MB')}</span></p>
                {file && preview ? (
                  file.type === 'application/pdf' ? (
                    <p className="scan-pdf"><FileText size={18} aria-hidden /> <span>{file.name}</span> <a href={preview} target="_blank" rel="noopener noreferrer">{tr('PDF in eigenem Tab lesen', 'Read PDF in its own tab')}</a></p>
                  ) : (
                    <img className="scan-preview" src={preview} alt={file.name} />
                  )
                ) : null}
                <input ref={fileInput} id={`${ids}-file`} className="visually-hidden" type="file" accept="application/pdf,image/png,image/jpeg,image/webp" disabled={disabled}
                  onChange={(e) => chooseFile(e.target.files?.[0] ?? null)} />
                <label htmlFor={`${ids}-file`} className="button small scan-choose" aria-disabled={disabled || undefined}>{file ? tr('Datei wechseln', 'Change file') : tr('Datei auswählen', 'Choose file')}</label>
                <p className="muted">{tr('PDFs und Fotos werden auf diesem Gerät ausgelesen, ohne Internet und ohne KI. Bei schiefen oder unscharfen Fotos hilft der optionale KI-Dienst.', 'PDFs and photos are read on this device, without internet and without AI. For skewed or blurry photos the optional AI service helps.')}</p>
              </div>
            )}
            {ai ? (
              <label className="scan-consent">
                <input type="checkbox" checked={consent} disabled={disabled} onChange={(e) => setConsent(e.target.checked)} />
                <span>{tr(`Diese Quelle zur KI-Auswertung an ${ai.provider} senden (Modell ${ai.model}). Der Anbieter erhält den gesamten ausgewählten Inhalt.`, `Send this source to ${ai.provider} for AI analysis (model ${ai.model}). The provider receives the whole selected content.`)}</span>
              </label>
            ) : null}
            {error ? <p role="alert" className="rec-field-error">{error}</p> : null}
            {busy ? <p role="status" className="scan-busy">{busy}</p> : null}
            <div className="future-actions">
              <button type="button" className="button primary" disabled={disabled} onClick={() => void read()}>{busy ?? tr('Angaben auslesen', 'Read details')}</button>
              <button type="button" className="button ghost" disabled={disabled} onClick={() => openReview(null, '', false)}>{tr('Leeres Formular', 'Empty form')}</button>
            </div>
          </section>
        ) : (
          <section className="rec-card scan-review" aria-labelledby={`${ids}-review`}>
            <h2 id={`${ids}-review`} ref={reviewHeading} tabIndex={-1}>{tr('Angaben prüfen', 'Check details')}</h2>
            {note ? <p className="muted">{note}</p> : null}
            <p>{found > 0
              ? tr(`${found} Angaben erkannt. Prüfe sie anhand der Textstellen.`, `${found} details found. Check them against the text passages.`)
              : tr('Keine eindeutigen Angaben übernommen. Ergänze die bekannten Vertragsdaten.', 'No clear details applied. Add the known contract data.')}</p>
            {file && preview && mode === 'file' ? (
              <details className="scan-source"><summary>{tr('Quelldatei anzeigen', 'Show source file')}</summary>
                {file.type === 'application/pdf' ? <a href={preview} target="_blank" rel="noopener noreferrer">{file.name}</a> : (
                  <img className="scan-preview" src={preview} alt={file.name} />
                )}
              </details>
            ) : null}
            {(mode === 'text' ? text : fileText) ? (
              <details className="scan-source"><summary>{tr('Quelltext anzeigen', 'Show source text')}</summary><pre>{mode === 'text' ? text : fileText}</pre></details>
            ) : null}
            {groups.map((group) => {
              const inGroup = group.fields.filter((f) => findingOf(f)).length;
              const hint = group.folded ? (inGroup ? tr(`${inGroup} erkannt`, `${inGroup} found`) : 'Optional') : null;
              return (
                <Group key={group.id} title={group.title()} open={group.id === 'prices' && inGroup > 0} hint={hint}>
                  {group.fields.map((field) => {
                    const finding = findingOf(field);
                    const value = values[field];
                    const inputId = `${ids}-${field}`;
                    const status = !value ? tr('Unbekannt', 'Unknown')
                      : !finding ? (confirmed ? tr('Bestätigt', 'Confirmed') : tr('Manuell eingetragen', 'Entered manually')) : null;
                    const evidenceTitle = !finding ? null
                      : confirmed && value ? tr('Bestätigt · Textstelle', 'Confirmed · text passage')
                        : value !== finding.value ? tr('Geändert · Textstelle', 'Changed · text passage')
                          : fromAi ? tr('KI-Vorschlag · Textstelle', 'AI suggestion · text passage')
                            : tr('Textfund ansehen', 'View text found');
                    return (
                      <div key={field} className={field === 'changes' || field === 'clauses' ? 'scan-field scan-wide' : 'scan-field'}>
                        <label htmlFor={inputId}>{contractFieldLabels[field]}</label>
                        {field === 'frequency' ? (
                          <select id={inputId} value={value} onChange={(e) => edit(field, e.target.value)}>
                            <option value="">{tr('Bitte wählen', 'Please choose')}</option>
                            {offerFrequencies.map((f) => <option key={f} value={f}>{offerFrequencyLabels[f as BillingFrequency]}</option>)}
                          </select>
                        ) : field === 'changes' ? (
                          <textarea id={inputId} rows={2} maxLength={800} placeholder={tr('JJJJ-MM-TT | Betrag', 'YYYY-MM-DD | amount')} value={value} onChange={(e) => edit(field, e.target.value)} />
                        ) : (
                          <input id={inputId} type={dateFields.has(field) ? 'date' : 'text'} inputMode={decimalFields.has(field) ? 'decimal' : undefined} autoComplete="off"
                            maxLength={field === 'provider' || field === 'plan' ? 120 : 800} value={value} onChange={(e) => edit(field, e.target.value)} />
                        )}
                        {status ? <span className="scan-status muted">{status}</span> : null}
                        {finding && evidenceTitle ? (
                          <details className="scan-evidence"><summary>{evidenceTitle}</summary><q>{finding.evidence}</q></details>
                        ) : null}
                      </div>
                    );
                  })}
                </Group>
              );
            })}
            {!values.firstBilling ? (
              <button type="button" className="button small" onClick={() => edit('firstBilling', addDays(balanceDate, 1))}>
                {tr('Erste Abrechnung am Tag nach dem Kontostichtag ansetzen', 'Set the first billing to the day after the balance date')}
              </button>
            ) : null}
            <p className="muted">{tr(
              'Die erste Abrechnung enthält die Einmalgebühr. Fehlende Gebühren und Zuschläge zählen mit 0 €. Ohne Vertragsbeginn beginnen Aktion und Laufzeit mit der ersten Abrechnung. Ohne festes Ende läuft der Tarif nach der Mindestlaufzeit weiter.',
              'The first billing includes the one-time fee. Missing fees and surcharges count as 0 €. Without a contract start, promotion and term begin with the first billing. Without a fixed end, the plan continues after the minimum term.',
            )}</p>
            <label className="scan-consent">
              <input type="checkbox" checked={confirmed} onChange={(e) => setConfirmed(e.target.checked)} />
              <span>{tr('Ich habe Preise, Abrechnungstermine und Annahmen geprüft.', 'I have checked prices, billing dates and assumptions.')}</span>
            </label>
            {outcome ? (
              outcome.ok ? (
                <div className="scan-preview-cost" role="status">
                  <p><strong>{tr(`Kosten in ${outcome.months} Monaten`, `Cost in ${outcome.months} months`)}</strong> <span className="num">{formatAmount(outcome.cost.total, currency)}</span></p>
                  <p className="muted">{tr(
                    `${formatAmount(outcome.cost.effectiveMonthly, currency)} effektiv pro Monat · ${formatAmount(outcome.cost.oneTimeFees, currency)} einmalig`,
                    `${formatAmount(outcome.cost.effectiveMonthly, currency)} effective per month · ${formatAmount(outcome.cost.oneTimeFees, currency)} one-time`,
                  )}</p>
                  <details><summary>{tr('Abbuchungen ansehen', 'View payments')}</summary>
                    <ul className="scan-payments">
                      {outcome.cost.payments.map((p) => (
                        <li key={p.id}><span>{formatDay(p.date, { dateStyle: 'medium' })}</span><span>{p.fee ? tr('Einmalgebühr', 'One-time fee') : tr('Tarif', 'Plan')}</span><span className="num">{formatAmount(p.amountCents, currency)}</span></li>
                      ))}
                    </ul>
                  </details>
                </div>
              ) : <p role="status" className="rec-warning">{outcome.message}</p>
            ) : null}
            {error ? <p role="alert" className="rec-field-error">{error}</p> : null}
            <div className="future-actions">
              <button type="button" className="button primary" onClick={() => passOn('future')}>{tr('In meiner Zukunft simulieren', 'Simulate in my future')}</button>
              <button type="button" className="button" onClick={() => passOn('offers')}>{tr('Mit Angebot vergleichen', 'Compare with offer')}</button>
              <button type="button" className="button ghost" onClick={backToSource}>{tr('Zur Quelle', 'To source')}</button>
            </div>
          </section>
        )}
        {sideNote}
      </div>
    </div>
  );
}

