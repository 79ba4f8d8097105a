// Reading the broker's transaction export: bookings, depot transfers, positions and rejected lines.
import { compactIban, parseDateText, splitStatementCsv } from '@/features/import';
import { hash64 } from '@/lib/hash';
import { tr } from '@/lib/i18n';
import type {
  BrokerBookingRow, BrokerLineError, BrokerParseResult, BrokerPosition, DepotTradeKind, DepotTransfer,
} from './types';

export const brokerColumns = [
  'datetime', 'date', 'account_type', 'category', 'type', 'asset_class', 'name', 'symbol', 'shares', 'price', 'amount',
  'fee', 'tax', 'currency', 'original_amount', 'original_currency', 'fx_rate', 'description', 'transaction_id',
  'counterparty_name', 'counterparty_iban', 'payment_reference', 'mcc_code',
] as const;

type Column = (typeof brokerColumns)[number];
const columnIndex = new Map<Column, number>(brokerColumns.map((name, i) => [name, i]));

export const brokerName = 'Trade Republic';

const typeSets = {
  inbound: ['DEPOSIT', 'CUSTOMER_INBOUND', 'CUSTOMER_INPAYMENT', 'INPAYMENT', 'TRANSFER_IN', 'CREDIT', 'CASH_IN', 'INTEREST',
    'INTEREST_PAYOUT', 'BONUS', 'BENEFITS_SAVEBACK', 'SAVEBACK', 'CASHBACK', 'CARD_REFUND'],
  outbound: ['WITHDRAWAL', 'CUSTOMER_OUTBOUND', 'PAYOUT', 'TRANSFER_OUT', 'DEBIT', 'CASH_OUT', 'CARD_TRANSACTION',
    'CARD_TRANSACTION_INTERNATIONAL', 'KARTENZAHLUNG', 'ROUND_UP'],
  twoWay: ['TRANSFER', 'SEPA_TRANSFER'],
  dividend: ['DIVIDEND', 'DISTRIBUTION', 'AUSSCHUETTUNG'],
  tax: ['TAX', 'TAX_PAYMENT', 'STEUER'],
  taxRefund: ['TAX_REFUND', 'TAX_OPTIMIZATION', 'STEUERERSTATTUNG'],
  buy: ['BUY', 'PURCHASE', 'KAUF'],
  sell: ['SELL', 'SALE', 'VERKAUF'],
  savingsPlan: ['SAVINGS_PLAN', 'SPARPLAN'],
} as const;
type TypeSet = keyof typeof typeSets;
const typeSetOf: Record<TypeSet, ReadonlySet<string>> = Object.fromEntries(
  Object.entries(typeSets).map(([key, members]) => [key, new Set<string>(members)]),
) as unknown as Record<TypeSet, ReadonlySet<string>>;

function inSet(set: TypeSet, type: string): boolean {
  return typeSetOf[set].has(type);
}

/** Upper case, with every run of blanks or hyphens written as "_". */
export function normalizeTypeWord(text: string): string {
  return text.trim().toUpperCase().replace(/[\s-]+/g, '_');
}

const numberCell = /^([+-]?)(\d+)(?:\.(\d+))?$/;
const maxSafe = BigInt(Number.MAX_SAFE_INTEGER);

/**
 * A number cell in whole units of 10^-decimals: optional sign, digits, optionally a point and digits.
 * Digits beyond the allowed decimals must be zeros. Null when unreadable or beyond the safe range.
 */
export function readFixedCell(text: string, decimals: number): number | null {
  const match = numberCell.exec(text.trim());
  if (!match) return null;
  const [, sign, whole, fraction = ''] = match;
  if (/[^0]/.test(fraction.slice(decimals))) return null;
  const units = BigInt(whole + fraction.slice(0, decimals).padEnd(decimals, '0'));
  if (units > maxSafe) return null;
  const value = Number(units);
  return sign === '-' && value !== 0 ? -value : value;
}

/** True when the first record of the text is exactly the export's 23 column names. */
export function isBrokerExport(text: string): boolean {
  return firstLineMayBeHeader(text) && headerRows(text) !== null;
}

function isHeader(cells: readonly string[] | undefined): boolean {
  return cells !== undefined && cells.length === brokerColumns.length && cells.every((cell, i) => cell.trim().toLowerCase() === brokerColumns[i]);
}

