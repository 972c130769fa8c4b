// The page's own statistics table: labels, short headings and grouping for the
// players list, the column picker and the filters.

export type StatGroup = "shooting" | "creating" | "passing" | "defending" | "running" | "goalkeeping";

export interface StatDef {
  key: string;
  label: string;
  short: string;
  group: StatGroup;
  lowerIsBetter: boolean;
}

const d = (key: string, label: string, short: string, group: StatGroup, lowerIsBetter = false): StatDef => ({
  key, label, short, group, lowerIsBetter,
});

export const STAT_DEFS: readonly StatDef[] = [
  d("goals", "Goals", "Gls", "shooting"),
  d("npxg", "Non-penalty xG", "npxG", "shooting"),
  d("shots", "Shots", "Shots", "shooting"),
  d("shot_accuracy", "Shots on target", "SoT%", "shooting"),
  d("conversion", "Shots scored", "Conv%", "shooting"),
  d("xg_per_shot", "xG per shot", "xG/Sh", "shooting"),
  d("xa", "Expected assists (xA)", "xA", "creating"),
  d("assists", "Assists", "Ast", "creating"),
  d("key_passes", "Key passes", "KeyP", "creating"),
  d("chances", "Clear-cut chances made", "CCC", "creating"),
  d("crosses", "Crosses completed", "Crs", "creating"),
  d("cross_accuracy", "Cross completion", "Crs%", "creating"),
  d("dribbles", "Dribbles", "Drb", "creating"),
  d("pass_accuracy", "Pass completion", "Pas%", "passing"),
  d("progressive_passes", "Progressive passes", "PrgP", "passing"),
  d("passes", "Passes completed", "Pas", "passing"),
  d("interceptions", "Interceptions", "Int", "defending"),
  d("tackles", "Tackles won", "Tck", "defending"),
  d("tackle_success", "Tackle success", "Tck%", "defending"),
  d("possession_won", "Possession won", "PsnW", "defending"),
  d("headers", "Headers won", "Hdr", "defending"),
  d("header_success", "Header success", "Hdr%", "defending"),
  d("blocks", "Blocks", "Blk", "defending"),
  d("clearances", "Clearances", "Clr", "defending"),
  d("sprints", "Sprints", "Spr", "running"),
  d("possession_lost", "Losing the ball", "PsnL", "running", true),
  d("fouls", "Fouls", "Fls", "running", true),
  d("cards", "Cards", "Crd", "running", true),
  d("offsides", "Offsides", "Off", "running", true),
  d("save_rate", "Saves made", "Sv%", "goalkeeping"),
  d("saves", "Saves", "Svs", "goalkeeping"),
  d("xg_prevented", "xG prevented", "xGP", "goalkeeping"),
  d("conceded", "Goals conceded", "Conc", "goalkeeping", true),
  d("clean_sheets", "Clean sheets per game", "CS", "goalkeeping"),
];

export const STAT_GROUPS: readonly { key: StatGroup; label: string }[] = [
  { key: "shooting", label: "Shooting" },
  { key: "creating", label: "Creating" },
  { key: "passing", label: "Passing" },
  { key: "defending", label: "Defending" },
  { key: "running", label: "Running and discipline" },
  { key: "goalkeeping", label: "Goalkeeping" },
];

/** Statistics whose values read as percentages. */
export const PERCENT_STATS: ReadonlySet<string> = new Set([
  "shot_accuracy", "conversion", "cross_accuracy", "pass_accuracy", "tackle_success", "header_success", "save_rate",
]);

export const STAT_POSITION_GROUPS: readonly { key: string; label: string; plural: string }[] = [
  { key: "GK", label: "Goalkeepers", plural: "goalkeepers" },
  { key: "CB", label: "Centre backs", plural: "centre backs" },
  { key: "FB", label: "Full backs and wing backs", plural: "full backs" },
  { key: "DM", label: "Defensive midfielders", plural: "DMs" },
  { key: "CM", label: "Central midfielders", plural: "central midfielders" },
  { key: "AM", label: "Attacking midfielders", plural: "attacking midfielders" },
  { key: "W", label: "Wingers and wide midfielders", plural: "wingers" },
  { key: "ST", label: "Strikers", plural: "strikers" },
];

const BY_KEY = new Map(STAT_DEFS.map((s) => [s.key, s]));

export function statDef(key: string): StatDef | undefined {
  return BY_KEY.get(key);
}

/** Keys grouped by statistic group: the group order, and the table order within each. */
export function groupStats(keys: readonly string[]): { group: StatGroup; label: string; keys: string[] }[] {
  const wanted = new Set(keys);
  return STAT_GROUPS.map((g) => ({
    group: g.key,
    label: g.label,
    keys: STAT_DEFS.filter((s) => s.group === g.key && wanted.has(s.key)).map((s) => s.key),
  })).filter((g) => g.keys.length > 0);
}
