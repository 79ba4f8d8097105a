// Word tests and the fixed category rules shared by quick capture and the receipt reader: a text's
// category for the kind of booking it describes.

export type CaptureKind =
  | 'expense'
  | 'income'
  | 'gift'
  | 'refund'
  | 'withdrawal'
  | 'deposit'
  | 'lend'
  | 'borrow'
  | 'repay-in'
  | 'repay-out';

function escapeRe(text: string): string {
  return text.replace(/[.*+?^${}()|[\]\\]/g, '\\$&');
}

/** Whole-word (or whole-phrase) test that treats letters of any script as word characters. */
export function hasWord(text: string, word: string): boolean {
  return new RegExp(`(?<![\\p{L}\\p{N}])${escapeRe(word)}(?![\\p{L}\\p{N}])`, 'u').test(text);
}

export function hasAnyWord(text: string, words: readonly string[]): boolean {
  return words.some((w) => hasWord(text, w));
}

export function includesAny(text: string, parts: readonly string[]): boolean {
  return parts.some((p) => text.includes(p));
}

/** The part ends a word (letters of any script and digits continue one). */
export function endsWord(text: string, part: string): boolean {
  return new RegExp(`${escapeRe(part)}(?![\\p{L}\\p{N}])`, 'u').test(text);
}

interface CategoryRule {
  category: string;
  parts: string[];
  words?: string[];
  wordEnds?: string[];
}

const CATEGORY_RULES: CategoryRule[] = [
  {
    category: 'Gastronomie',
    parts: ['kaffee', 'cappuccino', 'latte', 'espresso', 'café', 'cafe', 'mittagessen', 'abendessen', 'frühstück', 'restaurant', 'döner', 'pizza', 'burger', 'imbiss', 'bier', 'kantine', 'mensa'],
    words: ['eis'],
  },
  {
    category: 'Lebensmittel',
    parts: ['lebensmittel', 'supermarkt', 'einkauf', 'rewe', 'edeka', 'aldi', 'lidl', 'penny', 'netto', 'kaufland', 'brot', 'bäcker', 'obst', 'gemüse', 'getränke'],
  },
  {
    category: 'Mobilität',
    parts: ['tanken', 'tankstelle', 'benzin', 'diesel', 'sprit', 'bahn', 'zug', 'ticket', 'fahrkarte', 'taxi', 'parken', 'parkhaus', 'uber'],
    wordEnds: ['bus'],
  },
  {
    category: 'Freizeit',
    parts: ['kino', 'konzert', 'theater', 'museum', 'spiel', 'freizeitpark', 'schwimmbad', 'fitness', 'sport'],
  },
  { category: 'Gesundheit', parts: ['apotheke', 'medikament', 'arzt', 'zahnarzt'] },
  { category: 'Wohnen', parts: ['miete', 'nebenkosten', 'strom'], wordEnds: ['gas'] },
];

/** Category of a captured text for its kind, or null. */
export function categoryFor(text: string, kind: CaptureKind | null): string | null {
  switch (kind) {
    case 'gift':
      return 'Geschenke';
    case 'refund':
      return 'Erstattungen';
    case 'withdrawal':
    case 'deposit':
      return 'Umbuchung';
    case 'lend':
    case 'borrow':
    case 'repay-in':
    case 'repay-out':
      return 'Darlehen';
    default:
      break;
  }
  const low = String(text ?? '').toLowerCase();
  for (const rule of CATEGORY_RULES) {
    if (includesAny(low, rule.parts)) return rule.category;
    if (rule.words && hasAnyWord(low, rule.words)) return rule.category;
    if (rule.wordEnds && rule.wordEnds.some((w) => endsWord(low, w))) return rule.category;
  }
  return kind === 'income' ? 'Einkommen' : null;
}