/** The first non-blank line split alone: a large statement is not split whole just to learn it is none. */
function firstLineMayBeHeader(text: string): boolean {
  const line = /[^\r\n]*\S[^\r\n]*/.exec(text)?.[0] ?? '';
  try {
    return isHeader(splitStatementCsv(line).rows[0]);
  } catch {
    return false;
  }
}

function headerRows(text: string): string[][] | null {
  let rows: string[][];
  try {
    rows = splitStatementCsv(text).rows;
  } catch {
    return null;
  }
  return isHeader(rows[0]) ? rows : null;
}

class LineRejected extends Error {}

function reject(german: string, english: string): never {
  throw new LineRejected(tr(german, english));
}

const maxIdLength = 200;
const sideSuffixLength = 4; // ":fee" or ":tax"

function transactionIdOf(transactionId: string): string {
  const id = 'tr:' + transactionId;
  if (id.length + sideSuffixLength <= maxIdLength) return id;
  return 'tr:' + transactionId.slice(0, 120) + '#' + hash64(transactionId);
}

interface LineContext {
  line: number;
  cell: (name: Column) => string;
  category: string;
  type: string;
  date: string;
  amountCents: number;
  feeCents: number;
  taxCents: number;
  reference: string | null;
}

/**
 * Parses the export. Null when the header is not the export's. Every faulty line is rejected on its
 * own and listed; the rest is read.
 *
 * Lines without a transaction id are named by their contents and the count of earlier lines with the
 * same contents, never by their position: an overlapping later export names the same line alike.
 */
