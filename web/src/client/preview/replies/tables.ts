// Fixed tables the preview's replies draw from: the 34 statistics with the
// range their per-game values fall in, the position groups, the formations
// of the pitch views (in the role ids of the preview's role table), and the
// personality vocabulary. The host has its own tables; these only need to
// give plausible answers in its shapes.
import type { PositionCode } from "../world";

export type StatGroupKey = "shooting" | "creating" | "passing" | "defending" | "running" | "goalkeeping";

export const STAT_GROUP_LABELS: Readonly<Record<StatGroupKey, string>> = {
  shooting: "Shooting",
  creating: "Creating",
  passing: "Passing",
  defending: "Defending",
  running: "Running and discipline",
  goalkeeping: "Goalkeeping",
};

export interface PreviewStat {
  key: string;
  label: string;
  group: StatGroupKey;
  lowerIsBetter: boolean;
  /** The per-90 (or per cent) values of an ordinary and of a top player. */
  low: number;
  high: number;
  percent: boolean;
}

const stat = (key: string, label: string, group: StatGroupKey, low: number, high: number, percent = false): PreviewStat => ({
  key,
  label,
  group,
  lowerIsBetter: ["possession_lost", "fouls", "cards", "offsides", "conceded"].includes(key),
  low,
  high,
  percent,
});

export const STATS: readonly PreviewStat[] = [
  stat("goals", "Goals", "shooting", 0.02, 0.75),
  stat("npxg", "Non-penalty xG", "shooting", 0.02, 0.62),
  stat("shots", "Shots", "shooting", 0.3, 4.2),
  stat("shot_accuracy", "Shots on target", "shooting", 22, 58, true),
  stat("conversion", "Shots scored", "shooting", 4, 24, true),
  stat("xg_per_shot", "xG per shot", "shooting", 0.05, 0.19),
  stat("xa", "Expected assists (xA)", "creating", 0.02, 0.38),
  stat("assists", "Assists", "creating", 0.01, 0.42),
  stat("key_passes", "Key passes", "creating", 0.2, 2.8),
  stat("chances", "Clear-cut chances made", "creating", 0.02, 0.45),
  stat("crosses", "Crosses completed", "creating", 0.05, 2.1),
  stat("cross_accuracy", "Cross completion", "creating", 12, 38, true),
  stat("dribbles", "Dribbles", "creating", 0.2, 4.5),
  stat("pass_accuracy", "Pass completion", "passing", 64, 93, true),
  stat("progressive_passes", "Progressive passes", "passing", 1.5, 9.5),
  stat("passes", "Passes completed", "passing", 14, 78),
  stat("interceptions", "Interceptions", "defending", 0.3, 2.9),
  stat("tackles", "Tackles won", "defending", 0.4, 3.4),
  stat("tackle_success", "Tackle success", "defending", 55, 86, true),
  stat("possession_won", "Possession won", "defending", 2.5, 10.5),
  stat("headers", "Headers won", "defending", 0.4, 5.8),
  stat("header_success", "Header success", "defending", 30, 78, true),
  stat("blocks", "Blocks", "defending", 0.1, 1.6),
  stat("clearances", "Clearances", "defending", 0.2, 6.5),
  stat("sprints", "Sprints", "running", 6, 28),
  stat("possession_lost", "Losing the ball", "running", 4, 16),
  stat("fouls", "Fouls", "running", 0.3, 2.2),
  stat("cards", "Cards", "running", 0.03, 0.4),
  stat("offsides", "Offsides", "running", 0.0, 1.1),
  stat("save_rate", "Saves made", "goalkeeping", 58, 82, true),
  stat("saves", "Saves", "goalkeeping", 1.2, 4.4),
  stat("xg_prevented", "xG prevented", "goalkeeping", -0.25, 0.3),
  stat("conceded", "Goals conceded", "goalkeeping", 0.6, 2.0),
  stat("clean_sheets", "Clean sheets per game", "goalkeeping", 0.1, 0.5),
];

/** The figure a percentile stands for in the statistic's range. */
export function statValueAt(s: PreviewStat, percentile: number): number {
  const share = s.lowerIsBetter ? 1 - percentile / 100 : percentile / 100;
  const v = s.low + (s.high - s.low) * share;
  return s.percent ? Math.round(v) : Math.round(v * 100) / 100;
}

/** A statistic's figure as the cells show it. */
export function statDisplay(s: PreviewStat, value: number): string {
  return s.percent ? `${Math.round(value)}%` : value.toFixed(2);
}


export const STAT_BY_KEY: ReadonlyMap<string, PreviewStat> = new Map(STATS.map((s) => [s.key, s]));

/** The statistics position groups with their labels, and the keys shown by default for each. */
export const STAT_POSITION_GROUPS: Readonly<Record<string, { label: string; keys: readonly string[] }>> = {
  GK: { label: "goalkeepers", keys: ["save_rate", "saves", "xg_prevented", "conceded", "clean_sheets", "pass_accuracy", "passes"] },
  CB: { label: "centre backs", keys: ["headers", "header_success", "tackles", "tackle_success", "interceptions", "clearances", "blocks", "pass_accuracy", "progressive_passes", "fouls"] },
  FB: { label: "full backs", keys: ["crosses", "cross_accuracy", "key_passes", "tackles", "interceptions", "possession_won", "sprints", "pass_accuracy", "dribbles"] },
  DM: { label: "DMs", keys: ["tackles", "interceptions", "possession_won", "pass_accuracy", "progressive_passes", "passes", "fouls", "headers"] },
  CM: { label: "central midfielders", keys: ["passes", "pass_accuracy", "progressive_passes", "key_passes", "xa", "tackles", "possession_won", "dribbles", "sprints"] },
  AM: { label: "attacking midfielders", keys: ["goals", "shots", "xa", "assists", "key_passes", "chances", "dribbles", "possession_lost"] },
  W: { label: "wingers", keys: ["goals", "xa", "assists", "crosses", "cross_accuracy", "dribbles", "key_passes", "sprints", "possession_lost"] },
  ST: { label: "strikers", keys: ["goals", "npxg", "shots", "shot_accuracy", "conversion", "xg_per_shot", "assists", "headers", "offsides"] },
};

