// Text helpers for the XML parts of the office packages.

// Characters that XML 1.0 cannot carry at all.
// eslint-disable-next-line no-control-regex -- these are exactly the characters to remove
const FORBIDDEN = /[\u0000-\u0008\u000B\u000C\u000E-\u001F\uFFFE\uFFFF]/g;

// Any character that needs removing or escaping.
// eslint-disable-next-line no-control-regex -- the characters to remove are among them
const SPECIAL = /[\u0000-\u0008\u000B\u000C\u000E-\u001F\uFFFE\uFFFF&<>"]/;

/** Text safe inside an XML element or a double-quoted attribute; the apostrophe stays. */
export function xmlText(text: string): string {
  const value = String(text);
  if (!SPECIAL.test(value)) return value;
  return value
    .replace(FORBIDDEN, '')
    .replace(/&/g, '&amp;')
    .replace(/</g, '&lt;')
    .replace(/>/g, '&gt;')
    .replace(/"/g, '&quot;');
}

/** Spreadsheet column letters of a column index from 0: 0 "A", 25 "Z", 26 "AA". */
export function columnLetters(index: number): string {
  let n = Math.trunc(index) + 1;
  let letters = '';
  while (n > 0) {
    const rest = (n - 1) % 26;
    letters = String.fromCharCode(65 + rest) + letters;
    n = Math.floor((n - 1) / 26);
  }
  return letters;
}

/** The declaration every XML part starts with, with its line feed. */
export const xmlDeclaration = '<?xml version="1.0" encoding="UTF-8" standalone="yes"?>\n';
