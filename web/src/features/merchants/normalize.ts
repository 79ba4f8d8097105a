// Text normaliser shared by every merchant and name comparison. Its output feeds stored
// statement row ids, so the rules below are a format: lower-case (German rules), NFKC,
// everything but letters, digits, "+", "*", ".", "/" and white space becomes a blank,
// white-space runs collapse to one blank, trimmed.

const disallowed = /[^\p{L}\p{Nd}+*./\s]/gu;
const whiteRuns = /\s+/gu;
const nonAscii = /[^\u0000-\u007f]/; // eslint-disable-line no-control-regex
const asciiDisallowed = /[^a-z0-9+*./\s]/g;
const asciiWhiteRuns = /\s+/g;

export function normalizeMerchantText(text: string): string {
  // German lower-casing equals the root rules (only Turkish, Azeri and Lithuanian differ),
  // and NFKC leaves ASCII unchanged: pure ASCII takes the same steps without Unicode tables.
  if (!nonAscii.test(text)) {
    return text.toLowerCase().replace(asciiDisallowed, ' ').replace(asciiWhiteRuns, ' ').trim();
  }
  return text
    .toLocaleLowerCase('de-DE')
    .normalize('NFKC')
    .replace(disallowed, ' ')
    .replace(whiteRuns, ' ')
    .trim();
}
