// The one global the desktop shell injects before any page script (web/BRIDGE.md).
export type ThemeChoice = "light" | "dark" | null;

export interface QuorvaneBridge {
  invoke(command: string, args: Record<string, unknown>): Promise<unknown>;
  listen(event: string, handler: (payload: unknown) => void): Promise<number>;
  unlisten(event: string, id: number): Promise<void>;
  appVersion(): Promise<string>;
  setTheme(theme: ThemeChoice): Promise<void>;
}

declare global {
  // eslint-disable-next-line no-var
  var __QUORVANE_BRIDGE__: QuorvaneBridge | undefined;
}
