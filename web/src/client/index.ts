// The one accessor through which screens reach the host. It decides once, when
// this script loads, whether the page runs inside the desktop shell (the shell's
// bridge global is present); in the shell it loads the shell's modules on first
// use, outside it hands out the preview client. A failed load rejects every call
// for the rest of the page's life.
import { commandMethods, type CommandClient, type Unsubscribe } from "./commands";
import type { ExportProgress, ImportEvent, UpdateProgress } from "./types";
import type { ThemeChoice } from "../shell/bridge";
import { previewClient } from "./preview";

export type { CommandClient, Unsubscribe } from "./commands";
export { errorMessage, errorCode, failure } from "./failure";

/** True when the desktop shell's bridge was present at script load. */
export const inShell: boolean =
  typeof globalThis.__QUORVANE_BRIDGE__ === "object" && globalThis.__QUORVANE_BRIDGE__ !== null;

function once<T>(load: () => Promise<T>): () => Promise<T> {
  let promise: Promise<T> | null = null;
  return () => (promise ??= load());
}

const appModule = once(() => import("../shell/app"));
const windowModules = once(() =>
  Promise.all([import("../shell/window"), import("../shell/image")]).then(([win]) => win),
);

function shellClient(): Promise<CommandClient> {
  return Promise.all([import("../shell/invoke"), import("../shell/event")]).then(([invokeMod, eventMod]) => {
    const subscribe =
      <P>(event: string) =>
      (handler: (payload: P) => void): Promise<Unsubscribe> =>
        eventMod.listen<P>(event, handler);
    return {
      ...commandMethods(invokeMod.invoke),
      onImport: subscribe<ImportEvent>("import"),
      onUpdateProgress: subscribe<UpdateProgress>("update-progress"),
      onExportProgress: subscribe<ExportProgress>("export_progress"),
      appVersion: () => appModule().then((m) => m.getVersion()),
    };
  });
}

let client: Promise<CommandClient> | null = null;

/** The page's one command client; every call returns the same promise. */
export function getClient(): Promise<CommandClient> {
  return (client ??= inShell ? shellClient() : Promise.resolve(previewClient()));
}

/** Sets the window's theme in the shell (light, dark, or null to follow the system); no-op outside it. */
export function setWindowTheme(theme: ThemeChoice): Promise<void> {
  if (!inShell) return Promise.resolve();
  return windowModules().then((m) => m.setTheme(theme));
}
