// Booked payments of one year that often matter for the German income-tax return, sorted into groups.
import { findMatchingRule, type CategoryRule } from '@/features/categories';
import type { Plan } from '@/lib/plan';
import type { ReportTable } from './model';

export type TaxGroupId = 'donations' | 'household' | 'health' | 'insurance' | 'work' | 'childcare';

export interface TaxGroup {
  id: TaxGroupId;
  /** German, as the export and tax software use it. */
  label: string;
  hint: string;
  /** The label and hint shown on an English screen. */
  english: readonly [label: string, hint: string];
  /** Whole-word alternatives on "<counterparty> <purpose>". */
  text: RegExp;
  /** Anywhere in a rule's category. */
  category: RegExp;
}

export interface TaxRow {
  transactionId: string;
  group: TaxGroupId;
  date: string;
  counterparty: string;
  purpose: string;
  /** The paid amount, positive. */
  cents: number;
}

// In the alternatives, "\\w*" stands for ASCII letters, digits or underscores and "\\L*" for letters of any script.
function wholeWords(alternatives: string): RegExp {
  const body = alternatives.replace(/\\w\*/g, '[A-Za-z0-9_]*').replace(/\\L\*/g, '\\p{L}*');
  return new RegExp(`(?<![\\p{L}\\p{N}])(?:${body})(?![\\p{L}\\p{N}])`, 'u');
}

export const taxGroups: readonly TaxGroup[] = [
  {
    id: 'donations',
    label: 'Spenden und Mitgliedsbeiträge',
    hint: 'Sonderausgaben – meist mit Zuwendungsbestätigung',
    english: ['Donations and membership fees', 'Special expenses – usually with a donation receipt'],
    text: wholeWords(
      'spende|spenden|zuwendung|unicef|caritas|diakonie|aerzte ohne grenzen|ärzte ohne grenzen|wwf|greenpeace|nabu|bund e\\.?v' +
        '|brot für die welt|misereor|sos[- ]kinderdorf|rotes kreuz|drk|malteser|johanniter|amnesty|welthungerhilfe|tafel|partei' +
        '|förderverein|foerderverein',
    ),
    category: /spende/,
  },
  {
    id: 'household',
    label: 'Handwerker und haushaltsnahe Dienste',
    hint: '§ 35a EStG – nur Arbeitskosten, nur per Überweisung',
    english: ['Tradespeople and household services', '§ 35a EStG – labour costs only, by bank transfer only'],
    text: wholeWords(
      'handwerk\\w*|elektro|elektriker\\w*|elektro(?:installation|technik|meister|betrieb|service)\\w*|sanitär|sanitaer|heizung\\w*' +
        '|maler\\w*|dachdecker\\w*|schornsteinfeger\\w*|tischler\\w*|schreiner\\w*|fliesen\\w*|klempner\\w*|gebäudereinigung' +
        '|gebaeudereinigung|reinigungs?\\w*|hausmeister\\w*|gartenpflege|gärtner\\w*|umzug\\w*|wartung',
    ),
    category: /handwerk|haushalt/,
  },
  {
    id: 'health',
    label: 'Krankheitskosten',
    hint: 'Außergewöhnliche Belastungen – Selbstbeteiligung, Zuzahlungen',
    english: ['Medical costs', 'Extraordinary burdens – deductibles, co-payments'],
    text: wholeWords(
      '\\L*apotheke|\\L*arztpraxis|arzt|ärztin|aerztin|zahnarzt|zahnärztin|praxis|klinik|krankenhaus|optiker|fielmann|apollo' +
        '|physiotherap\\w*|heilpraktiker\\w*|zuzahlung|hörgerät\\w*',
    ),
    category: /gesundheit|arzt|medizin/,
  },
  {
    id: 'insurance',
    label: 'Versicherungen',
    hint: 'Vorsorgeaufwendungen – z. B. Haftpflicht, Berufsunfähigkeit, Unfall',
    english: ['Insurance', 'Provision expenses – e.g. liability, occupational disability, accident'],
    text: wholeWords(
      '\\L*versicherung\\w*|allianz|huk|ergo|axa|debeka|generali|signal iduna|devk|hannoversche|ruv|r\\+v|gothaer|provinzial|lvm|wgv',
    ),
    category: /versicherung/,
  },
  {
    id: 'work',
    label: 'Arbeit und Weiterbildung',
    hint: 'Werbungskosten – z. B. Arbeitsmittel, Fachliteratur, Kurse, Gewerkschaft',
    english: ['Work and training', 'Income-related expenses – e.g. work equipment, specialist literature, courses, trade union'],
    text: wholeWords(
      'gewerkschaft|verdi|ver\\.di|ig metall|gew|fachliteratur|fortbildung|weiterbildung|seminar|lehrgang|volkshochschule|vhs' +
        '|udemy|coursera|bewerbung\\w*',
    ),
    category: /arbeit|beruf|weiterbildung|bildung/,
  },
  {
    id: 'childcare',
    label: 'Kinderbetreuung',
    hint: 'Sonderausgaben – Kita, Tagesmutter, Hort',
    english: ['Childcare', 'Special expenses – day care, childminder, after-school care'],
    text: wholeWords('kita|kindertagesstätte|kindertagesstaette|kindergarten|tagesmutter|tagesvater|hort|krippe|kinderbetreuung'),
    category: /kinderbetreuung|kita/,
  },
];

