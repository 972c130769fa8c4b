// The preview's synthetic football world: six clubs, 4,200 players and 900
// staff, each row drawn from its own seeded generator so that the same index
// always gives the same person. Plain records, built once per page load and
// never persisted; DOM-free so that node tests reach it.
import { Lcg } from "./random";
import { weightedScore } from "./roles";
import { createUserData, type PreviewUserData } from "./userData";

export const PREVIEW_SNAPSHOT_ID = "preview";
export const PREVIEW_CAREER_ID = "preview-career";
/** The in-game date of the preview save. */
export const PREVIEW_GAME_DATE = "2027-05-14";
export const PLAYER_COUNT = 4200;
export const STAFF_COUNT = 900;
export const FIRST_PLAYER_UID = 1000;
export const FIRST_STAFF_UID = 5000;
/** The club the preview's manager runs. */
export const MANAGER_CLUB_UID = "5";
export const MANAGER_NAME = "Preview Manager";

// ---- clubs ----

export interface PreviewClub {
  uid: string;
  name: string;
  /** 0 for the first club; reputation falls by 700 a place. */
  place: number;
  reputation: number;
  nation: string;
  league: string;
  /** Pounds. */
  balance: number;
  transferBudget: number;
  /** Weekly, pounds. */
  wageBudget: number;
  facilities: { training: number; youthFacilities: number; youthCoaching: number; youthRecruitment: number };
}

export const CLUB_NAMES = ["Harbour City", "Northvale", "Real Ostia", "FC Kestrel", "Westford Town", "Atlético Brava"] as const;
export const PREVIEW_LEAGUE = "Preview League";
export const PREVIEW_LEAGUE_NATION = "England";
/** The parent club of every loaned player. */
export const LOAN_PARENT_UID = "1";

function makeClub(name: string, place: number): PreviewClub {
  const reputation = 6000 - 700 * place;
  const grade = (base: number) => Math.max(1, Math.min(20, base - 2 * place));
  return {
    uid: String(place + 1),
    name,
    place,
    reputation,
    nation: PREVIEW_LEAGUE_NATION,
    league: PREVIEW_LEAGUE,
    balance: reputation * 12_000,
    transferBudget: reputation * 5_000,
    wageBudget: reputation * 800,
    facilities: { training: grade(19), youthFacilities: grade(18), youthCoaching: grade(17), youthRecruitment: grade(16) },
  };
}

// ---- players ----

export const FIRST_NAMES = [
  "Tomás", "Luca", "Kwame", "Oliver", "Mateo", "Julien", "Emeka", "Rafael", "Harry", "Diego", "Noah", "Sami",
] as const;
export const SURNAMES = ["Reyes", "Hart", "Mensah", "Costa", "Dubois", "Okafor", "Silva", "Walker", "Moreno", "Bennett"] as const;
export const NATIONS = ["England", "Brazil", "France", "Spain", "Nigeria"] as const;

/** The fourteen position codes of the pitch, lower case as the host keys them. */
export const POSITION_CODES = [
  "gk", "dl", "dc", "dr", "wbl", "dm", "wbr", "ml", "mc", "mr", "aml", "amc", "amr", "stc",
] as const;
export type PositionCode = (typeof POSITION_CODES)[number];

/** A player's shape on the pitch: his natural positions as text and his position ratings. */
interface PositionShape {
  text: string;
  ratings: Partial<Record<PositionCode, number>>;
  keeper: boolean;
}

const SHAPES: readonly PositionShape[] = [
  { text: "GK", ratings: { gk: 20 }, keeper: true },
  { text: "D (C)", ratings: { dc: 20, dm: 12 }, keeper: false },
  { text: "D/WB (L)", ratings: { dl: 20, wbl: 18, ml: 12 }, keeper: false },
  { text: "D/WB (R)", ratings: { dr: 20, wbr: 18, mr: 12 }, keeper: false },
  { text: "DM, M (C)", ratings: { dm: 20, mc: 18, dc: 11 }, keeper: false },
  { text: "M (C)", ratings: { mc: 20, dm: 15, amc: 15 }, keeper: false },
  { text: "M/AM (L)", ratings: { aml: 20, ml: 18, stc: 10 }, keeper: false },
  { text: "M/AM (R)", ratings: { amr: 20, mr: 18, stc: 10 }, keeper: false },
  { text: "AM (C)", ratings: { amc: 20, mc: 15, stc: 14 }, keeper: false },
  { text: "ST (C)", ratings: { stc: 20, amc: 12 }, keeper: false },
];

