// Text normaliser shared by every merchant and name comparison. Its output feeds stored
// statement row ids, so the rules below are a format: lower-case (German rules), NFKC,
// everything but letters, digits, "+", "*", ".", "/" and white space becomes a blank,
// white-space runs collapse to one blank, trimmed.

const disallowed = /[^\p{L}\p{Nd}+*./\s]/gu;
const whiteRuns = /\s+/gu;

export function normalizeMerchantText(text: string): string {
  return text
    .toLocaleLowerCase('de-DE')
    .normalize('NFKC')
    .replace(disallowed, ' ')
    .replace(whiteRuns, ' ')
    .trim();
}
