// The page-wide display state: display currency, wage period, the two scouting
// switches, the default gender and default sort. The frame replaces it whenever
// the UI settings arrive or change; every screen reads it when it renders.
import type { Currency, Gender, SortDirection, WagePeriod } from "../client/types";

export const POUND: Readonly<Currency> = Object.freeze({
  id: "GBP",
  name: "United Kingdom Pound",
  short: "Pound",
  symbol: "£",
  rate: 1,
});

export interface DisplayState {
  currency: Currency;
  wagePeriod: WagePeriod;
  hideAbility: boolean;
  hideHidden: boolean;
  defaultGender: Gender;
  defaultSort: { field: string; direction: SortDirection };
}

function initialState(): DisplayState {
  return {
    currency: { ...POUND },
    wagePeriod: "week",
    hideAbility: false,
    hideHidden: false,
    defaultGender: "Male",
    defaultSort: { field: "ca", direction: "desc" },
  };
}

/** Read by every formatting rule. Change it only through the setters below. */
export const display: DisplayState = initialState();

export const HIDE_ABILITY_CLASS = "hide-ability";

/** A missing currency, or one whose rate is not above 0, gives the pound. */
export function setDisplayCurrency(currency: Currency | null | undefined): void {
  const usable = currency && typeof currency.rate === "number" && Number.isFinite(currency.rate) && currency.rate > 0;
  display.currency = usable ? { ...currency } : { ...POUND };
}

export function setWagePeriod(period: WagePeriod | string | null | undefined): void {
  display.wagePeriod = period === "month" || period === "year" ? period : "week";
}

/** Also toggles the hide-ability class on the document's root element. */
export function setHideAbility(on: boolean): void {
  display.hideAbility = on === true;
  if (typeof document !== "undefined" && document.documentElement) {
    document.documentElement.classList.toggle(HIDE_ABILITY_CLASS, display.hideAbility);
  }
}

export function setHideHidden(on: boolean): void {
  display.hideHidden = on === true;
}

/** "Male" or "Female"; anything else reads as "Male". */
export function setDefaultGender(gender: string | null | undefined): void {
  display.defaultGender = gender === "Female" ? "Female" : "Male";
}

export function setDefaultSort(field: string | null | undefined, direction: string | null | undefined): void {
  display.defaultSort = { field: field || "ca", direction: direction === "asc" ? "asc" : "desc" };
}

/** Back to the values before any settings arrived (tests, reset). */
export function resetDisplay(): void {
  Object.assign(display, initialState());
  setHideAbility(false);
}
