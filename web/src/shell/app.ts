// Shell module: application information.
import type { QuorvaneBridge } from "./bridge";

function bridge(): QuorvaneBridge {
  const b = globalThis.__QUORVANE_BRIDGE__;
  if (!b) throw new Error("The desktop shell's bridge is not present");
  return b;
}

/** The running application's version text, e.g. "1.5.3". */
export function getVersion(): Promise<string> {
  return bridge().appVersion();
}
