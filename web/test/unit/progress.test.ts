// The import progress estimate, the failure texts and the report text.
import assert from "node:assert/strict";
import { describe, it } from "node:test";
import type { ImportEvent } from "../../src/client/types";
import {
  elapsedText,
  emptyProgress,
  estimate,
  failureText,
  reportText,
  shownOverall,
  stepMarks,
  TOTAL_WEIGHT,
  wholePercent,
  type ProgressMemory,
} from "../../src/lib/progress";
import { importEvent } from "../harness/frame-fixtures";

const T0 = 1_800_000_000_000;

const event = (over: Partial<ImportEvent>): ImportEvent => importEvent({ phase: "players", ...over });

/** Runs the estimate over events at given seconds, sampling every 250 ms in between. */
function run(steps: [number, Partial<ImportEvent>][], until: number): ProgressMemory {
  let m = emptyProgress();
  let i = 0;
  let current = event(steps[0]![1]);
  for (let ms = 0; ms <= until * 1000; ms += 250) {
    while (i < steps.length && steps[i]![0] * 1000 <= ms) current = event(steps[i++]![1]);
    m = estimate(m, current, T0 + ms);
  }
  return m;
}

describe("import progress estimate", () => {
  it("weighs ten steps to 121", () => assert.equal(TOTAL_WEIGHT, 121));

  it("creeps from 0.35 towards 0.369 in step players and never passes 28.5 per cent", () => {
    const e = { phase: "players", fraction: 0.35, next: 0.37 };
    const early = run([[0, e]], 1);
    const late = run([[0, e]], 600);
    assert.ok(early.stepProgress > 0.35 && early.stepProgress < 0.369);
    assert.ok(Math.abs(late.stepProgress - 0.369) < 1e-6, String(late.stepProgress));
    assert.ok(late.stepProgress <= 0.369 + 1e-12);
    const limit = (5 + 80 * 0.369) / 121;
    assert.ok(late.overall <= limit + 1e-12 && limit - late.overall < 1e-6);
    assert.equal(wholePercent(late.overall), 28);
  });

  it("reads done of total as the known point", () => {
    const m = estimate(emptyProgress(), event({ done: 48_117, total: 529_281 }), T0);
    assert.ok(Math.abs(m.from - 0.0909) < 0.0001, String(m.from));
    assert.equal(m.to, m.from);
  });

  it("fills in missing counts: no total and no fraction expects the step's end", () => {
    const m = estimate(emptyProgress(), event({ phase: "writing" }), T0);
    assert.equal(m.from, 0);
    assert.equal(m.to, 1);
    const later = estimate(m, event({ phase: "writing" }), T0 + 30_000);
    assert.ok(later.stepProgress > 0.9 && later.stepProgress <= 0.95);
    // done without total keeps the remembered point of the same step
    const same = estimate(later, event({ phase: "writing", done: 5 }), T0 + 31_000);
    assert.equal(same.from, 0);
  });

  it("never pulls the figure back when steps come out of order or report less", () => {
    let m = estimate(emptyProgress(), event({ phase: "valuing", fraction: 0.5, next: 0.5 }), T0);
    const high = m.overall;
    m = estimate(m, event({ phase: "players", fraction: 0.1, next: 0.2 }), T0 + 1000);
    assert.equal(m.overall, high);
    m = estimate(m, event({ phase: "players", fraction: 0.05 }), T0 + 2000);
    assert.ok(m.overall >= high);
    assert.ok(m.stepProgress >= 0);
  });

  it("freezes on an unknown step and marks no step", () => {
    const m = run([[0, { phase: "indexing", fraction: 0.5, next: 0.6 }]], 5);
    const frozen = estimate(m, event({ phase: "mystery", fraction: 0.9 }), T0 + 60_000);
    assert.equal(frozen.overall, m.overall);
    assert.equal(stepMarks(frozen.step), null);
    assert.deepEqual(stepMarks("reading"), ["done", "done", "active", "todo", "todo", "todo", "todo", "todo", "todo", "todo"]);
  });

  it("shows 100 once ready and starts again from 0 for a new job", () => {
    const m = run([[0, { phase: "finishing", fraction: 0.5 }]], 2);
    assert.equal(wholePercent(shownOverall(m, event({ state: "ready", phase: "finished" }))), 100);
    const fresh = estimate(m, event({ jobId: "job-2", phase: "copying" }), T0 + 10_000);
    assert.equal(fresh.overall, 0);
    assert.equal(fresh.startedAt, T0 + 10_000);
  });

  it("writes the elapsed time as minutes and two-digit seconds", () => {
    assert.equal(elapsedText(75), "1:15 elapsed");
    assert.equal(elapsedText(5), "0:05 elapsed");
    assert.equal(elapsedText(600), "10:00 elapsed");
  });
});

describe("import failures", () => {
  it("explains table codes in plain words with the host's message as details", () => {
    const cases: [string, string, string, string | null, boolean][] = [
      ["NOT_A_SAVE", "bad magic", "This file isn't an FM27 saved game. Choose a .fm file from FM's games folder.", "bad magic", false],
      ["CORRUPT_SAVE", "", "This save looks damaged or incomplete. If FM was still saving, wait for it to finish and load it again.", null, true],
      ["UNSUPPORTED_BUILD", "FM 27.9 is newer than this reader", "FM 27.9 is newer than this reader", null, false],
      ["READ_FAILED", "unexpected end of block", "unexpected end of block", null, true],
    ];
    for (const [code, message, text, details, reportable] of cases) {
      assert.deepEqual(failureText({ code, message }), { text, code, details, reportable }, code);
    }
    assert.equal(failureText(null), null);
  });

  it("writes the report text with the step, the code and the message", () => {
    const m = estimate(emptyProgress(), event({ phase: "players" }), T0);
    assert.equal(
      reportText(m, { code: "READ_FAILED", message: "unexpected end of block" }),
      "Quorvane could not load a save.\nStep: Reading players and clubs\nError: READ_FAILED\nunexpected end of block\n\n" +
        "Anything else that might help (how far into the career the save is, whether other saves load):\n",
    );
    const unknown = estimate(emptyProgress(), event({ phase: "finished" }), T0);
    assert.doesNotMatch(reportText(unknown, { code: "X", message: "y" }), /Step:/);
  });
});
