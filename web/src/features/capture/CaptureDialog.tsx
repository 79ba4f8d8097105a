'use client';
// The quick-capture dialog: input tabs, the review form, saving with the cash count, and the
// receipt readers with the optional AI gateway.
import Link from 'next/link';
import { Mic } from 'lucide-react';
import { useCallback, useEffect, useMemo, useRef, useState, type FormEvent } from 'react';
import { Field, Sheet, defaultCategories } from '@/components/ui';
import { todayBerlin } from '@/lib/dates';
import { formatAmount, formatDay } from '@/lib/format';
import { tr } from '@/lib/i18n';
import type { Plan } from '@/lib/plan';
import { appendActivity, readActivitySettings, type ActivityProvider, type UpdateMeta } from '@/lib/activity';
import { usePlan } from '@/features/store';
import { allAccounts, findAccount } from '@/features/accounts/lookup';
import { tryParseAmount } from '@/features/future/templates';
import { parseReceiptText, parseSubscriptionText, type SubscriptionText } from '@/features/readers/receiptText';
import {
  aiReceiptDraft, aiSubscriptionPrefill, extractWithAiGateway, grantAiConsent, loadAiGatewayConfig, probeAiGateway,
  type AiDocumentKind, type AiGatewayConfig, type AiProviderId,
} from '@/features/ai';
import type { SubscriptionPrefill } from '@/features/subscriptions/editor';
import { SubscriptionEditor } from '@/features/subscriptions/SubscriptionEditor';
import type { CaptureKind } from '@/lib/categoryWords';
import { parseSentence } from './parser';
import {
  buildBooking, captureKindLabel, captureKindLabels, countCash, draftFromParse, findDuplicates, loanStatus, pastAccounts,
  validateDraft, type BookingResult, type CaptureDraft, type CaptureSource, type CreatedRef,
} from './booking';
import { amountText, draftFromPreset, emptyDraft, parseNotes, receiptDraft, receiptNotes, savedText, type CapturePreset } from './draft';
import { hasVoiceConsent, setVoiceConsent, speechRecognitionConstructor, startVoiceCapture, type RecognitionLike } from './voice';
import './capture.css';


export const maxReceiptBytes = 15 * 1024 * 1024;

/** Runs a plan change that creates new ids once per stored plan, so a repeated transform keeps the same ids. */
function onceper<T>(first: { input: Plan; result: T }, build: (plan: Plan) => T) {
  let last = first;
  return {
    transform: (plan: Plan) => {
      if (last.input !== plan) last = { input: plan, result: build(plan) };
      return last.result;
    },
    result: () => last.result,
  };
}

type Tab = 'voice' | 'text' | 'receipt' | 'form';
const tabs: readonly (readonly [Tab, string, string])[] = [
  ['voice', 'Sprechen', 'Speak'], ['text', 'Schreiben', 'Type'], ['receipt', 'Beleg', 'Receipt'], ['form', 'Formular', 'Form'],
];
const kinds = Object.keys(captureKindLabels) as CaptureKind[];
const loanKinds: readonly CaptureKind[] = ['lend', 'borrow', 'repay-in', 'repay-out'];
const categorySuggestions = [...defaultCategories, 'Gastronomie', 'Geschenke', 'Erstattungen'];

interface ReceiptPreview { url: string | null; hint: 'cash' | 'card' | null; vat: number | null }
interface ScanEntry { id: string; provider: ActivityProvider | null }
interface EditorMode { prefill: SubscriptionPrefill; mismatch: boolean; meta: UpdateMeta | null }

function isPdf(file: File): boolean { return file.type === 'application/pdf'; }

/** One "scan" entry in the activity log; returns its id when it was stored. */
async function logScan(provider: ActivityProvider | null, outcome: 'suggested' | 'failed' | 'fallback', amountCents: number | null, name: string | null): Promise<string | null> {
  try {
    const labels = readActivitySettings().labels;
    const entries = await appendActivity([{
      kind: 'scan', entity: 'document', actor: provider === 'gemini' || provider === 'openai' ? 'ai' : 'system', outcome,
      source: 'receipt', provider, entityId: null, label: labels && name ? name.slice(0, 60) : null,
      amountCents, changes: [], counts: null, relatedId: null,
    }]);
    return entries[0]?.id ?? null;
  } catch {
    return null;
  }
}

