// Texts of the PDF and photo readers, and the progress they report.
import { localeTag, tr } from '@/lib/i18n';

export const pdfMessages = {
  tooManyPages: () => tr('Bitte wähle höchstens 150 Vertragsseiten aus.', 'Please choose at most 150 contract pages.'),
  tooLong: () => tr('Der Text ist zu lang. Wähle die Seiten mit den Vertragsdaten aus.', 'The text is too long. Choose the pages with the contract data.'),
  password: () => tr(
    'Dieses PDF ist passwortgeschützt. Öffne eine entsperrte Kopie oder nutze das leere Formular.',
    'This PDF is password protected. Open an unlocked copy or use the empty form.',
  ),
  unreadable: () => tr(
    'Dieses PDF ließ sich nicht lesen. Du kannst den Vertragstext einfügen oder die Angaben selbst erfassen.',
    'This PDF could not be read. You can paste the contract text or enter the details yourself.',
  ),
};

export const ocrMessages = {
  stalled: () => tr('Die Texterkennung antwortet nicht.', 'Text recognition is not responding.'),
  unreadable: () => tr('Das Bild ließ sich nicht lesen.', 'The image could not be read.'),
};

/**
 * What a reader is doing: loading its library, worker and model (`…-loading`), or working on the file.
 * The percentage of `ocr-recognizing` is the library's own recognition progress.
 */
export type ReaderPhase = 'pdf-loading' | 'pdf-reading' | 'ocr-loading' | 'ocr-recognizing';
export type ReaderProgress = (percent: number, phase: ReaderPhase) => void;

/** A status line for the progress of a reader, e.g. "Texterkennung wird geladen … 40 %". */
export function readerProgressText(phase: ReaderPhase, percent: number): string {
  const share = new Intl.NumberFormat(localeTag(), { style: 'percent', maximumFractionDigits: 0 })
    .format(Math.min(100, Math.max(0, percent)) / 100);
  switch (phase) {
    case 'pdf-loading':
      return tr('PDF-Leser wird geladen …', 'Loading the PDF reader …');
    case 'pdf-reading':
      return tr(`PDF wird gelesen … ${share}`, `Reading the PDF … ${share}`);
    case 'ocr-loading':
      return tr(`Texterkennung wird geladen … ${share}`, `Loading text recognition … ${share}`);
    case 'ocr-recognizing':
      return tr(`Text wird erkannt … ${share}`, `Recognising text … ${share}`);
  }
}