export const TECHNICAL_KEYS = [
  "corners", "crossing", "dribbling", "finishing", "first_touch", "free_kick_taking", "heading", "long_shots",
  "long_throws", "marking", "passing", "penalty_taking", "tackling", "technique",
] as const;
export const MENTAL_KEYS = [
  "aggression", "anticipation", "bravery", "composure", "concentration", "decisions", "determination", "flair",
  "leadership", "off_the_ball", "positioning", "teamwork", "vision", "work_rate",
] as const;
export const PHYSICAL_KEYS = [
  "acceleration", "agility", "balance", "jumping_reach", "natural_fitness", "pace", "stamina", "strength",
] as const;
export const GOALKEEPING_KEYS = [
  "aerial_reach", "command_of_area", "communication", "eccentricity", "handling", "kicking", "one_on_ones",
  "punching", "reflexes", "rushing_out", "throwing",
] as const;
export const HIDDEN_KEYS = ["consistency", "dirtiness", "important_matches", "injury_proneness", "versatility"] as const;
/** The 52 player attribute keys, in the game's group order. */
export const PLAYER_ATTRIBUTE_KEYS: readonly string[] = [
  ...TECHNICAL_KEYS, ...MENTAL_KEYS, ...PHYSICAL_KEYS, ...GOALKEEPING_KEYS, ...HIDDEN_KEYS,
];
const KEEPER_SKILLS: ReadonlySet<string> = new Set(GOALKEEPING_KEYS);
export const PERSONALITY_KEYS = [
  "adaptability", "ambition", "controversy", "loyalty", "pressure", "professionalism", "sportsmanship", "temperament",
] as const;

export type FutureStatus = "offer" | "joins";

export interface PreviewPlayer {
  uid: string;
  /** 0 to 4,199: the row's place, which also fixes its name, nation and flags. */
  index: number;
  name: string;
  gender: "Male";
  age: number;
  birthDate: string;
  nation: string;
  /** Null for a free agent. */
  clubUid: string | null;
  clubName: string | null;
  ca: number;
  pa: number;
  /** The estimated CA at 24, for players up to 23 with room to grow; else null. */
  ca24: number | null;
  /** The known fee in pounds: 0 for a free agent, null when the fee is not known. */
  fee: number | null;
  /** Pounds; null for a free agent. */
  valueEstimate: number | null;
  /** Weekly, pounds; null for a free agent. */
  wage: number | null;
  /** ISO date; null for a free agent. */
  contractEnd: string | null;
  releaseFee: number | null;
  /** "youth", "amateur", "non_contract" or "full_time"; null for a free agent. */
  contractType: string | null;
  team: string | null;
  onLoan: boolean;
  loanParentUid: string | null;
  loanParentName: string | null;
  loanEnd: string | null;
  transferListed: boolean;
  loanListed: boolean;
  injuryUntil: string | null;
  injuryName: string | null;
  banCount: number;
  retiringOn: string | null;
  retiringAnnounced: boolean;
  futureStatus: FutureStatus | null;
  futureOfferCount: number;
  futureOfferClubs: string | null;
  futureClubUid: string | null;
  futureClubName: string | null;
  futureDate: string | null;
  /** Generated in the game after the world began. */
  regen: boolean;
  /** On the manager's in-game shortlist. */
  inFmShortlist: boolean;
  /** Clubs interested in him in the game: [club uid, club name, "active" or "rumoured"]. */
  fmInterest: [string, string, "active" | "rumoured"][];
  /** The natural positions as the game writes them, e.g. "M/AM (L)". */
  positions: string;
  /** The main position's code. */
  mainPosition: PositionCode;
  /** 1 to 20 for each of the fourteen position codes. */
  positionRatings: Record<PositionCode, number>;
  keeper: boolean;
  leftFoot: number;
  rightFoot: number;
  heightCm: number;
  /** The 52 attributes, 1 to 20. */
  attributes: Record<string, number>;
  /** The eight personality values, 1 to 20. */
  personality: Record<string, number>;
}

const clamp = (v: number, lo: number, hi: number) => Math.max(lo, Math.min(hi, v));

/** CA at 24 for a player of `age` up to 23 with PA above CA, rounded; else null. */
export function caAt24(age: number, ca: number, pa: number): number | null {
  if (age > 23 || pa <= ca) return null;
  return Math.round(ca + (pa - ca) * Math.min(0.85, 0.12 * (24 - age)));
}

