// The client outside the desktop shell: the same methods as the shell's
// client, answered from the preview world in page memory. Imports and updates
// play scripted events over time; nothing outlives the page.
import { commandMethods, type CommandClient, type Unsubscribe } from "./commands";
import type { ExportProgress, ImportEvent, UpdateProgress } from "./types";
import { emptyReply } from "./preview/empty";
import { replyFor } from "./preview/replies";
import {
  answer,
  createState,
  folderSave,
  INSTALL_FAILURE,
  NOT_ANSWERED,
  PREVIEW_SOURCE,
  PREVIEW_VERSION,
  timeStamp,
  UPDATE_STEP_MS,
  UPDATE_STEPS,
  UPDATE_TOTAL_BYTES,
  type PreviewState,
} from "./preview/session";
import { cancelledEvent, importTimeline, loadFailsIn } from "./preview/timeline";
import { errorObject, PreviewError } from "./preview/userData";
import { PREVIEW_SNAPSHOT_ID } from "./preview/world";

export { PREVIEW_SNAPSHOT_ID };

/** How long a player search takes in the preview, so that loading states show. */
export const SEARCH_DELAY_MS = 60;
/** The job id of the first scripted import. */
export const FIRST_JOB_ID = "mock";

export interface Timers {
  setTimeout(run: () => void, ms: number): unknown;
  clearTimeout(id: unknown): void;
}

export interface PreviewOptions {
  /** Whether the scripted import fails; by default read from the page's address. */
  loadFails?: boolean;
  timers?: Timers;
  now?: () => Date;
  /** Where the problem report goes: the browser console's information line by default. */
  log?: (text: string) => void;
}

const browserTimers: Timers = {
  setTimeout: (run, ms) => globalThis.setTimeout(run, ms),
  clearTimeout: (id) => globalThis.clearTimeout(id as ReturnType<typeof setTimeout>),
};

/** A set of event handlers with subscriptions that end for good. */
class Channel<P> {
  private handlers = new Set<(payload: P) => void>();

  subscribe = (handler: (payload: P) => void): Promise<Unsubscribe> => {
    // A handler subscribed twice gets its own entry each time.
    const entry = (payload: P) => handler(payload);
    this.handlers.add(entry);
    return Promise.resolve(() => {
      this.handlers.delete(entry);
    });
  };

  send(payload: P): void {
    for (const h of [...this.handlers]) h(structuredClone(payload));
  }
}

/** A reply as the host would send it: a copy, so the page can't reach into the world. */
function copied<R>(value: unknown): R {
  return (value === undefined ? null : structuredClone(value)) as R;
}

export function previewClient(options: PreviewOptions = {}): CommandClient {
  const timers = options.timers ?? browserTimers;
  const now = options.now ?? (() => new Date());
  const loadFails = options.loadFails ?? loadFailsIn(globalThis.location?.href);
  const log = options.log ?? ((text: string) => console.info(text));
  const state: PreviewState = createState(now());
  const imports = new Channel<ImportEvent>();
  const updates = new Channel<UpdateProgress>();
  const exports = new Channel<ExportProgress>();
  let importTimers: unknown[] = [];
  let importSource = PREVIEW_SOURCE;

  function startImport(sourceName: string): string {
    if (state.importing !== null) throw new PreviewError("BUSY", "A save is already loading");
    state.imports += 1;
    const jobId = state.imports === 1 ? FIRST_JOB_ID : `${FIRST_JOB_ID}-${state.imports}`;
    state.importing = jobId;
    importSource = sourceName;
    importTimers = importTimeline(jobId, sourceName, loadFails).map(({ at, event }) =>
      timers.setTimeout(() => {
        if (event.state !== "running") {
          state.importing = null;
          importTimers = [];
          if (event.state === "ready") {
            state.active = true;
            state.importedAt = timeStamp(now());
          }
        }
        imports.send(event);
      }, at),
    );
    return jobId;
  }

  function cancelImport(): boolean {
    const jobId = state.importing;
    if (jobId === null) return false;
    for (const id of importTimers) timers.clearTimeout(id);
    importTimers = [];
    // The last event comes after the reply, as the host's does once the worker has stopped.
    timers.setTimeout(() => {
      state.importing = null;
      imports.send(cancelledEvent(jobId, importSource));
    }, 0);
    return true;
  }

  function download(): Promise<null> {
    return new Promise((resolve) => {
      for (let k = 0; k <= UPDATE_STEPS; k += 1) {
        timers.setTimeout(() => {
          updates.send({ done: (UPDATE_TOTAL_BYTES / UPDATE_STEPS) * k, total: UPDATE_TOTAL_BYTES });
          if (k === UPDATE_STEPS) resolve(null);
        }, UPDATE_STEP_MS * k);
      }
    });
  }

  function delayed<R>(ms: number, run: () => R): Promise<R> {
    return new Promise((resolve, reject) => {
      timers.setTimeout(() => {
        try {
          resolve(run());
        } catch (e) {
          reject(errorObject(e));
        }
      }, ms);
    });
  }

  /** One command: the preview's own answer, else the reply modules', else the empty form. */
  function reply(command: string, args: Record<string, unknown>): unknown {
    switch (command) {
      case "choose_and_import":
        return startImport(PREVIEW_SOURCE);
      case "import_from_folder":
        return startImport(folderSave(args.name, args.cloud));
      case "reload_snapshot":
        if (args.id !== PREVIEW_SNAPSHOT_ID) throw new PreviewError("NOT_FOUND", "Unknown snapshot");
        return startImport(PREVIEW_SOURCE);
      case "cancel_import":
        return cancelImport();
      case "install_update":
        throw new PreviewError(INSTALL_FAILURE.code, INSTALL_FAILURE.message);
      case "report_problem":
        log(`Quorvane problem report (preview, not sent):\n${String(args.details ?? "")}`);
        return null;
    }
    const own = answer(state, command, args, now());
    if (own !== NOT_ANSWERED) return own;
    const other = replyFor(state.world, command, args);
    return other !== undefined ? other : emptyReply(command, args);
  }

  const invoke = <R>(command: string, args: Record<string, unknown>): Promise<R> => {
    if (command === "download_update") return download() as Promise<R>;
    if (command === "query_players") return delayed(SEARCH_DELAY_MS, () => copied<R>(reply(command, args)));
    try {
      return Promise.resolve(copied<R>(reply(command, args)));
    } catch (e) {
      return Promise.reject(errorObject(e));
    }
  };

  return {
    ...commandMethods(invoke),
    onImport: imports.subscribe,
    onUpdateProgress: updates.subscribe,
    onExportProgress: exports.subscribe,
    appVersion: () => Promise.resolve(PREVIEW_VERSION),
  };
}