export default function CaptureDialog({ preset, close, onSaved }: { preset: CapturePreset; close: () => void; onSaved: (text: string, created: CreatedRef[]) => void }) {
  const { plan, update } = usePlan();
  const recogniserCtor = useMemo(() => speechRecognitionConstructor(), []);
  const [tab, setTab] = useState<Tab>(() => (preset.kind ? 'form' : recogniserCtor ? 'voice' : 'text'));
  const [draft, setDraft] = useState<CaptureDraft | null>(() => (preset.kind ? draftFromPreset(plan, preset) : null));
  const [amount, setAmount] = useState(() => amountText(preset.amountCents ?? null));
  const [sentence, setSentence] = useState('');
  const [message, setMessage] = useState('');
  const [notes, setNotes] = useState<string[]>([]);
  const [autoCategory, setAutoCategory] = useState(false);
  const [receipt, setReceipt] = useState<ReceiptPreview | null>(null);
  const [paidWith, setPaidWith] = useState('');
  const [cashFix, setCashFix] = useState<{ accountId: string; text: string } | null>(null);
  const [file, setFile] = useState<File | null>(null);
  const [readLocally, setReadLocally] = useState(false);
  const [aiConfig, setAiConfig] = useState<AiGatewayConfig | null>(null);
  const [aiProvider, setAiProvider] = useState<{ id: AiProviderId | null; label: string } | null>(null);
  const [aiKind, setAiKind] = useState<AiDocumentKind>('receipt');
  const [aiTick, setAiTick] = useState(false);
  const [reading, setReading] = useState(false);
  const [localSub, setLocalSub] = useState<{ notice: string; read: SubscriptionText } | null>(null);
  const [scan, setScan] = useState<ScanEntry | null>(null);
  const [editor, setEditor] = useState<EditorMode | null>(null);
  const [consent, setConsent] = useState(hasVoiceConsent);
  const [recording, setRecording] = useState(false);
  const [transcript, setTranscript] = useState('');
  const recogniser = useRef<RecognitionLike | null>(null);
  const previewUrl = useRef<string | null>(null);
  const planRef = useRef(plan);
  useEffect(() => { planRef.current = plan; }, [plan]);

  useEffect(() => {
    let live = true;
    void (async () => {
      const config = await loadAiGatewayConfig().catch(() => null);
      if (!live || !config) return;
      setAiConfig(config);
      const probed = await probeAiGateway(config);
      if (live) setAiProvider(probed);
    })();
    return () => {
      live = false;
      try { recogniser.current?.stop(); } catch { /* already stopped */ }
      if (previewUrl.current) URL.revokeObjectURL(previewUrl.current);
    };
  }, []);

  const understand = useCallback((text: string, source: CaptureSource) => {
    const parse = parseSentence(text, todayBerlin());
    const next = draftFromParse(planRef.current, parse, source);
    setDraft(next);
    setAmount(amountText(next.amountCents));
    setNotes(parseNotes(parse));
    setAutoCategory(next.category !== '');
    setReceipt(null);
    setCashFix(null);
    setMessage('');
  }, []);

  const chooseTab = (next: Tab) => {
    setTab(next);
    if (next === 'form' && !draft) setDraft(emptyDraft(plan));
  };

  // ----- voice
  const toggleRecording = () => {
    if (recording) {
      try { recogniser.current?.stop(); } catch { /* already stopped */ }
      setRecording(false);
      return;
    }
    setMessage('');
    try {
      recogniser.current = startVoiceCapture({
        onTranscript: (text, final) => {
          setTranscript(text);
          setSentence(text);
          if (final && text) understand(text, 'voice');
        },
        onError: (text) => setMessage(text),
        onEnd: () => { setRecording(false); recogniser.current = null; },
      }, recogniserCtor);
      setRecording(true);
    } catch (error) {
      setMessage(error instanceof Error && error.message ? error.message : tr('Spracherkennung nicht verfügbar.', 'Speech recognition not available.'));
      setRecording(false);
    }
  };

  // ----- receipt
  const showReceiptDraft = (read: ReturnType<typeof parseReceiptText>, extraNotes: string[], hasText: boolean) => {
    setReceipt((r) => ({ url: r?.url ?? null, hint: read.methodHint, vat: read.vatCents }));
    setPaidWith('');
    const next = receiptDraft(planRef.current, read);
    setDraft(next);
    setAmount(amountText(next.amountCents));
    setAutoCategory(next.category !== '');
    setNotes([...extraNotes, ...receiptNotes(hasText, read)]);
  };

  const onFile = async (chosen: File | null) => {
    setMessage('');
    if (!chosen) return;
    setScan(null);
    setLocalSub(null);
    setAiTick(false);
    setFile(chosen);
    setReadLocally(false);
    if (previewUrl.current) { URL.revokeObjectURL(previewUrl.current); previewUrl.current = null; }
    const url = chosen.type.startsWith('image/') ? URL.createObjectURL(chosen) : null;
    previewUrl.current = url;
    setReceipt({ url, hint: null, vat: null });
    if (chosen.size > maxReceiptBytes) { setMessage(tr('Die Datei ist zu groß.', 'The file is too large.')); return; }
    let text = '';
    const pdf = isPdf(chosen);
    setReading(true);
    try {
      if (pdf) {
        try {
          const { readPdf } = await import('@/features/readers');
          text = await readPdf(chosen);
        } catch {
          setMessage(tr('Das PDF konnte nicht gelesen werden.', 'The PDF could not be read.'));
          return;
        }
      } else if (chosen.type.startsWith('image/')) {
        setMessage(tr('Foto wird auf diesem Gerät gelesen …', 'Reading photo on this device …'));
        try {
          const { ocrImage } = await import('@/features/readers');
          text = await ocrImage(chosen);
          setMessage('');
        } catch {
          setMessage(tr('Das Foto konnte nicht gelesen werden – bitte Werte eingeben.', 'The photo could not be read – please enter the values.'));
          return;
        }
      }
    } finally {
      setReading(false);
    }
    const read = parseReceiptText(text);
    if (text) {
      const id = await logScan(pdf ? 'pdf-local' : 'local-ocr', read.totalCents != null ? 'suggested' : 'failed', read.totalCents, read.merchant);
      if (id && read.totalCents != null) setScan({ id, provider: pdf ? 'pdf-local' : 'local-ocr' });
    }
    setReadLocally(read.totalCents != null);
    showReceiptDraft(read, [], text !== '');
  };

  const readWithAi = async () => {
    if (!file || !aiConfig || !aiTick || reading) return;
    setMessage('');
    setLocalSub(null);
    const consent = grantAiConsent(file);
    setAiTick(false);
    setReading(true);
    const result = await extractWithAiGateway(aiConfig, file, aiKind, consent);
    setReading(false);
    if (!result.ok) {
      await logScan(aiProvider?.id ?? null, 'failed', null, null);
      setMessage(result.message);
      return;
    }
    if (result.source === 'local-ocr') {
      if (aiKind === 'subscription') {
        const read = parseSubscriptionText(result.text);
        const id = await logScan('local-ocr', 'fallback', read.amountCents, read.serviceName);
        if (id) setScan({ id, provider: 'local-ocr' });
        setLocalSub({ notice: result.notice, read });
        return;
      }
      const read = parseReceiptText(result.text);
      const id = await logScan('local-ocr', 'fallback', read.totalCents, read.merchant);
      if (id) setScan({ id, provider: 'local-ocr' });
      showReceiptDraft(read, [result.notice, tr('Lokal per Texterkennung gelesen – weniger genau, bitte jeden Wert prüfen', 'Read locally with text recognition – less accurate, check every value')], result.text.trim() !== '');
      return;
    }
    const provider: ActivityProvider | null = result.provider;
    if (aiKind === 'subscription') {
      const prefill = aiSubscriptionPrefill(result.result);
      const id = await logScan(provider, 'suggested', prefill.amountCents, prefill.serviceName || null);
      setEditor({
        prefill: {
          ...(prefill.serviceName ? { serviceName: prefill.serviceName } : {}),
          ...(prefill.amountCents != null ? { amountCents: prefill.amountCents } : {}),
          ...(prefill.billingFrequency ? { billingFrequency: prefill.billingFrequency } : {}),
          ...(prefill.nextBillingDate ? { nextBillingDate: prefill.nextBillingDate } : {}),
        },
        mismatch: prefill.currencyMismatch,
        meta: id ? { source: 'receipt', ...(provider ? { provider } : {}), relatedId: id } : null,
      });
      return;
    }
    const currency = plan.account.currency || 'EUR';
    const ai = aiReceiptDraft(result.result, currency);
    const merchant = typeof (result.result as { merchant?: unknown } | null)?.merchant === 'string' ? (result.result as { merchant: string }).merchant : null;
    const id = await logScan(provider, 'suggested', ai.amountCents, merchant);
    if (id) setScan({ id, provider });
    setReceipt((r) => ({ url: r?.url ?? null, hint: ai.methodHint, vat: ai.vatCents }));
    setPaidWith('');
    const next = { ...receiptDraft(plan, { totalCents: ai.amountCents, date: ai.date, merchant: ai.description || null, category: ai.category || null }) };
    setDraft(next);
    setAmount(amountText(next.amountCents));
    setAutoCategory(next.category !== '');
    setNotes(ai.notes);
  };

  const useLocalSubscription = () => {
    if (!localSub) return;
    const r = localSub.read;
    setEditor({
      prefill: {
        ...(r.serviceName ? { serviceName: r.serviceName } : {}),
        ...(r.amountCents != null ? { amountCents: r.amountCents } : {}),
        ...(r.billingFrequency ? { billingFrequency: r.billingFrequency } : {}),
        ...(r.nextBillingDate ? { nextBillingDate: r.nextBillingDate } : {}),
      },
      mismatch: false,
      meta: scan ? { source: 'receipt', ...(scan.provider ? { provider: scan.provider } : {}), relatedId: scan.id } : null,
    });
  };

  // ----- saving
  const problems = draft ? validateDraft(plan, draft) : [];
  const save = async (event: FormEvent) => {
    event.preventDefault();
    if (!draft || problems.length > 0 || draft.status === 'hypothetical') return;
    setMessage('');
    let built: BookingResult;
    try {
      built = buildBooking(plan, draft);
    } catch (error) {
      setMessage(error instanceof Error ? error.message : tr('Speichern fehlgeschlagen.', 'Saving failed.'));
      return;
    }
    if (built.cashProblem) {
      const p = built.cashProblem;
      const account = findAccount(plan, p.accountId);
      const name = account?.name ?? '';
      const balance = formatAmount(p.balanceCents, account?.currency ?? 'EUR');
      const day = formatDay(p.date, { day: 'numeric', month: 'long' });
      setCashFix({ accountId: p.accountId, text: '' });
      setMessage(tr(
        `${name} würde am ${day} ${balance} zeigen – Bargeld kann nicht negativ sein. Zähle nach und korrigiere den Bestand, oder wähle ein anderes Konto.`,
        `${name} would show ${balance} on ${day} – cash cannot be negative. Count again and correct the amount, or pick another account.`,
      ));
      return;
    }
    const booking = onceper({ input: plan, result: built }, (current) => buildBooking(current, draft));
    const meta: UpdateMeta = draft.source === 'receipt' && scan
      ? { source: 'receipt', ...(scan.provider ? { provider: scan.provider } : {}), relatedId: scan.id }
      : { source: draft.source };
    let ok: boolean;
    try {
      ok = await update((current) => booking.transform(current).plan, meta);
    } catch {
      ok = false;
    }
    if (!ok) { setMessage(tr('Speichern fehlgeschlagen.', 'Saving failed.')); return; }
    const account = findAccount(plan, draft.accountId) ?? plan.account;
    onSaved(savedText(draft, account.name, account.currency ?? 'EUR'), booking.result().created);
    close();
  };

  const correctCash = async () => {
    if (!cashFix) return;
    const counted = tryParseAmount(cashFix.text);
    if (!Number.isSafeInteger(counted) || counted < 0) {
      setMessage(tr('Bitte den gezählten Betrag eingeben.', 'Please enter the counted amount.'));
      return;
    }
    const today = todayBerlin();
    try {
      const first = countCash(plan, cashFix.accountId, counted, today);
      const count = onceper({ input: plan, result: first }, (current) => countCash(current, cashFix.accountId, counted, today));
      const ok = await update((current) => count.transform(current).plan, { source: 'manual' });
      if (!ok) { setMessage(tr('Korrektur fehlgeschlagen.', 'Correction failed.')); return; }
      const account = findAccount(plan, cashFix.accountId);
      setCashFix(null);
      setMessage(tr(
        `Bestand korrigiert (${formatAmount(count.result().diffCents, account?.currency ?? 'EUR')}). Jetzt erneut speichern.`,
        `Cash corrected (${formatAmount(count.result().diffCents, account?.currency ?? 'EUR')}). Now save again.`,
      ));
    } catch (error) {
      setMessage(error instanceof Error && error.message ? error.message : tr('Korrektur fehlgeschlagen.', 'Correction failed.'));
    }
  };

  if (editor) {
    return (
      <>
        {editor.mismatch ? (
          <div className="capture-currency-alert" role="alert">
            {tr('Achtung: Auf dem Dokument wurde eine andere Währung erkannt – bitte prüfe Betrag und Konto sorgfältig.',
              'Attention: another currency was found on the document – please check the amount and account carefully.')}
          </div>
        ) : null}
        <SubscriptionEditor record={null} prefill={editor.prefill} meta={editor.meta} close={close} />
      </>
    );
  }

  return (
    <Sheet title={tr('Erfassen', 'Add entry')} close={close}>
      <div className="capture-tabs" role="tablist" aria-label={tr('Eingabe', 'Input')}>
        {tabs.map(([key, de, en]) => (
          <button key={key} type="button" role="tab" id={`capture-tab-${key}`} aria-selected={tab === key} aria-controls="capture-panel"
            className="capture-tab" onClick={() => chooseTab(key)}>{tr(de, en)}</button>
        ))}
      </div>
      <div id="capture-panel" role="tabpanel" aria-labelledby={`capture-tab-${tab}`} className="capture-panel">
        {tab === 'voice' ? (
          <VoicePanel available={!!recogniserCtor} consent={consent} recording={recording} transcript={transcript}
            onConsent={(on) => { setVoiceConsent(on); setConsent(on); }} onToggle={toggleRecording} />
        ) : null}
        {tab === 'text' ? (
          <form className="capture-sentence" onSubmit={(e) => { e.preventDefault(); const t = sentence.trim(); if (t) understand(t, 'text'); }}>
            <Field label={tr('Satz', 'Sentence (German)')}>
<input type="text" value={sentence} maxLength={300} autoComplete="off" autoFocus lang="de"
                placeholder="z. B. Ich habe Max 20 Euro bar geliehen" onChange={(e) => setSentence(e.target.value)} />
</Field>
            <button type="submit" className="button primary" disabled={sentence.trim() === ''}>{tr('Verstehen', 'Understand')}</button>
          </form>
        ) : null}
        {tab === 'receipt' ? (
          <ReceiptPanel preview={receipt} fileChosen={!!file} readLocally={readLocally} aiConfig={aiConfig} aiProvider={aiProvider}
            aiKind={aiKind} setAiKind={setAiKind} aiTick={aiTick} setAiTick={setAiTick} reading={reading} localSub={localSub}
            onFile={(f) => void onFile(f)} onReadAi={() => void readWithAi()} onUseSubscription={useLocalSubscription} close={close} />
        ) : null}
      </div>
      {message ? <p className="capture-message" role="status">{message}</p> : null}
      {draft ? (
        <ReviewForm plan={plan} draft={draft} setDraft={setDraft} amount={amount} setAmount={setAmount} notes={notes}
          autoCategory={autoCategory} setAutoCategory={setAutoCategory} receipt={receipt} paidWith={paidWith} setPaidWith={setPaidWith}
          problems={problems} cashFix={cashFix} setCashFix={setCashFix} onCorrectCash={() => void correctCash()} onSave={save} close={close} />
      ) : (
        <div className="rec-actions">
          <span className="rec-actions-spacer" />
          <button type="button" className="button ghost" onClick={close}>{tr('Abbrechen', 'Cancel')}</button>
          <button type="button" className="button primary" disabled>{tr('Speichern', 'Save')}</button>
        </div>
      )}
    </Sheet>
  );
}