/** A birth date that gives `age` on the game date, with month and day fixed by the index. */
function birthDate(index: number, age: number): string {
  const month = (index % 12) + 1;
  const day = (index % 28) + 1;
  const beforeGameDay = month < 5 || (month === 5 && day <= 14);
  const year = 2027 - age - (beforeGameDay ? 0 : 1);
  return `${year}-${String(month).padStart(2, "0")}-${String(day).padStart(2, "0")}`;
}

/**
 * A row's generator: seeded with the row's number and past its first draw,
 * which moves almost in step with the seed (neighbouring rows would share it).
 */
function rowGenerator(seed: number): Lcg {
  const r = new Lcg(seed);
  r.next();
  return r;
}

/**
 * One player, drawn from the generator seeded with index + 7. The draws after
 * the first (see rowGenerator), in order: club, age, CA, PA, known fee, contract year, release fee, loan,
 * position shape, foot, height, the 52 attributes, the 8 personality values.
 * Every row makes every draw, so a row never shifts its neighbours.
 */
export function drawPlayer(index: number, clubs: readonly PreviewClub[]): PreviewPlayer {
  const r = rowGenerator(index + 7);
  const clubChoice = Math.floor(r.next() * (clubs.length + 1));
  const club = clubChoice < clubs.length ? clubs[clubChoice]! : null;
  const age = 16 + Math.floor(r.next() * 20);
  const ca = 40 + Math.floor(r.next() * 141);
  const pa = Math.min(200, ca + Math.floor(r.next() * 41));
  const feeKnown = r.next() < 0.75;
  const contractYear = 2027 + Math.floor(r.next() * 5);
  const hasRelease = r.next() < 0.1;
  const loanDraw = r.next() < 1 / 12;
  const shape = SHAPES[Math.floor(r.next() * SHAPES.length)]!;
  const footDraw = r.next();
  const heightCm = 168 + Math.floor(r.next() * 30) + (shape.keeper ? 8 : 0);

  const level = 2 + (ca / 200) * 17;
  const attributes: Record<string, number> = {};
  for (const key of PLAYER_ATTRIBUTE_KEYS) {
    const keeperSkill = KEEPER_SKILLS.has(key);
    const base = keeperSkill === shape.keeper ? level : shape.keeper ? level - 5 : 3;
    attributes[key] = clamp(Math.round(base + (r.next() - 0.5) * 8), 1, 20);
  }
  const personality: Record<string, number> = {};
  for (const key of PERSONALITY_KEYS) personality[key] = 1 + Math.floor(r.next() * 20);

  const positionRatings = Object.fromEntries(
    POSITION_CODES.map((code) => [code, shape.ratings[code] ?? (shape.keeper || code === "gk" ? 1 : 5)]),
  ) as Record<PositionCode, number>;
  const mainPosition = (Object.entries(shape.ratings).find(([, v]) => v === 20)?.[0] ?? "mc") as PositionCode;
  const strong = 15 + (index % 6);
  const weak = 1 + Math.floor(footDraw * 14);
  const leftFooted = footDraw < 0.25;

  const atClub = club !== null;
  const cubed = ca ** 3;
  const onLoan = atClub && club.uid !== LOAN_PARENT_UID && loanDraw;
  const parent = onLoan ? clubs.find((c) => c.uid === LOAN_PARENT_UID)! : null;
  const others = clubs.filter((c) => c.uid !== club?.uid);
  const futureAt = atClub && index % 41 === 7;
  const joins = futureAt && index % 82 === 48;
  const futureClub = joins ? others[index % others.length]! : null;
  const offerClubs = futureAt && !joins ? [others[index % others.length]!, others[(index + 1) % others.length]!] : [];
  const interested = index % 19 === 0 ? others.slice(0, 1 + (index % 3)) : [];

  return {
    uid: String(FIRST_PLAYER_UID + index),
    index,
    name: `${FIRST_NAMES[index % FIRST_NAMES.length]} ${SURNAMES[Math.floor(index / FIRST_NAMES.length) % SURNAMES.length]}`,
    gender: "Male",
    age,
    birthDate: birthDate(index, age),
    nation: NATIONS[index % NATIONS.length]!,
    clubUid: club?.uid ?? null,
    clubName: club?.name ?? null,
    ca,
    pa,
    ca24: caAt24(age, ca, pa),
    fee: atClub ? (feeKnown ? cubed * 4 : null) : 0,
    valueEstimate: atClub ? Math.round(cubed * 3.6) : null,
    wage: atClub ? ca * ca * 3 : null,
    contractEnd: atClub ? `${contractYear}-06-30` : null,
    releaseFee: atClub && hasRelease ? cubed * 9 : null,
    contractType: !atClub ? null : age <= 17 ? "youth" : index % 53 === 0 ? "non_contract" : index % 59 === 0 ? "amateur" : "full_time",
    team: !atClub ? null : age <= 18 ? "U18" : age <= 20 && ca < 110 ? "U21" : "First",
    onLoan,
    loanParentUid: parent?.uid ?? null,
    loanParentName: parent?.name ?? null,
    loanEnd: onLoan ? "2027-06-30" : null,
    transferListed: atClub && index % 23 === 0,
    loanListed: atClub && index % 29 === 0,
    injuryUntil: index % 17 === 5 ? `2027-06-${String(1 + (index % 28)).padStart(2, "0")}` : null,
    injuryName: index % 17 === 5 ? (index % 2 === 0 ? "Twisted ankle" : "Hamstring strain") : null,
    banCount: index % 31 === 3 ? 1 : 0,
    retiringOn: index % 37 === 0 && age >= 30 ? "2027-06-30" : null,
    retiringAnnounced: index % 74 === 0 && age >= 30,
    futureStatus: futureAt ? (joins ? "joins" : "offer") : null,
    futureOfferCount: offerClubs.length,
    futureOfferClubs: offerClubs.length ? offerClubs.map((c) => c.name).join(", ") : null,
    futureClubUid: futureClub?.uid ?? null,
    futureClubName: futureClub?.name ?? null,
    futureDate: joins ? "2027-07-01" : null,
    regen: index % 13 === 0 && age <= 19,
    inFmShortlist: index % 47 === 0,
    fmInterest: interested.map((c, i) => [c.uid, c.name, i === 0 ? "active" : "rumoured"]),
    positions: shape.text,
    mainPosition,
    positionRatings,
    keeper: shape.keeper,
    leftFoot: leftFooted ? strong : weak,
    rightFoot: leftFooted ? weak : strong,
    heightCm,
    attributes,
    personality,
  };
}

