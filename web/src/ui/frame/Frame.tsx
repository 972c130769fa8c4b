// The page's root: top bar, banners, main area, status bar and every overlay.
// It owns the page-wide facts (overview, last import event, UI settings,
// section, display currency, the two search texts) and hands them to the
// sections through the frame context.
import { useCallback, useEffect, useMemo, useRef, useState } from "react";
import { errorCode, errorMessage, getClient, inShell, setWindowTheme, type CommandClient } from "../../client";
import type {
  Changes,
  Currency,
  FmCurrency,
  ImportEvent,
  Overview,
  SavesFolder,
  SaveFile,
  SnapshotInfo,
  UiSettings,
} from "../../client/types";
import { displayCurrency, mergeCompare } from "../../lib/currency";
import { gameDate, relativeTime } from "../../lib/dates";
import {
  setDefaultGender,
  setDefaultSort,
  setDisplayCurrency,
  setHideAbility,
  setHideHidden,
  setWagePeriod,
} from "../../lib/display";
import { emptyProgress, estimate, shownOverall, wholePercent } from "../../lib/progress";
import { saveTitle } from "../../lib/saves";
import { DEFAULT_UI_SETTINGS } from "../../client/settings";
import { RESTART_NOTICE, rememberSection, restoredSection, viewRestarted } from "../../client/restart";
import { applyTheme } from "../../lib/theme";
import { ImportCard } from "../import/ImportCard";
import { CareerBanner } from "../start/CareerBanner";
import { ScoutingChoice, type ScoutingRequest } from "../start/ScoutingChoice";
import { StaleCard } from "../start/StaleCard";
import { StartScreen } from "../start/StartScreen";
import { FrameContext, type FrameApi, type FrameSlots, type MyClub, type Request, type Section } from "./api";
import { DialogHost, dialogService, type DialogRequest } from "./dialogs";
import { AppMark } from "./marks";
import { SearchBox } from "./SearchBox";
import { Tooltips } from "../shared/Tooltips";
import { Toast, type ShownToast, type ToastRequest } from "./Toast";

const SECTIONS: { id: Section; label: string }[] = [
  { id: "players", label: "Players" },
  { id: "squad", label: "My squad" },
  { id: "staff", label: "Staff" },
  { id: "clubs", label: "Clubs" },
];

const NUDGE_DELAYS_MS = [50, 300, 1000];
const PROGRESS_REFRESH_MS = 250;

/** The host's record over the page's defaults: a missing or null key keeps its default. */
function completeSettings(reply: unknown): UiSettings {
  const out: Record<string, unknown> = { ...DEFAULT_UI_SETTINGS };
  if (reply && typeof reply === "object") {
    for (const [k, v] of Object.entries(reply as Record<string, unknown>)) {
      if (k in out && v !== null && v !== undefined) out[k] = v;
    }
  }
  return out as unknown as UiSettings;
}

function applyDisplaySettings(s: UiSettings): void {
  setWagePeriod(s.wagePeriod);
  setHideAbility(s.hideAbility === true);
  setHideHidden(s.hideHidden === true);
  setDefaultGender(s.defaultGender);
  setDefaultSort(s.defaultSortField, s.defaultSortDirection);
}

function myClubOf(active: SnapshotInfo | null): MyClub | null {
  const uid = active?.manager?.club_uid;
  if (!active || typeof uid !== "string" || !uid) return null;
  return { uid, name: active.manager?.club_name ?? "" };
}

export function Frame({ slots = {} }: { slots?: FrameSlots }) {
  const [client, setClient] = useState<CommandClient | null>(null);
  useEffect(() => {
    getClient().then(setClient, () => undefined);
  }, []);
  if (!client) return null;
  return <FrameWith client={client} slots={slots} />;
}