function VoicePanel({ available, consent, recording, transcript, onConsent, onToggle }: {
  available: boolean; consent: boolean; recording: boolean; transcript: string; onConsent: (on: boolean) => void; onToggle: () => void;
}) {
  if (!available) {
    return <p className="muted">{tr('Auf diesem Gerät gibt es keine Spracherkennung. Schreib den Satz einfach – er wird genauso verstanden.', 'This device has no speech recognition. Just type the sentence – it is understood the same way (German only).')}</p>;
  }
  if (!consent) {
    return (
      <div className="capture-consent">
        <p>{tr(
          'Die Spracherkennung dieses Browsers bzw. dieser App kann deine Aufnahme zur Erkennung an ihren Anbieter senden (z. B. Microsoft oder Google). VELLANORDA erhält nur den Text und speichert keine Aufnahmen.',
          'The speech recognition of this browser or app may send your recording to its provider for recognition (e.g. Microsoft or Google). VELLANORDA receives only the text and stores no recordings. Sentences are understood in German only.',
        )}</p>
        <button type="button" className="button primary" onClick={() => onConsent(true)}>{tr('Verstanden – Spracherkennung nutzen', 'Got it – use speech recognition')}</button>
      </div>
    );
  }
  return (
    <div className="capture-voice">
      <button type="button" className={recording ? 'capture-mic on' : 'capture-mic'} aria-pressed={recording} onClick={onToggle}>
        <Mic size={26} aria-hidden />
        <span>{recording ? tr('Aufnahme läuft – tippen zum Beenden', 'Recording – tap to stop') : tr('Tippen und sprechen', 'Tap and speak')}</span>
      </button>
      <p className="capture-transcript" aria-live="polite" lang="de">{transcript ? `„${transcript}“` : tr('z. B. „2,30 Euro, Kaffee bar bezahlt.“', 'e.g. „2,30 Euro, Kaffee bar bezahlt.“')}</p>
      <button type="button" className="link-button" onClick={() => onConsent(false)}>{tr('Zustimmung zurücknehmen', 'Withdraw consent')}</button>
    </div>
  );
}

