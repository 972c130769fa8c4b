// The page loaded again after the web view's process ended. The shell marks
// that load with a query ("?restarted=1"); the page reads the mark once, when
// this script loads, and takes it out of the address so that no later load
// repeats it. The section the user was on is kept in the tab's session
// storage, which outlives the web process, and read back only on such a load:
// a normal start still opens on Players.
import { inShell } from "./index";

const MARK = "restarted";
const SECTION_KEY = "quorvane.view.section";

export const RESTART_NOTICE = "The view stopped unexpectedly and was restarted.";

function readMark(): boolean {
  if (!inShell || typeof location === "undefined") return false;
  const url = new URL(location.href);
  if (!url.searchParams.has(MARK)) return false;
  url.searchParams.delete(MARK);
  try {
    history.replaceState(history.state, "", url.pathname + url.search + url.hash);
  } catch {
    // the address keeps the mark; nothing reads it again
  }
  return true;
}

/** True when this page load follows the end of the view's process. */
export const viewRestarted: boolean = readMark();

/** Keeps the current section for a load after a restart; storage errors are ignored. */
export function rememberSection(section: string): void {
  if (!inShell) return;  // only the shell restarts the view
  try {
    globalThis.sessionStorage?.setItem(SECTION_KEY, section);
  } catch {
    // no storage: a restart opens on Players
  }
}

/** The section kept before the restart, when this load follows one and it is one of `allowed`. */
export function restoredSection<S extends string>(allowed: readonly S[]): S | null {
  if (!viewRestarted) return null;
  try {
    const kept = globalThis.sessionStorage?.getItem(SECTION_KEY);
    return kept && (allowed as readonly string[]).includes(kept) ? (kept as S) : null;
  } catch {
    return null;
  }
}
