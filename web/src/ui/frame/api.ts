// What the frame hands to every section and slot: the page-wide facts, the
// refresh counter and the services. Sections read it with useFrame(); the
// section bodies and the later slots are registered in ../sections.tsx.
import { createContext, useContext, type ComponentType } from "react";
import type { CommandClient } from "../../client";
import type { Changes, Currency, ImportEvent, Overview, SnapshotInfo, UiSettings } from "../../client/types";
import type { DialogService } from "./dialogs";
import type { ToastRequest } from "./Toast";

export type Section = "players" | "squad" | "staff" | "clubs";

export interface MyClub {
  uid: string;
  name: string;
}

/** A request handed from one screen to another; a rising counter marks each new one. */
export interface Request<T> {
  value: T;
  counter: number;
}

export interface FrameApi {
  client: CommandClient;
  overview: Overview | null;
  /** The active snapshot, or null. */
  active: SnapshotInfo | null;
  myClub: MyClub | null;
  section: Section;
  showSection(section: Section): void;
  /** True while the last import event is "running". */
  importing: boolean;
  /** The last import event, until the import card is closed. */
  lastImport: ImportEvent | null;
  settings: UiSettings;
  settingsReceived: boolean;
  /** Applies the whole record at once, then sends it; a refusal shows in the top bar. */
  changeSettings(next: UiSettings, opts?: { applyTheme?: boolean }): Promise<void>;
  currency: Currency;
  /** Raised after the user's lists, favourites, notes or role weights change. */
  refresh: number;
  raiseRefresh(): void;
  /** Raised when a load the user started has finished: close the card, clear the selection. */
  manualImportReady: number;
  teams: string[];
  /** The changes since the last load for the manager's club; null while unknown, importing or without a manager. */
  changes: Changes | null;
  /** The snapshot for which the user hid the changes banner (page memory only). */
  changesHiddenFor: string | null;
  /** Hides the changes banner for the active snapshot. */
  hideChanges(): void;
  staffSearch: string | null;
  setStaffSearch(text: string | null): void;
  clubsSearch: string | null;
  setClubsSearch(text: string | null): void;
  clubFocus: Request<string> | null;
  focusClub(uid: string): void;
  shownClub: string | null;
  setShownClub(uid: string | null): void;
  compare: string[];
  addToCompare(uids: readonly string[]): void;
  setCompare(uids: string[]): void;
  /** A hand-off into the Players section (an upgrade record, for one); it switches to Players. */
  playersRequest: Request<unknown> | null;
  handToPlayers(value: unknown): void;
  /** A hand-off into My squad (e.g. open the Changes tab). */
  squadRequest: Request<unknown> | null;
  handToSquad(value: unknown): void;
  dialogs: DialogService;
  toast(t: ToastRequest): void;
  setTopError(text: string | null): void;
  fetchOverview(): Promise<Overview | null>;
  settingsOpen: boolean;
  setSettingsOpen(open: boolean): void;
  /** The load actions of the start screen, also for the settings dialog's career section. */
  loadSavedGame(): void;
  renameCareer(): void;
}

export const FrameContext = createContext<FrameApi | null>(null);

export function useFrame(): FrameApi {
  const api = useContext(FrameContext);
  if (!api) throw new Error("useFrame outside the frame");
  return api;
}

/** A section body or slot: drawn inside the frame, reading it with useFrame(). */
export type Slot = ComponentType<Record<string, never>>;

export interface FrameSlots {
  /** Main-area bodies, created afresh when the active snapshot's id changes. */
  players?: Slot;
  squad?: Slot;
  staff?: Slot;
  clubs?: Slot;
  /** The top bar's middle for Players (recruiting-for control and players search). */
  playersTopBar?: Slot;
  updateBanner?: Slot;
  updateFooter?: Slot;
  changesBanner?: Slot;
  settingsDialog?: Slot;
  welcome?: Slot;
  /** The player row menu, Try in XI and the compare dialog. */
  playerOverlays?: Slot;
}
