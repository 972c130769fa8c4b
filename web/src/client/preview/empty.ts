// The empty form of each command's reply: what the preview answers for a
// command that neither the preview's own answers nor its reply modules know.
import type { SavesFolder } from "../types";
import { PREVIEW_SNAPSHOT_ID } from "./world";

const emptyPage = () => ({ rows: [], total: 0, offset: 0 });
const emptySavesFolder = (): SavesFolder => ({ path: "", custom: false, exists: false, saves: [] });

/** The empty form of each command's reply, by command name; absent names answer null. */
export function emptyReply(command: string, args: Record<string, unknown>): unknown {
  switch (command) {
    case "cancel_import":
    case "save_image":
    case "toggle_favourite":
      return false;
    case "choose_and_import":
    case "import_from_folder":
    case "reload_snapshot":
    case "create_shortlist":
    case "save_search":
    case "export_fm_shortlist":
      return "";
    case "query_players":
      return { snapshotId: PREVIEW_SNAPSHOT_ID, generation: args.generation ?? 0, page: emptyPage() };
    case "query_staff":
      return { generation: args.generation ?? 0, page: emptyPage() };
    case "list_clubs":
      return { rows: [], total: 0 };
    case "saves_folder":
    case "reset_saves_folder":
      return emptySavesFolder();
    case "snapshot_storage":
      return { count: 0, bytes: 0 };
    case "check_for_update":
      return { current: "0.1.0", latest: null, newer: false, url: null, notes: null, canInstall: false };
    case "player_roles":
      return { roles: [], projected: {}, atPotential: false };
    case "squad_benchmarks":
      return { clubUid: String(args.clubUid ?? ""), clubName: "", roles: [] };
    case "squad_contracts":
      return { seasonEnd: null, soon: null, players: [] };
    case "changes_since_last_load":
      return { previousDate: null, currentDate: null, items: [] };
    case "player_user_data":
      return { lists: [], note: null, noteUpdated: null };
    case "save_results_as_list":
      return { listId: String(args.listId ?? ""), added: 0, count: 0 };
    case "similar_players":
      return { role: "", roleId: "", referenceScore: null, referenceCa: null, rows: [] };
    case "player_stats":
    case "player_outlook":
    case "fm_currency":
    case "choose_saves_folder":
    case "staff_benchmark":
    case "set_shortlist_member":
    case "export_csv":
      return null;
    case "stats_scatter":
    case "similar_stats":
    case "season_totals":
    case "stat_catalogue":
    case "search_clubs":
    case "nations":
    case "player_history":
    case "currencies":
    case "vfm_points":
    case "role_catalogue":
    case "squad_teams":
    case "list_shortlists":
    case "shortlist_missing":
    case "list_saved_searches":
    case "staff_roles":
    case "personality_labels":
    case "staff_jobs":
    case "staff_lists":
      return [];
    case "get_player":
    case "get_staff":
    case "club_profile":
    case "staff_interest":
      return { uid: String(args.uid ?? "") };
    case "explain_interest":
      return { target: {}, transfer: null, loan: null, assessment: {} };
    case "squad_analysis":
    case "squad_needs":
    case "try_in_xi":
    case "club_detail":
      return {};
    default:
      return null;
  }
}