function FrameWith({ client, slots }: { client: CommandClient; slots: FrameSlots }) {
  const [overview, setOverview] = useState<Overview | null>(null);
  const [lastEvent, setLastEvent] = useState<ImportEvent | null>(null);
  const [settings, setSettings] = useState<UiSettings>(() => ({ ...DEFAULT_UI_SETTINGS }));
  const [settingsReceived, setSettingsReceived] = useState(false);
  // After the view's restart, the section the user was on.
  const [section, setSection] = useState<Section>(() => restoredSection(SECTIONS.map((s) => s.id)) ?? "players");
  const [staffSearch, setStaffSearch] = useState<string | null>(null);
  const [clubsSearch, setClubsSearch] = useState<string | null>(null);
  const [currencies, setCurrencies] = useState<Currency[]>([]);
  const [fmCurrency, setFmCurrency] = useState<FmCurrency | null>(null);
  const [savesFolder, setSavesFolder] = useState<SavesFolder | null>(null);
  const [topError, setTopError] = useState<string | null>(null);
  const [toast, setToast] = useState<ShownToast | null>(null);
  const [settingsOpen, setSettingsOpen] = useState(false);
  const [scouting, setScouting] = useState<ScoutingRequest | null>(null);
  const [refresh, setRefresh] = useState(0);
  const [manualImportReady, setManualImportReady] = useState(0);
  // A load the user started has ended ready and its overview is on its way:
  // the card stays until the overview shows the new snapshot.
  const [awaitingOverview, setAwaitingOverview] = useState<string | null>(null);
  const [compare, setCompare] = useState<string[]>([]);
  const [clubFocus, setClubFocus] = useState<Request<string> | null>(null);
  const [shownClub, setShownClub] = useState<string | null>(null);
  const [playersRequest, setPlayersRequest] = useState<Request<unknown> | null>(null);
  const [squadRequest, setSquadRequest] = useState<Request<unknown> | null>(null);
  const [dialog, setDialog] = useState<DialogRequest | null>(null);
  const [teams, setTeams] = useState<string[]>([]);
  const [changes, setChanges] = useState<Changes | null>(null);
  const [changesHiddenFor, setChangesHiddenFor] = useState<string | null>(null);
  const [, setTick] = useState(0);

  const active = overview?.active ?? null;
  const activeId = active?.id ?? null;
  const myClub = myClubOf(active);
  const importing = lastEvent?.state === "running";
  const stale = active?.stale === true;

  // ---- latest values for callbacks that outlive a render ----
  const settingsRef = useRef(settings);
  settingsRef.current = settings;
  const activeIdRef = useRef(activeId);
  activeIdRef.current = activeId;
  const dialogRef = useRef(dialog);
  dialogRef.current = dialog;
  const overviewSeq = useRef(0);
  const toastSeq = useRef(0);
  const mainRef = useRef<HTMLElement>(null);

  const showToast = useCallback((t: ToastRequest) => setToast({ ...t, id: ++toastSeq.current }), []);
  const dismissToast = useCallback((id: number) => setToast((t) => (t && t.id === id ? null : t)), []);

  const nudge = useCallback(() => {
    const main = mainRef.current;
    if (!main) return;
    // Makes the web view repaint the main area; harmless where it is not needed.
    main.style.opacity = "0.999";
    requestAnimationFrame(() => requestAnimationFrame(() => (main.style.opacity = "")));
  }, []);

  const fetchOverview = useCallback(async (): Promise<Overview | null> => {
    const seq = ++overviewSeq.current;
    try {
      const reply = await client.overview();
      if (seq !== overviewSeq.current) return reply;
      setOverview(reply && typeof reply === "object" ? reply : null);
      for (const ms of NUDGE_DELAYS_MS) window.setTimeout(nudge, ms);
      return reply;
    } catch {
      return null;
    }
  }, [client, nudge]);

  const fetchSavesFolder = useCallback(() => {
    client.savesFolder().then(
      (f) => setSavesFolder(f && typeof f === "object" ? f : null),
      () => setSavesFolder(null),
    );
  }, [client]);

  // ---- settings ----
  const receiveSettings = useCallback((s: UiSettings) => {
    applyDisplaySettings(s);
    setSettings(s);
    setSettingsReceived(true);
    applyTheme(s.theme, setWindowTheme);
  }, []);

  const changeSettings = useCallback(
    async (next: UiSettings, opts: { applyTheme?: boolean } = {}) => {
      const prev = settingsRef.current;
      const record = completeSettings(next);
      settingsRef.current = record;
      applyDisplaySettings(record);
      setSettings(record);
      if (opts.applyTheme || record.theme !== prev.theme) applyTheme(record.theme, setWindowTheme);
      try {
        await client.setUiSettings(record);
      } catch (err) {
        setTopError(errorMessage(err, "Settings could not be saved"));
      }
    },
    [client],
  );

  // ---- start-up, once per page load ----
  const started = useRef(false);
  useEffect(() => {
    if (started.current) return;
    started.current = true;
    client.uiSettings().then(
      (s) => receiveSettings(completeSettings(s)),
      () => undefined,
    );
    void fetchOverview();
    if (viewRestarted) showToast({ text: RESTART_NOTICE });
  }, [client, fetchOverview, receiveSettings, showToast]);
  useEffect(() => rememberSection(section), [section]);

  // Import events: the handler reads the latest frame through a ref.
  const onImportRef = useRef<(e: ImportEvent) => void>(() => undefined);
  onImportRef.current = (event: ImportEvent) => {
    if (!event || typeof event !== "object") return;
    setLastEvent(event);
    const source = event.sourceName || "your save";
    if (event.state === "ready") {
      if (!event.auto) {
        setManualImportReady((n) => n + 1);
        setAwaitingOverview(event.jobId);
      }
      void fetchOverview().then(() => {
        if (!event.auto) setAwaitingOverview((id) => (id === event.jobId ? null : id));
        if (event.auto && !event.duplicate) showToast({ text: `Updated from ${event.sourceName || "your save"}` });
      });
    } else if (event.state === "failed" && event.auto) {
      showToast({
        bad: true,
        text: `Could not update from ${source}: ${event.error?.message || "unknown error"}. Quorvane will try again after your next save.`,
      });
    }
  };
  useEffect(() => {
    let gone = false;
    let stop: (() => void) | null = null;
    client.onImport((e) => onImportRef.current(e)).then(
      (unsubscribe) => {
        if (gone) unsubscribe();
        else stop = unsubscribe;
      },
      () => undefined,
    );
    return () => {
      gone = true;
      stop?.();
    };
  }, [client]);

  // Repaint nudge on focus and visibility changes while an overview is present.
  const haveOverview = overview !== null;
  useEffect(() => {
    if (!haveOverview) return;
    window.addEventListener("focus", nudge);
    document.addEventListener("visibilitychange", nudge);
    return () => {
      window.removeEventListener("focus", nudge);
      document.removeEventListener("visibilitychange", nudge);
    };
  }, [haveOverview, nudge]);

  // ---- what depends on the active snapshot ----
  useEffect(() => {
    setCurrencies([]);
    if (!activeId) return;
    client.currencies().then(
      (list) => activeIdRef.current === activeId && setCurrencies(Array.isArray(list) ? list : []),
      () => activeIdRef.current === activeId && setCurrencies([]),
    );
  }, [client, activeId]);

  useEffect(() => {
    setFmCurrency(null);
    if (!activeId) return;
    client.fmCurrency().then(
      (fm) => activeIdRef.current === activeId && setFmCurrency(fm && typeof fm === "object" ? fm : null),
      () => activeIdRef.current === activeId && setFmCurrency(null),
    );
  }, [client, activeId, settingsOpen]);

  const clubUid = myClub?.uid ?? null;
  useEffect(() => {
    setTeams([]);
    if (!activeId || !clubUid) return;
    client.squadTeams(clubUid).then(
      (t) => activeIdRef.current === activeId && setTeams(Array.isArray(t) ? t : []),
      () => undefined,
    );
  }, [client, activeId, clubUid]);

  // The changes since the last load: asked afresh for each snapshot, club and
  // import state, never while an import runs; a reply for another club or
  // snapshot than the current one is dropped.
  const changesSeq = useRef(0);
  useEffect(() => {
    const seq = ++changesSeq.current;
    setChanges(null);
    if (!activeId || !clubUid || importing) return;
    client.changesSinceLastLoad(clubUid).then(
      (c) => seq === changesSeq.current && setChanges(c && typeof c === "object" ? c : null),
      () => undefined,
    );
  }, [client, activeId, clubUid, importing]);

  useEffect(() => {
    if (overview && !overview.active) fetchSavesFolder();
  }, [overview, fetchSavesFolder]);

  // My squad without a manager falls back to Players.
  useEffect(() => {
    if (section === "squad" && active && !myClub) setSection("players");
  }, [section, active, myClub]);

  // While an import runs the figure refreshes even without new events.
  useEffect(() => {
    if (!importing) return;
    const timer = window.setInterval(() => setTick((n) => n + 1), PROGRESS_REFRESH_MS);
    return () => window.clearInterval(timer);
  }, [importing]);

  // The progress memory: one per page, moved on at every display refresh.
  const memory = useRef(emptyProgress());
  if (lastEvent) memory.current = estimate(memory.current, lastEvent, Date.now());
  const overall = shownOverall(memory.current, lastEvent);

  const currency = displayCurrency(currencies, settings.currency, fmCurrency);
  setDisplayCurrency(currency);

  // ---- save loading ----
  const gate = useCallback(
    (saveName: string | null, goLabel: string, run: () => void) => {
      const s = settingsRef.current;
      if (!settingsReceived || s.scoutingChosen === true) run();
      else setScouting({ saveName, goLabel, run });
    },
    [settingsReceived],
  );

  const chooseAndImport = useCallback(() => {
    setTopError(null);
    client.chooseAndImport().catch((err) => setTopError(errorMessage(err, "The save could not be loaded")));
  }, [client]);

  const reload = useCallback(
    async (id: string) => {
      setTopError(null);
      try {
        await client.reloadSnapshot(id);
      } catch (err) {
        if (errorCode(err) === "MISSING") chooseAndImport();
        else setTopError(errorMessage(err, "The save could not be loaded again"));
      }
    },
    [client, chooseAndImport],
  );

  const loadSavedGame = useCallback(() => gate(null, "Choose save", chooseAndImport), [gate, chooseAndImport]);

  const openSnapshot = useCallback(
    (s: SnapshotInfo) =>
      gate(saveTitle(s.sourceName), "Open save", async () => {
        try {
          await client.selectSnapshot(s.id);
        } catch (err) {
          setTopError(errorMessage(err, "That save could not be opened"));
          return;
        }
        await fetchOverview();
        if (s.stale === true) await reload(s.id);
      }),
    [gate, client, fetchOverview, reload],
  );

  const loadFolderSave = useCallback(
    (save: SaveFile) =>
      gate(saveTitle(save.name), "Load save", async () => {
        setTopError(null);
        try {
          await client.importFromFolder(save.name, save.cloud === true);
        } catch (err) {
          setTopError(errorMessage(err, "The save could not be loaded"));
          fetchSavesFolder();
        }
      }),
    [gate, client, fetchSavesFolder],
  );

  const chooseScouting = useCallback(
    async (hideAbility: boolean, hideHidden: boolean) => {
      const request = scouting;
      setScouting(null);
      if (!request) return;
      await changeSettings({ ...settingsRef.current, hideAbility, hideHidden, scoutingChosen: true });
      request.run();
    },
    [scouting, changeSettings],
  );

  const dialogs = useMemo(() => dialogService(setDialog, () => dialogRef.current), []);

  const renameCareer = useCallback(async () => {
    const career = overview?.career;
    const name = await dialogs.prompt({
      title: "Rename career",
      message: "Lists and notes are kept per career, so other games never mix with this one.",
      label: "Career name",
      initial: career?.name ?? "",
      maxLength: 120,
    });
    if (!name) return;
    try {
      await client.renameCareer(name);
    } catch (err) {
      showToast({ bad: true, text: errorMessage(err, "The career could not be renamed") });
      return;
    }
    await fetchOverview();
  }, [overview, dialogs, client, fetchOverview, showToast]);

  const confirmCareer = useCallback(async () => {
    try {
      await client.confirmCareer();
    } catch {
      return;
    }
    await fetchOverview();
  }, [client, fetchOverview]);

  const switchSave = useCallback(async () => {
    try {
      await client.closeSave();
    } catch {
      return;
    }
    await fetchOverview();
  }, [client, fetchOverview]);

  const cancelImport = useCallback(() => {
    client.cancelImport().catch(() => undefined);
  }, [client]);

  const shownSection: Section = section === "squad" && !myClub ? "players" : section;

  const api: FrameApi = {
    client,
    overview,
    active,
    myClub,
    section: shownSection,
    showSection: setSection,
    importing,
    lastImport: lastEvent,
    settings,
    settingsReceived,
    changeSettings,
    currency,
    refresh,
    raiseRefresh: () => setRefresh((n) => n + 1),
    manualImportReady,
    teams,
    changes,
    changesHiddenFor,
    hideChanges: () => setChangesHiddenFor(activeIdRef.current),
    staffSearch,
    setStaffSearch,
    clubsSearch,
    setClubsSearch,
    clubFocus,
    focusClub: (uid) => setClubFocus((r) => ({ value: uid, counter: (r?.counter ?? 0) + 1 })),
    shownClub,
    setShownClub,
    compare,
    addToCompare: (uids) => setCompare((c) => mergeCompare(c, uids)),
    setCompare,
    playersRequest,
    handToPlayers: (value) => {
      setPlayersRequest((r) => ({ value, counter: (r?.counter ?? 0) + 1 }));
      setSection("players");
    },
    squadRequest,
    handToSquad: (value) => {
      setSquadRequest((r) => ({ value, counter: (r?.counter ?? 0) + 1 }));
      setSection("squad");
    },
    dialogs,
    toast: showToast,
    setTopError,
    fetchOverview,
    settingsOpen,
    setSettingsOpen,
    loadSavedGame,
    renameCareer: () => void renameCareer(),
  };

  const sectionsShown = active !== null && !stale;
  const showCard =
    lastEvent !== null && lastEvent.auto !== true && (lastEvent.state !== "ready" || awaitingOverview === lastEvent.jobId);
  const S = slots;

  return (
    <FrameContext.Provider value={api}>
      <div className="frame">
        <header className="top-bar">
          <div className="brand">
            <AppMark icon={settings.appIcon} />
            <span className="brand-name">Quorvane</span>
            <span className="brand-tag">For FM27</span>
          </div>
          {sectionsShown ? (
            <nav className="sections" aria-label="Sections">
              {SECTIONS.filter((s) => s.id !== "squad" || myClub).map((s) => (
                <button
                  key={s.id}
                  type="button"
                  className="section-button"
                  aria-current={shownSection === s.id ? "page" : undefined}
                  onClick={() => setSection(s.id)}
                >
                  {s.label}
                </button>
              ))}
            </nav>
          ) : null}
          <div className="top-middle">
            {sectionsShown ? (
              <TopMiddle section={shownSection} api={api} PlayersTopBar={S.playersTopBar} />
            ) : null}
          </div>
          <div className="top-actions">
            {active?.gameDate ? (
              <span className="game-date" title="The in-game date of this save">
                {gameDate(active.gameDate)}
              </span>
            ) : null}
            <button
              type="button"
              className="btn btn-icon top-settings"
              aria-label="Settings"
              title="Settings"
              onClick={() => setSettingsOpen(true)}
            >
              <GearIcon />
            </button>
            <button type="button" className="btn top-load" disabled={importing} onClick={loadSavedGame}>
              Load saved game
            </button>
          </div>
        </header>
        {S.updateBanner ? <S.updateBanner /> : null}
        {active && S.changesBanner ? <S.changesBanner /> : null}
        {overview?.career && overview.career.confirmed !== true && active && !stale ? (
          <CareerBanner career={overview.career} onRename={() => void renameCareer()} onConfirm={() => void confirmCareer()} />
        ) : null}
        <main className="main-area" ref={mainRef}>
          <MainArea
            overview={overview}
            section={shownSection}
            slots={S}
            savesFolder={savesFolder}
            importing={importing}
            onLoad={loadSavedGame}
            onOpenSnapshot={openSnapshot}
            onLoadFolderSave={loadFolderSave}
            onReload={(id) => void reload(id)}
          />
        </main>
        {active ? (
          <StatusBar
            active={active}
            overview={overview!}
            importing={importing}
            autoImport={importing && lastEvent?.auto === true}
            percent={wholePercent(overall)}
            UpdateFooter={S.updateFooter}
            onSwitch={() => void switchSave()}
            onCancel={cancelImport}
            onAutoUpdate={() => setSettingsOpen(true)}
          />
        ) : null}
      </div>
      {S.playerOverlays ? <S.playerOverlays /> : null}
      {dialog ? <DialogHost key={dialogKey(dialog)} request={dialog} /> : null}
      {settingsOpen && S.settingsDialog ? <S.settingsDialog /> : null}
      {/* Drawn apart from the top bar, so that neither ever takes its room. */}
      {topError || toast ? (
        <div className="notices">
          {topError ? (
            <div className="toast toast-bad top-error" role="alert">
              <span className="toast-text">{topError}</span>
              <button type="button" className="btn btn-ghost btn-small" aria-label="Dismiss" onClick={() => setTopError(null)}>
                ✕
              </button>
            </div>
          ) : null}
          {toast ? <Toast toast={toast} onDone={dismissToast} /> : null}
        </div>
      ) : null}
      {scouting ? (
        <ScoutingChoice
          request={scouting}
          onCancel={() => setScouting(null)}
          onChoose={(a, h) => void chooseScouting(a, h)}
        />
      ) : null}
      {S.welcome ? <S.welcome /> : null}
      {showCard ? (
        <ImportCard
          event={lastEvent!}
          memory={memory.current}
          overall={overall}
          now={Date.now()}
          onCancel={cancelImport}
          onClose={() => setLastEvent(null)}
          onReport={(details) => client.reportProblem(details).catch(() => undefined)}
        />
      ) : null}
      <Tooltips />
    </FrameContext.Provider>
  );
}

