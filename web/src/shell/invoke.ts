// Shell module: invoke a host command. Loaded by the command client on first use.
import type { QuorvaneBridge } from "./bridge";

function bridge(): QuorvaneBridge {
  const b = globalThis.__QUORVANE_BRIDGE__;
  if (!b) throw new Error("The desktop shell's bridge is not present");
  return b;
}

/** Resolves with the command's reply; rejects with the error object or the shell's plain text. */
export function invoke<T = unknown>(command: string, args: Record<string, unknown> = {}): Promise<T> {
  return bridge().invoke(command, args) as Promise<T>;
}