export function parseBrokerExport(text: string): BrokerParseResult | null {
  const rows = headerRows(text);
  if (!rows) return null;

  const cashTxs: BrokerBookingRow[] = [];
  const dividendTxs: BrokerBookingRow[] = [];
  const feeAndTaxTxs: BrokerBookingRow[] = [];
  const depotTransfers: DepotTransfer[] = [];
  const errors: BrokerLineError[] = [];
  const incompleteSymbols = new Set<string>();
  const tradeFees = new Map<string, number>();
  const keyCounts = new Map<string, number>();
  let feeCents = 0;
  let taxNetCents = 0;

  const lineId = (ctx: LineContext, key: string): string => {
    if (ctx.reference) return transactionIdOf(ctx.reference);
    const full = ctx.date + '|' + ctx.amountCents + '|' + key;
    const n = (keyCounts.get(full) ?? 0) + 1;
    keyCounts.set(full, n);
    return 'tr:fp:' + ctx.date + '|' + ctx.amountCents + '|' + hash64(key) + '|' + n;
  };

  const booking = (ctx: LineContext, id: string, amountCents: number, counterparty: string, purpose: string, iban = ''): BrokerBookingRow => ({
    line: ctx.line, date: ctx.date, amountCents, counterparty, purpose, balanceCents: null, duplicateOf: null,
    reference: ctx.reference, id, counterpartyIban: iban,
  });

  const sideBookings = (ctx: LineContext, id: string, label: string, out: BrokerBookingRow[]) => {
    if (ctx.feeCents > 0) {
      out.push(booking(ctx, id + ':fee', -ctx.feeCents, brokerName, label ? 'Gebühr: ' + label : 'Ordergebühr'));
      feeCents -= ctx.feeCents;
    }
    if (ctx.taxCents !== 0) {
      const amount = -ctx.taxCents;
      const purpose = amount < 0
        ? (label ? 'Steuer: ' + label : 'Kapitalertragsteuer')
        : (label ? 'Steuererstattung: ' + label : 'Steuererstattung');
      out.push(booking(ctx, id + ':tax', amount, brokerName, purpose));
      taxNetCents += amount;
    }
  };

  const readLine = (ctx: LineContext) => {
    const { category, type, cell } = ctx;
    const symbol = cell('symbol');
    const name = cell('name');
    const description = cell('description');
    const paymentReference = cell('payment_reference');
    const counterpartyName = cell('counterparty_name');
    const sides: BrokerBookingRow[] = [];

    if (category === 'CORPORATE_ACTION') {
      if (symbol) incompleteSymbols.add(symbol);
      const what = type || 'CORPORATE_ACTION';
      reject(`Kapitalmaßnahme (${what}) erfordert manuelle Depot-Prüfung.`, `Corporate action (${what}) needs a manual depot check.`);
    }

    if (inSet('dividend', type) && (category === 'CASH' || category === 'TRADING')) {
      if (ctx.amountCents <= 0) reject('Dividende/Ausschüttung muss einen positiven Betrag haben.', 'A dividend or distribution must have a positive amount.');
      const counterparty = name || symbol || 'Dividende';
      const purpose = [description || 'Dividende', symbol].filter(Boolean).join(' · ');
      const id = lineId(ctx, category + '|' + type + '|' + symbol);
      sideBookings(ctx, id, counterparty, sides);
      dividendTxs.push(booking(ctx, id, ctx.amountCents, counterparty, purpose));
      feeAndTaxTxs.push(...sides);
      return;
    }

    const sharesCell = cell('shares');
    if (category === 'TRADING' || (category === 'CASH' && inSet('savingsPlan', type) && symbol !== '' && sharesCell !== '')) {
      const kind: DepotTradeKind | null = inSet('buy', type) ? 'buy' : inSet('sell', type) ? 'sell' : inSet('savingsPlan', type) ? 'savings-plan' : null;
      if (!kind) reject(`Unbekannter Wertpapier-Typ: "${type}".`, `Unknown security type: "${type}".`);
      if (!symbol) reject('ISIN/Symbol fehlt bei Wertpapier-Vorgang.', 'ISIN/symbol missing for a securities transaction.');
      const shares = sharesCell === '' ? null : readFixedCell(sharesCell, 6);
      if (shares === null || shares === 0) reject('Stückzahl (shares) fehlt oder ist ungültig.', 'Number of shares missing or invalid.');
      const priceCell = cell('price');
      let price: number | null = null;
      if (priceCell !== '') {
        price = readFixedCell(priceCell, 6);
        if (price === null || price < 0) reject('Kurs (price) konnte nicht gelesen werden.', 'Price could not be read.');
      }
      let direction: DepotTransfer['direction'];
      let amountCents: number;
      let sharesMicros: number;
      if (kind === 'sell') {
        if (ctx.amountCents <= 0) reject('Verkauf erwartet einen positiven Erlös-Betrag.', 'A sale expects a positive proceeds amount.');
        direction = 'from-depot';
        amountCents = ctx.amountCents;
        sharesMicros = Math.abs(shares);
      } else {
        if (ctx.amountCents >= 0 || shares < 0) {
          reject('Kauf/Sparplan erwartet negativen Betrag und positive Stückzahl.', 'A purchase or savings plan expects a negative amount and a positive number of shares.');
        }
        direction = 'to-depot';
        amountCents = -ctx.amountCents;
        sharesMicros = shares;
      }
      const securityName = name || symbol;
      const id = lineId(ctx, category + '|' + type + '|' + symbol);
      sideBookings(ctx, id, securityName, sides);
      if (ctx.feeCents > 0) tradeFees.set(symbol, (tradeFees.get(symbol) ?? 0) + ctx.feeCents);
      depotTransfers.push({
        line: ctx.line, id, date: ctx.date, datetime: cell('datetime'), kind, direction, amountCents, sharesMicros,
        priceMicroEur: price, isin: symbol, name: securityName, assetClass: cell('asset_class'), reference: ctx.reference,
      });
      feeAndTaxTxs.push(...sides);
      return;
    }

    if (category !== 'CASH') reject(`Unbekannte Kategorie: "${category}".`, `Unknown category: "${category}".`);

    if (inSet('taxRefund', type)) {
      if (ctx.amountCents < 0 || (ctx.amountCents === 0 && ctx.taxCents >= 0)) {
        reject('Steuererstattung hat ein widersprüchliches Vorzeichen.', 'The tax refund has a contradictory sign.');
      }
      if (ctx.amountCents > 0 && ctx.taxCents !== 0) {
        reject('Steuererstattung nennt sowohl Betrag als auch Steuerspalte (mehrdeutig).', 'The tax refund names both an amount and a tax column (ambiguous).');
      }
      const refund = ctx.amountCents > 0 ? ctx.amountCents : -ctx.taxCents;
      const id = lineId(ctx, category + '|' + type);
      feeAndTaxTxs.push(booking(ctx, id, refund, counterpartyName || brokerName, description || paymentReference || 'Steuererstattung'));
      taxNetCents += refund;
      if (ctx.feeCents > 0) {
        feeAndTaxTxs.push(booking(ctx, id + ':fee', -ctx.feeCents, brokerName, 'Gebühr'));
        feeCents -= ctx.feeCents;
      }
      return;
    }

    if (inSet('tax', type)) {
      if (ctx.amountCents >= 0) reject('Steuerabbuchung erwartet einen negativen Betrag.', 'A tax debit expects a negative amount.');
      if (ctx.taxCents !== 0) {
        reject('Steuerabbuchung nennt sowohl Betrag als auch Steuerspalte (mehrdeutig).', 'The tax debit names both an amount and a tax column (ambiguous).');
      }
      const id = lineId(ctx, category + '|' + type);
      feeAndTaxTxs.push(booking(ctx, id, ctx.amountCents, counterpartyName || brokerName, description || paymentReference || 'Steuer'));
      taxNetCents += ctx.amountCents;
      if (ctx.feeCents > 0) {
        feeAndTaxTxs.push(booking(ctx, id + ':fee', -ctx.feeCents, brokerName, 'Gebühr'));
        feeCents -= ctx.feeCents;
      }
      return;
    }

    if (inSet('inbound', type)) {
      if (ctx.amountCents <= 0) reject(`Buchungstyp ${type} erwartet positiven Betrag.`, `Booking type ${type} expects a positive amount.`);
    } else if (inSet('outbound', type)) {
      if (ctx.amountCents >= 0) reject(`Buchungstyp ${type} erwartet negativen Betrag.`, `Booking type ${type} expects a negative amount.`);
    } else if (inSet('twoWay', type)) {
      if (ctx.amountCents === 0) reject('Überweisung ohne Betrag.', 'Transfer without an amount.');
    } else {
      reject(`Unbekannter Buchungstyp: "${type}".`, `Unknown booking type: "${type}".`);
    }
    const counterparty = counterpartyName || name || description || brokerName;
    const texts = [...new Set([description, paymentReference].filter(Boolean))];
    const purpose = texts.length > 0 ? texts.join(' · ') : type;
    const id = lineId(ctx, category + '|' + type + '|' + counterparty);
    sideBookings(ctx, id, counterparty, sides);
    cashTxs.push(booking(ctx, id, ctx.amountCents, counterparty, purpose, compactIban(cell('counterparty_iban'))));
    feeAndTaxTxs.push(...sides);
  };

  for (let r = 1; r < rows.length; r++) {
    const cells = rows[r];
    const line = r + 1;
    if (cells.every((c) => c.trim() === '')) continue;
    const cell = (name: Column) => (cells[columnIndex.get(name)!] ?? '').trim();
    const category = normalizeTypeWord(cell('category'));
    const type = normalizeTypeWord(cell('type'));
    const currency = cell('currency').toUpperCase();
    const fail = (message: string) => {
      errors.push({ line, message, category, type, rawDate: cell('date') || cell('datetime'), rawAmount: cell('amount'), currency });
    };
    try {
      if (cells.length !== brokerColumns.length) {
        reject(`Unerwartete Spaltenanzahl (${cells.length} statt 23).`, `Unexpected number of columns (${cells.length} instead of 23).`);
      }
      if (currency !== 'EUR') {
        if (currency === '') reject('Währung fehlt in dieser Zeile.', 'Currency missing in this row.');
        reject(`Fremdwährung (${currency}) wird nicht automatisch in EUR umgerechnet.`, `Foreign currency (${currency}) is not converted to EUR automatically.`);
      }
      const date = readDate(cell('date'), cell('datetime'));
      if (!date) reject('Ungültiges oder fehlendes Datum.', 'Invalid or missing date.');
      const amountText = cell('amount');
      const amountCents = amountText === '' ? null : readFixedCell(amountText, 2);
      if (amountCents === null) reject('Betrag konnte nicht centgenau gelesen werden.', 'Amount could not be read to the cent.');
      const feeText = cell('fee');
      const fee = feeText === '' ? 0 : readFixedCell(feeText, 2);
      if (fee === null) reject('Gebühr (fee) konnte nicht centgenau gelesen werden.', 'Fee could not be read to the cent.');
      const taxText = cell('tax');
      const tax = taxText === '' ? 0 : readFixedCell(taxText, 2);
      if (tax === null) reject('Steuer (tax) konnte nicht centgenau gelesen werden.', 'Tax could not be read to the cent.');
      if (fee < 0) reject('Negative Gebühr (fee) ist mehrdeutig und wird nicht geraten.', 'A negative fee is ambiguous and is not guessed.');
      const transactionId = cell('transaction_id');
      readLine({ line, cell, category, type, date, amountCents, feeCents: fee, taxCents: tax, reference: transactionId || null });
    } catch (error) {
      if (!(error instanceof LineRejected)) throw error;
      fail(error.message);
    }
  }

  const positions = buildPositions(depotTransfers, incompleteSymbols, tradeFees);
  const sum = (rows: readonly { amountCents: number }[]) => rows.reduce((total, row) => total + row.amountCents, 0);
  const cashNetCents = sum(cashTxs);
  const dividendCents = sum(dividendTxs);
  const depotInCents = sum(depotTransfers.filter((t) => t.direction === 'to-depot'));
  const depotOutCents = sum(depotTransfers.filter((t) => t.direction === 'from-depot'));
  return {
    recognized: true,
    cashTxs, dividendTxs, feeAndTaxTxs, depotTransfers, positions, errors,
    totals: {
      cashNetCents, dividendCents, feeCents, taxNetCents, depotInCents, depotOutCents,
      totalCashDeltaCents: cashNetCents + dividendCents + feeCents + taxNetCents - depotInCents + depotOutCents,
    },
  };
}

