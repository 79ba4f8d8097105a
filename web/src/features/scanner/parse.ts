// The contract text reader: German (and some English) contract and offer texts into the fields of
// an offer, each with the passage it came from. Fields with conflicting values stay empty.
import { z } from 'zod';
import { isValidDate } from '@/lib/dates';
import { tr } from '@/lib/i18n';
import { offerFields, type OfferField } from '@/features/offers';

export interface Finding { field: OfferField; value: string; evidence: string }
export interface FindingsResult { findings: Finding[] }

export const maxFindingValue = 800;
export const maxEvidence = 1200;

const findingSchema = z.object({
  field: z.enum(offerFields),
  value: z.string().trim().min(1).max(maxFindingValue),
  evidence: z.string().trim().min(1).max(maxEvidence),
});

export const findingsSchema = z.object({ findings: z.array(findingSchema).max(offerFields.length) }).check((ctx) => {
  const seen = new Set<string>();
  for (const finding of ctx.value.findings) {
    if (seen.has(finding.field)) ctx.issues.push({ code: 'custom', input: ctx.value, message: 'Ein Vertragsfeld ist mehrfach belegt.' });
    seen.add(finding.field);
  }
});

/** A findings result of the right shape, or null. */
export function checkFindings(value: unknown): FindingsResult | null {
  const parsed = findingsSchema.safeParse(value);
  return parsed.success ? { findings: parsed.data.findings } : null;
}

export const emptyTextMessage = () => tr('Bitte füge zuerst einen Vertragstext ein.', 'Please paste a contract text first.');

const legalForms = String.raw`(?:GmbH & Co\. KG|GmbH|AG|SE|UG \(haftungsbeschränkt\)|UG|KG|OHG|e\. ?K\.|Ltd\.?|Inc\.?|B\.V\.)`;
const companyPattern = new RegExp(String.raw`^[\p{L}\d][\p{L}\d .,&'-]{1,80} ${legalForms}$`, 'u');
const providerLabel = /^\s*(?:anbieter|unternehmen|provider)\s*:/iu;

const datePart = String.raw`(\d{4}-\d{2}-\d{2}|\d{2}\.\d{2}\.\d{4})`;
const number = String.raw`(?<![\d.,])(?:\d{1,3}(?:[.,]\d{3})+|\d+)(?:[.,]\d{1,2})?(?![\d])`;
const amountPattern = new RegExp(String.raw`(?:(?:€|\bEUR)\s+(${number}))|(?:(${number})\s*(?:€|EUR\b))`, 'giu');

/** "YYYY-MM-DD" of a written date, or null when it is no calendar date. */
function isoDate(text: string): string | null {
  const iso = /^\d{4}-\d{2}-\d{2}$/.test(text) ? text : `${text.slice(6, 10)}-${text.slice(3, 5)}-${text.slice(0, 2)}`;
  return isValidDate(iso) ? iso : null;
}

/** The euro amounts of a segment, as written. */
export function euroAmounts(segment: string): string[] {
  return [...segment.matchAll(amountPattern)].map((m) => m[1] ?? m[2]);
}

const vagueWords = /(?<!\p{L})(?:bis zu|up to|optional|rabatt von|gutschrift|statt|ungefähr)(?!\p{L})|(?<!\p{L})(?:ab ca\.|ca\.)/iu;
const negativeAmount = /[-−]\s*(?:€|EUR)?\s*\d[\d.,]*\s*(?:€|EUR)|(?:€|EUR)\s*[-−]\s*\d/iu;
const amountRange = /\d[\d.,]*\s*(?:€|EUR)?\s*[-–—]\s*\d[\d.,]*\s*(?:€|EUR)/iu;

function isVague(segment: string): boolean {
  return vagueWords.test(segment) || negativeAmount.test(segment) || amountRange.test(segment);
}

const labelled: readonly [OfferField, RegExp][] = [
  ['provider', /^(?:anbieter|unternehmen|provider)\s*:\s*(.{1,90})$/iu],
  ['plan', /^(?:tarif|produkt|paket|plan)\s*:\s*(.{1,90})$/iu],
  ['term', /(?:mindestvertragslaufzeit|mindestlaufzeit|vertragslaufzeit)\s*:?\s*(\d+)\s*monate?(?!\p{L})/iu],
  ['fixedMonths', /(?:gesamtlaufzeit|befristet auf|total duration)\s*:?\s*(\d+)\s*(?:monate?|months?)(?!\p{L})/iu],
  ['renewal', /(?:automatische verlängerung|verlängerung|renewal)\s*:\s*(.+)$/iu],
  ['notice', /kündigungsfrist\s*:\s*(.+)$/iu],
  ['clauses', /(?:kostenklausel|weitere kosten)\s*:\s*(.+)$/iu],
];

const dated: readonly [OfferField, RegExp][] = [
  ['start', new RegExp(String.raw`(?:vertragsbeginn|vertragsstart)\s*:?\s*${datePart}`, 'iu')],
  ['firstBilling', new RegExp(String.raw`(?:erste|nächste)\s+(?:abbuchung|abrechnung)\s*:?\s*${datePart}`, 'iu')],
  ['end', new RegExp(String.raw`(?:vertragsende|letzter vertragstag|contract end)\s*:?\s*${datePart}`, 'iu')],
  ['deadline', new RegExp(String.raw`(?:kündigung spätestens bis|kündigung spätestens am|kündigung bis|kündigung am|kündigungsstichtag|cancellation deadline)\s*:?\s*${datePart}`, 'iu')],
];
const increasePattern = new RegExp(String.raw`(?:preisänderung|preiserhöhung|neuer preis)\s*:?\s*(?:(?:ab|am)\s+)?:?\s*${datePart}`, 'iu');

