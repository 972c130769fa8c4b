// Fakes for the Staff section: a staff search over generated rows that pages
// and echoes the generation, a few staff roles with their weights, the job
// list, and staff details built over the command examples.
import { example } from "./command-table";
import type { FakeBridge } from "./fake-bridge";

type Rec = Record<string, unknown>;

const BASE_ROW = (example("query_staff").reply as { page: { rows: Rec[] } }).page.rows[0]!;
const BASE_DETAIL = example("get_staff").reply as Rec;
const NATIONS = ["England", "Spain", "Brazil", "Germany", "Norway"];
const CLUBS = ["Northvale", "Real Ostia", "Westford Town", "Porto Azul"];
const JOBS = ["Coach", "Assistant Manager", "Head of Youth Development", "Physio", "Scout"];
const LEVELS = ["likely", "uncertain", "unlikely"];

export const STAFF_ROLES: Rec[] = [
  {
    key: "head_of_youth_development",
    label: "Head of youth development",
    group: "Management",
    weights: [["working_with_youngsters", 3], ["judging_player_potential", 3], ["judging_player_ability", 1], ["people_management", 1], ["authority", 1], ["determination", 1]],
  },
  { key: "assistant_manager", label: "Assistant manager", group: "Management", weights: [["tactical_knowledge", 3], ["people_management", 2], ["motivating", 2], ["tactical", 1]] },
  { key: "goalkeeping_coach", label: "Goalkeeping coach", group: "Coaching", weights: [["goalkeeping", 5], ["determination", 1], ["authority", 1], ["motivating", 1]] },
  { key: "loan_manager", label: "Loan manager", group: null, weights: [["negotiating", 2], ["judging_player_ability", 1]] },
].map((r) => ({ ...r, defaultWeights: r.weights, custom: false }));

export const STAFF_JOBS = [
  { code: 3, label: "Coach", count: 5120 },
  { code: 9, label: "Scout", count: 2210 },
];

/** Row i of the generated search: employed but for every fifth, every key of the example present. */
export function staffRow(i: number, over: Rec = {}): Rec {
  const employed = i % 5 !== 4;
  return {
    ...structuredClone(BASE_ROW),
    uid: String(5_000_000 + i),
    name: `Staff ${i + 1}`,
    age: 30 + (i % 35),
    nation: NATIONS[i % NATIONS.length],
    employed,
    clubName: employed ? CLUBS[i % CLUBS.length] : null,
    job: employed ? JOBS[i % JOBS.length] : null,
    ca: 180 - (i % 120),
    wage: employed ? 2000 + 100 * (i % 30) : null,
    contractEnd: employed ? "2028-06-30" : null,
    roleScore: null,
    interest: null,
    attributes: {
      working_with_youngsters: 4 + (i % 17),
      judging_player_potential: 20 - (i % 15),
      judging_player_ability: 10,
      people_management: 6 + (i % 10),
      authority: 15,
    },
    ...over,
  };
}

interface QueryArgs {
  query: { filters: Rec; sort: Rec; offset: number; limit: number };
  generation: number;
}

export class StaffFake {
  total: number;
  rows: (i: number, filters: Rec) => Rec = (i, f) =>
    staffRow(i, {
      roleScore: f.role ? 90 - (i % 50) : null,
      interest: f.interestClubUid ? LEVELS[i % LEVELS.length] : null,
    });

  constructor(total = 40) {
    this.total = total;
  }

  answer(args: Rec, total = this.total): unknown {
    const { query, generation } = args as unknown as QueryArgs;
    const rows = [];
    for (let i = query.offset; i < Math.min(total, query.offset + query.limit); i++) rows.push(this.rows(i, query.filters));
    return { generation, page: { rows, total, offset: query.offset } };
  }

  install(bridge: FakeBridge): this {
    bridge.on("query_staff", (args) => this.answer(args));
    bridge.on("staff_roles", () => structuredClone(STAFF_ROLES));
    bridge.on("staff_jobs", () => structuredClone(STAFF_JOBS));
    return this;
  }
}

/** A get_staff reply over the example's. */
export function staffDetail(over: Rec = {}): Rec {
  return {
    ...structuredClone(BASE_DETAIL),
    name: "Nina Holt",
    attributes: {
      attacking: 15, defending: 12, fitness: 8, goalkeeping: 3, possession: 14, tactical: 16, technical: 13, set_pieces: 11,
      working_with_youngsters: 17, adaptability: 12, authority: 15, determination: 18, motivating: 14, people_management: 13,
      judging_player_ability: 16, judging_player_potential: 15, judging_staff_ability: 10, negotiating: 9, tactical_knowledge: 17,
      physiotherapy: 2, sports_science: 6, data_analysis: 11,
    },
    roleFits: [
      { key: "assistant_manager", label: "Assistant manager", score: 78 },
      { key: "head_of_youth_development", label: "Head of youth development", score: 74 },
      { key: "goalkeeping_coach", label: "Goalkeeping coach", score: 31 },
    ],
    ...over,
  };
}