const isoDay = /^\d{4}-\d{2}-\d{2}$/;

function readDate(dateCell: string, datetimeCell: string): string | null {
  if (dateCell !== '') return isoDay.test(dateCell) ? parseDateText(dateCell) : null;
  const match = /^(\d{4}-\d{2}-\d{2})T/.exec(datetimeCell);
  return match ? parseDateText(match[1]) : null;
}

/** cost × sold ÷ held, rounded half up, in exact integer arithmetic. */
function shareOfCost(cost: number, sold: number, held: number): number {
  const numerator = BigInt(cost) * BigInt(sold);
  const denominator = BigInt(held);
  return Number((numerator * 2n + denominator) / (denominator * 2n));
}

function buildPositions(
  transfers: readonly DepotTransfer[], incompleteSymbols: ReadonlySet<string>, tradeFees: ReadonlyMap<string, number>,
): BrokerPosition[] {
  const ordered = [...transfers].sort((a, b) => {
    const at = a.datetime || a.date;
    const bt = b.datetime || b.date;
    if (at !== bt) return at < bt ? -1 : 1;
    if (a.direction !== b.direction) return a.direction === 'to-depot' ? -1 : 1;
    return a.line - b.line;
  });
  const positions = new Map<string, BrokerPosition>();
  for (const t of ordered) {
    let position = positions.get(t.isin);
    if (!position) {
      const incomplete = incompleteSymbols.has(t.isin);
      position = {
        isin: t.isin, name: t.name, assetClass: t.assetClass, sharesMicros: 0, costBasisCents: incomplete ? null : 0,
        feesCents: tradeFees.get(t.isin) ?? 0, currentValueCents: null, incompleteHistory: incomplete, tradeCount: 0,
      };
      positions.set(t.isin, position);
    }
    position.name = t.name;
    if (t.assetClass) position.assetClass = t.assetClass;
    position.tradeCount += 1;
    if (t.direction === 'to-depot') {
      position.sharesMicros += t.sharesMicros;
      if (position.costBasisCents !== null) position.costBasisCents += t.amountCents;
      continue;
    }
    if (t.sharesMicros > position.sharesMicros) {
      position.sharesMicros = 0;
      position.costBasisCents = null;
      position.incompleteHistory = true;
      continue;
    }
    if (position.costBasisCents !== null) {
      position.costBasisCents = t.sharesMicros === position.sharesMicros
        ? 0
        : Math.max(0, position.costBasisCents - shareOfCost(position.costBasisCents, t.sharesMicros, position.sharesMicros));
    }
    position.sharesMicros -= t.sharesMicros;
  }
  return [...positions.values()].sort((a, b) => (a.isin < b.isin ? -1 : a.isin > b.isin ? 1 : 0));
}
