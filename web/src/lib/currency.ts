// Which currency the page shows amounts in: the setting's currency, or the
// game's own choice for "Same as FM", among the active snapshot's currencies.
import type { Currency, FmCurrency } from "../client/types";
import { POUND } from "./display";
import { SAME_AS_FM } from "../client/settings";

export function displayCurrency(
  currencies: readonly Currency[] | null | undefined,
  setting: string | null | undefined,
  fm: FmCurrency | null | undefined,
): Currency {
  const wanted =
    !setting || setting === SAME_AS_FM ? (typeof fm?.name === "string" && fm.name ? fm.name : POUND.name) : setting;
  const match = (currencies ?? []).find((c) => c && c.name === wanted);
  return match ? { ...match } : { ...POUND };
}

/** Adding players to the compare set: no duplicates, the four most recently added. */
export function mergeCompare(current: readonly string[], added: readonly string[]): string[] {
  const out = current.filter((uid) => !added.includes(uid));
  for (const uid of added) if (!out.includes(uid)) out.push(uid);
  return out.slice(-4);
}
