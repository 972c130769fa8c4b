// Replies for the Clubs section: a list of clubs that filters, sorts and pages
// as list_clubs does, and club details built over the command example with
// a full XI, a plan, league depth, health checks and a squad.
import type { FakeBridge } from "./fake-bridge";
import { example } from "./command-table";

type Rec = Record<string, unknown>;

export interface FakeClub {
  uid: string;
  name: string;
  league: string;
  nation: string;
  strength: number;
  players: number;
  averageAge: number;
  wageBill: number;
  balance: number | null;
  transferBudget: number | null;
}

const ROW_KEYS = Object.keys((example("list_clubs").reply as { rows: Rec[] }).rows[0]!);

export function fakeClubs(count: number): FakeClub[] {
  const out: FakeClub[] = [];
  for (let i = 0; i < count; i++) {
    const withMoney = i % 3 !== 2;
    out.push({
      uid: i === 3 ? "1024" : String(5000 + i),
      name: i === 3 ? "Westford Town" : `Club ${String(i).padStart(3, "0")}`,
      league: i % 2 ? "Premier Division" : "First Division",
      nation: "England",
      strength: 150 - i * 0.37,
      players: 18 + (i * 7) % 20,
      averageAge: 22 + (i % 9),
      wageBill: 100_000 + i * 911,
      balance: withMoney ? (i % 5 === 0 ? -2_000_000 : 1_000_000 * (i % 40)) : null,
      transferBudget: withMoney ? 500_000 * (i % 17) : null,
    });
  }
  return out;
}

const SORT_FIELD: Record<string, keyof FakeClub> = {
  name: "name", strength: "strength", players: "players", age: "averageAge", wages: "wageBill", balance: "balance", transferBudget: "transferBudget",
};

/** list_clubs over a fixed set of clubs. */
export class ClubsFake {
  constructor(public clubs: FakeClub[]) {}

  page(query: Rec): { rows: Rec[]; total: number } {
    const text = typeof query.text === "string" ? query.text.toLowerCase() : "";
    let rows = this.clubs.filter((c) => !text || c.name.toLowerCase().includes(text));
    if (query.financesOnly) rows = rows.filter((c) => c.balance !== null);
    const field = SORT_FIELD[String(query.sort)] ?? "strength";
    const dir = query.ascending ? 1 : -1;
    rows = [...rows].sort((a, b) => {
      const x = a[field], y = b[field];
      if (x === y) return 0;
      if (x === null) return 1;
      if (y === null) return -1;
      return (x < y ? -1 : 1) * dir;
    });
    const offset = Number(query.offset ?? 0), limit = Number(query.limit ?? 100);
    return { rows: rows.slice(offset, offset + limit).map(row), total: rows.length };
  }

  install(bridge: FakeBridge): this {
    bridge.on("list_clubs", (args) => this.page(args.query as Rec));
    return this;
  }
}

/** A row with every key of the host's row, in its order. */
function row(c: FakeClub): Rec {
  const r: Rec = {};
  for (const k of ROW_KEYS) r[k] = k in c ? (c as unknown as Rec)[k] : null;
  r.injured = 0;
  return r;
}

const PLACES: [string, string, string, string, number, number][] = [
  ["GK", "gk", "goalkeeper", "Goalkeeper", 50, 4],
  ["DR", "dr", "fullBack", "Full-Back", 88, 22],
  ["DCR", "dc", "centralDefender", "Central Defender", 62, 18],
  ["DCL", "dc", "ballPlayingDefender", "Ball-Playing Defender", 38, 18],
  ["DL", "dl", "fullBack", "Full-Back", 12, 22],
  ["MCR", "mc", "boxToBox", "Box-To-Box Midfielder", 66, 46],
  ["MC", "mc", "deepLyingPlaymaker", "Deep-Lying Playmaker", 50, 40],
  ["MCL", "mc", "mezzala", "Mezzala", 34, 46],
  ["AMR", "amr", "insideForward", "Inside Forward", 86, 70],
  ["AML", "aml", "winger", "Winger", 14, 70],
  ["STC", "stc", "advancedForward", "Advanced Forward", 50, 86],
];

const OPTIONS: Record<string, [string, string][]> = {
  gk: [["goalkeeper", "Goalkeeper"], ["sweeperKeeper", "Sweeper Keeper"]],
  dc: [["centralDefender", "Central Defender"], ["ballPlayingDefender", "Ball-Playing Defender"], ["noNonsense", "No-Nonsense Centre-Back"]],
  mc: [["boxToBox", "Box-To-Box Midfielder"], ["deepLyingPlaymaker", "Deep-Lying Playmaker"], ["mezzala", "Mezzala"], ["carrilero", "Carrilero"]],
};

export interface XiOptions {
  /** Saved tactic: every slot gets an out-of-possession role. */
  tactic?: boolean;
  formation?: string;
  /** Role ids asked for, by slot. */
  roles?: (string | null)[];
  starterScore?: number;
}

