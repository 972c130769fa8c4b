// The preview's scripted import: a fixed list of "import" events with the
// time after the start at which each is sent, ending in "ready" for the
// preview snapshot, or in a READ_FAILED failure when the page asks for one.
import type { ImportEvent } from "../types";
import { PREVIEW_SNAPSHOT_ID } from "./world";

export interface TimedEvent {
  /** Milliseconds after the import started. */
  at: number;
  event: ImportEvent;
}

/** The players step's counts: rising by one batch a step up to the total. */
export const PLAYER_BATCH = 48_117;
export const PLAYER_TOTAL = 529_281;
/** With a failing load no event after this time is sent… */
export const FAIL_CUTOFF_MS = 6000;
/** …and the failure follows at this time. */
export const FAIL_AT_MS = 6500;
export const READY_AT_MS = 15_500;
export const FAILURE = {
  code: "READ_FAILED",
  message: "The sample save stopped reading part-way through the players.",
} as const;

type Step = Pick<ImportEvent, "phase"> & Partial<Pick<ImportEvent, "done" | "total" | "fraction" | "next">>;

/** Three decimals, so that 0.63 + 0.037 × k reads as the figure it is. */
const round3 = (v: number) => Math.round(v * 1000) / 1000;

function steps(): [number, Step][] {
  const out: [number, Step][] = [
    [0, { phase: "copying" }],
    [300, { phase: "hashing" }],
    [600, { phase: "reading" }],
    [800, { phase: "players", fraction: 0, next: 0.35 }],
    [4500, { phase: "players", fraction: 0.35, next: 0.37 }],
    [5000, { phase: "players", fraction: 0.53, next: 0.54 }],
  ];
  for (let k = 0; k <= 10; k += 1) {
    out.push([
      6000 + 250 * k,
      { phase: "players", done: Math.min(PLAYER_TOTAL, PLAYER_BATCH * (k + 1)), total: PLAYER_TOTAL, fraction: round3(0.63 + 0.037 * k) },
    ]);
  }
  out.push(
    [8800, { phase: "writing", fraction: 0, next: 0.6 }],
    [9000, { phase: "writing", fraction: 0.6, next: 1 }],
    [10_500, { phase: "staff", fraction: 0, next: 0.5 }],
    [11_500, { phase: "staff", fraction: 0.5, next: 1 }],
    [12_000, { phase: "indexing" }],
    [13_000, { phase: "valuing" }],
    [14_500, { phase: "finishing" }],
    [15_200, { phase: "committing" }],
  );
  return out;
}

function event(jobId: string, sourceName: string, step: Step, state: ImportEvent["state"] = "running"): ImportEvent {
  return {
    jobId,
    state,
    phase: step.phase,
    done: step.done ?? null,
    total: step.total ?? null,
    fraction: step.fraction ?? null,
    next: step.next ?? null,
    sourceName,
    snapshotId: null,
    error: null,
    duplicate: false,
    auto: false,
  };
}

/** Every event of one scripted import, in the order and at the times they are sent. */
export function importTimeline(jobId: string, sourceName: string, loadFails: boolean): TimedEvent[] {
  const running = steps()
    .filter(([at]) => !loadFails || at <= FAIL_CUTOFF_MS)
    .map(([at, step]) => ({ at, event: event(jobId, sourceName, step) }));
  const last = loadFails
    ? { at: FAIL_AT_MS, event: { ...event(jobId, sourceName, { phase: "players" }, "failed"), error: { ...FAILURE } } }
    : { at: READY_AT_MS, event: { ...event(jobId, sourceName, { phase: "finished" }, "ready"), snapshotId: PREVIEW_SNAPSHOT_ID } };
  return [...running, last];
}

/** The event that ends an import the user cancelled. */
export function cancelledEvent(jobId: string, sourceName: string): ImportEvent {
  return event(jobId, sourceName, { phase: "cancelled" }, "cancelled");
}

/** True when the page's address asks for a failing load (a query parameter loadFails). */
export function loadFailsIn(href: string | undefined): boolean {
  if (!href) return false;
  try {
    return new URL(href).searchParams.has("loadFails");
  } catch {
    return false;
  }
}
