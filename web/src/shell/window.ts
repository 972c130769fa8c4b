// Shell module: the current window. Loaded together with the image module.
import type { QuorvaneBridge, ThemeChoice } from "./bridge";

function bridge(): QuorvaneBridge {
  const b = globalThis.__QUORVANE_BRIDGE__;
  if (!b) throw new Error("The desktop shell's bridge is not present");
  return b;
}

/** Sets the window's theme: light, dark, or null to follow the system again. */
export function setTheme(theme: ThemeChoice): Promise<void> {
  return bridge().setTheme(theme);
}
