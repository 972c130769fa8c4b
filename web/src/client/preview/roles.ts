// The 79 player roles the preview answers with, in the host's table order:
// id, display name, phase, group, positions, key attributes (weight 3) and
// preferable attributes (weight 2). Data: change it as a table.

export type RolePhase = "inPossession" | "outOfPossession";

export interface PlayerRole {
  id: string;
  role: string;
  phase: RolePhase;
  group: string;
  positions: readonly string[];
  key: readonly string[];
  preferable: readonly string[];
}

const IN: RolePhase = "inPossession";
const OUT: RolePhase = "outOfPossession";
const r = (
  id: string,
  role: string,
  phase: RolePhase,
  group: string,
  positions: string[],
  key: string[],
  preferable: string[],
): PlayerRole => ({ id, role, phase, group, positions, key, preferable });

// prettier-ignore
export const PLAYER_ROLES: readonly PlayerRole[] = [
  r("BallPlayingGoalkeeper", "Ball-Playing Goalkeeper", IN, "Goalkeeper", ["gk"], ["aerial_reach", "command_of_area", "communication", "handling", "kicking", "reflexes", "concentration", "positioning", "agility"], ["eccentricity", "one_on_ones", "passing", "throwing", "anticipation", "composure", "decisions"]),
  r("Goalkeeper", "Goalkeeper", IN, "Goalkeeper", ["gk"], ["aerial_reach", "command_of_area", "communication", "handling", "reflexes", "concentration", "positioning", "agility"], ["kicking", "one_on_ones", "throwing", "anticipation", "decisions"]),
  r("NoNonsenseGoalkeeper", "No-Nonsense Goalkeeper", IN, "Goalkeeper", ["gk"], ["aerial_reach", "command_of_area", "communication", "handling", "reflexes", "concentration", "positioning", "agility"], ["one_on_ones", "anticipation", "decisions"]),
  r("OPGoalkeeper", "Goalkeeper", OUT, "Goalkeeper", ["gk"], ["aerial_reach", "command_of_area", "communication", "handling", "reflexes", "concentration", "positioning", "agility"], ["one_on_ones", "rushing_out", "anticipation", "decisions"]),
  r("OPLineKeeper", "Line-Holding Keeper", OUT, "Goalkeeper", ["gk"], ["aerial_reach", "command_of_area", "communication", "handling", "reflexes", "concentration", "positioning", "agility"], ["one_on_ones", "anticipation", "decisions"]),
  r("OPSweeperKeeper", "Sweeper Keeper", OUT, "Goalkeeper", ["gk"], ["aerial_reach", "command_of_area", "communication", "handling", "one_on_ones", "reflexes", "rushing_out", "anticipation", "decisions", "agility"], ["eccentricity", "concentration", "positioning", "acceleration"]),
  r("BallPlayingDefender", "Ball-Playing Centre-Back", IN, "Centre-back", ["dc"], ["heading", "marking", "passing", "tackling", "anticipation", "composure", "positioning", "jumping_reach", "strength"], ["first_touch", "technique", "aggression", "bravery", "concentration", "decisions", "vision", "pace"]),
  r("CentralDefender", "Centre-Back", IN, "Centre-back", ["dc"], ["heading", "marking", "tackling", "anticipation", "positioning", "jumping_reach", "strength"], ["aggression", "bravery", "composure", "concentration", "decisions", "pace"]),
  r("Libero", "Advanced Centre-Back", IN, "Centre-back", ["dc"], ["heading", "marking", "passing", "tackling", "technique", "anticipation", "composure", "decisions", "positioning", "teamwork", "jumping_reach", "strength"], ["dribbling", "first_touch", "aggression", "bravery", "concentration", "vision", "pace", "stamina"]),
  r("NoNonsenseCentreBack", "No-Nonsense Centre-Back", IN, "Centre-back", ["dc"], ["heading", "marking", "tackling", "anticipation", "positioning", "jumping_reach", "strength"], ["aggression", "bravery", "concentration", "pace"]),
  r("OverlappingCentreBack", "Overlapping Centre-Back", IN, "Centre-back", ["dc"], ["crossing", "heading", "marking", "tackling", "anticipation", "work_rate", "jumping_reach", "pace", "stamina", "strength"], ["dribbling", "technique", "aggression", "bravery", "composure", "concentration", "decisions", "off_the_ball", "positioning", "acceleration", "agility"]),
  r("WideCentreBack", "Wide Centre-Back", IN, "Centre-back", ["dc"], ["heading", "marking", "tackling", "anticipation", "positioning", "jumping_reach", "strength"], ["dribbling", "aggression", "bravery", "composure", "concentration", "decisions", "work_rate", "acceleration", "agility", "pace", "stamina"]),
  r("OPCentreBack", "Centre-Back", OUT, "Centre-back", ["dc"], ["heading", "marking", "tackling", "anticipation", "positioning", "jumping_reach", "strength"], ["aggression", "bravery", "composure", "concentration", "decisions", "pace"]),
  r("OPCoveringCentreBack", "Covering Centre-Back", OUT, "Centre-back", ["dc"], ["heading", "marking", "tackling", "anticipation", "concentration", "decisions", "positioning", "jumping_reach", "pace", "strength"], ["bravery", "acceleration"]),
  r("OPCoveringWideCentreBack", "Covering Wide Centre-Back", OUT, "Centre-back", ["dc"], ["heading", "marking", "tackling", "anticipation", "concentration", "decisions", "positioning", "jumping_reach", "pace", "strength"], ["bravery", "acceleration", "agility"]),
  r("OPStoppingCentreBack", "Stopping Centre-Back", OUT, "Centre-back", ["dc"], ["heading", "marking", "tackling", "aggression", "anticipation", "bravery", "positioning", "jumping_reach", "strength"], ["concentration", "decisions", "pace"]),
  r("OPStoppingWideCentreBack", "Stopping Wide Centre-Back", OUT, "Centre-back", ["dc"], ["heading", "marking", "tackling", "aggression", "anticipation", "bravery", "positioning", "jumping_reach", "strength"], ["concentration", "decisions", "acceleration", "agility", "pace"]),
  r("OPWideCentreBack", "Wide Centre-Back", OUT, "Centre-back", ["dc"], ["heading", "marking", "tackling", "anticipation", "positioning", "jumping_reach", "strength"], ["aggression", "bravery", "concentration", "decisions", "acceleration", "agility", "pace"]),
  r("InvertedWingBack", "Inside Wing-Back", IN, "Full-back", ["dl", "dr", "wbl", "wbr"], ["passing", "tackling", "anticipation", "composure", "decisions", "positioning", "teamwork", "acceleration"], ["first_touch", "marking", "technique", "concentration", "work_rate", "agility", "pace", "stamina"]),
  r("PlaymakingWingBack", "Playmaking Wing-Back", IN, "Full-back", ["dl", "dr", "wbl", "wbr"], ["first_touch", "passing", "tackling", "technique", "composure", "decisions", "teamwork", "vision", "acceleration"], ["crossing", "dribbling", "marking", "anticipation", "concentration", "off_the_ball", "positioning", "work_rate", "agility", "pace", "stamina"]),
  r("WingBack", "Wing-Back", IN, "Full-back", ["dl", "dr", "wbl", "wbr"], ["crossing", "marking", "tackling", "teamwork", "work_rate", "acceleration", "pace", "stamina"], ["dribbling", "first_touch", "passing", "technique", "anticipation", "concentration", "decisions", "off_the_ball", "positioning", "agility", "balance"]),
  r("FullBack", "Full-Back", IN, "Full-back", ["dl", "dr"], ["marking", "tackling", "anticipation", "concentration", "positioning", "teamwork", "acceleration"], ["crossing", "dribbling", "passing", "technique", "decisions", "work_rate", "agility", "pace", "stamina"]),
  r("InvertedFullBack", "Inside Full-Back", IN, "Full-back", ["dl", "dr"], ["heading", "marking", "tackling", "anticipation", "positioning", "strength"], ["dribbling", "aggression", "bravery", "composure", "concentration", "decisions", "work_rate", "acceleration", "agility", "jumping_reach", "pace", "stamina"]),
  r("OPFullBack", "Full-Back", OUT, "Full-back", ["dl", "dr"], ["marking", "tackling", "anticipation", "positioning", "teamwork", "acceleration"], ["aggression", "concentration", "decisions", "work_rate", "agility", "pace", "stamina"]),
  r("OPHoldingFullBack", "Holding Full-Back", OUT, "Full-back", ["dl", "dr"], ["marking", "tackling", "anticipation", "concentration", "decisions", "positioning", "acceleration"], ["teamwork", "agility", "pace"]),
  r("OPPressingFullBack", "Pressing Full-Back", OUT, "Full-back", ["dl", "dr"], ["marking", "tackling", "aggression", "anticipation", "positioning", "teamwork", "work_rate", "acceleration"], ["bravery", "concentration", "decisions", "agility", "pace", "stamina"]),
  r("AdvancedWingBack", "Advanced Wing-Back", IN, "Wing-back", ["wbl", "wbr"], ["crossing", "dribbling", "technique", "off_the_ball", "teamwork", "work_rate", "acceleration", "agility", "pace", "stamina"], ["first_touch", "marking", "passing", "tackling", "anticipation", "decisions", "flair", "positioning", "balance"]),
  r("OPHoldingWingBack", "Holding Wing-Back", OUT, "Wing-back", ["wbl", "wbr"], ["marking", "tackling", "anticipation", "concentration", "decisions", "positioning", "acceleration"], ["teamwork", "agility", "pace", "stamina"]),
  r("OPPressingWingBack", "Pressing Wing-Back", OUT, "Wing-back", ["wbl", "wbr"], ["marking", "tackling", "aggression", "anticipation", "positioning", "teamwork", "work_rate", "acceleration", "stamina"], ["bravery", "concentration", "decisions", "agility", "pace"]),
  r("OPWingBack", "Wing-Back", OUT, "Wing-back", ["wbl", "wbr"], ["marking", "tackling", "anticipation", "positioning", "teamwork", "acceleration", "stamina"], ["aggression", "concentration", "decisions", "work_rate", "agility", "pace"]),
  r("BoxToBoxMidfielder", "Box-To-Box Midfielder", IN, "Defensive midfield", ["dm"], ["passing", "tackling", "off_the_ball", "teamwork", "work_rate", "stamina"], ["dribbling", "finishing", "first_touch", "long_shots", "technique", "aggression", "anticipation", "composure", "decisions", "positioning", "acceleration", "balance", "pace", "strength"]),
  r("BoxToBoxPlaymaker", "Box-To-Box Playmaker", IN, "Defensive midfield", ["dm"], ["first_touch", "passing", "technique", "composure", "decisions", "off_the_ball", "teamwork", "vision", "work_rate", "stamina"], ["dribbling", "long_shots", "marking", "tackling", "anticipation", "positioning", "acceleration", "agility", "balance", "pace"]),
  r("DeepLyingPlaymaker", "Deep-Lying Playmaker", IN, "Defensive midfield", ["dm"], ["first_touch", "passing", "technique", "composure", "decisions", "teamwork", "vision"], ["marking", "tackling", "anticipation", "concentration", "off_the_ball", "positioning", "work_rate", "balance", "stamina"]),
  r("DefensiveMidfielder", "Defensive Midfielder", IN, "Defensive midfield", ["dm"], ["tackling", "anticipation", "concentration", "positioning", "teamwork"], ["first_touch", "marking", "passing", "aggression", "composure", "decisions", "work_rate", "stamina", "strength"]),
  r("HalfBack", "Half Back", IN, "Defensive midfield", ["dm"], ["heading", "marking", "tackling", "anticipation", "concentration", "positioning", "teamwork", "jumping_reach", "strength"], ["first_touch", "passing", "aggression", "bravery", "composure", "decisions", "work_rate", "stamina"]),
  r("OPDefensiveMidfielder", "Defensive Midfielder", OUT, "Defensive midfield", ["dm"], ["tackling", "anticipation", "decisions", "positioning", "teamwork", "work_rate"], ["marking", "aggression", "concentration", "stamina", "strength"]),
  r("OPDroppingDefensiveMidfielder", "Dropping Defensive Midfielder", OUT, "Defensive midfield", ["dm"], ["marking", "tackling", "anticipation", "concentration", "decisions", "positioning", "teamwork", "work_rate", "jumping_reach", "strength"], ["aggression", "stamina"]),
  r("OPPressingDefensiveMidfielder", "Pressing Defensive Midfielder", OUT, "Defensive midfield", ["dm"], ["tackling", "aggression", "anticipation", "decisions", "positioning", "teamwork", "work_rate", "stamina"], ["marking", "concentration", "pace", "strength"]),
  r("OPScreeningDefensiveMidfielder", "Screening Defensive Midfielder", OUT, "Defensive midfield", ["dm"], ["marking", "tackling", "anticipation", "concentration", "decisions", "positioning"], ["teamwork", "work_rate", "stamina", "strength"]),
  r("OPWideCoverDefensiveMidfielder", "Wide Covering Defensive Midfielder", OUT, "Defensive midfield", ["dm"], ["marking", "tackling", "anticipation", "decisions", "positioning", "teamwork", "work_rate", "agility", "stamina"], ["aggression", "concentration", "pace", "strength"]),
  r("CentralMidfielder", "Central Midfielder", IN, "Central midfield", ["mc"], ["first_touch", "passing", "tackling", "decisions", "teamwork"], ["technique", "anticipation", "composure", "concentration", "off_the_ball", "positioning", "vision", "work_rate", "stamina"]),
  r("MidfieldPlaymaker", "Midfield Playmaker", IN, "Central midfield", ["mc"], ["first_touch", "passing", "technique", "composure", "decisions", "off_the_ball", "teamwork", "vision"], ["dribbling", "tackling", "anticipation", "flair", "positioning", "work_rate", "agility", "stamina"]),
  r("WideCentralMidfielder", "Wide Central Midfielder", IN, "Central midfield", ["mc"], ["first_touch", "passing", "tackling", "decisions", "teamwork"], ["crossing", "dribbling", "technique", "anticipation", "composure", "concentration", "off_the_ball", "positioning", "vision", "work_rate", "agility", "stamina"]),
  r("OPCentralMidfielder", "Central Midfielder", OUT, "Central midfield", ["mc"], ["tackling", "decisions", "teamwork", "work_rate"], ["marking", "aggression", "anticipation", "concentration", "positioning", "stamina"]),
  r("OPPressingCentralMidfielder", "Pressing Central Midfielder", OUT, "Central midfield", ["mc"], ["tackling", "aggression", "anticipation", "decisions", "teamwork", "work_rate", "stamina"], ["marking", "concentration", "positioning", "pace", "strength"]),
  r("OPScreeningCentralMidfielder", "Screening Central Midfielder", OUT, "Central midfield", ["mc"], ["marking", "tackling", "concentration", "decisions", "positioning"], ["anticipation", "teamwork", "work_rate", "stamina"]),
  r("OPWideCoverCentralMidfielder", "Wide Covering Central Midfielder", OUT, "Central midfield", ["mc"], ["marking", "tackling", "decisions", "teamwork", "work_rate", "agility", "stamina"], ["aggression", "anticipation", "concentration", "positioning", "pace"]),
  r("AdvancedPlaymaker", "Advanced Playmaker", IN, "Central midfield", ["mc", "amc"], ["first_touch", "passing", "technique", "composure", "decisions", "off_the_ball", "teamwork", "vision"], ["crossing", "dribbling", "anticipation", "flair", "acceleration", "agility"]),
  r("AttackingMidfielder", "Attacking Midfielder", IN, "Central midfield", ["mc", "amc"], ["first_touch", "long_shots", "passing", "technique", "composure", "flair", "off_the_ball"], ["crossing", "dribbling", "finishing", "anticipation", "decisions", "vision", "acceleration", "agility"]),
  r("ChannelMidfielder", "Channel Midfielder", IN, "Central midfield", ["mc", "amc"], ["crossing", "first_touch", "passing", "technique", "composure", "off_the_ball", "work_rate", "acceleration"], ["dribbling", "long_shots", "anticipation", "decisions", "flair", "vision", "agility", "pace", "stamina"]),
  r("ShadowStriker", "Second Striker", IN, "Attacking midfield", ["amc"], ["finishing", "first_touch", "anticipation", "composure", "off_the_ball", "acceleration"], ["dribbling", "long_shots", "passing", "technique", "concentration", "decisions", "work_rate", "agility", "pace", "stamina"]),
  r("Trequartista", "Free Role", IN, "Attacking midfield", ["amc"], ["dribbling", "first_touch", "long_shots", "passing", "technique", "composure", "flair", "off_the_ball", "vision"], ["crossing", "finishing", "anticipation", "decisions", "acceleration", "agility"]),
  r("OPAtackingMidfielder", "Attacking Midfielder", OUT, "Attacking midfield", ["amc"], ["anticipation", "decisions", "work_rate"], ["marking", "aggression", "off_the_ball", "teamwork", "stamina"]),
  r("OPCentralOutletMidfielder", "Central Outlet Attacking Midfielder", OUT, "Attacking midfield", ["amc"], ["anticipation", "concentration", "decisions", "off_the_ball", "teamwork", "balance"], ["first_touch", "marking", "composure", "strength"]),
  r("OPSplittingOutletAtackingMidfielder", "Splitting Outlet Attacking Midfielder", OUT, "Attacking midfield", ["amc"], ["anticipation", "concentration", "decisions", "off_the_ball", "teamwork", "pace"], ["first_touch", "marking", "composure", "acceleration"]),
  r("OPTrackingAtackingMidfielder", "Tracking Attacking Midfielder", OUT, "Attacking midfield", ["amc"], ["aggression", "anticipation", "decisions", "teamwork", "work_rate", "stamina"], ["marking", "off_the_ball", "positioning"]),
  r("WideMidfielder", "Wide Midfielder", IN, "Wide midfield", ["ml", "mr"], ["crossing", "passing", "technique", "decisions", "teamwork", "work_rate", "pace", "stamina"], ["dribbling", "first_touch", "anticipation", "composure", "off_the_ball", "vision", "acceleration", "agility"]),
  r("OPTrackingWideMidfielder", "Tracking Wide Midfielder", OUT, "Wide midfield", ["ml", "mr"], ["aggression", "anticipation", "decisions", "teamwork", "work_rate", "acceleration", "stamina"], ["marking", "tackling", "off_the_ball", "positioning", "agility", "pace"]),
  r("OPWideMidfielder", "Wide Midfielder", OUT, "Wide midfield", ["ml", "mr"], ["decisions", "teamwork", "work_rate", "acceleration"], ["marking", "aggression", "anticipation", "off_the_ball", "agility", "pace", "stamina"]),
  r("OPWideOutletWideMidfielder", "Wide Outlet Wide Midfielder", OUT, "Wide midfield", ["ml", "mr"], ["anticipation", "concentration", "decisions", "off_the_ball", "teamwork", "pace"], ["dribbling", "first_touch", "marking", "composure", "acceleration", "agility"]),
  r("InvertedWinger", "Inside Winger", IN, "Winger", ["aml", "amr", "ml", "mr"], ["dribbling", "first_touch", "technique", "composure", "teamwork", "acceleration", "agility"], ["crossing", "long_shots", "passing", "anticipation", "flair", "off_the_ball", "vision", "work_rate", "balance", "pace", "stamina"]),
  r("WidePlaymaker", "Playmaking Winger", IN, "Winger", ["aml", "amr", "ml", "mr"], ["crossing", "dribbling", "first_touch", "passing", "technique", "composure", "decisions", "off_the_ball", "teamwork", "vision", "acceleration"], ["anticipation", "flair", "work_rate", "agility", "pace", "stamina"]),
  r("Winger", "Winger", IN, "Winger", ["aml", "amr", "ml", "mr"], ["crossing", "dribbling", "technique", "teamwork", "acceleration", "agility", "pace"], ["first_touch", "passing", "anticipation", "flair", "off_the_ball", "work_rate", "balance", "stamina"]),
  r("InsideForward", "Inside Forward", IN, "Winger", ["aml", "amr"], ["dribbling", "first_touch", "technique", "anticipation", "composure", "off_the_ball", "acceleration", "agility"], ["crossing", "finishing", "long_shots", "passing", "flair", "vision", "work_rate", "balance", "pace", "stamina"]),
  r("WideForward", "Wide Forward", IN, "Winger", ["aml", "amr"], ["dribbling", "first_touch", "technique", "anticipation", "off_the_ball", "acceleration", "agility", "pace"], ["crossing", "finishing", "passing", "composure", "flair", "work_rate", "balance", "stamina"]),
  r("OPInvertingOutletWinger", "Inside Outlet Winger", OUT, "Winger", ["aml", "amr"], ["anticipation", "concentration", "decisions", "off_the_ball", "teamwork", "balance"], ["dribbling", "first_touch", "marking", "composure", "acceleration", "strength"]),
  r("OPTrackingWinger", "Tracking Winger", OUT, "Winger", ["aml", "amr"], ["aggression", "anticipation", "decisions", "teamwork", "work_rate", "acceleration", "stamina"], ["marking", "tackling", "off_the_ball", "positioning", "agility", "pace"]),
  r("OPWideOutletWinger", "Wide Outlet Winger", OUT, "Winger", ["aml", "amr"], ["anticipation", "concentration", "decisions", "off_the_ball", "teamwork", "pace"], ["dribbling", "first_touch", "marking", "composure", "acceleration", "agility"]),
  r("OPWinger", "Winger", OUT, "Winger", ["aml", "amr"], ["anticipation", "decisions", "teamwork", "work_rate", "acceleration"], ["marking", "aggression", "off_the_ball", "agility", "pace", "stamina"]),
  r("CentreForward", "Centre Forward", IN, "Striker", ["stc"], ["finishing", "first_touch", "heading", "technique", "composure", "off_the_ball", "acceleration", "strength"], ["dribbling", "passing", "anticipation", "decisions", "agility", "balance", "jumping_reach", "pace"]),
  r("ChannelForward", "Channel Forward", IN, "Striker", ["stc"], ["dribbling", "finishing", "first_touch", "technique", "composure", "off_the_ball", "work_rate", "acceleration"], ["crossing", "heading", "passing", "anticipation", "decisions", "agility", "balance", "pace", "stamina"]),
  r("DeepLyingForward", "Deep-Lying Forward", IN, "Striker", ["stc"], ["finishing", "first_touch", "technique", "composure", "off_the_ball", "strength"], ["dribbling", "passing", "anticipation", "decisions", "teamwork", "vision", "balance"]),
  r("FalseNumberNine", "False Nine", IN, "Striker", ["stc"], ["dribbling", "first_touch", "passing", "technique", "composure", "decisions", "off_the_ball", "teamwork", "vision", "acceleration"], ["finishing", "anticipation", "flair", "agility", "balance"]),
  r("Poacher", "Poacher", IN, "Striker", ["stc"], ["finishing", "heading", "anticipation", "composure", "concentration", "off_the_ball", "acceleration"], ["first_touch", "technique", "decisions", "balance"]),
  r("TargetMan", "Target Forward", IN, "Striker", ["stc"], ["finishing", "heading", "aggression", "bravery", "composure", "off_the_ball", "balance", "jumping_reach", "strength"], ["first_touch", "anticipation", "decisions", "teamwork"]),
  r("OPCentralOutletCentreForward", "Central Outlet Centre Forward", OUT, "Striker", ["stc"], ["anticipation", "concentration", "decisions", "off_the_ball", "teamwork", "balance"], ["first_touch", "marking", "composure", "strength"]),
  r("OPCentreForward", "Centre Forward", OUT, "Striker", ["stc"], ["anticipation", "decisions", "work_rate"], ["marking", "aggression", "off_the_ball", "teamwork", "stamina"]),
  r("OPSplittingOutletCentreForward", "Splitting Outlet Centre Forward", OUT, "Striker", ["stc"], ["anticipation", "concentration", "decisions", "off_the_ball", "teamwork", "pace"], ["first_touch", "marking", "composure", "acceleration"]),
  r("OPTrackingCentreForward", "Tracking Centre Forward", OUT, "Striker", ["stc"], ["aggression", "anticipation", "decisions", "teamwork", "work_rate", "stamina"], ["marking", "off_the_ball", "positioning"]),
];
const BY_ID: ReadonlyMap<string, PlayerRole> = new Map(PLAYER_ROLES.map((role) => [role.id, role]));

export function playerRole(id: unknown): PlayerRole | undefined {
  return typeof id === "string" ? BY_ID.get(id) : undefined;
}

/** The shipped weights: the key attributes at 3, then the preferable ones at 2. */
export function shippedWeights(role: PlayerRole): [string, number][] {
  return [...role.key.map((k): [string, number] => [k, 3]), ...role.preferable.map((k): [string, number] => [k, 2])];
}

/** 5 × the weighted mean of the attributes (0 to 100, unrounded); 0 without weights. */
export function weightedScore(attributes: Readonly<Record<string, number>>, weights: readonly [string, number][]): number {
  let sum = 0;
  let total = 0;
  for (const [key, weight] of weights) {
    sum += (attributes[key] ?? 0) * weight;
    total += weight;
  }
  return total > 0 ? (5 * sum) / total : 0;
}
