// Statement parsing: header recognition, column mapping, currency guards, balance lines and
// one `StatementRow` or `RowError` per booking line.
import {
  cutText, compactIban, findIbanLike, hasExplicitSign, isValidIban, maxStatementAmountCents, parseAmountText, parseDateText, stripEuroMarks,
} from './text';
import { looksLikeUtf16, splitStatementCsv } from './csv';
import {
  currencyInText, detectAmountCurrency, isAcceptableCurrencyCode, isForeignAmountHeader, namesOtherUnit,
} from './currency';
import {
  guessColumnMapping, isAmountHeading, isCreditHeading, isCurrencyHeading, isDateHeading, isDebitHeading, isMarkerHeading,
} from './mapping';
import { isBalanceLabel, isBareBalanceLabel, markerKind, parseBalanceLine, type BalanceLineResult } from './balances';
import { matchProfile, normalizeHeaderCell, profileCurrencyColumns, profileMapping } from './profiles';
import { fingerprintIdOfStem, fingerprintStem, referenceId } from './ids';
import { statementMessages as msg } from './messages';
import { normalizeMerchantText } from '@/features/merchants';
import type {
  BalanceLine, ColumnMapping, ParsedStatement, ParseStatementOptions, RowError, RowErrorCode, StatementProfile, StatementRow,
} from './types';

const maxCounterparty = 200;
const maxPurpose = 500;
const maxReference = 120;
const maxIban = 40;
const maxBlz = 20;

const letters = 'a-zäöüß';
const pendingWords = new RegExp(
  `(?<![${letters}])(?:vorgemerkt[${letters}]*|pending|vormerkung[${letters}]*|ausstehend[${letters}]*|reserviert[${letters}]*|` +
    `reserved|unbooked|ungebucht[${letters}]*|nicht gebucht|nicht verbucht|not booked|not posted|authori[sz]ed|` +
    `pre-?authori[sz]ed|autorisiert[${letters}]*|on hold|in bearbeitung)(?![${letters}])`,
  'i',
);
const cancelWords = new RegExp(
  `(?<![${letters}])(?:storniert[${letters}]*|abgelehnt[${letters}]*|cancelled|canceled|declined|rejected)(?![${letters}])`,
  'i',
);
const accountCurrencyWords = /kontowährung|kontowaehrung|währung|waehrung|currency|whrg/i;
const accountCurrencyCode = /(?:kontowährung|kontowaehrung|währung|waehrung|currency|whrg)\s*[:;]?\s*([A-Za-z]{3})(?![A-Za-zÀ-ÿ])/gi;
const preambleCodes = new Set([
  'USD', 'GBP', 'CHF', 'JPY', 'PLN', 'CZK', 'SEK', 'NOK', 'DKK', 'HUF', 'TRY', 'CNY', 'CAD', 'AUD', 'RON', 'BGN', 'HRK', 'RSD', 'ISK',
]);
const ownIbanLabel = /^(?:(?:eigene|own)\s+)?iban(?:\s+(?:des kontoinhabers|kontoinhaber|auftragskonto)|\s*\/\s*kontonummer)?$/i;
const accountWord = new RegExp(
  '^(?:(?:eigene\\s+)?kontonummer(?:\\s*/\\s*iban)?|konto\\s+nr\\.?|konto\\s+iban|konto|auftragskonto|eigenes\\s+konto|' +
    `own\\s+account|girokonto|sparkonto|tagesgeldkonto|tagesgeld|extra-konto|account\\s+iban|account)(?![${letters}])`,
  'i',
);
const counterpartyMention =
  /filter|such|empfänger|zahlungsempf|zahlungsbeteiligt|zahler|zahlungspflichtig|auftraggeber|gegenkonto|gegenpartei|kontrahent|begünstigt|partner|recipient|beneficiary|counterparty|absender|payer|sender|debtor|creditor/i;
