// The theme: the root element's data-theme (none follows the system), kept in
// browser storage so the next start paints in it at once, and in the shell the
// window's own appearance. Storage errors and shell failures are ignored.
import type { ThemeSetting } from "../client/types";

export const THEME_KEY = "quorvane.theme";

export function isTheme(v: unknown): v is ThemeSetting {
  return v === "system" || v === "light" || v === "dark";
}

export function storedTheme(): ThemeSetting | null {
  try {
    const v = globalThis.localStorage?.getItem(THEME_KEY);
    return isTheme(v) ? v : null;
  } catch {
    return null;
  }
}

function setRootTheme(theme: ThemeSetting): void {
  const root = document.documentElement;
  if (theme === "light" || theme === "dark") root.setAttribute("data-theme", theme);
  else root.removeAttribute("data-theme");
}

/** Before the first paint: a stored "light" or "dark" is set on the root element. */
export function applyStoredTheme(): void {
  const theme = storedTheme();
  if (theme === "light" || theme === "dark") setRootTheme(theme);
}

/** Applies a chosen theme to the page, the storage key and (through `setWindow`) the window. */
export function applyTheme(theme: ThemeSetting, setWindow: (t: "light" | "dark" | null) => Promise<void>): void {
  const t: ThemeSetting = isTheme(theme) ? theme : "system";
  setRootTheme(t);
  try {
    globalThis.localStorage?.setItem(THEME_KEY, t);
  } catch {
    // Storage is a convenience for the next start only.
  }
  try {
    setWindow(t === "system" ? null : t).catch(() => undefined);
  } catch {
    // The window keeps its appearance.
  }
}