function providerNote(id: AiProviderId | null): string {
  if (id === 'gemini') {
    return tr(' Für Nutzer in der EU gelten laut Google auch im kostenlosen Kontingent die Bedingungen ohne Nutzung zum Training.',
      ' According to Google, for users in the EU the terms without use for training also apply in the free tier.');
  }
  if (id === 'openai') {
    return tr(' Die Anfrage wird ohne Speicherung gestellt; laut OpenAI werden API-Daten nicht zum Training genutzt.',
      ' The request is made without storage; according to OpenAI, API data is not used for training.');
  }
  return '';
}

function rhythmText(f: SubscriptionText['billingFrequency']): string {
  if (f === 'weekly') return tr('wöchentlich', 'weekly');
  if (f === 'monthly') return tr('monatlich', 'monthly');
  if (f === 'quarterly') return tr('vierteljährlich', 'quarterly');
  if (f === 'yearly') return tr('jährlich', 'yearly');
  return tr('Zeitraum nicht erkannt', 'Period not found');
}

function ReceiptPanel(props: {
  preview: ReceiptPreview | null; fileChosen: boolean; readLocally: boolean; aiConfig: AiGatewayConfig | null;
  aiProvider: { id: AiProviderId | null; label: string } | null; aiKind: AiDocumentKind; setAiKind: (k: AiDocumentKind) => void;
  aiTick: boolean; setAiTick: (on: boolean) => void; reading: boolean; localSub: { notice: string; read: SubscriptionText } | null;
  onFile: (file: File | null) => void; onReadAi: () => void; onUseSubscription: () => void; close: () => void;
}) {
  const { preview, fileChosen, readLocally, aiConfig, aiProvider, aiKind, setAiKind, aiTick, setAiTick, reading, localSub } = props;
  const label = aiProvider?.label;
  const sub = localSub?.read;
  return (
    <div className="capture-receipt">
      <Field label={tr('Foto aufnehmen oder Beleg wählen', 'Take a photo or choose a receipt')}>
<input type="file" accept="image/*,application/pdf" capture="environment" onChange={(e) => props.onFile(e.target.files?.[0] ?? null)} />
</Field>
      {reading ? <p className="muted" role="status">{tr('Wird gelesen …', 'Reading …')}</p> : null}
      {preview?.url ? <img className="capture-preview" src={preview.url} alt={tr('Vorschau des Belegs', 'Preview of the receipt')} /> : null}
      {fileChosen ? (
        readLocally ? <p className="muted">{tr('Lokal gelesen – keine KI nötig.', 'Read locally – no AI needed.')}</p>
          : !aiConfig ? (
            <p className="muted">
              {tr('Fotos und Scans kann der optionale KI-Dienst auf deinem PC auslesen:', 'The optional AI service on your PC can read photos and scans:')}{' '}
              <Link href="/settings/#ki" onClick={props.close}>{tr('KI-Dienst verbinden', 'Connect AI service')}</Link>
            </p>
          ) : (
            <div className="capture-ai">
              <Field label={tr('Dokumentart', 'Document type')}>
<select value={aiKind} onChange={(e) => setAiKind(e.target.value as AiDocumentKind)}>
                  <option value="receipt">{tr('Kassenbon', 'Till receipt')}</option>
                  <option value="invoice">{tr('Rechnung', 'Invoice')}</option>
                  <option value="subscription">{tr('Abo (Screenshot oder Rechnung)', 'Subscription (screenshot or invoice)')}</option>
                </select>
</Field>
              <div className="rec-check">
                <label>
                  <input type="checkbox" checked={aiTick} onChange={(e) => setAiTick(e.target.checked)} />
                  <span>{tr(`Dieses Dokument an ${label ?? 'den KI-Dienst'} senden`, `Send this document to ${label ?? 'the AI service'}`)}</span>
                </label>
                <small className="muted">
                  {tr(
                    `Nur diese Datei geht über den KI-Dienst auf deinem PC an ${label ?? 'den eingestellten KI-Anbieter'} (USA), um Händler, Datum und Betrag zu lesen.`,
                    `Only this file goes through the AI service on your PC to ${label ?? 'the configured AI provider'} (USA) to read merchant, date and amount.`,
                  )}
                  {providerNote(aiProvider?.id ?? null)}
                  {' '}{tr('Keine Dokumente mit Daten anderer Personen senden. Gilt nur für diese eine Datei.', 'Do not send documents with other people’s data. Applies to this one file only.')}
                </small>
              </div>
              <button type="button" className="button" disabled={!aiTick || reading} onClick={props.onReadAi}>
                {reading ? tr('Wird ausgelesen …', 'Reading …') : tr('Mit KI auslesen', 'Read with AI')}
              </button>
            </div>
          )
      ) : null}
      {localSub && sub ? (
        <div className="capture-subscription" role="status">
          <p>{localSub.notice} {tr('Lokal per Texterkennung gelesen – weniger genau, bitte prüfen:', 'Read locally with text recognition – less accurate, please check:')}{' '}
            {[
              sub.serviceName ?? '',
              sub.amountCents != null ? formatAmount(sub.amountCents) : tr('Betrag nicht erkannt', 'Amount not found'),
              rhythmText(sub.billingFrequency),
              ...(sub.nextBillingDate ? [tr(`nächste Abbuchung ${formatDay(sub.nextBillingDate, { day: 'numeric', month: 'long', year: 'numeric' })}`, `next charge ${formatDay(sub.nextBillingDate, { day: 'numeric', month: 'long', year: 'numeric' })}`)] : []),
            ].filter(Boolean).join(' · ')}</p>
          <button type="button" className="button small" onClick={props.onUseSubscription}>{tr('Als Abo übernehmen', 'Use as subscription')}</button>
        </div>
      ) : null}
    </div>
  );
}

