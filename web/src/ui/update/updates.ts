// The page's one update controller, on the window's clock, and the hook that
// redraws a component when its state changes.
import { useSyncExternalStore } from "react";
import type { CommandClient } from "../../client";
import { UpdateController, type UpdateState } from "../../lib/update";

const controllers = new WeakMap<CommandClient, UpdateController>();

export function updatesOf(client: CommandClient): UpdateController {
  let c = controllers.get(client);
  if (!c) {
    c = new UpdateController(client, {
      now: () => Date.now(),
      setInterval: (run, ms) => window.setInterval(run, ms),
      clearInterval: (handle) => window.clearInterval(handle as number),
    });
    controllers.set(client, c);
  }
  return c;
}

export function useUpdates(client: CommandClient): [UpdateController, UpdateState] {
  const c = updatesOf(client);
  const state = useSyncExternalStore(
    (listener) => c.subscribe(listener),
    () => c.current,
  );
  return [c, state];
}