const rhythms: readonly [string, RegExp][] = [
  ['monthly', /monatlich|per month|monthly|pro monat|je monat|\/\s*monat|mtl\./iu],
  ['quarterly', /vierteljährlich|quartalsweise|pro quartal/iu],
  ['yearly', /(?<!viertel|halb)jährlich|pro jahr|\/\s*jahr/iu],
  ['weekly', /wöchentlich|pro woche|\/\s*woche/iu],
];

const tierPattern = /(?:monate?|months?)\s*(\d+)\s*[-–]\s*(\d+)\s*:/iu;
const datedPricePattern = new RegExp(String.raw`^(?:(?:preisänderung|preiserhöhung|neuer preis)\s+)?(?:ab|from)\s+${datePart}\s*[:,]?`, 'iu');
const promoLength = /(?<!\p{L})(?:erste|ersten|erster|für|aktionsdauer)\s*:?\s*(\d+)\s*monate?(?!\p{L})/iu;

const clauseRules: readonly [OfferField, RegExp][] = [
  ['setup', /setup fee|einmalig|bereitstellung|anschlussgebühr|einrichtung/iu],
  ['extra', /pflichtzuschlag|pflichtgebühr|obligatorisch/iu],
  ['promo', /aktion|(?<!\p{L})(?:erste|ersten|erster)\s+\d|promo|für\s+\d+\s+monat/iu],
  ['price', /regulär|danach|anschließend|standard price|normalpreis|grundpreis|monthly|monatlich|pro monat|pro jahr|jährlich|mtl\./iu],
];

interface Tier { from: number; to: number; amount: string; segment: string }

/** The findings of a contract text; throws for an empty text. */
export function parseContractText(text: string): FindingsResult {
  if (text.trim() === '') throw new Error(emptyTextMessage());
  const values = new Map<OfferField, Map<string, string>>();
  const record = (field: OfferField, value: string, evidence: string) => {
    const v = value.trim().slice(0, maxFindingValue).trim();
    if (!v) return;
    const seen = values.get(field) ?? new Map<string, string>();
    seen.delete(v);
    seen.set(v, evidence);
    values.set(field, seen);
  };

  const lines = text.split(/\r?\n/).map((l) => l.trim()).filter(Boolean);
  if (!lines.some((l) => providerLabel.test(l))) {
    const company = lines.slice(0, 6).find((l) => companyPattern.test(l));
    if (company) record('provider', company, company);
  }

  const tiers: Tier[] = [];
  const changes: { line: string; segment: string }[] = [];
  const segments = text.split(/[\n;]/).map((s) => s.trim()).filter(Boolean);
  for (const segment of segments) {
    for (const [field, pattern] of labelled) {
      const match = pattern.exec(segment);
      if (match) record(field, match[1], segment);
    }
    for (const [field, pattern] of dated) {
      const match = pattern.exec(segment);
      const date = match ? isoDate(match[1]) : null;
      if (date) record(field, date, segment);
    }
    const amounts = euroAmounts(segment);
    const increase = increasePattern.exec(segment);
    const increaseDate = increase ? isoDate(increase[1]) : null;
    if (increaseDate && amounts.length === 0) record('increase', increaseDate, segment);

    if (isVague(segment)) continue;

    const lower = segment.toLowerCase();
    if (amounts.length > 0 || /^(?:abrechnung|billing|zahlweise|zahlungsweise)/iu.test(lower)) {
      for (const [rhythm, pattern] of rhythms) if (pattern.test(segment)) record('frequency', rhythm, segment);
    }
    const tier = tierPattern.exec(segment);
    if (tier && amounts.length === 1) {
      tiers.push({ from: Number(tier[1]), to: Number(tier[2]), amount: amounts[0], segment });
      continue;
    }
    const datedPrice = datedPricePattern.exec(segment);
    const changeDate = datedPrice ? isoDate(datedPrice[1]) : null;
    if (changeDate && amounts.length === 1) {
      changes.push({ line: `${changeDate} | ${amounts[0]}`, segment });
      continue;
    }
    const length = promoLength.exec(segment);
    if (length) record('promoMonths', length[1], segment);
    const parts = segment.split(/,(?=\s*\p{L})|(?=(?<!\p{L})(?:danach|anschließend)(?!\p{L}))/iu);
    for (const part of parts) {
      const found = euroAmounts(part);
      if (found.length !== 1) continue;
      const rule = clauseRules.find(([, pattern]) => pattern.test(part));
      if (rule) record(rule[0], found[0], segment);
    }
  }

  const sorted = [...tiers].sort((a, b) => a.from - b.from);
  const usable = sorted.length >= 2 && sorted[0].from === 1
    && sorted.every((t, i) => t.to >= t.from && (i === 0 || t.from === sorted[i - 1].to + 1));
  if (usable) {
    record('promo', sorted[0].amount, sorted[0].segment);
    record('promoMonths', String(sorted[0].to), sorted[0].segment);
    record('price', sorted[1].amount, sorted[1].segment);
    for (const tier of sorted.slice(2)) changes.push({ line: `Monat ${tier.from} | ${tier.amount}`, segment: tier.segment });
  }
  if (changes.length) record('changes', changes.map((c) => c.line).join('\n'), changes.map((c) => c.segment).join('\n'));

  const findings: Finding[] = [];
  for (const field of offerFields) {
    const seen = values.get(field);
    if (!seen || seen.size !== 1) continue;
    const [[value, evidence]] = [...seen];
    findings.push({ field, value, evidence: evidence.slice(0, maxEvidence).trim() });
  }
  const checked = checkFindings({ findings });
  if (!checked) throw new Error(tr('Die Daten konnten nicht gelesen werden.', 'The data could not be read.'));
  return checked;
}