function ReviewForm(props: {
  plan: Plan; draft: CaptureDraft; setDraft: (d: CaptureDraft) => void; amount: string; setAmount: (t: string) => void; notes: string[];
  autoCategory: boolean; setAutoCategory: (on: boolean) => void; receipt: ReceiptPreview | null; paidWith: string; setPaidWith: (v: string) => void;
  problems: string[]; cashFix: { accountId: string; text: string } | null; setCashFix: (v: { accountId: string; text: string } | null) => void;
  onCorrectCash: () => void; onSave: (e: FormEvent) => void; close: () => void;
}) {
  const { plan, draft, amount, notes, receipt, problems, cashFix } = props;
  const set = (patch: Partial<CaptureDraft>) => props.setDraft({ ...draft, ...patch });
  const accounts = allAccounts(plan);
  const cashAccounts = accounts.filter((a) => a.kind === 'cash');
  const otherAccounts = accounts.filter((a) => a.kind !== 'cash');
  const kind = draft.kind;
  const isCashTransfer = kind === 'withdrawal' || kind === 'deposit';
  const isLoan = kind != null && loanKinds.includes(kind);
  const chosen = findAccount(plan, draft.accountId) ?? plan.account;
  const currency = chosen.currency || 'EUR';
  const past = pastAccounts(plan, draft);
  const duplicates = findDuplicates(plan, draft);
  const today = todayBerlin();
  const accountChoices = kind === 'deposit' ? cashAccounts : kind === 'withdrawal' ? otherAccounts : accounts;
  const openLoans = (plan.loans ?? []).filter((l) => l.status === 'open'
    && l.direction === (kind === 'repay-in' ? 'lent' : 'borrowed') && loanStatus(l, today).outstandingCents > 0);

  const onPaidWith = (value: string) => {
    props.setPaidWith(value);
    if (value === 'cash') set({ accountId: cashAccounts[0]?.id ?? null });
    if (value === 'card') set({ accountId: otherAccounts[0]?.id ?? null });
  };

  return (
    <form className="capture-review rec-form" onSubmit={props.onSave} aria-label={tr('Prüfen', 'Check')}>
      <h3 className="rec-wide capture-review-title">{tr('Prüfen', 'Check')}</h3>
      {notes.length > 0 ? <ul className="capture-assumed rec-wide">{notes.map((n) => <li key={n}>{n}</li>)}</ul> : null}
      <Field label={tr('Art', 'Type')}>
<select value={kind ?? ''} onChange={(e) => set({ kind: (e.target.value || null) as CaptureKind | null })}>
          <option value="">{tr('Bitte wählen', 'Please choose')}</option>
          {kinds.map((k) => <option key={k} value={k}>{captureKindLabel(k)}</option>)}
        </select>
</Field>
      <Field label={currency === 'EUR' ? tr('Betrag (€)', 'Amount (€, e.g. 2,30)') : tr(`Betrag (${currency})`, `Amount (${currency}, e.g. 2,30)`)}>
<input type="text" inputMode="decimal" autoComplete="off" maxLength={16} value={amount}
          onChange={(e) => {
            props.setAmount(e.target.value);
            const cents = tryParseAmount(e.target.value);
            set({ amountCents: Number.isSafeInteger(cents) && cents > 0 ? cents : null });
          }} />
</Field>
      <Field label={tr('Datum', 'Date')}>
<input type="date" value={draft.date ?? ''} onChange={(e) => set({ date: e.target.value || null, alreadyInBalance: null })} />
</Field>
      {!isCashTransfer && !isLoan ? (
        <>
          <Field label={tr('Beschreibung', 'Description')}>
<input type="text" maxLength={120} autoComplete="off" value={draft.description} onChange={(e) => set({ description: e.target.value })} />
</Field>
          <Field label={props.autoCategory ? tr('Kategorie (Vorschlag)', 'Category (suggested)') : tr('Kategorie', 'Category')}>
<input type="text" maxLength={60} autoComplete="off" list="capture-categories" value={draft.category}
              onChange={(e) => { props.setAutoCategory(false); set({ category: e.target.value }); }} />
</Field>
          <datalist id="capture-categories">{categorySuggestions.map((c) => <option key={c} value={c} />)}</datalist>
        </>
      ) : null}
      {draft.source === 'receipt' ? (
        <Field label={tr('Bezahlt mit', 'Paid with')}>
<select value={props.paidWith} onChange={(e) => onPaidWith(e.target.value)}>
            <option value="">{tr('Bitte wählen', 'Please choose')}{receipt?.hint === 'cash' ? tr(' (Beleg nennt: bar)', ' (receipt says: cash)') : receipt?.hint === 'card' ? tr(' (Beleg nennt: Karte)', ' (receipt says: card)') : ''}</option>
            <option value="cash">{tr('Bar', 'Cash')}</option>
            <option value="card">{tr('Karte', 'Card')}</option>
            <option value="other">{tr('Anders', 'Other')}</option>
          </select>
</Field>
      ) : null}
      <Field label={kind === 'withdrawal' ? tr('Von Konto', 'From account') : kind === 'deposit' ? tr('Aus Bargeld', 'From cash') : tr('Konto', 'Account')}>
<select value={draft.accountId ?? ''} onChange={(e) => set({ accountId: e.target.value || null, alreadyInBalance: null })}>
          <option value="">{tr('Bitte wählen', 'Please choose')}</option>
          {accountChoices.map((a) => <option key={a.id} value={a.id}>{a.name}{kind !== 'deposit' && a.kind === 'cash' ? tr(' (Bargeld)', ' (cash)') : ''}</option>)}
        </select>
</Field>
      {isCashTransfer ? (
        <Field label={kind === 'withdrawal' ? tr('In Bargeld', 'To cash') : tr('Auf Konto', 'To account')}>
<select value={draft.toAccountId ?? ''} onChange={(e) => set({ toAccountId: e.target.value || null, alreadyInBalance: null })}>
            <option value="">{kind === 'withdrawal' && cashAccounts.length === 0 ? tr('Erst eine Bargeldkasse anlegen', 'Create a cash wallet first') : tr('Bitte wählen', 'Please choose')}</option>
            {(kind === 'withdrawal' ? cashAccounts : otherAccounts).map((a) => <option key={a.id} value={a.id}>{a.name}</option>)}
          </select>
</Field>
      ) : null}
      {kind === 'lend' || kind === 'borrow' ? (
        <>
          <Field label={tr('Name oder Spitzname', 'Name or nickname')}>
<input type="text" maxLength={60} autoComplete="off" value={draft.counterparty} onChange={(e) => set({ counterparty: e.target.value })} />
</Field>
          <Field label={tr('Rückzahlung erwartet am (optional)', 'Repayment expected on (optional)')}>
<input type="date" value={draft.dueDate ?? ''} onChange={(e) => set({ dueDate: e.target.value || null })} />
</Field>
        </>
      ) : null}
      {kind === 'repay-in' || kind === 'repay-out' ? (
        <Field label={tr('Für welches Darlehen?', 'Which loan?')} wide>
<select value={draft.loanId ?? ''} onChange={(e) => set({ loanId: e.target.value || null })}>
            <option value="">{tr('Bitte wählen', 'Please choose')}</option>
            {openLoans.map((l) => (
              <option key={l.id} value={l.id}>
                {`${l.counterparty} · ${tr('offen', 'open')} ${formatAmount(loanStatus(l, today).outstandingCents, findAccount(plan, l.accountId)?.currency ?? 'EUR')}`}
              </option>
            ))}
          </select>
</Field>
      ) : null}
      {past.length > 0 ? (
        <fieldset className="capture-past rec-wide">
          <legend>{tr(
            `Das Datum liegt vor dem Kontostand vom ${formatDay(past[0].balanceAsOfDate, { day: 'numeric', month: 'long' })} (${past.map((a) => a.name).join(', ')}). Ist die Buchung dort schon enthalten?`,
            `The date lies before the balance of ${formatDay(past[0].balanceAsOfDate, { day: 'numeric', month: 'long' })} (${past.map((a) => a.name).join(', ')}). Is the booking already included there?`,
          )}</legend>
          <label><input type="radio" name="capture-included" checked={draft.alreadyInBalance === true} onChange={() => set({ alreadyInBalance: true })} />
            {tr('Ja, schon enthalten – nur als Verlauf speichern', 'Yes, already included – save as history only')}</label>
          <label><input type="radio" name="capture-included" checked={draft.alreadyInBalance === false} onChange={() => set({ alreadyInBalance: false })} />
            {tr('Nein – Kontostand entsprechend korrigieren', 'No – correct the balance accordingly')}</label>
        </fieldset>
      ) : null}
      {kind ? (
        <p className="capture-detected rec-wide">
          {tr('Erkannt: ', 'Detected: ')}{captureKindLabel(kind)}
          {isCashTransfer ? tr(' – Umbuchung, keine Ausgabe.', ' – transfer, not an expense.') : isLoan ? tr(' – Darlehen, weder Einnahme noch Ausgabe.', ' – loan, neither income nor expense.') : ''}
          {draft.status === 'planned' ? tr(' · geplant', ' · planned') : ''}
        </p>
      ) : null}
      {receipt?.vat != null ? <p className="muted rec-wide">{tr(`MwSt laut Beleg: ${formatAmount(receipt.vat)} (nur zur Info)`, `VAT on the receipt: ${formatAmount(receipt.vat)} (for information only)`)}</p> : null}
      {duplicates.map((d) => <p key={d} className="capture-duplicate rec-wide">{tr('Möglicherweise doppelt: ', 'Possible duplicate: ')}{d}</p>)}
      {problems.length > 0 ? <div className="rec-wide" role="alert"><ul className="capture-problems">{problems.map((p) => <li key={p}>{p}</li>)}</ul></div> : null}
      {cashFix ? (
        <div className="capture-cashfix rec-wide">
          <Field label={(findAccount(plan, cashFix.accountId)?.currency ?? 'EUR') === 'EUR' ? tr('Gezählter Bargeldbestand (€)', 'Counted cash (€)') : tr(`Gezählter Bargeldbestand (${findAccount(plan, cashFix.accountId)?.currency})`, `Counted cash (${findAccount(plan, cashFix.accountId)?.currency})`)}>
<input type="text" inputMode="decimal" autoComplete="off" value={cashFix.text} onChange={(e) => props.setCashFix({ ...cashFix, text: e.target.value })} />
</Field>
          <button type="button" className="button" onClick={props.onCorrectCash}>{tr('Bestand korrigieren', 'Correct cash')}</button>
        </div>
      ) : null}
      <div className="rec-actions">
        <span className="rec-actions-spacer" />
        <button type="button" className="button ghost" onClick={props.close}>{tr('Abbrechen', 'Cancel')}</button>
        {draft.status === 'hypothetical' ? (
          <Link className="button primary" href="/future/" onClick={props.close}>{tr('Im Simulator prüfen', 'Check in simulator')}</Link>
        ) : (
          <button type="submit" className="button primary" disabled={problems.length > 0}>{tr('Speichern', 'Save')}</button>
        )}
      </div>
    </form>
  );
}
