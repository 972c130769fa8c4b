// Replies for the My squad screens: a squad analysis, needs, contract advice
// and changes built over the command examples, with every field the views read.
import { example } from "./command-table";

type Rec = Record<string, unknown>;

const FORMATIONS = [
  { id: "4-2-3-1", label: "4-2-3-1" },
  { id: "4-4-2", label: "4-4-2" },
];
const SEASONS = ["2026/27", "2027/28", "2028/29", "2029/30"];

const chip = (uid: string, name: string, age: number, ca: number, tier: string) => ({ uid, name, age, ca, tier });

export function analysisReply(over: Rec = {}): Rec {
  const base = structuredClone(example("squad_analysis").reply) as Rec;
  const cb = [chip("2040", "Lee Ward", 27, 131, "starter"), chip("2041", "Ian de la Cruz", 20, 118, "prospect"), chip("2042", "Zak Moss", 24, 118, "squad"), chip("2043", "Abe Moss", 25, 121, "squad")];
  const profile = [
    ["2021", "Rob Keane", 33, 128, 24000, 0.2],
    ["2020", "Jon Marsh", 29, 131, 18000, 1.0],
    ["2050", "Old Timer", 40, 101, 17000, 0.05],
    ["2040", "Lee Ward", 27, 131, 16000, 0.92],
    ["2041", "Ian de la Cruz", 20, 118, 4000, 0.55],
    ["2051", "No Age", null, 90, 1200, 0.1],
    ["2052", "Unpaid Trialist", 19, 70, null, 0.0],
  ].map(([uid, name, age, ca, wage, share]) => ({ uid, name, age, ca, wage, minutes: Math.round(Number(share) * 3000), share }));
  return {
    ...base,
    formations: FORMATIONS,
    formation: "4-2-3-1",
    seasons: SEASONS,
    depth: [
      ...(base.depth as Rec[]),
      {
        group: "CB",
        slots: 2,
        starterLevel: 140,
        positions: ["DC"],
        cells: [
          { players: cb, warning: null },
          { players: cb.slice(0, 3), warning: null },
          { players: [], warning: "No one under contract" },
          { players: [cb[1]], warning: "One short of the XI" },
        ],
      },
      {
        group: "ST",
        slots: 1,
        starterLevel: 3,
        positions: ["STC"],
        cells: SEASONS.map(() => ({ players: [], warning: "No one under contract" })),
      },
    ],
    profile,
    homeGrown: {
      nation: "England",
      senior: 25,
      clubTrained: [1, 2, 3].map((i) => ({ uid: `31${i}`, name: `Club Lad ${i}`, age: 20 + i, ca: 100 + i * 7, pa: 140, team: "First" })),
      nationTrained: [1, 2, 3, 4].map((i) => ({ uid: `32${i}`, name: `Nation Lad ${i}`, age: 24 + i, ca: 110 + i * 5, pa: 135, team: "First" })),
      onTheWay: [
        { uid: "2032", name: "Eli Pratt", age: 17, ca: 72, pa: 150, team: "U18" },
        { uid: "2033", name: "Ray Banks", age: 18, ca: 80, pa: -8, team: "U21" },
      ],
    },
    ...over,
  };
}

const SLOT_PLACES: [string, string, string, string, number, number][] = [
  ["GK", "gk", "Goalkeeper", "Goalkeeper", 50, 4],
  ["DR", "dr", "FullBack", "Full-Back", 88, 22],
  ["DCR", "dc", "CentralDefender", "Central Defender", 62, 18],
  ["DCL", "dc", "CentralDefender", "Central Defender", 38, 18],
  ["DL", "dl", "FullBack", "Full-Back", 12, 22],
  ["DMR", "dm", "DeepLyingPlaymaker", "Deep-Lying Playmaker", 62, 38],
  ["DML", "dm", "BallWinningMidfielder", "Ball-Winning Midfielder", 38, 38],
  ["AMR", "amr", "InsideForward", "Inside Forward", 86, 64],
  ["AMC", "amc", "AdvancedPlaymaker", "Advanced Playmaker", 50, 62],
  ["AML", "aml", "Winger", "Winger", 14, 64],
  ["STC", "stc", "CentreForward", "Centre Forward", 50, 86],
];

export function needsSlot(i: number, over: Rec = {}): Rec {
  const [label, position, roleId, role, x, y] = SLOT_PLACES[i]!;
  return {
    label,
    position,
    roleId,
    role,
    x,
    y,
    starter: { uid: `40${i}`, name: `Starter Number${i}`, age: 26 + (i % 6), ca: 120 + i, pa: 130, score: 60 + i, club: "Westford Town", fee: null, releaseFee: null, wage: 20000, interest: null },
    best: null,
    gain: null,
    ...over,
  };
}

