// The one-sentence description of a saved search.
import type { PlayerFilters } from "../client/types";
import { money } from "./money";
import { starRangeText } from "./stars";

function range(label: string, min: number | null | undefined, max: number | null | undefined): string | null {
  const hasMin = typeof min === "number";
  const hasMax = typeof max === "number";
  if (hasMin && hasMax) return `${label} ${min}–${max}`;
  if (hasMax) return `${label} up to ${max}`;
  if (hasMin) return `${label} ${min}+`;
  return null;
}

const TWO_FOOTED = new Set(["either", "both", "two"]);

export function searchSummary(f: PlayerFilters, opts: { hideAbility: boolean }): string {
  const parts: string[] = [];
  if (f.role?.id) {
    const role = f.role.id.replace(/([a-z])(?=[A-Z])/g, "$1 ");
    parts.push(typeof f.role.minScore === "number" ? `${role} ${f.role.minScore}+` : role);
  }
  if (f.positions?.length) parts.push(f.positions.join("/"));
  const age = range("age", f.ageMin, f.ageMax);
  if (age) parts.push(age);
  if (opts.hideAbility) {
    const ability = starRangeText(f.caMin, f.caMax);
    if (ability) parts.push(`ability ${ability}`);
    const potential = starRangeText(f.paMin, f.paMax);
    if (potential) parts.push(`potential ${potential}`);
  } else {
    const ca = range("CA", f.caMin, f.caMax);
    if (ca) parts.push(ca);
    const pa = range("PA", f.paMin, f.paMax);
    if (pa) parts.push(pa);
    if (typeof f.outlookMin === "number") parts.push(`CA at 24 (est.) ${f.outlookMin}+`);
  }
  if (typeof f.feeMax === "number") parts.push(`value up to ${money(f.feeMax)}`);
  if (f.freeAgentsOnly) parts.push("free agents");
  if (typeof f.expiringWithinMonths === "number") parts.push(`contract ending within ${f.expiringWithinMonths} months`);
  if (f.personality) parts.push(f.personality);
  if (f.foot) parts.push(TWO_FOOTED.has(f.foot.toLowerCase()) ? "two-footed" : `${f.foot}-footed`);
  if (f.hasRelease) parts.push("release clause");
  if (f.nations?.length) parts.push(f.nations.length === 1 ? f.nations[0]! : `${f.nations.length} nations`);
  const rules = f.attributes?.length ?? 0;
  if (rules) parts.push(`${rules} attribute ${rules === 1 ? "rule" : "rules"}`);
  if (f.text) parts.push(`“${f.text}”`);
  if (f.targetClubUid) parts.push("recruiting for a club");
  return parts.length ? parts.join(", ") : "all players";
}
