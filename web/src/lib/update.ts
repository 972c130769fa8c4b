// The page's side of self-update: when to ask the host for a newer version,
// the download, install and restart it drives, and the texts of the banner,
// the status-bar control, the panel and the Settings row. One controller per
// page; the clock and the host's commands are handed in, so the whole schedule
// runs under a test's clock.
import { errorCode, errorMessage, type Unsubscribe } from "../client";
import type { UpdateCheck, UpdateProgress } from "../client/types";

/** Automatic checks are at least this far apart. */
export const CHECK_SPACING_MS = 900_000;
/** The automatic timer's period while checks are allowed. */
export const CHECK_PERIOD_MS = 21_600_000;
/** The panel's width and its distance from the window's left edge. */
export const PANEL_WIDTH = 372;
const PANEL_MARGIN = 12;
const PANEL_RIGHT_ROOM = 392;
const PANEL_OFFSET = 8;

export type UpdatePhase = "idle" | "downloading" | "ready" | "installing" | "error";

export interface UpdateState {
  reply: UpdateCheck | null;
  checking: boolean;
  phase: UpdatePhase;
  progress: UpdateProgress | null;
  error: string | null;
  installWhenPossible: boolean;
  /** Time of the last successful check, by the injected clock. */
  lastCheckAt: number | null;
  /** The result message of the last "Check now". */
  checkMessage: string | null;
  /** The latest version the user hid the banner for, for this page's life. */
  hiddenVersion: string | null;
  panelOpen: boolean;
  /** True while an import runs, as the page last heard it. */
  importing: boolean;
}

/** The host commands the controller drives. */
export interface UpdateHost {
  checkForUpdate(): Promise<UpdateCheck>;
  downloadUpdate(): Promise<unknown>;
  installUpdate(): Promise<unknown>;
  openUpdate(url: string): Promise<unknown>;
  onUpdateProgress(handler: (progress: UpdateProgress) => void): Promise<Unsubscribe>;
}

export interface Clock {
  now(): number;
  setInterval(run: () => void, ms: number): unknown;
  clearInterval(handle: unknown): void;
}

/** What allows automatic checks and what the build rule watches. */
export interface UpdateConditions {
  /** The setting checkForUpdates is on and the settings have arrived from the host. */
  allowed: boolean;
  importing: boolean;
  /** The active snapshot's build (null without one) and whether this version knows it. */
  build: string | null;
  knownBuild: boolean | null;
}

const INITIAL: UpdateState = {
  reply: null,
  checking: false,
  phase: "idle",
  progress: null,
  error: null,
  installWhenPossible: false,
  lastCheckAt: null,
  checkMessage: null,
  hiddenVersion: null,
  panelOpen: false,
  importing: false,
};

const text = (v: unknown): string | null => (typeof v === "string" && v ? v : null);

/** A reply with every field read safely: a missing or odd field reads as no value. */
export function readCheck(reply: unknown): UpdateCheck | null {
  if (!reply || typeof reply !== "object") return null;
  const r = reply as Record<string, unknown>;
  return {
    current: text(r.current) ?? "",
    latest: text(r.latest),
    newer: r.newer === true,
    url: text(r.url),
    notes: text(r.notes),
    canInstall: r.canInstall === true,
  };
}

export class UpdateController {
  private state: UpdateState = INITIAL;
  private listeners = new Set<() => void>();
  private timer: unknown = null;
  private allowed = false;
  private build: string | null | undefined = undefined;

  constructor(
    private readonly host: UpdateHost,
    private readonly clock: Clock,
  ) {}

  get current(): UpdateState {
    return this.state;
  }

  subscribe(listener: () => void): () => void {
    this.listeners.add(listener);
    return () => this.listeners.delete(listener);
  }

  private set(change: Partial<UpdateState>): void {
    this.state = { ...this.state, ...change };
    for (const l of [...this.listeners]) l();
  }

  /** The frame's facts: the setting, the active snapshot's build and the import. */
  setConditions(c: UpdateConditions): void {
    const wasImporting = this.state.importing;
    if (c.importing !== wasImporting) this.set({ importing: c.importing });

    if (c.allowed && !this.allowed) {
      this.allowed = true;
      this.build = c.build;
      this.timer = this.clock.setInterval(() => void this.autoCheck(), CHECK_PERIOD_MS);
      void this.autoCheck();
    } else if (!c.allowed && this.allowed) {
      this.allowed = false;
      this.clock.clearInterval(this.timer);
      this.timer = null;
    } else if (c.allowed && c.build !== this.build) {
      // A save from a game update this version doesn't know may need a newer version.
      this.build = c.build;
      if (c.knownBuild === false) void this.autoCheck();
    }
    if (!c.allowed) this.build = c.build;

    if (wasImporting && !c.importing) void this.installIfPossible();
  }

  /** Stops the timer; the controller is not used afterwards. */
  dispose(): void {
    this.clock.clearInterval(this.timer);
    this.timer = null;
    this.allowed = false;
    this.listeners.clear();
  }

  private async autoCheck(): Promise<void> {
    if (!this.allowed) return;
    const last = this.state.lastCheckAt;
    if (last !== null && this.clock.now() - last < CHECK_SPACING_MS) return;
    await this.check();
  }