const dialogKeys = new WeakMap<DialogRequest, number>();
let nextDialogKey = 0;
function dialogKey(r: DialogRequest): number {
  let k = dialogKeys.get(r);
  if (k === undefined) dialogKeys.set(r, (k = ++nextDialogKey));
  return k;
}

function GearIcon() {
  return (
    <svg width="18" height="18" viewBox="0 0 24 24" aria-hidden="true">
      <circle cx="12" cy="12" r="3.2" fill="none" stroke="currentColor" strokeWidth="2" />
      <path
        d="M12 2.5v3M12 18.5v3M2.5 12h3M18.5 12h3M5.3 5.3l2.1 2.1M16.6 16.6l2.1 2.1M5.3 18.7l2.1-2.1M16.6 7.4l2.1-2.1"
        stroke="currentColor"
        strokeWidth="2"
        strokeLinecap="round"
      />
    </svg>
  );
}

function TopMiddle({ section, api, PlayersTopBar }: { section: Section; api: FrameApi; PlayersTopBar?: FrameSlots["playersTopBar"] }) {
  if (section === "staff") {
    return (
      <SearchBox
        label="Search staff by name or club"
        placeholder="Search staff or clubs, accents optional"
        value={api.staffSearch}
        onSearch={api.setStaffSearch}
      />
    );
  }
  if (section === "clubs") {
    const club = api.myClub;
    return (
      <>
        {club ? (
          <button
            type="button"
            className="btn my-club"
            title="Open your club"
            aria-pressed={api.shownClub === club.uid}
            onClick={() => api.focusClub(club.uid)}
          >
            {club.name || "My club"}
          </button>
        ) : null}
        <SearchBox
          label="Search clubs"
          placeholder="Search clubs, accents optional"
          value={api.clubsSearch}
          onSearch={api.setClubsSearch}
        />
      </>
    );
  }
  if (section === "players" && PlayersTopBar) return <PlayersTopBar />;
  return null;
}