// ---- staff ----

/** The four staff jobs with the game's job codes. */
export const STAFF_JOBS = [
  { code: 3, label: "Coach" },
  { code: 6, label: "Physio" },
  { code: 7, label: "Scout" },
  { code: 4, label: "Goalkeeping Coach" },
] as const;

/** The 21 staff attributes the preview draws, in the game's group order. */
export const STAFF_ATTRIBUTE_KEYS = [
  "attacking", "defending", "fitness", "goalkeeping", "possession", "tactical", "technical", "set_pieces",
  "working_with_youngsters", "adaptability", "authority", "determination", "motivating", "people_management",
  "judging_player_ability", "judging_player_potential", "judging_staff_ability", "negotiating", "tactical_knowledge",
  "physiotherapy", "sports_science",
] as const;

export type WeightPairs = [string, number][];

export interface StaffRole {
  key: string;
  label: string;
  group: string;
  /** The shipped weights, largest first, then by key. */
  weights: WeightPairs;
}

export const STAFF_ROLES: readonly StaffRole[] = [
  {
    key: "goalkeeping_coach",
    label: "Goalkeeping coach",
    group: "Coaching",
    weights: [["goalkeeping", 5], ["authority", 1], ["determination", 1], ["motivating", 1]],
  },
  {
    key: "physio",
    label: "Physio",
    group: "Medical",
    weights: [["physiotherapy", 5], ["sports_science", 3], ["determination", 1], ["people_management", 1]],
  },
  {
    key: "scout",
    label: "Scout",
    group: "Recruitment",
    weights: [["judging_player_ability", 4], ["judging_player_potential", 4], ["adaptability", 2], ["determination", 1]],
  },
];

/** The staff role score: 5 × the weighted mean of the role's attributes (0 to 100, unrounded). */
export function staffRoleScore(attributes: Readonly<Record<string, number>>, weights: WeightPairs): number {
  return weightedScore(attributes, weights);
}

/** The attributes a job is strong in; each gets a lift after the draws. */
const JOB_STRENGTHS: Readonly<Record<string, readonly string[]>> = {
  Coach: ["attacking", "defending", "tactical", "technical"],
  Physio: ["physiotherapy", "sports_science"],
  Scout: ["judging_player_ability", "judging_player_potential"],
  "Goalkeeping Coach": ["goalkeeping"],
};

