// The columns of the players list: the tables of basic and extra columns, the
// layout rule, the grid template, the sort in use, heading clicks, the sort
// description and the column chooser's changes to the UI settings.
import type { PlayerFilters, Sort, SortDirection, UiSettings } from "../client/types";
import { attributeHeading, HIDDEN_KEYS } from "./attributes";
import { BASIC_COLUMNS } from "./filters";
import { statDef } from "./stats";
import { keyWords } from "./words";

export interface Column {
  key: string;
  label: string;
  width: string;
  /** The sort field a heading click sets; none for unsortable columns. */
  sort: string | null;
  /** The attribute or stat key of an attribute or stat column. */
  attribute?: string;
  tooltip?: string;
}

const col = (key: string, label: string, width: string, sort: string | null, tooltip?: string): Column => ({
  key, label, width, sort, ...(tooltip ? { tooltip } : {}),
});

const UNLIKELY = '"Unlikely to improve"';

function basicTable(wageSuffix: string, hideAbility: boolean): Column[] {
  return [
    col("star", "", "30px", null, "Favourites. Right-click a player for all lists."),
    col("name", "Name", "minmax(170px, 2.2fr)", "name"),
    col("age", "Age", "46px", "age"),
    col("positions", "Pos", "80px", "position", "Sorts by best position: GK, DL, DC, DR, WBL, DM, WBR, ML, MC, MR, AML, AMC, AMR, STC"),
    col("club", "Club", "minmax(130px, 1.6fr)", "club"),
    col("nation", "Nation", "minmax(90px, 1fr)", "nation"),
    col(
      "foot", "Foot", "104px", "foot",
      "The stronger foot, or Both when FM rates each foot Strong or Very Strong, with the weaker foot in FM's bars. Sorts by the weaker foot, so the most two-footed come first.",
    ),
    hideAbility
      ? col("ca", "Ability", "86px", "ca", "Current ability on FM's 5-star scale")
      : col("ca", "CA", "54px", "ca"),
    hideAbility
      ? col("pa", "Potential", "86px", "pa", "Potential on FM's 5-star scale: what the player can still reach")
      : col("pa", "PA", "58px", "pa"),
    col(
      "development", "Development", "200px", null,
      hideAbility
        ? "How far the player can still develop, in FM's scout-report words."
        : `How far the player can still develop, in FM's scout-report words. FM stops developing outfield players at 27 and goalkeepers at 29; past that it's ${UNLIKELY}, or Declining below their peak this save.`,
    ),
    col(
      "outlook", "At 24", "52px", "outlook",
      "Quorvane estimate of CA at 24, for players 23 and under below their PA. The Outlook tab on the card shows how it is worked out. Not FM's own calculation.",
    ),
    col("value", "Value", "82px", "value", "FM's stored value, or ≈ a Quorvane estimate where FM stores none. Not an asking price."),
    col(
      "release", "Release", "74px", "releaseFee",
      "Cheapest release clause any club can trigger now: the minimum-fee clause, or a relegation or non-promotion clause FM shows as Active. With Recruiting for set, foreign- or domestic-club clauses count too. Inactive and higher-division clauses are on the player card.",
    ),
    col("wage", `Wage/${wageSuffix}`, "74px", "wage"),
    col("contractEnd", "Expires", "96px", "contractEnd"),
  ];
}

const INTEREST_TIP = "Quorvane estimate for the chosen club. Not FM's interest calculation.";

function extra(key: string, hideAbility: boolean): Column {
  switch (key) {
    case "team":
      return col("team", "Team", "96px", "team", "The player's team at the club, as FM names it");
    case "caChange":
      return col("caChange", "CA ±", "56px", "caChange", "CA change over the chosen window, from the saves Quorvane has read in this career");
    case "roleScore":
      return hideAbility
        ? col("roleScore", "Role", "86px", "roleScore", "How well his attributes suit the role chosen in the filters, in stars. Quorvane's measure, not FM's own rating.")
        : col("roleScore", "Role", "64px", "roleScore", "Quorvane score for the role chosen in the filters: attribute fit × position familiarity. Not FM's own rating.");
    case "xiGain":
      return hideAbility
        ? col("xiGain", "Grade", "120px", "roleScore", "Quorvane's grade for him in your XI, from how much he'd improve his best place, his age and potential. Sorted by the improvement.")
        : col("xiGain", "XI gain", "70px", "roleScore", "Best for my XI: how much his score beats the starter in his best slot of the XI. Try in XI on his card shows where.");
    case "vfm":
      return col(
        "vfm", "Value for money", "120px", "roleScore",
        hideAbility
          ? "Cost against the other players in this search, for his output this season and his ability, allowing for his league's pay."
          : "Cost against the other players in this search, for his output this season and his CA, allowing for his league's pay: Bargain is about half the usual cost or less, Overpaid about double or more.",
      );
    case "fmInterest":
      return col("fmInterest", "FM int.", "64px", null, "The save lists the chosen club as interested in this player (FM's Interested Clubs panel).");
    case "transferInterest":
      return col("transferInterest", "Transfer est.", "104px", "transferInterest", INTEREST_TIP);
    case "loanInterest":
      return col("loanInterest", "Loan est.", "104px", "loanInterest", INTEREST_TIP);
    default:
      return col("status", "Status", "minmax(150px, 1.5fr)", null);
  }
}

