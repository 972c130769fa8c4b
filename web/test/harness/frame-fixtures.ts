// Replies for frame tests: overviews, snapshots, saves and import events built
// over the command examples, and a wait for a condition seen from Node.
import type { ImportEvent, Overview, SaveFile, SnapshotInfo } from "../../src/client/types";
import type { Page } from "playwright-core";
import { example } from "./command-table";
import { greetingSettled } from "./fake-bridge";

export function exampleOverview(): Overview {
  return structuredClone(example("overview").reply) as Overview;
}

export function snapshot(over: Partial<SnapshotInfo> = {}): SnapshotInfo {
  return { ...exampleOverview().active!, ...over };
}

/** The example overview with `active` (and its snapshot list) replaced. */
export function overviewWith(active: SnapshotInfo | null, over: Partial<Overview> = {}): Overview {
  const o = exampleOverview();
  return { ...o, active, career: active ? o.career : null, snapshots: active ? [active] : [], ...over };
}

export function saveFile(over: Partial<SaveFile> = {}): SaveFile {
  return { name: "Career.fm", modified: 1_810_000_000, bytes: 73_400_320, loaded: false, cloud: false, ...over };
}

export function importEvent(over: Partial<ImportEvent> = {}): ImportEvent {
  return {
    jobId: "job-1",
    state: "running",
    phase: "copying",
    done: null,
    total: null,
    fraction: null,
    next: null,
    sourceName: "Career.fm",
    snapshotId: null,
    error: null,
    duplicate: false,
    auto: false,
    ...over,
  };
}

/** The example settings with the greeting settled (see greetingSettled), then `over`. */
export function settingsWith(over: Record<string, unknown>, version = "1.5.3"): Record<string, unknown> {
  return { ...(example("ui_settings").reply as Record<string, unknown>), ...greetingSettled(version), ...over };
}

/** Waits (in real time) until `check` holds. */
export async function until(check: () => boolean, what = "condition", ms = 5000): Promise<void> {
  const end = Date.now() + ms;
  while (!check()) {
    if (Date.now() > end) throw new Error(`timed out waiting for ${what}`);
    await new Promise((r) => setTimeout(r, 20));
  }
}

/** Stops the page's clock from flowing: from now on only the test moves it. */
export async function pauseClock(page: Page): Promise<void> {
  const now = await page.evaluate(() => Date.now());
  await page.clock.pauseAt(now + 1000);
}
