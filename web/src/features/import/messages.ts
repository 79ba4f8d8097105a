// User-facing texts of the statement engine, in the current language.
import { tr } from '@/lib/i18n';
import { supportedFormatNames } from './profiles';

export const statementMessages = {
  empty: () => tr('Die Datei ist leer.', 'The file is empty.'),
  unsupported: () => {
    const names = supportedFormatNames();
    return tr(
      `Dieses Kontoauszugsformat wird noch nicht unterstützt. Unterstützt: ${names}.`,
      `This statement format is not supported yet. Supported: ${names}.`,
    );
  },
  encoding: () =>
    tr(
      'Die Datei ist in UTF-16 gespeichert. Gelesen werden nur Dateien in UTF-8 oder Windows-1252 – bitte die Datei in einem dieser Zeichensätze exportieren oder speichern.',
      'The file is saved in UTF-16. Only UTF-8 and Windows-1252 files are read – please export or save the file in one of these encodings.',
    ),
  tooManyBookings: () =>
    tr('Zu viele Buchungen: VELLANORDA speichert höchstens 20.000 Buchungen.', 'Too many bookings: VELLANORDA stores at most 20,000 bookings.'),
  noHeader: () =>
    tr(
      'Keine Kopfzeile mit Datum und Betrag gefunden. Ist das ein Kontoauszug im CSV-Format?',
      'No header row with date and amount found. Is this a bank statement in CSV format?',
    ),
  amountsCurrency: (code: string) =>
    tr(
      `Die Beträge der Datei sind in ${code} – nur Euro kann übernommen werden.`,
      `The file's amounts are in ${code} – only euro can be applied.`,
    ),
  amountsUnit: () =>
    tr(
      'Die Beträge der Datei verwenden eine andere Einheit (z. B. Cent) – nur Euro-Beträge können übernommen werden.',
      "The file's amounts use another unit (e.g. cents) – only euro amounts can be applied.",
    ),
  amountsForeign: () =>
    tr(
      'Die Beträge der Datei sind in Fremdwährung – nur Euro kann übernommen werden.',
      "The file's amounts are in a foreign currency – only euro can be applied.",
    ),
  accountCurrency: (code: string) =>
    tr(
      `Das Konto der Datei führt ${code} – nur Euro kann übernommen werden.`,
      `The file's account is in ${code} – only euro can be applied.`,
    ),
  rowColumns: () =>
    tr('Zeile hat mehr Spalten als die Kopfzeile – Werte unsicher', 'Row has more columns than the header – values uncertain'),
  rowComma: () =>
    tr(
      'Komma im Betrag vermutlich als Spaltentrenner gelesen – Werte unsicher',
      'Comma in the amount probably read as a column separator – values uncertain',
    ),
  rowPending: () => tr('Vorgemerkt – noch nicht gebucht', 'Pending – not booked yet'),
  rowCancelled: () => tr('Storniert/Abgelehnt – nicht gebucht', 'Cancelled/declined – not booked'),
  rowBothFilled: () =>
    tr(
      'Soll und Haben sind gleichzeitig gefüllt – Vorzeichen widersprüchlich',
      'Debit and credit are both filled – sign contradictory',
    ),
  rowPlusDebit: () =>
    tr('Plus-Betrag mit Soll-Kennzeichen – Vorzeichen widersprüchlich', 'Plus amount with debit marker – sign contradictory'),
  rowMinusCredit: () =>
    tr('Minus-Betrag mit Haben-Kennzeichen – Vorzeichen widersprüchlich', 'Minus amount with credit marker – sign contradictory'),
  rowMarkerMissing: () => tr('Soll/Haben-Kennzeichen fehlt oder ist unbekannt', 'Debit/credit marker missing or unknown'),
  rowSignUnclear: () =>
    tr(
      'Vorzeichen unklar – die Soll/Haben-Spalte gehört nicht eindeutig zum Betrag',
      'Sign unclear – the debit/credit column does not clearly belong to the amount',
    ),
  rowForeign: (code: string) =>
    tr(`Fremdwährung ${code} – nur Euro wird übernommen`, `Foreign currency ${code} – only euro is applied`),
  rowDate: () => tr('Datum nicht lesbar', 'Date not readable'),
  rowAmount: () => tr('Betrag nicht lesbar', 'Amount not readable'),
  rowTooLarge: () => tr('Betrag zu groß', 'Amount too large'),
};
