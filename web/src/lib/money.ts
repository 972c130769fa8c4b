// Money, wages and the value and club texts of a player row. Every amount from
// the host is in pounds and every wage per week; only the display converts them.
import { display } from "./display";

export const NO_VALUE = "—";
const MINUS = "\u2212";

function magnitude(n: number): string {
  if (n >= 1e9) return `${(n / 1e9).toFixed(2)}bn`;
  if (n >= 1e8) return `${Math.round(n / 1e6)}m`;
  if (n >= 1e6) return `${(n / 1e6).toFixed(1)}m`;
  if (n >= 1e3) return `${Math.round(n / 1e3)}k`;
  return String(Math.round(n));
}

const isNumber = (v: unknown): v is number => typeof v === "number" && Number.isFinite(v);

/** An amount in pounds shown in the display currency: £1.2m, kr 1.2m, −£2.0m, 950 Dinar. */
export function money(pounds: number | null | undefined): string {
  if (!isNumber(pounds)) return NO_VALUE;
  const { symbol, short, rate } = display.currency;
  const value = pounds * rate;
  const number = magnitude(Math.abs(value));
  const sign = value < 0 && number !== "0" ? MINUS : "";
  if (!symbol) return `${sign}${number} ${short}`;
  const spaced = /[\p{L}.]$/u.test(symbol);
  return `${sign}${symbol}${spaced ? " " : ""}${number}`;
}

/** An amount typed in the display currency, back in whole pounds. */
export function toPounds(displayAmount: number): number {
  return Math.round(displayAmount / display.currency.rate);
}

export const WAGE_PERIODS = {
  week: { factor: 1, suffix: "wk" },
  month: { factor: 52 / 12, suffix: "mth" },
  year: { factor: 52, suffix: "yr" },
} as const;

/** A weekly wage in the chosen period: £45k / wk, £43k / mth. */
export function wage(weekly: number | null | undefined): string {
  if (!isNumber(weekly)) return NO_VALUE;
  const { factor, suffix } = WAGE_PERIODS[display.wagePeriod];
  return `${money(Math.round(weekly * factor))} / ${suffix}`;
}

export interface ValueText {
  text: string;
  estimated: boolean;
}

interface ValueFields {
  clubState?: string | null;
  fee?: number | null;
  valueEstimate?: number | null;
}

/** The transfer value of a player row: Free, the fee, "≈ " and an estimate, or Unknown. */
export function transferValue(row: ValueFields): ValueText {
  if (row.clubState === "no_registration") return { text: "Free", estimated: false };
  if (isNumber(row.fee)) return { text: money(row.fee), estimated: false };
  if (isNumber(row.valueEstimate)) return { text: `≈ ${money(row.valueEstimate)}`, estimated: true };
  return { text: "Unknown", estimated: false };
}

/** The club of a player row. */
export function clubText(row: { clubState?: string | null; clubName?: string | null }): string {
  if (row.clubState === "no_registration") return "Unattached";
  if (row.clubState === "unresolved") return "Unresolved club";
  return row.clubName || NO_VALUE;
}