export function attributeColumn(key: string): Column {
  return { key: `attr:${key}`, label: attributeHeading(key), width: "44px", sort: "attribute", attribute: key, tooltip: keyWords(key) };
}

export function statColumn(key: string): Column {
  const def = statDef(key);
  const label = def?.label ?? keyWords(key);
  return {
    key: `stat:${key}`,
    label: def?.short ?? keyWords(key),
    width: "84px",
    sort: "stat",
    attribute: key,
    tooltip: `${label}${def?.lowerIsBetter ? " (fewer is better)" : ""}: per 90 this season, with the percentile among players in the same position`,
  };
}

export interface LayoutInput {
  filters: PlayerFilters;
  hiddenColumns: readonly string[];
  attributeColumns: readonly string[];
  statColumns: readonly string[];
  hideAbility: boolean;
  hideHidden: boolean;
  wageSuffix: string;
  /** The squad list of My squad: Team follows Name. */
  squad?: boolean;
}

const HIDDEN_ATTRIBUTES: ReadonlySet<string> = new Set(HIDDEN_KEYS);

/** The attribute columns drawn: hidden attributes stay in the settings but are not shown while hidden. */
export function shownAttributes(keys: readonly string[], hideHidden: boolean): string[] {
  return keys.filter((k) => !hideHidden || !HIDDEN_ATTRIBUTES.has(k));
}

/** The one role-type column, by the filters: XI gain, else value for money, else role. */
export function roleTypeColumn(f: PlayerFilters): "xiGain" | "vfm" | "roleScore" | null {
  if (f.xiFit) return "xiGain";
  if (f.valueForMoney) return "vfm";
  if (f.role) return "roleScore";
  return null;
}

export function layoutColumns(o: LayoutInput): Column[] {
  const hidden = new Set(o.hiddenColumns);
  const basic = basicTable(o.wageSuffix, o.hideAbility).filter(
    (c) => !hidden.has(c.key) && !(o.hideAbility && c.key === "outlook"),
  );
  const splitAt = (c: Column) => ["value", "release", "wage", "contractEnd"].includes(c.key);
  const before = basic.filter((c) => !splitAt(c));
  const after = basic.filter(splitAt);
  if (o.squad) before.splice(before.findIndex((c) => c.key === "name") + 1, 0, extra("team", o.hideAbility));
  const out = [...before];
  if (o.filters.caChange && !o.hideAbility) out.push(extra("caChange", o.hideAbility));
  const role = roleTypeColumn(o.filters);
  if (role) out.push(extra(role, o.hideAbility));
  out.push(...shownAttributes(o.attributeColumns, o.hideHidden).map(attributeColumn));
  out.push(...o.statColumns.map(statColumn));
  out.push(...after);
  if (o.filters.targetClubUid) out.push(...["fmInterest", "transferInterest", "loanInterest"].map((k) => extra(k, o.hideAbility)));
  out.push(extra("status", o.hideAbility));
  return out;
}

export const MIN_GRID_WIDTH = 1180;

/** The grid's column template and its minimum width before the scroll bar. */
export function gridTemplate(columns: readonly Column[]): { template: string; minWidth: number } {
  const sum = columns.reduce((s, c) => s + Number(/(\d+(?:\.\d+)?)px/.exec(c.width)?.[1] ?? 0), 0);
  return { template: columns.map((c) => c.width).join(" "), minWidth: Math.max(MIN_GRID_WIDTH, sum) };
}

/** The sort sent for the table: a sort on a column that is not shown, or on a hidden figure, becomes CA descending. */
export function sortInUse(sort: Sort, attributeColumns: readonly string[], statColumns: readonly string[], hideAbility: boolean): Sort {
  const ca: Sort = { ...sort, field: "ca", direction: "desc", attribute: null };
  if (sort.field === "attribute" && !attributeColumns.includes(sort.attribute ?? "")) return ca;
  if (sort.field === "stat" && !statColumns.includes(sort.attribute ?? "")) return ca;
  if (hideAbility && (sort.field === "caChange" || sort.field === "outlook")) return ca;
  return sort;
}

