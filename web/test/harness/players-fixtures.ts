// Fakes for the Players screens: a player search over generated rows that
// pages, echoes the generation and keeps favourites, and the career's lists
// with their create, rename, delete and missing-player commands.
import type { PlayerRow, SavedSearch, ShortlistSummary, VfmPoint } from "../../src/client/types";
import { example } from "./command-table";
import type { FakeBridge } from "./fake-bridge";

const BASE = (example("query_players").reply as { page: { rows: PlayerRow[] } }).page.rows[0]!;
const NATIONS = ["Spain", "England", "Brazil", "France", "Norway", "Japan", "Nigeria", "Argentina"];
const CLUBS = [["Real Ostia", "1031"], ["Northvale", "1040"], ["Westford Town", "1024"], ["Porto Azul", "1051"]] as const;
const POSITIONS = ["ST (C)", "AM (RC), ST (C)", "D (C)", "M (C)", "GK", "D (R), WB (R)", "DM", "AM (L)"];
const INTEREST = ["likely", "uncertain", "unlikely", null, "own"];

/** Row i of the generated search: varied, deterministic, every field of the example present. */
export function generatedRow(i: number, over: Partial<PlayerRow> = {}): PlayerRow {
  const [clubName, clubUid] = CLUBS[i % CLUBS.length]!;
  const ca = 60 + ((i * 37) % 130);
  return {
    ...structuredClone(BASE),
    uid: String(3_000_000 + i),
    name: `Player ${i + 1}`,
    age: 17 + (i % 17),
    positions: POSITIONS[i % POSITIONS.length],
    clubName,
    clubUid,
    clubState: i % 11 === 5 ? "no_registration" : "resolved",
    nation: NATIONS[i % NATIONS.length],
    ca,
    pa: Math.min(200, ca + (i % 5) * 12),
    reachablePa: Math.min(200, ca + (i % 5) * 10),
    peakCa: ca,
    outlookCa24: i % 3 ? ca + 8 : null,
    fee: i % 4 === 3 ? null : 250_000 * (1 + (i % 40)),
    valueEstimate: 900_000,
    wage: 42_000,
    releaseFee: i % 6 === 0 ? 12_000_000 : null,
    caChange: (i % 9) - 4,
    leftFoot: 4 + (i % 16),
    rightFoot: 20 - (i % 8),
    shortlisted: i % 7 === 2,
    hasNote: i % 9 === 4,
    inFmShortlist: i % 10 === 3,
    attributes: { pace: 5 + (i % 16), finishing: 4 + ((i * 3) % 17), flair: 8 + (i % 13) },
    stats: { goals: { display: (0.1 + (i % 7) / 10).toFixed(2), percentile: (i * 13) % 100 } },
    fmInterested: i % 5 === 1,
    transferInterest: INTEREST[i % INTEREST.length],
    loanInterest: INTEREST[(i + 2) % INTEREST.length],
    injuredUntil: i % 13 === 6 ? "2027-06-02" : null,
    transferListed: i % 8 === 5,
    ...over,
  };
}

interface QueryArgs {
  query: { offset: number; limit: number };
  generation: number;
}

export class PlayersFake {
  readonly favourites = new Set<string>();
  total: number;
  rows: (i: number) => PlayerRow = (i) => generatedRow(i);

  constructor(total: number) {
    this.total = total;
  }

  /** The reply to one query_players call; `total` overrides the count. */
  answer(args: Record<string, unknown>, total = this.total): unknown {
    const { query, generation } = args as unknown as QueryArgs;
    const end = Math.min(total, query.offset + query.limit);
    const rows = [];
    for (let i = query.offset; i < end; i++) {
      const row = this.rows(i);
      rows.push({ ...row, favourite: this.favourites.has(row.uid) });
    }
    return { snapshotId: "5f0c6d52-1b9e-4c3a-9a59-0d2f8e7a1c11", generation, page: { rows, total, offset: query.offset } };
  }

  install(bridge: FakeBridge): this {
    bridge.on("query_players", (a) => this.answer(a));
    bridge.on("toggle_favourite", (a) => {
      const uid = String(a.uid);
      if (this.favourites.has(uid)) this.favourites.delete(uid);
      else this.favourites.add(uid);
      return this.favourites.has(uid);
    });
    return this;
  }
}

export class ListsFake {
  lists: ShortlistSummary[] = [
    { id: "fav-1", name: "Favourites", count: 3, kind: "favourites", staffCount: 0 },
    { id: "l-1", name: "Targets", count: 12, kind: "list", staffCount: 0 },
    { id: "l-empty", name: "Empty", count: 0, kind: "list", staffCount: 0 },
  ];
  missing: Record<string, { uid: string; name: string | null }[]> = {};
  private next = 1;

  install(bridge: FakeBridge): this {
    bridge.on("list_shortlists", () => structuredClone(this.lists));
    bridge.on("create_shortlist", (a) => {
      const id = `new-${this.next++}`;
      this.lists.push({ id, name: String(a.name).trim(), count: 0, kind: "list", staffCount: 0 });
      return id;
    });
    bridge.on("rename_shortlist", (a) => {
      const l = this.lists.find((x) => x.id === a.id);
      if (l) l.name = String(a.name).trim();
      return null;
    });
    bridge.on("delete_shortlist", (a) => {
      this.lists = this.lists.filter((x) => x.id !== a.id);
      return null;
    });
    bridge.on("shortlist_missing", (a) => this.missing[String(a.listId)] ?? []);
    return this;
  }
}

/**
 * The whole-search commands: saved searches kept in memory, results saved as
 * a list (into the ListsFake when given), the CSV export's answer and the
 * value-for-money points.
 */
export class WholeSearchFake {
  saved: SavedSearch[] = [];
  exportReply: number | null = 1234;
  points: VfmPoint[] = [
    { uid: "3000001", name: "Cheap Star", output: 92, cost: 2_000, score: 1.4 },
    { uid: "3000002", name: "Fair Player", output: 55, cost: 20_000, score: 0.1 },
    { uid: "3000003", name: "Dear Flop", output: 20, cost: 150_000, score: -1.2 },
    { uid: "3000004", name: "Another Bargain", output: 70, cost: 6_000, score: 0.9 },
    { uid: "3000005", name: "Mid Fair", output: 40, cost: 9_000, score: -0.3 },
  ];
  private next = 1;

  constructor(private lists?: ListsFake) {}

  install(bridge: FakeBridge): this {
    bridge.on("list_saved_searches", () => structuredClone(this.saved).sort((a, b) => a.name.toLowerCase().localeCompare(b.name.toLowerCase())));
    bridge.on("save_search", (a) => {
      const id = `s-${this.next++}`;
      this.saved.push({ id, name: String(a.name), query: structuredClone(a.query) as SavedSearch["query"] });
      return id;
    });
    bridge.on("delete_saved_search", (a) => {
      this.saved = this.saved.filter((s) => s.id !== a.id);
      return null;
    });
    bridge.on("export_csv", () => this.exportReply);
    bridge.on("vfm_points", () => structuredClone(this.points));
    bridge.on("save_results_as_list", (a) => {
      const lists = this.lists?.lists ?? [];
      let list = lists.find((l) => l.id === a.listId);
      if (a.name !== null) {
        list = { id: `new-list-${this.next++}`, name: String(a.name), count: 0, kind: "list", staffCount: 0 };
        lists.push(list);
      }
      if (!list) throw new Error("no such list");
      list.count += 7;
      return { listId: list.id, added: 7, count: list.count };
    });
    return this;
  }
}
