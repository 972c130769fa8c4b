// Argument and reply records of the host's commands, as the host writes them:
// camelCase keys, except JSON columns that keep their snake_case keys (a
// snapshot's manager has club_uid). Later screens complete the fields they read;
// any field may be missing or null and must read as "no value".

export type Json = null | boolean | number | string | Json[] | { [key: string]: Json };
export type Uid = string;
export type Gender = "Male" | "Female";
export type FilterGender = Gender | "All";
export type ThemeSetting = "system" | "light" | "dark";
export type WagePeriod = "week" | "month" | "year";
export type SortDirection = "asc" | "desc";
export type StatsPool = "league" | "topLeagues" | "squad";
export type StatsSeason = "this" | "last";
export type InterestLevel = "likely" | "uncertain" | "unlikely" | "own" | "notApplicable" | "unknown" | "noLoan";

/** The host's error object; plain-text rejections come as strings. */
export interface AppErrorObject {
  code: string;
  message: string;
}

// ---- catalog and import ----

export interface Manager {
  club_uid: string | null;
  club_name: string | null;
  manager_name: string | null;
}

export interface SnapshotInfo {
  id: string;
  sourceName: string;
  sourceSha256: string;
  gameDate: string | null;
  build: string | null;
  knownBuild: boolean | null;
  manager: Manager | null;
  players: number | null;
  clubs: number | null;
  warnings: string[];
  importedAt: string;
  schemaVersion: number | null;
  stale: boolean;
  careerId: string | null;
}

export interface Career {
  id: string;
  name: string;
  managerName: string | null;
  clubName: string | null;
  confirmed: boolean;
}

export interface Overview {
  active: SnapshotInfo | null;
  career: Career | null;
  snapshots: SnapshotInfo[];
  importing: boolean;
  autoReload: boolean;
  openLastSave: boolean;
  following: string | null;
}

export type ImportState = "running" | "ready" | "failed" | "cancelled";

export interface ImportEvent {
  jobId: string;
  state: ImportState;
  phase: string;
  done: number | null;
  total: number | null;
  fraction: number | null;
  next: number | null;
  sourceName: string | null;
  snapshotId: string | null;
  error: AppErrorObject | null;
  duplicate: boolean;
  auto: boolean;
}

/** A running CSV export: the player lines written so far and the search's total. */
export interface ExportProgress {
  lines: number;
  total: number;
}

export interface UpdateProgress {
  done: number;
  total: number | null;
}

export interface UiSettings {
  theme: ThemeSetting;
  wonderkidMaxAge: number;
  wonderkidMinPa: number;
  appIcon: "gem" | "lens";
  snapshotsKept: number;
  /** The default football for new searches; "All" belongs to a filter's gender only. */
  defaultGender: Gender;
  wagePeriod: WagePeriod;
  defaultSortField: string;
  defaultSortDirection: SortDirection;
  recruitForMyClub: boolean;
  checkForUpdates: boolean;
  showWelcome: boolean;
  whatsNewSeen: string;
  hiddenColumns: string[];
  attributeColumns: string[];
  statColumns: string[];
  currency: string;
  hideAbility: boolean;
  hideHidden: boolean;
  scoutingChosen: boolean;
}

export interface SaveFile {
  name: string;
  modified: number;
  bytes: number;
  loaded: boolean;
  cloud: boolean;
}

export interface SavesFolder {
  path: string;
  custom: boolean;
  exists: boolean;
  saves: SaveFile[];
}

export interface SnapshotStorage {
  count: number;
  bytes: number;
}

// ---- player search ----

export interface Currency {
  id: string;
  name: string;
  short: string;
  symbol: string;
  rate: number;
}

export interface FmCurrency {
  value: string;
  name: string | null;
}

export interface Sort {
  field: string;
  direction: SortDirection;
  attribute?: string | null;
  paOriginal?: boolean | null;
  stars?: boolean | null;
}

export interface RangeRule {
  key: string;
  min?: number | null;
  max?: number | null;
}

