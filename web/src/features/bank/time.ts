// Points in time of the bank data. Time stamps are compared as instants, never as text: the
// provider writes zones and fractions as it likes ("2026-05-04T09:00:00+02:00" is before
// "2026-05-04T08:00:00Z").

const DATE_TIME = /^(\d{4})-(\d{2})-(\d{2})(?:[T ](\d{2}):(\d{2}):(\d{2})(?:[.,]\d+)?(Z|[+-]\d{2}:?\d{2})?)?$/;

/** Milliseconds since 1970 of an ISO date-time with a zone; null for anything else. */
export function instantMs(text: string | null | undefined): number | null {
  if (typeof text !== 'string') return null;
  const m = DATE_TIME.exec(text.trim());
  if (!m || m[4] === undefined || m[7] === undefined) return null;
  const ms = Date.parse(text.trim());
  return Number.isFinite(ms) ? ms : null;
}

/**
 * The end of a consent as an instant: a date-time with a zone, or a bare date, which ends at the
 * start of that day in UTC (as the native side reads it). Null when there is no readable end.
 */
export function consentEndMs(text: string | null | undefined): number | null {
  if (typeof text !== 'string') return null;
  const trimmed = text.trim();
  const m = DATE_TIME.exec(trimmed);
  if (!m) return null;
  if (m[4] === undefined) {
    const ms = Date.UTC(Number(m[1]), Number(m[2]) - 1, Number(m[3]));
    return Number(m[2]) >= 1 && Number(m[2]) <= 12 && Number(m[3]) >= 1 && Number(m[3]) <= 31 ? ms : null;
  }
  if (m[7] === undefined) return null;
  const ms = Date.parse(trimmed);
  return Number.isFinite(ms) ? ms : null;
}

/** The consent end as stored in the plan: an ISO time stamp in UTC, or null when there is none. */
export function normalizeConsentEnd(text: string | null | undefined): string | null {
  const ms = consentEndMs(text);
  return ms === null ? null : new Date(ms).toISOString();
}

/** True when a consent has no readable end or ends at or before `now`. */
export function consentEnded(validUntil: string | null | undefined, now: string): boolean {
  const end = consentEndMs(validUntil);
  const at = instantMs(now) ?? Date.parse(now);
  return end === null || !(end > at);
}

/** True when `a` lies after `b` (both time stamps); unreadable values never lie after anything. */
export function isLater(a: string | null | undefined, b: string | null | undefined): boolean {
  const x = instantMs(a);
  const y = instantMs(b);
  return x !== null && y !== null && x > y;
}