/** Lower case with every run of white space as one blank. */
export function normalizeTaxText(text: string): string {
  return text.toLowerCase().replace(/\s+/g, ' ');
}

/** The group of a booking: by the category its rule sets, else by its own text; null when none. */
export function taxGroupOf(counterparty: string, purpose: string, rules: readonly CategoryRule[]): TaxGroupId | null {
  const rule = findMatchingRule(rules, counterparty.trim() !== '' ? counterparty : purpose, 'expense');
  if (rule && rule.setCategory) {
    const category = normalizeTaxText(rule.setCategory);
    const byCategory = taxGroups.find((group) => group.category.test(category));
    if (byCategory) return byCategory.id;
  }
  const text = normalizeTaxText(`${counterparty} ${purpose}`);
  return taxGroups.find((group) => group.text.test(text))?.id ?? null;
}

/** The main account's booked payments of the year that fall into a tax group, by group then date. */
export function collectTaxRows(plan: Plan, year: number, rules: readonly CategoryRule[]): TaxRow[] {
  const account = plan.account;
  const from = `${year}-01-01`;
  const to = `${year}-12-31`;
  const rows: TaxRow[] = [];
  for (const booking of plan.transactions ?? []) {
    if (booking.accountId && booking.accountId !== account.id) continue;
    if (booking.currency !== account.currency || booking.status === 'pending' || booking.transfer) continue;
    if (booking.kind === 'internal' || booking.kind === 'refund') continue;
    if (!(booking.amountCents < 0) || booking.date < from || booking.date > to) continue;
    const counterparty = booking.counterparty ?? '';
    const purpose = booking.purpose ?? '';
    const group = taxGroupOf(counterparty, purpose, rules);
    if (!group) continue;
    rows.push({ transactionId: booking.id, group, date: booking.date, counterparty, purpose, cents: -booking.amountCents });
  }
  const order = new Map(taxGroups.map((group, i) => [group.id, i]));
  return rows.sort((a, b) => order.get(a.group)! - order.get(b.group)! || (a.date < b.date ? -1 : a.date > b.date ? 1 : 0));
}

/** The export table of the rows (German in both languages, as tax software expects). */
export function taxTable(year: number, rows: readonly TaxRow[]): ReportTable {
  const labels = new Map(taxGroups.map((group) => [group.id, group.label]));
  return {
    title: `Steuer ${year}`,
    columns: ['Bereich', 'Datum', 'Empfänger', 'Verwendungszweck', 'Betrag (€)'],
    widths: [34, 12, 30, 44, 14],
    rows: rows.map((row) => [labels.get(row.group)!, { date: row.date }, row.counterparty, row.purpose, { cents: row.cents }]),
  };
}