export interface PlayerFilters {
  text?: string | null;
  gender?: FilterGender | null;
  ageMin?: number | null;
  ageMax?: number | null;
  caMin?: number | null;
  caMax?: number | null;
  paMin?: number | null;
  paMax?: number | null;
  outlookMin?: number | null;
  feeMin?: number | null;
  feeMax?: number | null;
  feeKnownOnly?: boolean | null;
  freeAgentsOnly?: boolean | null;
  expiringWithinMonths?: number | null;
  positions?: string[] | null;
  positionMinRating?: number | null;
  targetClubUid?: string | null;
  excludeTargetPlayers?: boolean | null;
  includeTargetLoanedOut?: boolean | null;
  interest?: { mode: string; level: string } | null;
  fmInterestOnly?: boolean | null;
  regens?: "only" | "exclude" | null;
  wonderkids?: { maxAge: number; minPa: number } | null;
  nations?: string[] | null;
  attributes?: RangeRule[] | null;
  transferListed?: boolean | null;
  loanListed?: boolean | null;
  availability?: string | null;
  personality?: string | null;
  hasRelease?: boolean | null;
  foot?: string | null;
  role?: { id: string; minScore?: number | null } | null;
  caChange?: { months: number; min: number } | null;
  shortlistId?: string | null;
  inFmShortlist?: boolean | null;
  squad?: { clubUid: string; own?: boolean; loanedIn?: boolean; loanedOut?: boolean; team?: string | null } | null;
  approach?: ApproachOptions | null;
  statRanges?: RangeRule[] | null;
  topPerformers?: { key: string; top: number; group?: string | null; pool?: string | null } | null;
  xiFit?: { clubUid: string } | null;
  valueForMoney?: { basis: string } | null;
}

export interface ApproachOptions {
  youth: boolean;
  amateur: boolean;
  nonContract: boolean;
  preContract: boolean;
}

export interface PlayerQuery {
  filters: PlayerFilters;
  sort: Sort;
  offset: number;
  limit: number;
  attributes: string[];
  stats: string[];
}

export interface PlayerRow {
  uid: Uid;
  name: string;
  age?: number | null;
  positions?: string | null;
  clubName?: string | null;
  clubUid?: string | null;
  clubState?: "resolved" | "unresolved" | "no_registration" | null;
  nation?: string | null;
  ca?: number | null;
  pa?: number | null;
  reachablePa?: number | null;
  growthStopped?: boolean | null;
  peakCa?: number | null;
  outlookCa24?: number | null;
  fee?: number | null;
  valueEstimate?: number | null;
  wage?: number | null;
  releaseFee?: number | null;
  contractEnd?: string | null;
  /** Only in searches with the approach filter: youth, amateur, non_contract or a pre-contract value. */
  contractType?: string | null;
  caChange?: number | null;
  /** Role score, XI gain or value-for-money score, by the search. */
  roleScore?: number | null;
  leftFoot?: number | null;
  rightFoot?: number | null;
  favourite?: boolean | null;
  shortlisted?: boolean | null;
  hasNote?: boolean | null;
  inFmShortlist?: boolean | null;
  team?: string | null;
  attributes?: Record<string, number> | null;
  stats?: Record<string, { display: string | null; percentile: number | null } | null> | null;
  fmInterested?: boolean | null;
  transferInterest?: string | null;
  loanInterest?: string | null;
  injuredUntil?: string | null;
  banCount?: number | null;
  retiringOn?: string | null;
  retiringAnnounced?: boolean | null;
  futureStatus?: string | null;
  futureOfferCount?: number | null;
  futureOfferClubs?: string | null;
  futureDate?: string | null;
  onLoan?: boolean | null;
  loanParentUid?: string | null;
  loanParentName?: string | null;
  transferListed?: boolean | null;
  loanListed?: boolean | null;
  [key: string]: unknown;
}

export interface Page<Row> {
  rows: Row[];
  total: number;
  offset: number;
}

export interface QueryReply {
  snapshotId: string;
  generation: number;
  page: Page<PlayerRow>;
}

export type PlayerDetail = { uid: Uid; name: string } & Record<string, unknown>;

export interface ClubHit {
  uid: Uid;
  name: string;
  gender: string | null;
  reputation: number | null;
  players: number;
}

export interface NationCount {
  name: string;
  players: number;
}

// ---- roles, staff, interest ----