export function headingActive(sort: Sort, c: Column): boolean {
  if (!c.sort || sort.field !== c.sort) return false;
  return c.attribute === undefined || sort.attribute === c.attribute;
}

const ASCENDING_FIRST = new Set(["name", "club", "nation", "position"]);

/** The sort after a click on a sortable heading. */
export function headingClick(sort: Sort, c: Column): Sort {
  if (!c.sort) return sort;
  let direction: SortDirection;
  if (headingActive(sort, c)) direction = sort.direction === "desc" ? "asc" : "desc";
  else direction = ASCENDING_FIRST.has(c.sort) ? "asc" : "desc";
  return { ...sort, field: c.sort, direction, attribute: c.attribute ?? null, paOriginal: sort.paOriginal ?? false };
}

const FIELD_LABELS: Record<string, string> = {
  ca: "CA", pa: "PA", outlook: "At 24", age: "Age", value: "Value", fee: "Fee", wage: "Wage", contractEnd: "Contract end",
  releaseFee: "Release clause", roleScore: "Role score", caChange: "CA change", name: "Name", club: "Club",
  nation: "Nation", position: "Position", foot: "Foot", transferInterest: "Transfer interest", loanInterest: "Loan interest",
  team: "Team",
};

/** The sort in words, as the filter bar's sort token reads it. */
export function sortDescription(sort: Sort, f: PlayerFilters, hideAbility: boolean): string {
  const desc = sort.direction === "desc";
  if (f.xiFit && sort.field === "roleScore") {
    return hideAbility ? `grade, ${desc ? "best first" : "worst first"}` : `XI gain, ${desc ? "biggest first" : "smallest first"}`;
  }
  if (f.valueForMoney && sort.field === "roleScore") return `value for money, ${desc ? "best first" : "worst first"}`;
  switch (sort.field) {
    case "age":
      return desc ? "age, oldest first" : "age, youngest first";
    case "foot":
      return desc ? "foot, two-footed first" : "foot, weakest other foot first";
    case "contractEnd":
      return `contract end, ${desc ? "latest" : "soonest"} first`;
  }
  if (hideAbility && (sort.field === "ca" || sort.field === "pa" || sort.field === "outlook")) {
    const name = sort.field === "ca" ? "ability" : sort.field === "pa" ? "potential" : "at 24";
    return `${name}, ${desc ? "most stars" : "fewest stars"} first`;
  }
  let name: string;
  if (sort.field === "attribute") name = keyWords(sort.attribute ?? "");
  else if (sort.field === "stat") name = `${statDef(sort.attribute ?? "")?.label ?? keyWords(sort.attribute ?? "")} per 90`;
  else name = FIELD_LABELS[sort.field] ?? keyWords(sort.field);
  if (sort.field === "stat" && statDef(sort.attribute ?? "")?.lowerIsBetter) return `${name}, ${desc ? "fewest" : "most"} first`;
  if (ASCENDING_FIRST.has(sort.field)) return `${name}, ${desc ? "Z to A" : "A to Z"}`;
  return `${name}, ${desc ? "highest" : "lowest"} first`;
}

// ---- the column chooser ----

export const CHOOSER_LABELS: Record<(typeof BASIC_COLUMNS)[number], string> = {
  age: "Age", positions: "Position", club: "Club", nation: "Nation", foot: "Foot", ca: "CA", pa: "PA",
  outlook: "CA at 24 (est.)", development: "Development", value: "Value", release: "Release clause", wage: "Wage",
  contractEnd: "Contract expires",
};

/** The figure after "Columns": none until something differs from the plain set. */
export function columnsCount(s: Pick<UiSettings, "hiddenColumns" | "attributeColumns" | "statColumns">): number | null {
  const hidden = (s.hiddenColumns ?? []).filter((k) => (BASIC_COLUMNS as readonly string[]).includes(k)).length;
  const attrs = s.attributeColumns?.length ?? 0;
  const stats = s.statColumns?.length ?? 0;
  if (hidden === 0 && attrs === 0 && stats === 0) return null;
  return BASIC_COLUMNS.length - hidden + attrs + stats;
}

/** Keeps `keys` in the order of `order`. */
export function inOrder(keys: Iterable<string>, order: readonly string[]): string[] {
  const wanted = new Set(keys);
  return order.filter((k) => wanted.has(k));
}

/** After a chooser change: a sort on a removed attribute or stat column falls back to `fallback`. */
export function sortAfterColumns(sort: Sort, attributeColumns: readonly string[], statColumns: readonly string[], fallback: Sort): Sort {
  if (sort.field === "attribute" && !attributeColumns.includes(sort.attribute ?? "")) return fallback;
  if (sort.field === "stat" && !statColumns.includes(sort.attribute ?? "")) return fallback;
  return sort;
}
