// Game dates, catalog time stamps relative to now (in local calendar days) and ordinals.
import { NO_VALUE } from "./money";

export const MONTHS = ["Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"] as const;

/** 2027-05-14 reads 14 May 2027; text that is not three non-zero numbers stays as it is. */
export function gameDate(text: string | null | undefined): string {
  if (!text) return NO_VALUE;
  const parts = text.split("-");
  if (parts.length !== 3 || !parts.every((p) => /^\d+$/.test(p))) return text;
  const [y, m, d] = parts.map(Number) as [number, number, number];
  if (y === 0 || m === 0 || d === 0 || m > 12) return text;
  return `${d} ${MONTHS[m - 1]} ${y}`;
}

/** A catalog time stamp as a Date; a stamp without "Z" or an offset is UTC. */
export function parseStamp(stamp: string): Date | null {
  const trimmed = stamp.trim();
  if (!trimmed) return null;
  const zoned = /(?:Z|[+-]\d{2}:?\d{2})$/i.test(trimmed) ? trimmed : `${trimmed.replace(" ", "T")}Z`;
  const time = Date.parse(zoned);
  return Number.isNaN(time) ? null : new Date(time);
}

function localDayNumber(d: Date): number {
  return Math.round(new Date(d.getFullYear(), d.getMonth(), d.getDate()).getTime() / 86_400_000);
}

function clock(d: Date): string {
  return d.toLocaleTimeString(undefined, { hour: "numeric", minute: "2-digit" });
}

/** "today at 14:05", "yesterday at 23:30", else "3 May at 09:12" (the year when it differs). */
export function relativeTime(stamp: string | null | undefined, now: Date = new Date()): string {
  if (!stamp) return NO_VALUE;
  const at = parseStamp(stamp);
  if (!at) return stamp;
  const days = localDayNumber(now) - localDayNumber(at);
  if (days === 0) return `today at ${clock(at)}`;
  if (days === 1) return `yesterday at ${clock(at)}`;
  const date = at.toLocaleDateString(undefined, {
    day: "numeric",
    month: "short",
    ...(at.getFullYear() !== now.getFullYear() ? { year: "numeric" } : {}),
  });
  return `${date} at ${clock(at)}`;
}

/** 1st, 2nd, 3rd, 4th, 11th, 12th, 13th, 21st, 111th. */
export function ordinal(n: number): string {
  const abs = Math.abs(Math.trunc(n));
  const teen = abs % 100;
  if (teen >= 11 && teen <= 13) return `${n}th`;
  const suffix = ({ 1: "st", 2: "nd", 3: "rd" } as Record<number, string>)[abs % 10] ?? "th";
  return `${n}${suffix}`;
}
