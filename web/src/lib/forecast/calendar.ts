// Integer calendar helpers for the forecast's inner loops: dates travel as day numbers
// (days since 1970-01-01) and are turned back into text only when an occurrence is built.
import { civilToDayNumber, daysInMonth, fromDayNumber } from '@/lib/dates';

function digit(text: string, index: number): number {
  const code = text.charCodeAt(index) - 48;
  return code >= 0 && code <= 9 ? code : Number.NaN;
}

// Day number of the first day and length of every month from 1900 to 2299, for the inner loops.
const tableFirstMonth = 1900 * 12;
const tableMonths = 400 * 12;
const monthStarts = new Int32Array(tableMonths);
const monthLengths = new Uint8Array(tableMonths);
for (let i = 0; i < tableMonths; i++) {
  const year = Math.floor((tableFirstMonth + i) / 12);
  const month = tableFirstMonth + i - year * 12 + 1;
  monthStarts[i] = civilToDayNumber(year, month, 1);
  monthLengths[i] = daysInMonth(year, month);
}

/** Day number of year/month (1-12)/day, the day clamped to the month's end. */
function clampedDay(year: number, month: number, day: number): number {
  const t = year * 12 + month - 1 - tableFirstMonth;
  if (t >= 0 && t < tableMonths) {
    const length = monthLengths[t];
    return monthStarts[t] + (day < length ? day : length) - 1;
  }
  const length = daysInMonth(year, month);
  return civilToDayNumber(year, month, day < length ? day : length);
}

/** Day number of a "YYYY-MM-DD" text naming a real calendar day; NaN for anything else. */
export function parseDay(text: string): number {
  if (typeof text !== 'string' || text.length !== 10 || text.charCodeAt(4) !== 45 || text.charCodeAt(7) !== 45) {
    return Number.NaN;
  }
  const year = digit(text, 0) * 1000 + digit(text, 1) * 100 + digit(text, 2) * 10 + digit(text, 3);
  const month = digit(text, 5) * 10 + digit(text, 6);
  const day = digit(text, 8) * 10 + digit(text, 9);
  if (!(month >= 1 && month <= 12 && day >= 1)) return Number.NaN;
  const t = year * 12 + month - 1 - tableFirstMonth;
  if (t >= 0 && t < tableMonths) return day <= monthLengths[t] ? monthStarts[t] + day - 1 : Number.NaN;
  if (!(day <= daysInMonth(year, month))) return Number.NaN;
  return civilToDayNumber(year, month, day);
}

/** Year, month (1-12) and day of a valid date text, read without validation. */
export function civilParts(text: string): [number, number, number] {
  return [Number(text.slice(0, 4)), Number(text.slice(5, 7)), Number(text.slice(8, 10))];
}

/** Month index (see `monthIndexOf`) of a valid date text, read without validation. */
export function monthIndexOfText(text: string): number {
  return monthIndexOf(digit(text, 0) * 1000 + digit(text, 1) * 100 + digit(text, 2) * 10 + digit(text, 3), digit(text, 5) * 10 + digit(text, 6));
}

/** Day of the month of a valid date text, read without validation. */
export function dayOfMonthOfText(text: string): number {
  return digit(text, 8) * 10 + digit(text, 9);
}

/** Month index (year × 12 + month − 1) of year/month (1-12). */
export function monthIndexOf(year: number, month: number): number {
  return year * 12 + month - 1;
}

/** Day number of a day of the month with the given index, clamped to the month's end. */
export function monthDay(index: number, day: number): number {
  const t = index - tableFirstMonth;
  if (t >= 0 && t < tableMonths) {
    const length = monthLengths[t];
    return monthStarts[t] + (day < length ? day : length) - 1;
  }
  const y = Math.floor(index / 12);
  return clampedDay(y, index - y * 12 + 1, day);
}

/** Day number of the same day n months after year/month/day, clamped to the target month's end. */
export function addMonthsToCivil(year: number, month: number, day: number, n: number): number {
  return monthDay(monthIndexOf(year, month) + n, day);
}

/** Whole calendar months from one date's month to another's (days ignored). */
export function monthsBetweenTexts(from: string, to: string): number {
  return (Number(to.slice(0, 4)) - Number(from.slice(0, 4))) * 12 + (Number(to.slice(5, 7)) - Number(from.slice(5, 7)));
}

/**
 * Whole months from a to b: the largest m ≥ 0 with addMonths(a, m) on or before b
 * (2024-01-31 → 2024-02-28 is 0, → 2024-02-29 is 1).
 */
export function wholeMonthsBetween(from: string, to: string): number {
  let months = Math.max(0, monthsBetweenTexts(from, to));
  if (months > 0) {
    const [y, m, d] = civilParts(from);
    if (addMonthsToCivil(y, m, d, months) > parseDay(to)) months -= 1;
  }
  return months;
}

// Date texts by day number, made on first use and shared by every projection (in chunks of
// 512 days from 1900 on; other days are formatted each time).
const textChunkBits = 9;
const firstTableDay = monthStarts[0];
const lastTableDay = monthStarts[tableMonths - 1] + monthLengths[tableMonths - 1] - 1;
const textChunks: (string | undefined)[][] = [];

/** "YYYY-MM-DD" text of a day number. */
export function dateText(day: number): string {
  if (!(day >= firstTableDay && day <= lastTableDay)) return fromDayNumber(day);
  const index = day - firstTableDay;
  const chunkIndex = index >> textChunkBits;
  const chunk = (textChunks[chunkIndex] ??= new Array<string | undefined>(1 << textChunkBits));
  const offset = index & ((1 << textChunkBits) - 1);
  return (chunk[offset] ??= fromDayNumber(day));
}
