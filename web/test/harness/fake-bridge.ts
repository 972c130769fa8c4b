// The fake host bridge: the surface of web/BRIDGE.md, installed before any page
// script. Every invoke reaches the test in Node, is checked against the command
// table of testing/ipc/ and answered from the command's example reply, from a
// per-test handler, or held until the test releases it.
import type { Page } from "playwright-core";
import { checkCall, example } from "./command-table";

export type Rejection = { code: string; message: string } | string;
export type Answer = { ok: true; value: unknown } | { ok: false, error: Rejection };
export type Handler = (args: Record<string, unknown>) => unknown | Promise<unknown>;

export interface Call {
  command: string;
  args: Record<string, unknown>;
}

/** Thrown by a handler to reject the call with this value, unchanged. */
export class Reject {
  constructor(readonly error: Rejection) {}
}

export interface Held {
  call: Call;
  resolve(value?: unknown): void;
  reject(error: Rejection): void;
}

const INSTALL = `(() => {
  const listeners = new Map();
  let nextId = 1;
  window.__qvFakeEmit = (event, payload) => {
    for (const [id, l] of [...listeners]) if (l.event === event && listeners.has(id)) l.handler(payload);
  };
  const unwrap = (answer) => (answer.ok ? answer.value : Promise.reject(answer.error));
  window.__QUORVANE_BRIDGE__ = Object.freeze({
    // Arguments cross as JSON, as they do in the shell: undefined values drop out.
    invoke: (command, args) => window.__qvFakeInvoke(command, JSON.parse(JSON.stringify(args ?? {}))).then(unwrap),
    listen: (event, handler) => {
      const id = nextId++;
      listeners.set(id, { event, handler });
      return window.__qvFakeListen(event, id).then(() => id);
    },
    unlisten: (event, id) => {
      listeners.delete(id);
      return window.__qvFakeUnlisten(event, id);
    },
    appVersion: () => window.__qvFakeVersion(),
    setTheme: (theme) => window.__qvFakeTheme(theme),
  });
})();`;

/**
 * The greeting already settled: other screens' tests start with the welcome
 * off and the bridge's version seen, so no greeting shows and none is stored.
 * The welcome's own tests ask for the settings they need.
 */
export function greetingSettled(version: string): Record<string, unknown> {
  return { showWelcome: false, whatsNewSeen: version };
}

export class FakeBridge {
  readonly calls: Call[] = [];
  readonly themeCalls: (string | null)[] = [];
  versionCalls = 0;
  readonly listening: { event: string; id: number; active: boolean }[] = [];
  version = "1.5.3";
  private handlers = new Map<string, Handler>();
  private holding = new Set<string>();
  readonly held: Held[] = [];
  private page: Page | null = null;

  /** Installs the bridge in the page; call before the first navigation. */
  async install(page: Page): Promise<void> {
    this.page = page;
    await page.exposeFunction("__qvFakeInvoke", (command: string, args: Record<string, unknown>) =>
      this.invoke(command, args),
    );
    await page.exposeFunction("__qvFakeListen", (event: string, id: number) => {
      this.listening.push({ event, id, active: true });
    });
    await page.exposeFunction("__qvFakeUnlisten", (event: string, id: number) => {
      const l = this.listening.find((x) => x.event === event && x.id === id);
      if (l) l.active = false;
    });
    await page.exposeFunction("__qvFakeVersion", () => {
      this.versionCalls++;
      return this.version;
    });
    await page.exposeFunction("__qvFakeTheme", (theme: string | null) => {
      this.themeCalls.push(theme);
    });
    await page.addInitScript(INSTALL);
  }

  /** Answers `command` with this handler's value (or a Reject it throws or returns). */
  on(command: string, handler: Handler): this {
    this.handlers.set(command, handler);
    return this;
  }

  /** Rejects `command` with this error object or plain string. */
  reject(command: string, error: Rejection): this {
    return this.on(command, () => new Reject(error));
  }

  /** Holds every later call of `command` until the test releases it through `held`. */
  hold(command: string): this {
    this.holding.add(command);
    return this;
  }

  callsOf(command: string): Call[] {
    return this.calls.filter((c) => c.command === command);
  }

  /** Emits a host event ("import", "update-progress") to the page's listeners. */
  async emit(event: string, payload: unknown): Promise<void> {
    await this.page!.evaluate(([e, p]) => (window as unknown as { __qvFakeEmit(e: string, p: unknown): void }).__qvFakeEmit(e, p), [
      event,
      payload,
    ] as const);
  }

  /** The command's example reply; the UI settings with the greeting settled. */
  private defaultReply(command: string): unknown {
    const reply = example(command).reply;
    if (command !== "ui_settings") return reply;
    return { ...(reply as Record<string, unknown>), ...greetingSettled(this.version) };
  }

  private async invoke(command: string, args: Record<string, unknown>): Promise<Answer> {
    this.calls.push({ command, args });
    const refused = checkCall(command, args);
    if (refused) return { ok: false, error: refused };
    if (this.holding.has(command)) {
      return new Promise<Answer>((resolve) => {
        this.held.push({
          call: { command, args },
          resolve: (value = this.defaultReply(command)) => resolve({ ok: true, value }),
          reject: (error) => resolve({ ok: false, error }),
        });
      });
    }
    const handler = this.handlers.get(command);
    try {
      const value = handler ? await handler(args) : this.defaultReply(command);
      if (value instanceof Reject) return { ok: false, error: value.error };
      return { ok: true, value: value === undefined ? null : value };
    } catch (err) {
      if (err instanceof Reject) return { ok: false, error: err.error };
      throw err;
    }
  }
}