const nameInPurpose = /^(?:auftraggeber|empfänger|empfaenger|zahlungspflichtiger|begünstigter|beguenstigter):/i;
const ktoIbanMarker = /KTO\/IBAN:/i;
const buchungstextMarker = /BUCHUNGSTEXT:/i;
const droppedReference = /^(?:notprovided|not provided|nonref|none|n\/a|-+|0+)$/i;
const currencySymbolAny = /[€$£¥₹₽₺₩₣]/;
const threeLetterCode = /^[A-Za-z]{3}$/;

function fail(message: string): never {
  throw new Error(message);
}

function checkAmountHeader(header: string): void {
  const code = detectAmountCurrency(header);
  if (code !== null) fail(msg.amountsCurrency(code));
  if (namesOtherUnit(header)) fail(msg.amountsUnit());
}

/** The first non-euro currency a line above the header names, or null. */
function preambleCurrency(cells: readonly string[]): string | null {
  const currencyLine = cells.some((cell) => accountCurrencyWords.test(cell));
  for (const raw of cells) {
    const cell = raw.trim();
    accountCurrencyCode.lastIndex = 0;
    for (let m = accountCurrencyCode.exec(cell); m; m = accountCurrencyCode.exec(cell)) {
      if (m[1].toUpperCase() !== 'EUR' && isAcceptableCurrencyCode(m[1])) return m[1].toUpperCase();
    }
    if (currencyLine && /^[A-Z]{3}$/.test(cell) && cell !== 'EUR') return cell;
    if (preambleCodes.has(cell)) return cell;
    const inText = currencyInText(cell);
    if (inText !== null) return inText;
  }
  return null;
}

/** The own IBAN a line above the header names, or null. */
function preambleOwnIban(cells: readonly string[]): string | null {
  const first = cells[0] ?? '';
  const ibanInFirst = findIbanLike(first);
  const label = (ibanInFirst ? first.replace(ibanInFirst, '') : first).replace(/[:;\s]+$/, '').trim();
  if (!ownIbanLabel.test(label) && !accountWord.test(first.trim())) return null;
  if (cells.some((cell) => counterpartyMention.test(cell))) return null;
  for (const cell of cells) {
    const iban = findIbanLike(cell);
    if (iban) return compactIban(iban);
  }
  return null;
}

function isBalanceRowCell(cell: string): boolean {
  const value = cell.trim();
  if (value === '') return true;
  if (isBalanceLabel(value) || parseDateText(value) !== null || parseAmountText(value) !== null) return true;
  if (threeLetterCode.test(value) && (value.toUpperCase() === 'EUR' || isAcceptableCurrencyCode(value))) return true;
  if (markerKind(value) !== null) return true;
  return currencySymbolAny.test(value);
}

/** Step 8: a balance line below the header, or null for an ordinary row. */
function balanceRowBelowHeader(cells: string[], headerLength: number, line: number, signedMode: boolean): BalanceLineResult | null {
  if (cells.length < headerLength || isBareBalanceLabel(cells[0] ?? '')) {
    const result = parseBalanceLine(cells, line, signedMode);
    return result.kind === 'none' ? null : result;
  }
  // Elsewhere in the row only a bare label counts: a booking text such as "Saldo der
  // Abschlussposten" beside its date and amount is a booking, not a printed balance.
  const labelAt = cells.findIndex((cell, i) => i > 0 && isBareBalanceLabel(cell));
  if (labelAt < 0 || !cells.every(isBalanceRowCell)) return null;
  const moved = [cells[labelAt], ...cells.slice(0, labelAt), ...cells.slice(labelAt + 1)];
  const result = parseBalanceLine(moved, line, signedMode);
  return result.kind === 'none' ? null : result;
}

/** The filled cells of one column in the records after `from`. */
function filledCells(records: readonly string[][], from: number, column: number): string[] {
  const out: string[] = [];
  for (let i = from; i < records.length; i++) {
    const cell = records[i][column];
    if (cell !== undefined && cell !== '') out.push(cell);
  }
  return out;
}

/** A "Soll/Haben" column holding signed amounts rather than debit/credit markers. */
function markerColumnHoldsAmounts(records: readonly string[][], headerIndex: number, column: number): boolean {
  const cells = filledCells(records, headerIndex + 1, column);
  return cells.length > 0 && cells.every((cell) => markerKind(cell) === null && parseAmountText(cell) !== null);
}