export type Record_ = Record<string, unknown>;
export interface RoleFit {
  id: string;
  role: string;
  phase: "inPossession" | "outOfPossession" | string;
  group?: string | null;
  score: number | null;
  potentialScore?: number | null;
  /** The attribute fit before the familiarity factor. */
  fit?: number | null;
  familiarity?: number | null;
}
export type PlayerRoles = { roles: RoleFit[]; projected: Record<string, number>; atPotential: boolean };
export interface SquadRoleBenchmark {
  id: string;
  best: number | null;
  bestUid: string | null;
  bestName: string | null;
  second: number | null;
  level: number | null;
  count?: number | null;
}
export type SquadBenchmarks = { clubUid: string; clubName: string | null; roles: SquadRoleBenchmark[] };
export interface OutlookRange {
  low: number;
  mid: number;
  high: number;
}
export interface OutlookFactor {
  name: string;
  effect: string;
  detail: string | null;
  multiplier?: number | null;
}
export interface Outlook {
  age: number | null;
  ca: number;
  pa: number;
  peakAge: number;
  nextYear: OutlookRange;
  atPeakAge: OutlookRange;
  factors: OutlookFactor[];
  multiplier?: number | null;
}
export type Assessment = Record_ & { state?: string | null; transfer?: string | null; loan?: string | null; reasons?: string[] | null };
export type InterestTarget = Record_ & { uid?: string; name?: string | null };
export type InterestExplanation = {
  target: InterestTarget;
  transfer: string | null;
  loan: string | null;
  assessment: Assessment;
};
export type RoleWeights = Record_ & {
  id: string;
  role?: string;
  phase?: string;
  weights?: WeightPairs | null;
  custom?: boolean | null;
};
export type StaffRoleInfo = Record_;
export type StaffJob = { code: number; label: string; count: number };
export type SimilarQuery = Record_ & { uid: Uid };
export type SimilarResult = { role: string; roleId: string; referenceScore: number | null; referenceCa: number | null; rows: Record_[] };
export type StaffQuery = { filters: Record_; sort: Record_; offset: number; limit: number };
export type StaffReply = { generation: number; page: Page<Record_> };
export type StaffDetail = Record_;
export type StaffBenchmark = { uid: Uid; name: string; job: string; score: number };

// ---- clubs and squads ----

export type SquadAnalysisQuery = { uid: Uid; formation?: string | null };
export type SquadAnalysis = Record_;
export type NeedMode = "affordable" | "wouldJoin" | "any";
export type SquadNeeds = Record_;
export type ContractsAdvice = { seasonEnd: string | null; soon: string | null; players: Record_[] };
export type TryInXi = Record_;
export type ClubQuery = {
  text?: string | null;
  gender: Gender;
  sort: string;
  ascending: boolean;
  financesOnly: boolean;
  offset: number;
  limit: number;
};
export type ClubPage = { rows: Record_[]; total: number };
export type ClubDetailQuery = Record_ & { uid: Uid };
export type ClubDetail = Record_;

// ---- statistics ----

export interface ProfileQuery {
  limit?: number | null;
  maxAge?: number | null;
  excludeSameClub?: boolean | null;
  level?: "close" | "atLeast" | null;
}
export type PlayerStats = Record_;
export type ScatterPoint = { uid: Uid; name: string; x: number; y: number };
export type SimilarStats = Record_;
export type SeasonTotals = Record_;
export type VfmPoint = { uid: Uid; name: string | null; output: number; cost: number; score: number };
export interface StatEntry {
  key: string;
  label: string;
  group: string;
  groupLabel: string;
  lowerIsBetter: boolean;
}

// ---- updates ----

export interface UpdateCheck {
  current: string;
  latest: string | null;
  newer: boolean;
  url: string | null;
  notes: string | null;
  canInstall: boolean;
}

// ---- user data ----

export type HistoryPoint = { gameDate: string; ca: number | null; pa: number | null; value: number | null; clubName: string | null };
export type Changes = { previousDate: string | null; currentDate: string | null; items: Record_[] };
export type ShortlistSummary = { id: string; name: string; count: number; kind: "favourites" | "list"; staffCount: number };
export type PlayerUserData = {
  lists: { id: string; name: string; kind: "favourites" | "list"; member: boolean; priority: number | null }[];
  note: string | null;
  noteUpdated: string | null;
};
export type MissingMember = { uid: Uid; name: string | null };
export type SavedSearch = { id: string; name: string; query: { filters: PlayerFilters; sort: Sort } };
export type SavedResults = { listId: string; added: number; count: number };
export type StaffListMembership = { id: string; name: string; kind: "favourites" | "list"; member: boolean };
export type ListTarget = { name: string; listId?: undefined } | { listId: string; name?: undefined };
export type RoleKind = "player" | "staff";
export type WeightPairs = [string, number][];
export type PngBytes = Uint8Array | ArrayBuffer | readonly number[];