  /**
   * One check: refused while one runs or while a download or install is under
   * way. Resolves to the reply, null when the host could not answer, or
   * undefined when refused.
   */
  async check(): Promise<UpdateCheck | null | undefined> {
    const s = this.state;
    if (s.checking || (s.phase !== "idle" && s.phase !== "error")) return undefined;
    this.set({ checking: true });
    try {
      const reply = readCheck(await this.host.checkForUpdate());
      if (!reply) {
        this.set({ checking: false });
        return null;
      }
      this.set({ checking: false, reply, lastCheckAt: this.clock.now() });
      return reply;
    } catch {
      this.set({ checking: false });
      return null;
    }
  }

  /** "Check now" in Settings: a check whatever the setting, with its message. */
  async checkNow(): Promise<void> {
    const reply = await this.check();
    if (reply === undefined) return;
    this.set({ checkMessage: checkMessage(reply) });
  }

  /** Download, then install once no import runs. Only when the host can install. */
  async startUpdate(): Promise<void> {
    if (this.state.reply?.canInstall !== true) return;
    if (this.state.phase !== "idle" && this.state.phase !== "error") return;
    this.set({ error: null, progress: null, phase: "downloading" });
    let stop: Unsubscribe | null = null;
    try {
      stop = await this.host.onUpdateProgress((p) => {
        if (this.state.phase === "downloading") this.set({ progress: readProgress(p) });
      });
    } catch {
      // The download still runs; it only shows no figure.
    }
    try {
      await this.host.downloadUpdate();
      this.set({ phase: "ready", installWhenPossible: true });
    } catch (err) {
      this.set({ phase: "error", error: errorMessage(err, "The update could not be downloaded") });
    } finally {
      stop?.();
    }
    // Not awaited: a successful install never answers.
    void this.installIfPossible();
  }

  private async installIfPossible(): Promise<void> {
    const s = this.state;
    if (s.phase !== "ready" || !s.installWhenPossible || s.importing) return;
    this.set({ installWhenPossible: false, phase: "installing" });
    try {
      // On success the host restarts the application and never answers.
      await this.host.installUpdate();
    } catch (err) {
      if (errorCode(err) === "UPDATE_BUSY") {
        // An import started meanwhile: retried when it ends.
        this.set({ phase: "ready", installWhenPossible: true });
      } else {
        this.set({ phase: "error", error: errorMessage(err, "The update could not be installed") });
      }
    }
  }

  /** Opens the download page through the host; failures are ignored. */
  openDownload(): void {
    const url = this.state.reply?.url;
    if (!url) return;
    this.host.openUpdate(url).catch(() => undefined);
  }

  hideBanner(): void {
    this.set({ hiddenVersion: this.state.reply?.latest ?? null });
  }

  openPanel(): void {
    if (!this.state.panelOpen) this.set({ panelOpen: true });
  }

  closePanel(): void {
    if (this.state.panelOpen) this.set({ panelOpen: false });
  }

  togglePanel(): void {
    this.set({ panelOpen: !this.state.panelOpen });
  }
}

function readProgress(p: unknown): UpdateProgress | null {
  if (!p || typeof p !== "object") return null;
  const r = p as Record<string, unknown>;
  const done = typeof r.done === "number" && Number.isFinite(r.done) ? r.done : 0;
  const total = typeof r.total === "number" && Number.isFinite(r.total) && r.total > 0 ? r.total : null;
  return { done, total };
}

// ---- what the screens show ----

/** The message of a "Check now": null is a check that got no answer. */
export function checkMessage(reply: UpdateCheck | null): string {
  if (!reply) return "Couldn't reach the Quorvane website. Try again later.";
  if (reply.latest === null) return `You have Quorvane ${reply.current}. The new-version check isn't set up in this build.`;
  if (reply.newer) return `Quorvane ${reply.latest} is out (you have ${reply.current}).`;
  return `You have the newest version, ${reply.current}.`;
}

/** A newer version is known or something is under way. */
export function updateAnnounced(s: UpdateState): boolean {
  return s.reply?.newer === true || s.phase !== "idle";
}

export function bannerShown(s: UpdateState): boolean {
  const r = s.reply;
  return r?.newer === true && s.phase === "idle" && r.latest !== s.hiddenVersion;
}

/** The status-bar control's text, or null while it is absent. */
export function controlText(s: UpdateState): string | null {
  if (!updateAnnounced(s)) return null;
  const latest = s.reply?.latest ?? "";
  switch (s.phase) {
    case "downloading":
      return `Downloading Quorvane ${latest}…`;
    case "ready":
    case "installing":
      return `Quorvane ${latest} ready to install`;
    case "error":
      return "Update didn’t finish";
    default:
      return `Quorvane ${latest} is out: update`;
  }
}

const megabytes = (bytes: number) => Math.round(bytes / 1_000_000);

/** The download line and the bar's fill (0 to 1). */
export function downloadShown(p: UpdateProgress | null): { text: string; fill: number } {
  if (!p || p.total === null || !(p.total > 0)) return { text: "Downloading…", fill: 0.05 };
  return {
    text: `Downloading ${megabytes(p.done)} of ${megabytes(p.total)} MB`,
    fill: Math.min(1, Math.max(0, p.done / p.total)),
  };
}

/** The panel's left edge: at the control's left edge minus 8, inside the window. */
export function panelLeft(controlLeft: number | null, windowWidth: number): number {
  const right = windowWidth - PANEL_RIGHT_ROOM;
  const wanted = controlLeft === null ? right : controlLeft - PANEL_OFFSET;
  return Math.max(PANEL_MARGIN, Math.min(wanted, right));
}