/** A marker column in a header without any amount, debit or credit heading whose cells are amounts. */
function amountUnderMarkerHeading(records: readonly string[][], headerIndex: number): number | null {
  const header = records[headerIndex];
  if (header.some((cell) => isAmountHeading(cell) || isDebitHeading(cell) || isCreditHeading(cell))) return null;
  const column = header.findIndex(isMarkerHeading);
  return column >= 0 && markerColumnHoldsAmounts(records, headerIndex, column) ? column : null;
}

/** The column right after the amount when its heading is blank and its filled cells are all markers. */
function unlabelledSignColumn(records: readonly string[][], headerIndex: number, amount: number): number | null {
  const column = amount + 1;
  if ((records[headerIndex][column] ?? 'x') !== '') return null;
  const cells = filledCells(records, headerIndex + 1, column);
  return cells.length > 0 && cells.every((cell) => markerKind(cell) !== null) ? column : null;
}

const ownIbanTableLabel = /^iban$/i;
const ownIbanColumnHeading = 'ibanauftraggeberkonto';

/**
 * The own IBAN of a two-line account table above the header: a line of labels with a cell "IBAN"
 * and the account's values in the line right below it.
 */
function accountTableIbans(records: readonly string[][], headerIndex: number): Set<string> {
  const found = new Set<string>();
  for (let i = 0; i + 1 < headerIndex; i++) {
    const labels = records[i];
    if (labels.some((cell) => counterpartyMention.test(cell))) continue;
    labels.forEach((cell, column) => {
      if (!ownIbanTableLabel.test(cell.trim())) return;
      const iban = findIbanLike(records[i + 1][column] ?? '');
      if (iban) found.add(compactIban(iban));
    });
  }
  return found;
}

const pointDecimals = /\.\d{1,2}[-−]?$/;
const commaDecimals = /,\d{1,2}[-−]?$/;

/** True when some amount of the rows is written with a decimal point and none with a decimal comma. */
function usesDecimalPoint(records: readonly string[][], rows: readonly number[], columns: readonly (number | null)[]): boolean {
  let point = false;
  for (const i of rows) {
    for (const column of columns) {
      if (column === null) continue;
      const value = stripEuroMarks(records[i][column] ?? '');
      if (commaDecimals.test(value)) return false;
      if (!point && pointDecimals.test(value)) point = true;
    }
  }
  return point;
}

/** True when every filled cell of the column below `from` is a valid IBAN (each distinct run checked once). */
function columnHoldsIbans(records: readonly string[][], from: number, column: number): boolean {
  let last: string | null = null;
  for (let i = from; i < records.length; i++) {
    const cell = records[i][column];
    if (cell === undefined || cell === '' || cell === last) continue;
    if (!isValidIban(compactIban(cell))) return false;
    last = cell;
  }
  return true;
}

/** True when some cell from `from` on is filled. */
function filledFrom(cells: readonly string[], from: number): boolean {
  for (let i = from; i < cells.length; i++) if (cells[i] !== '') return true;
  return false;
}

/** A row that is not imported, with the texts it was read from. */
function rowError(
  cells: readonly string[], line: number, mapping: ColumnMapping, useSplit: boolean, foreign: string | null,
  message: string, code?: RowErrorCode,
): RowError {
  const raw: RowError['raw'] = {
    date: cellAt(cells, mapping.date),
    amount: useSplit ? `${cellAt(cells, mapping.debit)} / ${cellAt(cells, mapping.credit)}` : cellAt(cells, mapping.amount),
    counterparty: cellAt(cells, mapping.counterparty),
    purpose: cellAt(cells, mapping.purpose),
  };
  if (mapping.sign !== null) raw.sign = cellAt(cells, mapping.sign);
  if (mapping.signUnclear) raw.signUnclear = true;
  if (foreign !== null) raw.currency = foreign;
  else if (cellAt(cells, mapping.currency).trim() !== '') raw.currency = cellAt(cells, mapping.currency);
  if (mapping.ownIban !== null && cellAt(cells, mapping.ownIban) !== '') raw.ownIban = cellAt(cells, mapping.ownIban);
  return code ? { line, code, message, raw } : { line, message, raw };
}

