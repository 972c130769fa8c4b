// Shell module: listen to a host event and stop listening.
import type { QuorvaneBridge } from "./bridge";

function bridge(): QuorvaneBridge {
  const b = globalThis.__QUORVANE_BRIDGE__;
  if (!b) throw new Error("The desktop shell's bridge is not present");
  return b;
}

export type Unlisten = () => void;

/** Calls handler with each payload of the named event, in the order the host emits them. */
export async function listen<T = unknown>(event: string, handler: (payload: T) => void): Promise<Unlisten> {
  const b = bridge();
  const id = await b.listen(event, handler as (payload: unknown) => void);
  let active = true;
  return () => {
    if (!active) return;
    active = false;
    void b.unlisten(event, id).catch(() => undefined);
  };
}