interface MainProps {
  overview: Overview | null;
  section: Section;
  slots: FrameSlots;
  savesFolder: SavesFolder | null;
  importing: boolean;
  onLoad(): void;
  onOpenSnapshot(s: SnapshotInfo): void;
  onLoadFolderSave(s: SaveFile): void;
  onReload(id: string): void;
}

const SECTION_LABELS: Record<Section, string> = { players: "Players", squad: "My squad", staff: "Staff", clubs: "Clubs" };

function MainArea(p: MainProps) {
  const active = p.overview?.active ?? null;
  if (active?.stale === true) {
    return (
      <StaleCard
        active={active}
        updating={p.overview?.following != null && p.overview.autoReload === true}
        importing={p.importing}
        onReload={() => p.onReload(active.id)}
      />
    );
  }
  if (active) {
    const Body = p.slots[p.section];
    // Staff and Clubs start afresh for each snapshot; the Players workspace is kept by its own state.
    const key = p.section === "staff" || p.section === "clubs" ? `${p.section}:${active.id}` : p.section;
    return (
      <section key={key} className="section-body" data-section={p.section} aria-label={SECTION_LABELS[p.section]}>
        {Body ? <Body /> : null}
      </section>
    );
  }
  if (p.overview) {
    return (
      <StartScreen
        overview={p.overview}
        savesFolder={p.savesFolder}
        importing={p.importing}
        onLoad={p.onLoad}
        onOpenSnapshot={p.onOpenSnapshot}
        onLoadFolderSave={p.onLoadFolderSave}
      />
    );
  }
  return null;
}