/** The statistics group of each position a player can have as his main one. */
export const POSITION_STAT_GROUP: Readonly<Record<PositionCode, string>> = {
  gk: "GK", dc: "CB", dl: "FB", dr: "FB", wbl: "FB", wbr: "FB", dm: "DM", mc: "CM", ml: "W", mr: "W",
  amc: "AM", aml: "W", amr: "W", stc: "ST",
};

export interface SlotRow {
  label: string;
  position: PositionCode;
  roleId: string;
  x: number;
  y: number;
}

const slot = (label: string, position: PositionCode, roleId: string, x: number, y: number): SlotRow => ({ label, position, roleId, x, y });

/** The formations every club can be looked at in, with the first one as the club's own tactic. */
export const FORMATIONS: readonly { id: string; label: string; slots: readonly SlotRow[] }[] = [
  {
    id: "tactic:0",
    label: "Vertical 4-2-3-1",
    slots: [
      slot("GK", "gk", "Goalkeeper", 50, 4), slot("DL", "dl", "FullBack", 12, 24), slot("DC", "dc", "CentralDefender", 37, 20),
      slot("DC", "dc", "BallPlayingDefender", 63, 20), slot("DR", "dr", "FullBack", 88, 24), slot("DM", "dm", "DefensiveMidfielder", 37, 42),
      slot("DM", "dm", "DeepLyingPlaymaker", 63, 42), slot("AML", "aml", "InsideForward", 14, 68), slot("AMC", "amc", "AttackingMidfielder", 50, 66),
      slot("AMR", "amr", "Winger", 86, 68), slot("ST", "stc", "CentreForward", 50, 88),
    ],
  },
  {
    id: "4-3-3",
    label: "4-3-3",
    slots: [
      slot("GK", "gk", "Goalkeeper", 50, 4), slot("DL", "dl", "FullBack", 12, 24), slot("DC", "dc", "CentralDefender", 37, 20),
      slot("DC", "dc", "BallPlayingDefender", 63, 20), slot("DR", "dr", "FullBack", 88, 24), slot("DM", "dm", "DefensiveMidfielder", 50, 40),
      slot("MC", "mc", "CentralMidfielder", 32, 54), slot("MC", "mc", "MidfieldPlaymaker", 68, 54), slot("AML", "aml", "InsideForward", 14, 76),
      slot("AMR", "amr", "Winger", 86, 76), slot("ST", "stc", "CentreForward", 50, 88),
    ],
  },
  {
    id: "4-4-2",
    label: "4-4-2",
    slots: [
      slot("GK", "gk", "Goalkeeper", 50, 4), slot("DL", "dl", "FullBack", 12, 24), slot("DC", "dc", "CentralDefender", 37, 20),
      slot("DC", "dc", "BallPlayingDefender", 63, 20), slot("DR", "dr", "FullBack", 88, 24), slot("ML", "ml", "WideMidfielder", 12, 56),
      slot("MC", "mc", "CentralMidfielder", 37, 52), slot("MC", "mc", "MidfieldPlaymaker", 63, 52), slot("MR", "mr", "WideMidfielder", 88, 56),
      slot("ST", "stc", "TargetMan", 37, 86), slot("ST", "stc", "Poacher", 63, 86),
    ],
  },
  {
    id: "3-5-2",
    label: "3-5-2",
    slots: [
      slot("GK", "gk", "Goalkeeper", 50, 4), slot("DC", "dc", "WideCentreBack", 25, 21), slot("DC", "dc", "CentralDefender", 50, 18),
      slot("DC", "dc", "WideCentreBack", 75, 21), slot("WBL", "wbl", "WingBack", 10, 46), slot("DM", "dm", "DefensiveMidfielder", 50, 38),
      slot("MC", "mc", "CentralMidfielder", 33, 56), slot("MC", "mc", "AdvancedPlaymaker", 67, 56), slot("WBR", "wbr", "WingBack", 90, 46),
      slot("ST", "stc", "CentreForward", 37, 86), slot("ST", "stc", "ChannelForward", 63, 86),
    ],
  },
];

export const PERSONALITY_LABELS: readonly string[] = [
  "Model Citizen", "Model Professional", "Professional", "Perfectionist", "Born Leader", "Natural Leader", "Leader", "Driven",
  "Determined", "Resolute", "Iron Willed", "Resilient", "Very Ambitious", "Ambitious", "Very Loyal", "Loyal", "Honest", "Sporting",
  "Light-Hearted", "Spirited", "Jovial", "Fairly Professional", "Fairly Ambitious", "Fairly Loyal", "Fairly Sporting",
  "Fairly Determined", "Balanced", "Realist", "Unambitious", "Low Determination", "Low Self Belief", "Casual", "Fickle",
  "Temperamental", "Unsporting", "Easily Discouraged", "Spineless", "Slack", "Mercenary",
];