export function signing(over: Rec = {}): Rec {
  return { uid: "5001", name: "Tomás Reyes", age: 22, ca: 141, pa: 168, score: 74, club: "Real Ostia", fee: 11_500_000, releaseFee: null, wage: 30_000, interest: "likely", ...over };
}

export function needsReply(over: Rec = {}): Rec {
  const slots = SLOT_PLACES.map((_, i) => needsSlot(i));
  slots[10] = needsSlot(10, { starter: { ...(needsSlot(10).starter as Rec), name: "Rob Keane", score: 71.4, ca: 128 }, best: signing({ score: 80 }), gain: 9 });
  slots[1] = needsSlot(1, { best: signing({ uid: "5002", name: "Ché Okafor", age: 23, score: 66, releaseFee: 12_000_000, interest: "uncertain" }), gain: 5 });
  slots[8] = needsSlot(8, { best: signing({ uid: "5003", name: "Lars Berg", age: 24, pa: 150, score: 76, fee: 0 }), gain: 8 });
  slots[0] = needsSlot(0, { starter: null });
  return { formations: FORMATIONS, formation: "4-2-3-1", mode: "affordable", transferBudget: 12_000_000, wageRoom: 25_000, slots, ...over };
}

export function advice(over: Rec = {}): Rec {
  return {
    uid: "6000", name: "Jo Player", age: 28, group: "CB", ca: 120, pa: 130, reachablePa: 120, growthStopped: true,
    contractEnd: "2027-06-30", wage: 10_000, value: 2_000_000, minutesShare: 0.5, firstTeam: true, advice: "call",
    reason: "Squad level: your call.", ...over,
  };
}

export function contractsReply(over: Rec = {}): Rec {
  return {
    soon: "2028-11-14",
    seasonEnd: "2027-06-30",
    players: [
      advice({ uid: "6001", name: "Rob Keane", age: 33, advice: "short", contractEnd: "2027-06-30", value: 3_100_000, reason: "Still at starter level, but 33, down 12 from his peak of 140. One year, so you aren't paying him much past his best." }),
      advice({ uid: "6002", name: "Tom Hardly", advice: "go", wage: 12_000, contractEnd: "2027-06-30", reason: "CA 98 against a level of 131: below squad level." }),
      advice({ uid: "6003", name: "Kai Dunn", age: 21, advice: "renew", contractEnd: "2028-06-30", value: 5_000_000, reason: "Likely CA at 24 is about 140, your starter level (131)." }),
      advice({ uid: "6004", name: "Sam Late", advice: "go", contractEnd: "2030-06-30", wage: 9_000, reason: "Below squad level." }),
      advice({ uid: "6005", name: "Eli Pratt", age: 17, firstTeam: false, advice: "loan", contractEnd: null, reason: "A teenager at squad level: a loan shows more." }),
    ],
    ...over,
  };
}

export function changeItem(over: Rec = {}): Rec {
  const base = (structuredClone(example("changes_since_last_load").reply) as { items: Rec[] }).items[0]!;
  return { ...base, ...over };
}

export function changesReply(over: Rec = {}): Rec {
  return {
    previousDate: "2027-01-09",
    currentDate: "2027-05-14",
    items: [
      changeItem({ uid: "2031", name: "Kai Dunn", caBefore: 98, caAfter: 104 }),
      changeItem({ uid: "2060", name: "Tiny Change", caBefore: 120, caAfter: 122 }),
      changeItem({ uid: "2061", name: "Listed Riser", scope: "shortlist", caBefore: 120, caAfter: 122, valueBefore: 1_000_000, valueAfter: 1_200_000, clubAfter: "Real Ostia" }),
      changeItem({ uid: "2062", name: "New Kid", kind: "youth", age: 15, position: "M (C)", caBefore: null, caAfter: 60, pa: 160 }),
      changeItem({ uid: "2063", name: "Run Out", kind: "contract", contractEnd: "2027-06-30" }),
      changeItem({ uid: "2064", name: "Hurt Knee", kind: "injury", injury: "Torn ligament", until: "2027-08-01" }),
      changeItem({ uid: "2065", name: "Gone Man", kind: "moved", scope: "shortlist", clubBefore: "Northvale", clubAfter: "Real Ostia" }),
    ],
    ...over,
  };
}