export interface PreviewStaff {
  uid: string;
  index: number;
  name: string;
  age: number;
  birthDate: string;
  nation: string;
  employed: boolean;
  clubUid: string | null;
  clubName: string | null;
  job: string;
  jobCode: number;
  ca: number;
  pa: number;
  /** Weekly, pounds; null when unattached. */
  wage: number | null;
  contractEnd: string | null;
  /** The 21 staff attributes, 1 to 20. */
  attributes: Record<string, number>;
  personality: Record<string, number>;
  female: boolean;
}

/**
 * One member of staff, drawn from the generator seeded with index + 99. The
 * draws after the first, in order: employed, club, age, job, the 21 attributes, CA, PA,
 * contract year, the 8 personality values.
 */
export function drawStaff(index: number, clubs: readonly PreviewClub[]): PreviewStaff {
  const r = rowGenerator(index + 99);
  const employed = r.next() < 0.5;
  const club = clubs[Math.floor(r.next() * clubs.length)]!;
  const age = 30 + Math.floor(r.next() * 35);
  const job = STAFF_JOBS[Math.floor(r.next() * STAFF_JOBS.length)]!;
  const attributes: Record<string, number> = {};
  for (const key of STAFF_ATTRIBUTE_KEYS) attributes[key] = 1 + Math.floor(r.next() * 20);
  for (const key of JOB_STRENGTHS[job.label] ?? []) attributes[key] = Math.min(20, attributes[key]! + 5);
  const ca = 60 + Math.floor(r.next() * 111);
  const pa = Math.min(200, ca + Math.floor(r.next() * 21));
  const contractYear = 2027 + Math.floor(r.next() * 4);
  const personality: Record<string, number> = {};
  for (const key of PERSONALITY_KEYS) personality[key] = 1 + Math.floor(r.next() * 20);
  const female = index % 9 === 4;
  const first = female ? STAFF_FIRST_NAMES_F : STAFF_FIRST_NAMES;
  return {
    uid: String(FIRST_STAFF_UID + index),
    index,
    name: `${first[index % first.length]} ${STAFF_SURNAMES[Math.floor(index / 7) % STAFF_SURNAMES.length]}`,
    age,
    birthDate: birthDate(index, age),
    nation: NATIONS[(index + 2) % NATIONS.length]!,
    employed,
    clubUid: employed ? club.uid : null,
    clubName: employed ? club.name : null,
    job: job.label,
    jobCode: job.code,
    ca,
    pa,
    wage: employed ? Math.round((ca * ca) / 4) : null,
    contractEnd: employed ? `${contractYear}-06-30` : null,
    attributes,
    personality,
    female,
  };
}

const STAFF_FIRST_NAMES = ["Martin", "Pedro", "Youssef", "Graham", "Luis", "Henri", "Chidi"] as const;
const STAFF_FIRST_NAMES_F = ["Nina", "Ana", "Claire"] as const;
const STAFF_SURNAMES = ["Holt", "Ferreira", "Laurent", "Navarro", "Adeyemi", "Price", "Santos", "Keane"] as const;

// ---- the world ----

export interface PreviewWorld {
  clubs: readonly PreviewClub[];
  players: readonly PreviewPlayer[];
  staff: readonly PreviewStaff[];
  clubByUid: ReadonlyMap<string, PreviewClub>;
  playerByUid: ReadonlyMap<string, PreviewPlayer>;
  staffByUid: ReadonlyMap<string, PreviewStaff>;
  /** The user's lists, notes, saved searches and role weights: changed by commands, lost on reload. */
  user: PreviewUserData;
}

/** Builds the whole world afresh; the same every time. */
export function createWorld(): PreviewWorld {
  const clubs = CLUB_NAMES.map(makeClub);
  const players = Array.from({ length: PLAYER_COUNT }, (_, i) => drawPlayer(i, clubs));
  const staff = Array.from({ length: STAFF_COUNT }, (_, i) => drawStaff(i, clubs));
  const world: Omit<PreviewWorld, "user"> = {
    clubs,
    players,
    staff,
    clubByUid: new Map(clubs.map((c) => [c.uid, c])),
    playerByUid: new Map(players.map((p) => [p.uid, p])),
    staffByUid: new Map(staff.map((s) => [s.uid, s])),
  };
  return { ...world, user: createUserData(world.playerByUid) };
}