export function xi(o: XiOptions = {}): Rec[] {
  return PLACES.map(([label, position, roleId, role, x, y], i) => {
    const options = OPTIONS[position] ?? [[roleId, role]];
    const asked = o.roles?.[i];
    const chosen = asked ? (options.find(([id]) => id === asked) ?? [asked, asked]) : [roleId, role];
    const nobody = i === 9;
    return {
      x,
      y,
      label,
      role: chosen[1],
      roleId: chosen[0],
      position,
      roleOptions: options,
      outOfPossessionRole: o.tactic ? (i === 10 ? "Pressing Forward" : i === 5 ? null : "Defensive Midfielder") : null,
      starter: nobody ? null : { uid: String(2100 + i), name: i === 0 ? "Bartholomew Featherstonehaugh" : `Starter ${i}`, ca: 120 + i, score: i === 10 ? (o.starterScore ?? 68.7) : 60 + i * 2.4, familiarity: 18 },
      backup: i % 3 === 0 ? { uid: String(2200 + i), name: `Backup ${i}`, ca: 100 + i, score: 50 + i, familiarity: 15 } : null,
    };
  });
}

const squadPlayer = (uid: string, name: string, age: number | null, over: Rec = {}): Rec => ({
  uid, name, age, positions: "M (C)", ca: 110, pa: 140, value: 4_000_000, wage: 20_000, contractEnd: "2029-06-30",
  injuredUntil: null, onLoanIn: false, loanedOutTo: null, ...over,
});

export function squad(): Rec[] {
  return [
    squadPlayer("2102", "Starter 2", 27, { ca: 131, pa: 140 }),
    squadPlayer("2110", "Starter 10", 25, { positions: "ST (C)", ca: 150, pa: 155, value: 0 }),
    squadPlayer("2100", "Bartholomew Featherstonehaugh", 30, { positions: "GK", injuredUntil: "2027-06-02" }),
    squadPlayer("2300", "Away Man", 21, { loanedOutTo: "Harbour City" }),
    squadPlayer("2301", "Guest Man", 22, { onLoanIn: true }),
    squadPlayer("2002000000", "Youth Boundary", 16, { ca: 60, pa: 150 }),
    squadPlayer("2001999999", "Old Numbering", 15, { ca: 55, pa: 160 }),
    squadPlayer("2002000100", "Seventeen Newgen", 17, { ca: 65, pa: 170 }),
    squadPlayer("2002000200", "Young Keeper", 15, { positions: "GK", ca: 50, pa: 130 }),
  ];
}

const planPlayer = (i: number): Rec => ({ uid: String(2400 + i), name: `Leaver ${String(i).padStart(2, "0")}`, positions: "D (C)", ca: 100 + i, detail: `Contract ends 30 Jun 2028 (loyalty ${i})` });

export function plan(): Rec {
  return {
    seasonEnd: "2028-06-30",
    leaving: Array.from({ length: 13 }, (_, i) => planPlayer(i + 1)),
    arriving: [{ uid: "2040", name: "Luca Brandt", positions: "M (C)", ca: 121, detail: "Back from loan at Harbour City, 31 May 2028" }],
    cover: [
      { position: "DC", slots: 2, now: 3, next: 1 },
      { position: "MC", slots: 2, now: 3, next: 3 },
      { position: "ST", slots: 1, now: 2, next: 4 },
    ],
  };
}

export function leagueDepth(): Rec {
  const m = (value: number, rank: number, next: number | null = value, nextRank: number | null = rank) => ({ value, average: 2.4, rank, next, nextRank });
  return {
    league: "Premier Division",
    clubs: 20,
    lines: [
      { position: "GK", players: m(2, 1), best: m(140, 7), cover: m(120, 8) },
      { position: "DC", players: m(3, 13, 1, 20), best: m(150, 14), cover: m(128, 20, null, null) },
    ],
  };
}

export function health(): Rec[] {
  return [
    {
      key: "injury_prone",
      title: "Injury prone",
      note: "Hidden Injury Proneness of 15 or more.",
      players: Array.from({ length: 8 }, (_, i) => ({ uid: String(2500 + i), name: `Fragile ${8 - i}`, detail: `CA ${120 + i}, injury proneness ${15 + (i % 5)}` })),
    },
    { key: "overpaid", title: "Overpaid", note: "Paid at least 1.5 times the median with CA under 120.", players: [{ uid: "2102", name: "Starter 2", detail: "CA 131, £45k a week" }] },
  ];
}

/** A club detail for `uid` answering the query's formation and roles. */
export function clubDetail(query: Rec, over: Rec = {}): Rec {
  const base = structuredClone(example("club_detail").reply) as Rec;
  const formation = typeof query.formation === "string" ? query.formation : "tactic:0";
  const roles = Array.isArray(query.roles) ? (query.roles as (string | null)[]) : [];
  return {
    ...base,
    uid: query.uid,
    name: query.uid === "1024" ? "Westford Town" : `Club ${query.uid}`,
    formations: [
      { id: "tactic:0", label: "Gegenpress 4-3-3" },
      { id: "4-3-3", label: "4-3-3" },
      { id: "4-4-2", label: "4-4-2" },
    ],
    formation,
    xi: xi({ tactic: formation.startsWith("tactic:"), formation, roles }),
    plan: plan(),
    leagueDepth: leagueDepth(),
    health: health(),
    squad: squad(),
    ...over,
  };
}

export function installClubDetail(bridge: FakeBridge, over: (query: Rec) => Rec = () => ({})): void {
  bridge.on("club_detail", (args) => clubDetail(args.query as Rec, over(args.query as Rec)));
}
