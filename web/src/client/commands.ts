// The 78 command methods of the client: each turns its parameters into the one
// argument object of its host command (named in snake_case), with the fill-ins
// the host expects. Shared by the shell client and tests; DOM-free.
import type * as T from "./types";

export type Invoke = <R>(command: string, args: Record<string, unknown>) => Promise<R>;

/** `changesSinceLastLoad` → `changes_since_last_load`. */
export function commandName(method: string): string {
  return method.replace(/[A-Z]/g, (c) => `_${c.toLowerCase()}`);
}

/** Picture bytes as the plain JSON array of byte values the host reads. */
export function byteArray(png: T.PngBytes): number[] {
  if (Array.isArray(png)) return (png as readonly number[]).map((b) => Number(b) & 0xff);
  const view = png instanceof Uint8Array ? png : new Uint8Array(png as ArrayBuffer);
  return Array.from(view);
}

const orNull = <V>(v: V | null | undefined): V | null => (v === undefined ? null : v);

/** Builds the command methods over one invoke function. */
export function commandMethods(invoke: Invoke) {
  const c =
    <R>(method: string) =>
    (args: Record<string, unknown> = {}) =>
      invoke<R>(commandName(method), args);

  return {
    overview: () => c<T.Overview>("overview")(),
    chooseAndImport: () => c<string | null>("chooseAndImport")(),
    cancelImport: () => c<boolean>("cancelImport")(),
    selectSnapshot: (id: string) => c<null>("selectSnapshot")({ id }),
    queryPlayers: (query: T.PlayerQuery, generation: number) => c<T.QueryReply>("queryPlayers")({ query, generation }),
    playerStats: (uid: T.Uid, pool: T.StatsPool, keys?: string[] | null, season?: T.StatsSeason | null) =>
      c<T.PlayerStats | null>("playerStats")({ uid, pool, keys: orNull(keys), season: season ?? "this" }),
    statsScatter: (uid: T.Uid, pool: T.StatsPool, x: string, y: string, season?: T.StatsSeason | null) =>
      c<T.ScatterPoint[]>("statsScatter")({ uid, pool, x, y, season: season ?? "this" }),
    similarStats: (uid: T.Uid, keys?: string[] | null, profile?: T.ProfileQuery | null) =>
      c<T.SimilarStats[]>("similarStats")({ uid, keys: orNull(keys), profile: orNull(profile) }),
    seasonTotals: (uid: T.Uid) => c<[T.StatsSeason, T.SeasonTotals][]>("seasonTotals")({ uid }),
    statCatalogue: () => c<T.StatEntry[]>("statCatalogue")(),
    getPlayer: (uid: T.Uid) => c<T.PlayerDetail>("getPlayer")({ uid }),
    searchClubs: (text: string) => c<T.ClubHit[]>("searchClubs")({ text }),
    nations: () => c<T.NationCount[]>("nations")(),
    playerRoles: (uid: T.Uid) => c<T.PlayerRoles>("playerRoles")({ uid }),
    squadBenchmarks: (clubUid: T.Uid) => c<T.SquadBenchmarks>("squadBenchmarks")({ clubUid }),
    playerHistory: (uid: T.Uid) => c<T.HistoryPoint[]>("playerHistory")({ uid }),
    playerOutlook: (uid: T.Uid) => c<T.Outlook | null>("playerOutlook")({ uid }),
    staffInterest: (uid: T.Uid, clubUid: T.Uid) => c<T.Assessment>("staffInterest")({ uid, clubUid }),
    exportFmShortlist: (listId: string) => c<string>("exportFmShortlist")({ listId }),
    currencies: () => c<T.Currency[]>("currencies")(),
    fmCurrency: () => c<T.FmCurrency | null>("fmCurrency")(),
    squadAnalysis: (query: T.SquadAnalysisQuery) => c<T.SquadAnalysis>("squadAnalysis")({ query }),
    squadNeeds: (uid: T.Uid, formation: string | null | undefined, mode: T.NeedMode) =>
      c<T.SquadNeeds>("squadNeeds")({ uid, formation: orNull(formation), mode }),
    squadContracts: (uid: T.Uid, formation: string | null | undefined, everyone: boolean) =>
      c<T.ContractsAdvice>("squadContracts")({ uid, formation: orNull(formation), everyone }),
    changesSinceLastLoad: (uid: T.Uid) => c<T.Changes>("changesSinceLastLoad")({ uid }),
    tryInXi: (club: T.Uid, player: T.Uid, formation?: string | null) =>
      c<T.TryInXi>("tryInXi")({ club, player, formation: orNull(formation) }),
    vfmPoints: (query: T.PlayerQuery) => c<T.VfmPoint[]>("vfmPoints")({ query }),
    checkForUpdate: () => c<T.UpdateCheck>("checkForUpdate")(),
    downloadUpdate: () => c<null>("downloadUpdate")(),
    installUpdate: () => c<null>("installUpdate")(),
    openUpdate: (url: string) => c<null>("openUpdate")({ url }),
    reportProblem: (details: string) => c<null>("reportProblem")({ details }),
    roleCatalogue: () => c<T.RoleWeights[]>("roleCatalogue")(),
    similarPlayers: (query: T.SimilarQuery) => c<T.SimilarResult>("similarPlayers")({ query }),
    squadTeams: (clubUid: T.Uid) => c<string[]>("squadTeams")({ clubUid }),
    listClubs: (query: T.ClubQuery) => c<T.ClubPage>("listClubs")({ query }),
    clubDetail: (query: T.ClubDetailQuery) => c<T.ClubDetail>("clubDetail")({ query }),
    clubProfile: (uid: T.Uid) => c<T.InterestTarget>("clubProfile")({ uid }),
    explainInterest: (uid: T.Uid, targetUid: T.Uid) =>
      c<T.InterestExplanation>("explainInterest")({ uid, targetUid }),
    setAutoReload: (enabled: boolean) => c<null>("setAutoReload")({ enabled }),
    setOpenLastSave: (enabled: boolean) => c<null>("setOpenLastSave")({ enabled }),
    closeSave: () => c<null>("closeSave")(),
    reloadSnapshot: (id: string) => c<string>("reloadSnapshot")({ id }),
    uiSettings: () => c<T.UiSettings>("uiSettings")(),
    setUiSettings: (settings: T.UiSettings) => c<null>("setUiSettings")({ settings }),
    setRoleWeights: (kind: T.RoleKind, roleId: string, weights?: T.WeightPairs | null) =>
      c<null>("setRoleWeights")({ kind, roleId, weights: orNull(weights) }),
    savesFolder: () => c<T.SavesFolder>("savesFolder")(),
    chooseSavesFolder: () => c<T.SavesFolder | null>("chooseSavesFolder")(),
    resetSavesFolder: () => c<T.SavesFolder>("resetSavesFolder")(),
    importFromFolder: (name: string, cloud?: boolean | null) =>
      c<string>("importFromFolder")({ name, cloud: cloud ?? false }),
    resetRoleWeights: () => c<null>("resetRoleWeights")(),
    snapshotStorage: () => c<T.SnapshotStorage>("snapshotStorage")(),
    renameCareer: (name: string) => c<null>("renameCareer")({ name }),
    confirmCareer: () => c<null>("confirmCareer")(),
    listShortlists: () => c<T.ShortlistSummary[]>("listShortlists")(),
    createShortlist: (name: string) => c<string>("createShortlist")({ name }),
    renameShortlist: (id: string, name: string) => c<null>("renameShortlist")({ id, name }),
    deleteShortlist: (id: string) => c<null>("deleteShortlist")({ id }),
    setShortlistMember: (listId: string, uid: T.Uid, member: boolean, priority?: number | null) =>
      c<number | null>("setShortlistMember")({ listId, uid, member, priority: orNull(priority) }),
    playerUserData: (uid: T.Uid) => c<T.PlayerUserData>("playerUserData")({ uid }),
    setPlayerNote: (uid: T.Uid, note: string) => c<null>("setPlayerNote")({ uid, note }),
    shortlistMissing: (listId: string) => c<T.MissingMember[]>("shortlistMissing")({ listId }),
    listSavedSearches: () => c<T.SavedSearch[]>("listSavedSearches")(),
    saveSearch: (name: string, query: { filters: T.PlayerFilters; sort: T.Sort }) =>
      c<string>("saveSearch")({ name, query }),
    deleteSavedSearch: (id: string) => c<null>("deleteSavedSearch")({ id }),
    exportCsv: (query: T.PlayerQuery) => c<number | null>("exportCsv")({ query }),
    saveImage: (name: string, png: T.PngBytes) => c<boolean>("saveImage")({ name, png: byteArray(png) }),
    copyImage: (png: T.PngBytes) => c<null>("copyImage")({ png: byteArray(png) }),
    toggleFavourite: (uid: T.Uid) => c<boolean>("toggleFavourite")({ uid }),
    saveResultsAsList: (query: T.PlayerQuery, target: T.ListTarget) =>
      c<T.SavedResults>("saveResultsAsList")({ query, name: orNull(target.name), listId: orNull(target.listId) }),
    staffRoles: () => c<T.StaffRoleInfo[]>("staffRoles")(),
    personalityLabels: () => c<string[]>("personalityLabels")(),
    staffJobs: () => c<T.StaffJob[]>("staffJobs")(),
    queryStaff: (query: T.StaffQuery, generation: number) => c<T.StaffReply>("queryStaff")({ query, generation }),
    getStaff: (uid: T.Uid) => c<T.StaffDetail>("getStaff")({ uid }),
    staffBenchmark: (role: string, clubUid: T.Uid) =>
      c<T.StaffBenchmark | null>("staffBenchmark")({ role, clubUid }),
    staffLists: (uid: T.Uid) => c<T.StaffListMembership[]>("staffLists")({ uid }),
    setStaffMember: (listId: string, uid: T.Uid, member: boolean) =>
      c<null>("setStaffMember")({ listId, uid, member }),
  };
}

export type CommandMethods = ReturnType<typeof commandMethods>;
export type CommandMethodName = keyof CommandMethods;

export type Unsubscribe = () => void;

/** The command client: the 78 command methods, the event subscriptions and the version. */
export interface CommandClient extends CommandMethods {
  onImport(handler: (event: T.ImportEvent) => void): Promise<Unsubscribe>;
  onUpdateProgress(handler: (progress: T.UpdateProgress) => void): Promise<Unsubscribe>;
  onExportProgress(handler: (progress: T.ExportProgress) => void): Promise<Unsubscribe>;
  appVersion(): Promise<string>;
}
