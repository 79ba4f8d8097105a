// Text normaliser shared by every merchant and name comparison. Its output feeds stored
// statement row ids, so the rules below are a format: lower-case (German rules), NFKC,
// everything but letters, digits, "+", "*", ".", "/" and white space becomes a blank,
// white-space runs collapse to one blank, trimmed.

const disallowed = /[^\p{L}\p{Nd}+*./\s]/gu;
const whiteRuns = /\s+/gu;
const nonAscii = /[^\u0000-\u007f]/; // eslint-disable-line no-control-regex
const asciiDisallowed = /[^a-z0-9+*./\s]/g;
const asciiWhiteRuns = /\s+/g;
// Words of allowed characters with single blanks between them: the last three steps change nothing.
const plainAscii = /^[A-Za-z0-9+*./]+(?: [A-Za-z0-9+*./]+)*$/;
const plainText = /^[\p{L}\p{Nd}+*./]+(?: [\p{L}\p{Nd}+*./]+)*$/u;

export function normalizeMerchantText(text: string): string {
  // German lower-casing equals the root rules (only Turkish, Azeri and Lithuanian differ),
  // and NFKC leaves ASCII unchanged: pure ASCII takes the same steps without Unicode tables.
  if (plainAscii.test(text)) return text.toLowerCase();
  if (!nonAscii.test(text)) {
    return text.toLowerCase().replace(asciiDisallowed, ' ').replace(asciiWhiteRuns, ' ').trim();
  }
  const folded = text.toLocaleLowerCase('de-DE').normalize('NFKC');
  if (plainText.test(folded)) return folded;
  return folded.replace(disallowed, ' ').replace(whiteRuns, ' ').trim();
}
