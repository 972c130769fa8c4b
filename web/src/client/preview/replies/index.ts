// The preview's replies to the commands its client does not answer itself:
// the player card, statistics, squad, clubs, staff and export commands, each
// in the host's shape and drawn from the generated world.
import type { PreviewWorld } from "../world";
import { changesSinceLastLoad, squadAnalysis, squadBenchmarks, squadContracts, squadNeeds, squadTeams, tryInXi } from "./squad";
import { clubDetail, clubProfile, listClubs, nations, searchClubs } from "./clubs";
import { explainInterest, getPlayer, playerHistory, playerOutlook, playerRoles, similarPlayers } from "./players";
import { playerStats, seasonTotals, similarStats, statCatalogue, statsScatter, vfmPoints } from "./stats";
import { getStaff, queryStaff, setStaffMember, staffBenchmark, staffInterest, staffJobs, staffLists, staffRoles } from "./staff";
import { copyImage, exportCsv, exportFmShortlist, saveImage } from "./exports";
import { PERSONALITY_LABELS } from "./tables";
import type { Args } from "./common";

type Handler = (world: PreviewWorld, args: Args) => unknown;

const HANDLERS: Readonly<Record<string, Handler>> = {
  get_player: getPlayer,
  player_roles: playerRoles,
  player_history: playerHistory,
  player_outlook: playerOutlook,
  explain_interest: explainInterest,
  similar_players: similarPlayers,
  player_stats: playerStats,
  stats_scatter: statsScatter,
  similar_stats: similarStats,
  season_totals: seasonTotals,
  stat_catalogue: () => statCatalogue(),
  vfm_points: vfmPoints,
  try_in_xi: tryInXi,
  squad_analysis: squadAnalysis,
  squad_needs: squadNeeds,
  squad_contracts: squadContracts,
  changes_since_last_load: changesSinceLastLoad,
  squad_teams: squadTeams,
  squad_benchmarks: squadBenchmarks,
  list_clubs: listClubs,
  club_detail: clubDetail,
  club_profile: clubProfile,
  search_clubs: searchClubs,
  nations: (w) => nations(w),
  query_staff: queryStaff,
  get_staff: getStaff,
  staff_roles: (w) => staffRoles(w),
  staff_jobs: (w) => staffJobs(w),
  staff_lists: staffLists,
  set_staff_member: setStaffMember,
  staff_interest: staffInterest,
  staff_benchmark: staffBenchmark,
  personality_labels: () => [...PERSONALITY_LABELS],
  export_csv: () => exportCsv(),
  export_fm_shortlist: exportFmShortlist,
  save_image: (_w, a) => saveImage(a),
  copy_image: (_w, a) => copyImage(a),
};

/**
 * The reply to `command`, or undefined when this module does not answer it.
 * A failure throws the host's error as a `PreviewError`.
 */
export function replyFor(world: PreviewWorld, command: string, args: Record<string, unknown>): unknown | undefined {
  const handler = Object.prototype.hasOwnProperty.call(HANDLERS, command) ? HANDLERS[command] : undefined;
  return handler ? handler(world, args ?? {}) : undefined;
}
