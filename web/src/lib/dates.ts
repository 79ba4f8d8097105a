// Calendar dates as "YYYY-MM-DD" text. Arithmetic runs on day numbers (days since 1970-01-01),
// computed with integer civil-calendar formulas, so neither time zones nor DST can shift a day.

/** A calendar day as "YYYY-MM-DD" text; compares correctly as text. */
export type PlanDate = string;

const DATE_SHAPE = /^(\d{4})-(\d{2})-(\d{2})$/;
const MS_PER_DAY = 86_400_000;

/** Days since 1970-01-01 of year/month(1-12)/day, for any proleptic Gregorian day. */
export function civilToDayNumber(year: number, month: number, day: number): number {
  const y = month <= 2 ? year - 1 : year;
  const era = Math.floor(y / 400);
  const yoe = y - era * 400;
  const mp = (month + 9) % 12;
  const doy = Math.floor((153 * mp + 2) / 5) + day - 1;
  const doe = yoe * 365 + Math.floor(yoe / 4) - Math.floor(yoe / 100) + doy;
  return era * 146097 + doe - 719468;
}

function civilFromDayNumber(n: number): [number, number, number] {
  const z = n + 719468;
  const era = Math.floor(z / 146097);
  const doe = z - era * 146097;
  const yoe = Math.floor((doe - Math.floor(doe / 1460) + Math.floor(doe / 36524) - Math.floor(doe / 146096)) / 365);
  const doy = doe - (365 * yoe + Math.floor(yoe / 4) - Math.floor(yoe / 100));
  const mp = Math.floor((5 * doy + 2) / 153);
  const day = doy - Math.floor((153 * mp + 2) / 5) + 1;
  const month = mp < 10 ? mp + 3 : mp - 9;
  return [yoe + era * 400 + (month <= 2 ? 1 : 0), month, day];
}

function pad(value: number, width: number): string {
  return String(value).padStart(width, '0');
}

function formatCivil(year: number, month: number, day: number): PlanDate {
  return `${pad(year, 4)}-${pad(month, 2)}-${pad(day, 2)}`;
}

export function isLeapYear(year: number): boolean {
  return (year % 4 === 0 && year % 100 !== 0) || year % 400 === 0;
}

/** Number of days of a month (1-12). */
export function daysInMonth(year: number, month: number): number {
  if (month === 2) return isLeapYear(year) ? 29 : 28;
  return month === 4 || month === 6 || month === 9 || month === 11 ? 30 : 31;
}

/** Days since 1970-01-01 of the date taken as UTC midnight; NaN for text that is no calendar day. */
export function dayNumber(date: PlanDate): number {
  const m = DATE_SHAPE.exec(date);
  if (!m) return Number.NaN;
  const year = Number(m[1]);
  const month = Number(m[2]);
  const day = Number(m[3]);
  if (month < 1 || month > 12 || day < 1 || day > daysInMonth(year, month)) return Number.NaN;
  return civilToDayNumber(year, month, day);
}

/** The date of a day number (inverse of `dayNumber`). */
export function fromDayNumber(n: number): PlanDate {
  const [y, m, d] = civilFromDayNumber(n);
  return formatCivil(y, m, d);
}

/** True for "YYYY-MM-DD" text that names a real calendar day. */
export function isValidDate(text: unknown): text is PlanDate {
  if (typeof text !== 'string') return false;
  const m = DATE_SHAPE.exec(text);
  if (!m) return false;
  const month = Number(m[2]);
  const day = Number(m[3]);
  return month >= 1 && month <= 12 && day >= 1 && day <= daysInMonth(Number(m[1]), month);
}

export function addDays(date: PlanDate, n: number): PlanDate {
  return fromDayNumber(dayNumber(date) + n);
}

/** Same day n months later; a day beyond the target month's end becomes its last day. */
export function addMonths(date: PlanDate, n: number): PlanDate {
  const m = DATE_SHAPE.exec(date);
  if (!m) return date;
  const index = Number(m[1]) * 12 + (Number(m[2]) - 1) + n;
  const year = Math.floor(index / 12);
  const month = index - year * 12 + 1;
  return formatCivil(year, month, Math.min(Number(m[3]), daysInMonth(year, month)));
}

/** Whole calendar months from one date's month to the other's; the days are ignored. */
export function monthsBetween(from: PlanDate, to: PlanDate): number {
  const a = DATE_SHAPE.exec(from);
  const b = DATE_SHAPE.exec(to);
  if (!a || !b) return Number.NaN;
  return (Number(b[1]) - Number(a[1])) * 12 + (Number(b[2]) - Number(a[2]));
}

let berlinFormat: Intl.DateTimeFormat | null = null;

/**
 * The calendar date of an instant (default: now) in Europe/Berlin, summer time included.
 * The forecast never calls this itself; callers pass the result in.
 */
export function todayBerlin(instant: Date | number = Date.now()): PlanDate {
  const ms = typeof instant === 'number' ? instant : instant.getTime();
  berlinFormat ??= new Intl.DateTimeFormat('en-US', {
    timeZone: 'Europe/Berlin',
    year: 'numeric',
    month: '2-digit',
    day: '2-digit',
    hourCycle: 'h23',
  });
  let year = 0;
  let month = 0;
  let day = 0;
  for (const part of berlinFormat.formatToParts(ms)) {
    if (part.type === 'year') year = Number(part.value);
    else if (part.type === 'month') month = Number(part.value);
    else if (part.type === 'day') day = Number(part.value);
  }
  if (!year || !month || !day) return fromDayNumber(Math.floor(ms / MS_PER_DAY));
  return formatCivil(year, month, day);
}