interface StatusProps {
  active: SnapshotInfo;
  overview: Overview;
  importing: boolean;
  autoImport: boolean;
  percent: number;
  UpdateFooter?: FrameSlots["updateFooter"];
  onSwitch(): void;
  onCancel(): void;
  onAutoUpdate(): void;
}

function StatusBar(p: StatusProps) {
  const a = p.active;
  const checked = a.knownBuild === true;
  const since = relativeTime(a.importedAt);
  const following = p.overview.following;
  const autoOn = p.overview.autoReload === true;
  return (
    <footer className="status-bar">
      <span className="status-source" title={`Imported ${a.importedAt ?? ""}`}>
        {saveTitle(a.sourceName)}
      </span>
      <button type="button" className="link" disabled={p.importing} onClick={p.onSwitch}>
        Switch save
      </button>
      <span
        className={checked ? "status-build" : "status-build status-warn"}
        title={
          checked
            ? "An FM build Quorvane has been checked against"
            : "Quorvane hasn't been checked against this FM update yet. Most things read fine, but if a figure looks wrong, check for a Quorvane update."
        }
      >
        FM build {a.build || "unknown"}
        {checked ? "" : ", not yet checked"}
      </span>
      {p.UpdateFooter ? <p.UpdateFooter /> : null}
      {inShell ? null : <span className="status-preview">Preview data</span>}
      <span className="status-gap" />
      {p.autoImport ? (
        <span className="status-updating">
          <span className="pulse-dot" aria-hidden="true" /> Updating from save… {p.percent}%{" "}
          <button type="button" className="link" onClick={p.onCancel}>
            Cancel
          </button>
        </span>
      ) : !p.importing ? (
        <span className="status-last" title={`Quorvane last read ${a.sourceName ?? ""} ${since}`}>
          Last loaded {since}
        </span>
      ) : null}
      {following ? (
        <button
          type="button"
          className="link status-auto"
          title={
            autoOn
              ? `Re-reads ${following} each time you save in Football Manager. Change in Settings.`
              : "Auto-update is off. Turn it on in Settings."
          }
          onClick={p.onAutoUpdate}
        >
          <span className={autoOn ? "auto-dot auto-dot-on" : "auto-dot"} aria-hidden="true" />
          Auto-update {autoOn ? "on" : "off"}
        </button>
      ) : null}
    </footer>
  );
}