/** The cell of a mapped column; empty when the column is not mapped or the row is shorter. */
function cellAt(cells: readonly string[], column: number | null): string {
  return column === null ? '' : (cells[column] ?? '');
}

function nonZeroOrUnreadable(text: string): boolean {
  if (text === '') return false;
  const value = parseAmountText(text);
  return value === null || value !== 0;
}

function writtenNegative(text: string): boolean {
  const value = stripEuroMarks(text);
  return /^[-−]/.test(value) || /[-−]$/.test(value);
}

function writtenPlus(text: string): boolean {
  return stripEuroMarks(text).startsWith('+');
}

interface RowDraft {
  row: StatementRow;
  fingerprint: string;
}

function sameBookingKey(row: StatementRow): string {
  return [row.date, row.amountCents, normalizeMerchantText(row.counterparty), normalizeMerchantText(row.purpose), row.counterpartyIban].join('\u0000');
}

/**
 * Reads the CSV export of a German euro account. Fails with a message for files it cannot
 * read safely (empty, unclosed quote, unknown format, other currency or unit); problems of
 * single rows are returned as `errors` and never stop the others.
 */
export function parseStatement(
  input: string,
  givenMapping?: ColumnMapping | null,
  options: ParseStatementOptions = {},
): ParsedStatement {
  const text = input.charCodeAt(0) === 0xfeff ? input.slice(1) : input;
  if (text.trim() === '') fail(msg.empty());
  if (looksLikeUtf16(text)) fail(msg.encoding());
  const allowUnknown = options.allowUnknownFormat === true;
  const { delimiter, rows: records } = splitStatementCsv(text);

  let headerIndex = -1;
  let profile: StatementProfile | null = null;
  for (let i = 0; i < records.length; i++) {
    const found = matchProfile(records[i].map(normalizeHeaderCell));
    if (found) {
      headerIndex = i;
      profile = found;
      break;
    }
  }
  if (headerIndex < 0) {
    if (!allowUnknown) fail(msg.unsupported());
    headerIndex = records.findIndex(
      (cells) => cells.some(isDateHeading) && cells.some((cell) => isAmountHeading(cell) || isDebitHeading(cell)),
    );
    // Some direct banks head their signed amounts "Soll/Haben" and have no amount heading at all.
    if (headerIndex < 0) {
      headerIndex = records.findIndex((cells, i) => cells.some(isDateHeading) && amountUnderMarkerHeading(records, i) !== null);
    }
    if (headerIndex < 0) fail(msg.noHeader());
  }
  const header = records[headerIndex];

  let mapping: ColumnMapping;
  let currencyColumns: number[];
  let format: { id: string; name: string } | null = null;
  const currencyHeadings = header.flatMap((cell, i) => (isCurrencyHeading(cell) ? [i] : []));
  const profiled = profile && !givenMapping ? profileMapping(profile, header.map(normalizeHeaderCell)) : null;
  if (profile && !givenMapping && profiled) {
    mapping = profiled;
    currencyColumns = profileCurrencyColumns(profile, header.map(normalizeHeaderCell));
    if (profile.id !== 'n26') for (const i of currencyHeadings) if (!currencyColumns.includes(i)) currencyColumns.push(i);
    mapping.currency = currencyColumns[0] ?? null;
    format = { id: profile.id, name: profile.name };
  } else if (profile && !givenMapping && !allowUnknown) {
    for (const cell of header) {
      if (isAmountHeading(cell) || isDebitHeading(cell) || isCreditHeading(cell)) checkAmountHeader(cell);
    }
    fail(msg.unsupported());
  } else {
    mapping = givenMapping ? { ...givenMapping } : guessColumnMapping(header);
    currencyColumns = mapping.currency !== null ? [mapping.currency] : [];
    for (const i of currencyHeadings) if (!currencyColumns.includes(i)) currencyColumns.push(i);
    mapping.currency = currencyColumns[0] ?? null;
    if (profile && givenMapping) format = { id: profile.id, name: profile.name };
  }

  if (!givenMapping) {
    if (mapping.amount === null && mapping.debit === null && mapping.credit === null) {
      const column = amountUnderMarkerHeading(records, headerIndex);
      if (column !== null) {
        mapping.amount = column;
        mapping.sign = null;
        mapping.signUnclear = false;
        if (mapping.balanceSign === column) mapping.balanceSign = null;
      }
    }
    // A sign column without a heading right after unsigned amounts (older cooperative-bank layout).
    if (mapping.amount !== null && mapping.sign === null && !mapping.signUnclear) {
      const column = unlabelledSignColumn(records, headerIndex, mapping.amount);
      if (column !== null) mapping.sign = column;
    }
  }

  for (const column of [mapping.amount, mapping.debit, mapping.credit]) {
    if (column === null || header[column] === undefined) continue;
    checkAmountHeader(header[column]);
    if (isForeignAmountHeader(header[column])) fail(msg.amountsForeign());
  }
  const balancesIgnored =
    mapping.signUnclear || (mapping.balance !== null && detectAmountCurrency(header[mapping.balance] ?? '') !== null);
  const signedMode = mapping.sign !== null || mapping.balanceSign !== null || mapping.signUnclear;

  // Lines above the header: account currency, printed balances, own IBAN.
  const balances: BalanceLine[] = [];
  let balancesUnsigned = 0;
  const headerIbans = new Set<string>();
  const readOwnIban = !profile || profile.preambleOwnIban;
  for (let i = 0; i < headerIndex; i++) {
    const code = preambleCurrency(records[i]);
    if (code !== null) fail(msg.accountCurrency(code));
  }
  for (let i = 0; i < headerIndex; i++) {
    const cells = records[i];
    const result = parseBalanceLine(cells, i + 1, signedMode);
    if (result.kind === 'line') balances.push(result.balance);
    else if (result.kind === 'unusable') balancesUnsigned++;
    if (readOwnIban) {
      const iban = preambleOwnIban(cells);
      if (iban) headerIbans.add(iban);
    }
  }
  // Where no own-IBAN line names the account, a two-line account table may.
  if (readOwnIban && headerIbans.size === 0 && mapping.ownIban === null) {
    const table = accountTableIbans(records, headerIndex);
    if (table.size === 1) headerIbans.add([...table][0]);
  }
  const headerIban = headerIbans.size === 1 ? [...headerIbans][0] : '';
  // An own-account column counts only when it holds IBANs: N26 writes the account's name there
  // ("Main Account"), some savings banks the bare account number.
  if (mapping.ownIban !== null && !columnHoldsIbans(records, headerIndex + 1, mapping.ownIban)) mapping.ownIban = null;
  // An older layout names the holder's own IBAN in a row column "IBAN Auftraggeberkonto".
  let columnIban = '';
  if (headerIban === '' && headerIbans.size === 0 && mapping.ownIban === null) {
    const column = header.findIndex((cell) => normalizeHeaderCell(cell) === ownIbanColumnHeading);
    if (column >= 0) {
      const ibans = new Set(filledCells(records, headerIndex + 1, column).map((cell) => compactIban(findIbanLike(cell) ?? '')));
      const only = ibans.size === 1 ? [...ibans][0] : '';
      if (only !== '') {
        mapping.ownIban = column;
        columnIban = only.slice(0, maxIban);
      }
    }
  }

  // Classify the rows below the header, then fix the allowed width.
  const dataRows: number[] = [];
  const balanceRows = new Map<number, BalanceLineResult>();
  // Single-cell text lines after the last record of several cells are footnotes.
  let footnotesFrom = records.length;
  if (header.length > 1) {
    while (footnotesFrom - 1 > headerIndex && records[footnotesFrom - 1].length === 1) footnotesFrom--;
  }
  const isDataRow = new Uint8Array(records.length);
  for (let i = headerIndex + 1; i < records.length; i++) {
    const cells = records[i];
    if (cells.every((cell) => cell === '')) continue;
    const balance = balanceRowBelowHeader(cells, header.length, i + 1, signedMode);
    if (balance) balanceRows.set(i, balance);
    else if (i < footnotesFrom) {
      dataRows.push(i);
      isDataRow[i] = 1;
    }
  }
  // Where the file's amounts carry a decimal point, a whole amount beside a short number is no
  // decimal comma split off by the delimiter.
  const decimalPointFile = delimiter === ',' && usesDecimalPoint(records, dataRows, [mapping.amount, mapping.debit, mapping.credit]);
  let allowedWidth = header.length;
  if (dataRows.length >= 2) {
    const width = records[dataRows[0]].length;
    const uniform = dataRows.every((i) => {
      const cells = records[i];
      return cells.length === width && cells.length > header.length && cells.slice(header.length).every((c) => c === '');
    });
    if (uniform) allowedWidth = width;
  }

  const txs: StatementRow[] = [];
  /** Rows with a bank reference and their fingerprint ids, for references that turn out shared. */
  const referenced: RowDraft[] = [];
  const errors: RowError[] = [];
  // Per fingerprint key (by its id stem): how many rows had it, and the first line per counterparty IBAN.
  const byKey = new Map<string, { count: number; iban: string; line: number; more?: Map<string, number> }>();
  let accountIban = headerIban;
  const hasSplit = mapping.debit !== null && mapping.credit !== null;
  const amountColumns = new Set([mapping.amount, mapping.debit, mapping.credit, mapping.balance].filter((c) => c !== null));

  const { maxRows, onProgress } = options;
  let lastStatus: { text: string; kind: 'pending' | 'cancelled' | null } = { text: '', kind: null };
  const progressEvery = 4096;
  for (let i = headerIndex + 1; i < records.length; i++) {
    if (onProgress && (i - headerIndex) % progressEvery === 0) onProgress((i - headerIndex) / (records.length - headerIndex));
    if (!isDataRow[i]) {
      const balance = balanceRows.get(i);
      if (balance?.kind === 'line') balances.push(balance.balance);
      else if (balance?.kind === 'unusable') balancesUnsigned++;
      continue;
    }
    const cells = records[i];
    const line = i + 1;

    const dateText = cellAt(cells, mapping.date);
    const amountText = cellAt(cells, mapping.amount);
    const debitText = cellAt(cells, mapping.debit);
    const creditText = cellAt(cells, mapping.credit);
    const splitMode =
      hasSplit &&
      (mapping.amount === null || nonZeroOrUnreadable(debitText) || nonZeroOrUnreadable(creditText) ||
        (amountText === '' && (debitText !== '' || creditText !== '')));
    const useSplit = splitMode || mapping.amount === null;

    let foreign: string | null = null;
    const currencyCell = cellAt(cells, mapping.currency).trim().toUpperCase();
    if (currencyCell !== '' && currencyCell !== 'EUR' && currencyCell !== '€') foreign = currencyCell;
    else {
      for (const column of currencyColumns) {
        const value = (cells[column] ?? '').trim().toUpperCase();
        if (value !== '' && value !== 'EUR' && value !== '€') {
          foreign = value;
          break;
        }
      }
    }

    // A decimal comma read as a column break is the likelier cause of an over-long row, so it
    // is named before the general column check.
    if (delimiter === ',') {
      const columns = useSplit ? [mapping.debit, mapping.credit] : [mapping.amount];
      const suspicious = columns.some((column) => {
        if (column === null) return false;
        const value = cells[column] ?? '';
        const next = cells[column + 1];
        if (next === undefined) return false;
        const nextIsFree = cells.length > header.length || !amountColumns.has(column + 1);
        if (!nextIsFree) return false;
        const wholeThenDecimals = !decimalPointFile && value !== '' && !/[.,]/.test(value) && parseAmountText(value) !== null && /^\d{1,2}$/.test(next);
        const groupThenThousands = /^[+\-−]?\d{1,3}$/.test(stripEuroMarks(value)) && /^\d{3}(?:\.\d{1,2})?$/.test(next);
        return wholeThenDecimals || groupThenThousands;
      });
      if (suspicious) {
        errors.push(rowError(cells, line, mapping, useSplit, foreign, msg.rowComma(), 'columns'));
        continue;
      }
    }
    if (cells.length > allowedWidth || filledFrom(cells, header.length)) {
      errors.push(rowError(cells, line, mapping, useSplit, foreign, msg.rowColumns(), 'columns'));
      continue;
    }
    const status = cellAt(cells, mapping.status);
    if (status !== '') {
      // Most files repeat a few status words on every row.
      if (status !== lastStatus.text) lastStatus = { text: status, kind: pendingWords.test(status) ? 'pending' : cancelWords.test(status) ? 'cancelled' : null };
      if (lastStatus.kind === 'pending') {
        errors.push(rowError(cells, line, mapping, useSplit, foreign, msg.rowPending(), 'pending'));
        continue;
      }
      if (lastStatus.kind === 'cancelled') {
        errors.push(rowError(cells, line, mapping, useSplit, foreign, msg.rowCancelled(), 'cancelled'));
        continue;
      }
    }

    let amount: number | null = null;
    let conflict: string | null = null;
    let missing: string | null = null;
    if (useSplit) {
      const debit = debitText === '' ? 0 : parseAmountText(debitText);
      const credit = creditText === '' ? 0 : parseAmountText(creditText);
      if (debit !== null && credit !== null && debit !== 0 && credit !== 0) conflict = msg.rowBothFilled();
      else if (debit !== null && credit !== null && (debitText !== '' || creditText !== '')) amount = credit - Math.abs(debit);
    } else {
      amount = parseAmountText(amountText);
      if (mapping.sign !== null) {
        const markerText = cellAt(cells, mapping.sign);
        const marker = markerKind(markerText);
        if (marker === 'debit') {
          if (writtenPlus(amountText)) conflict = msg.rowPlusDebit();
          else if (amount !== null) amount = -Math.abs(amount);
        } else if (marker === 'credit') {
          if (writtenNegative(amountText) || (amount !== null && amount < 0)) conflict = msg.rowMinusCredit();
          else if (amount !== null) amount = Math.abs(amount);
        } else if (!(markerText.trim() === '' && hasExplicitSign(amountText))) {
          missing = msg.rowMarkerMissing();
        }
      } else if (mapping.signUnclear && !hasExplicitSign(amountText)) {
        missing = msg.rowSignUnclear();
      }
    }
    if (amount === 0) amount = 0; // no negative zero
    const date = parseDateText(dateText);
    if (foreign !== null) {
      errors.push(rowError(cells, line, mapping, useSplit, foreign, msg.rowForeign(foreign.slice(0, 5)), 'currency'));
      continue;
    }
    if (conflict !== null) {
      errors.push(rowError(cells, line, mapping, useSplit, foreign, conflict, 'sign-conflict'));
      continue;
    }
    if (date === null) {
      errors.push(rowError(cells, line, mapping, useSplit, foreign, msg.rowDate()));
      continue;
    }
    if (amount === null) {
      errors.push(rowError(cells, line, mapping, useSplit, foreign, msg.rowAmount()));
      continue;
    }
    if (missing !== null) {
      errors.push(rowError(cells, line, mapping, useSplit, foreign, missing, 'sign-missing'));
      continue;
    }
    if (Math.abs(amount) > maxStatementAmountCents) {
      errors.push(rowError(cells, line, mapping, useSplit, foreign, msg.rowTooLarge()));
      continue;
    }

    let counterparty = cellAt(cells, mapping.counterparty);
    let purpose = cellAt(cells, mapping.purpose);
    let counterpartyIban = cellAt(cells, mapping.counterpartyIban);
    if (amount > 0 && mapping.payer !== null && cellAt(cells, mapping.payer) !== '') counterparty = cellAt(cells, mapping.payer);
    if (counterparty === '') {
      const prefix = nameInPurpose.exec(purpose);
      if (prefix) {
        const rest = purpose.slice(prefix[0].length);
        const kto = ktoIbanMarker.exec(rest);
        const bt = buchungstextMarker.exec(rest);
        const nameEnd = Math.min(kto ? kto.index : rest.length, bt ? bt.index : rest.length);
        counterparty = rest.slice(0, nameEnd).trim();
        if (kto) {
          const afterKto = rest.slice(kto.index + kto[0].length, bt && bt.index > kto.index ? bt.index : rest.length);
          const iban = findIbanLike(afterKto);
          if (iban) counterpartyIban = iban;
        }
        if (bt) purpose = rest.slice(bt.index + bt[0].length).trim();
      }
    }
    counterparty = cutText(counterparty, maxCounterparty);
    purpose = cutText(purpose, maxPurpose);
    counterpartyIban = compactIban(counterpartyIban).slice(0, maxIban);

    let balanceCents: number | null = null;
    if (mapping.balance !== null && !balancesIgnored) {
      const balanceText = cellAt(cells, mapping.balance);
      let value = parseAmountText(balanceText);
      if (value !== null && mapping.balanceSign !== null) {
        const marker = markerKind(cellAt(cells, mapping.balanceSign));
        value = marker === 'debit' ? -Math.abs(value) : marker === 'credit' ? Math.abs(value) : null;
      } else if (value !== null && signedMode && value > 0 && !hasExplicitSign(balanceText)) {
        value = null;
      }
      if (value !== null && Math.abs(value) <= maxStatementAmountCents) balanceCents = value === 0 ? 0 : value;
    }

    let reference: string | null = cellAt(cells, mapping.reference).trim();
    if (reference === '' || droppedReference.test(reference)) reference = null;
    else reference = cutText(reference, maxReference);

    const ownIban = columnIban || compactIban(cellAt(cells, mapping.ownIban)).slice(0, maxIban);
    if (accountIban === '' && ownIban !== '') accountIban = ownIban;

    const stem = fingerprintStem(date, amount, counterparty, purpose);
    let seen = byKey.get(stem);
    let duplicateOf: number | null = null;
    if (!seen) {
      seen = { count: 0, iban: counterpartyIban, line };
      byKey.set(stem, seen);
    } else if (seen.iban === counterpartyIban) {
      duplicateOf = seen.line;
    } else {
      seen.more ??= new Map();
      duplicateOf = seen.more.get(counterpartyIban) ?? null;
      if (duplicateOf === null) seen.more.set(counterpartyIban, line);
    }
    const occurrence = ++seen.count;
    const fingerprint = fingerprintIdOfStem(stem, occurrence);

    const row: StatementRow = {
      line,
      date,
      amountCents: amount,
      counterparty,
      purpose,
      balanceCents,
      duplicateOf,
      reference,
      id: reference !== null ? referenceId(reference, date, amount) : fingerprint,
      counterpartyIban,
      ownIban,
    };
    const blz = compactIban(cellAt(cells, mapping.counterpartyBlz)).slice(0, maxBlz);
    if (mapping.counterpartyBlz !== null && blz !== '') row.counterpartyBlz = blz;
    txs.push(row);
    if (maxRows !== undefined && txs.length > maxRows) fail(msg.tooManyBookings());
    if (reference !== null) referenced.push({ row, fingerprint });
  }

  // A reference shared by rows that are not one booking cannot identify them.
  const byReference = new Map<string, RowDraft[]>();
  for (const draft of referenced) {
    if (draft.row.reference === null) continue;
    const list = byReference.get(draft.row.reference);
    if (list) list.push(draft);
    else byReference.set(draft.row.reference, [draft]);
  }
  for (const list of byReference.values()) {
    if (list.length < 2) continue;
    const first = sameBookingKey(list[0].row);
    const same = list.every((draft) => sameBookingKey(draft.row) === first);
    list.forEach((draft, index) => {
      if (!same) {
        draft.row.reference = null;
        draft.row.id = draft.fingerprint;
      } else if (index > 0) {
        draft.row.id += '|' + (index + 1);
      }
    });
  }

  return {
    header,
    headerLine: headerIndex,
    mapping,
    delimiter,
    txs,
    errors,
    balances,
    accountIban,
    headerIban,
    balancesUnsigned,
    format,
  };
}
