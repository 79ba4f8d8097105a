'use client';
// The cancellation letter dialog: personal details, a live preview, and copy, save or print.
import { Check, Copy, Download, Printer } from 'lucide-react';
import { useEffect, useId, useMemo, useRef, useState } from 'react';
import { Field, Sheet } from '@/components/ui';
import type { PlanDate } from '@/lib/dates';
import { tr } from '@/lib/i18n';
import type { Subscription } from '@/lib/plan';
import {
  cancellationLetter, initialLetterForm, letterFieldLimits, saveCancellationLetter, type LetterForm,
} from './letter';
import { printLetter } from './letterPrint';
import './letter.css';

export interface CancellationLetterDialogProps {
  subscription: Subscription;
  /** The dialog's "today": the letter's date and the base of the computed cancellation date. */
  asOf: PlanDate;
  close: () => void;
}

type TextField = keyof typeof letterFieldLimits;

const copiedMs = 2500;

export function CancellationLetterDialog({ subscription, asOf, close }: CancellationLetterDialogProps) {
  const [form, setForm] = useState<LetterForm>(() => initialLetterForm(subscription, asOf));
  const [status, setStatus] = useState('');
  const [copied, setCopied] = useState(false);
  // Once the letter is copied, saved or printed, closing the dialog loses nothing the user needs.
  const [taken, setTaken] = useState(false);
  const copiedTimer = useRef<ReturnType<typeof setTimeout> | undefined>(undefined);
  const previewId = useId();
  const letter = useMemo(() => cancellationLetter(subscription, form, asOf), [subscription, form, asOf]);

  useEffect(() => () => clearTimeout(copiedTimer.current), []);

  const set = (field: TextField) => (event: React.ChangeEvent<HTMLInputElement | HTMLTextAreaElement>) => {
    const value = event.target.value.slice(0, letterFieldLimits[field]);
    setForm((current) => ({ ...current, [field]: value }));
  };

  const copy = async () => {
    try {
      await navigator.clipboard.writeText(letter);
      setCopied(true);
      setTaken(true);
      clearTimeout(copiedTimer.current);
      copiedTimer.current = setTimeout(() => setCopied(false), copiedMs);
      setStatus(tr('Kündigungsschreiben in die Zwischenablage kopiert.', 'Cancellation letter copied to the clipboard.'));
    } catch {
      setStatus(tr('Kopieren fehlgeschlagen. Bitte Text manuell markieren.', 'Copying failed. Please select the text by hand.'));
    }
  };

  const save = async () => {
    try {
      const result = await saveCancellationLetter(subscription, letter, asOf);
      if (result.status !== 'cancelled') {
        setTaken(true);
        setStatus(tr('Kündigungsschreiben als Textdatei gespeichert.', 'Cancellation letter saved as a text file.'));
      }
    } catch {
      setStatus(tr('Speichern hat nicht geklappt. Kopiere den Text stattdessen.', 'Saving did not work. Copy the text instead.'));
    }
  };

  const print = () => {
    if (printLetter(letter, `Kündigung ${subscription.serviceName}`)) {
      setTaken(true);
      return;
    }
    setStatus(tr('Drucken ist hier nicht möglich. Bitte Datei herunterladen oder kopieren.', 'Printing is not possible here. Please download or copy the file.'));
  };

  const text = (field: TextField, label: string, placeholder?: string, multiline = false, wide = multiline) => (
    <Field label={label} wide={wide}>
      {multiline ? (
        <textarea className="letter-multiline" rows={2} value={form[field]} onChange={set(field)} maxLength={letterFieldLimits[field]}
          placeholder={placeholder} autoComplete="off" />
      ) : (
        <input type="text" value={form[field]} onChange={set(field)} maxLength={letterFieldLimits[field]} placeholder={placeholder} autoComplete="off" />
      )}
    </Field>
  );

  return (
    <Sheet title={tr(`Kündigungsschreiben · ${subscription.serviceName}`, `Cancellation letter · ${subscription.serviceName}`)} close={close} entriesTaken={taken}>
      <div className="letter-dialog">
        <p className="letter-hint">
          {tr(
            '100 % lokal und provisionsfrei — kein Maklermandat, kein Versand im Hintergrund. Prüfe deine Daten und sende das Schreiben selbst per E-Mail, Portal oder Brief.',
            '100 % local and commission-free — no broker mandate, nothing sent in the background. Check your details and send the letter yourself by email, portal or post. The letter is in German, as German providers expect.',
          )}
        </p>
        <div className="letter-fields">
          {text('senderName', tr('Dein Vor- und Nachname', 'Your first and last name'), 'Erika Mustermann', false, true)}
          {text('senderAddress', tr('Deine Anschrift', 'Your address'), 'Musterstraße 1, 12345 Musterstadt', true)}
          {text('customerNumber', tr('Kundennummer (optional)', 'Customer number (optional)'))}
          {text('contractNumber', tr('Vertragsnummer (optional)', 'Contract number (optional)'))}
          {text('cancelToDate', tr('Kündigung zum', 'Cancel as of'), tr('nächstmöglichen Zeitpunkt', 'next possible date'))}
          {text('recipientAddress', tr('Anschrift / E-Mail Anbieter (optional)', 'Provider address / email (optional)'), tr('Kundenservice', 'Customer service'))}
          <label className="letter-check rec-wide">
            <input type="checkbox" checked={form.includeGdprNote}
              onChange={(event) => { const on = event.target.checked; setForm((current) => ({ ...current, includeGdprNote: on })); }} />
            <span>{tr(
              'DSGVO-Löschhinweis (Art. 17) und Werbewiderspruch (Art. 21) aufnehmen',
              'Include GDPR deletion notice (Art. 17) and objection to advertising (Art. 21)',
            )}</span>
          </label>
        </div>
        <div className="letter-preview">
          <span id={previewId} className="rec-field-label">{tr('Vorschau des Schreibens', 'Letter preview')}</span>
          <textarea aria-describedby={previewId} readOnly rows={14} value={letter} lang="de"
            aria-label={tr('Vorschau Kündigungsschreiben', 'Cancellation letter preview')} />
        </div>
        <div className="letter-actions">
          <button type="button" className="button" onClick={() => void copy()}>
            {copied ? <Check size={16} aria-hidden /> : <Copy size={16} aria-hidden />}
            {copied ? tr('Kopiert', 'Copied') : tr('Text kopieren', 'Copy text')}
          </button>
          <button type="button" className="button" onClick={() => void save()}>
            <Download size={16} aria-hidden />{tr('Als .txt sichern', 'Save as .txt')}
          </button>
          <button type="button" className="button primary" onClick={print}>
            <Printer size={16} aria-hidden />{tr('Drucken / PDF', 'Print / PDF')}
          </button>
        </div>
        <p className="letter-status" role="status">{status}</p>
        <p className="letter-footer">{tr('Hinweis: Mustervorlage zur Arbeitserleichterung, keine Rechtsberatung.', 'Note: template for convenience, not legal advice.')}</p>
      </div>
    </Sheet>
  );
}
