// The import progress figure: one smooth, never-retreating estimate over the
// weighted steps of an import, computed from the progress memory, the latest
// "import" event and the time. Pure: the caller keeps the memory between calls.
import type { AppErrorObject, ImportEvent } from "../client/types";

export interface ImportStep {
  key: string;
  label: string;
  weight: number;
}

export const IMPORT_STEPS: readonly ImportStep[] = Object.freeze([
  { key: "copying", label: "Copying save", weight: 2 },
  { key: "hashing", label: "Checking file identity", weight: 2 },
  { key: "reading", label: "Opening save", weight: 1 },
  { key: "players", label: "Reading players and clubs", weight: 80 },
  { key: "writing", label: "Writing snapshot", weight: 8 },
  { key: "staff", label: "Reading staff", weight: 2 },
  { key: "indexing", label: "Indexing", weight: 9 },
  { key: "valuing", label: "Estimating values", weight: 12 },
  { key: "finishing", label: "Finishing up", weight: 4 },
  { key: "committing", label: "Saving to library", weight: 1 },
]);

export const TOTAL_WEIGHT = IMPORT_STEPS.reduce((sum, s) => sum + s.weight, 0);

export interface ProgressMemory {
  jobId: string | null;
  /** Times in milliseconds since 1970. */
  startedAt: number;
  step: string;
  changedAt: number;
  from: number;
  to: number;
  stepProgress: number;
  overall: number;
}

export function emptyProgress(): ProgressMemory {
  return { jobId: null, startedAt: 0, step: "", changedAt: 0, from: 0, to: 0, stepProgress: 0, overall: 0 };
}

const given = (v: unknown): v is number => typeof v === "number" && Number.isFinite(v);

export function stepIndex(key: string | null | undefined): number {
  return IMPORT_STEPS.findIndex((s) => s.key === key);
}

/** The memory after looking at `event` at time `now`; the memory passed in is not changed. */
export function estimate(memory: ProgressMemory, event: ImportEvent, now: number): ProgressMemory {
  let m: ProgressMemory = { ...memory };
  const jobId = typeof event.jobId === "string" ? event.jobId : "";
  if (m.jobId !== jobId) m = { ...emptyProgress(), jobId, startedAt: now, changedAt: now };

  const phase = typeof event.phase === "string" ? event.phase : "";
  const fraction = given(event.fraction) ? event.fraction : null;
  const total = given(event.total) ? event.total : null;
  const sameStep = phase === m.step;
  let known: number;
  if (fraction !== null) known = fraction;
  else if (total !== null && total !== 0) known = (given(event.done) ? event.done : 0) / total;
  else if (sameStep) known = m.from;
  else known = 0;
  let expected: number;
  if (given(event.next)) expected = event.next;
  else if (fraction === null && total === null) expected = 1;
  else expected = known;

  if (!sameStep) {
    m.step = phase;
    m.stepProgress = 0;
    // A new step starts its own creep; the old step's clock would make it jump.
    m.changedAt = now;
  }
  if (known !== m.from || expected !== m.to) {
    m.from = known;
    m.to = expected;
    m.changedAt = now;
  }

  const i = stepIndex(m.step);
  if (i >= 0) {
    const step = IMPORT_STEPS[i]!;
    const t = Math.max(0, (now - m.changedAt) / 1000);
    const span = m.to - m.from;
    const tau = Math.max(1.5, step.weight * span);
    const gain = span * 0.95 * (1 - Math.exp((-1.5 * t) / tau));
    m.stepProgress = Math.min(1, Math.max(m.stepProgress, m.from + Math.max(0, gain)));
    const before = IMPORT_STEPS.slice(0, i).reduce((sum, s) => sum + s.weight, 0);
    m.overall = Math.max(m.overall, (before + step.weight * m.stepProgress) / TOTAL_WEIGHT);
  }
  return m;
}

/** The overall fraction to show: 1 once ready, else the remembered estimate. */
export function shownOverall(memory: ProgressMemory, event: ImportEvent | null): number {
  if (event?.state === "ready") return 1;
  return memory.overall;
}

/** Whole per cent, rounded down: 0.2859 shows 28. */
export function wholePercent(fraction: number): number {
  return Math.floor(Math.min(1, Math.max(0, fraction)) * 100 + 1e-9);
}

export function elapsedSeconds(memory: ProgressMemory, now: number): number {
  return Math.max(0, Math.floor((now - memory.startedAt) / 1000));
}

/** 75 seconds read "1:15 elapsed". */
export function elapsedText(seconds: number): string {
  const s = Math.max(0, Math.floor(seconds));
  return `${Math.floor(s / 60)}:${String(s % 60).padStart(2, "0")} elapsed`;
}

export type StepMark = "done" | "active" | "todo";

/** Each step's mark; with an unknown current step no step is marked. */
export function stepMarks(current: string): StepMark[] | null {
  const i = stepIndex(current);
  if (i < 0) return null;
  return IMPORT_STEPS.map((_, j) => (j < i ? "done" : j === i ? "active" : "todo"));
}

// ---- failures ----

const ERROR_TEXTS: Readonly<Record<string, string>> = Object.freeze({
  NOT_A_SAVE: "This file isn't an FM27 saved game. Choose a .fm file from FM's games folder.",
  CORRUPT_SAVE: "This save looks damaged or incomplete. If FM was still saving, wait for it to finish and load it again.",
  RUNTIME_MISSING: "Quorvane's save reader is missing from the app. Reinstall Quorvane from the download page.",
});

/** The save, not the program, is at fault: no problem report is offered. */
const UNREPORTED_CODES = new Set(["NOT_A_SAVE", "UNSUPPORTED_BUILD"]);

export interface FailureText {
  text: string;
  code: string;
  /** The host's message, when the text came from the table and the host gave one. */
  details: string | null;
  reportable: boolean;
}

export function failureText(error: AppErrorObject | null | undefined): FailureText | null {
  if (!error || typeof error !== "object") return null;
  const code = typeof error.code === "string" ? error.code : "";
  const message = typeof error.message === "string" ? error.message : "";
  const table = ERROR_TEXTS[code];
  return {
    text: table ?? message,
    code,
    details: table && message.trim() ? message : null,
    reportable: !UNREPORTED_CODES.has(code),
  };
}

/** The details of a problem report; the host adds the version and the machine. */
export function reportText(memory: ProgressMemory, error: AppErrorObject): string {
  const step = IMPORT_STEPS[stepIndex(memory.step)];
  return [
    "Quorvane could not load a save.",
    ...(step ? [`Step: ${step.label}`] : []),
    `Error: ${error.code ?? ""}`,
    error.message ?? "",
    "",
    "Anything else that might help (how far into the career the save is, whether other saves load):",
    "",
  ].join("\n");
}
