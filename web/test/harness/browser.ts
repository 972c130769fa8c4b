// Debian's Chromium through playwright-core: one browser per test file, a
// fresh context per test. Every page fails its test on a content-security
// violation, an uncaught page error or a console error unless the test
// declares it; Playwright's clock drives every timer.
import assert from "node:assert/strict";
import { mkdir } from "node:fs/promises";
import path from "node:path";
import { after, before } from "node:test";
import { chromium, type Browser, type BrowserContext, type Page } from "playwright-core";
import { FakeBridge } from "./fake-bridge";
import { SCREENSHOT_DIR } from "./paths";
import { startServer, type PageServer } from "./server";

export const CHROMIUM = process.env.QV_CHROMIUM ?? "/usr/bin/chromium";

export function launchBrowser(): Promise<Browser> {
  return chromium.launch({
    executablePath: CHROMIUM,
    headless: true,
    chromiumSandbox: false,
    args: [
      "--no-sandbox",
      "--disable-background-networking",
      "--disable-component-update",
      "--no-first-run",
      "--no-default-browser-check",
      "--disable-dev-shm-usage",
    ],
  });
}

export interface Problem {
  kind: "csp" | "pageerror" | "console";
  text: string;
}

export interface PageOptions {
  /** Install the fake host bridge (the page then runs "in the shell"). */
  bridge?: boolean;
  /** The fixed time the clock starts at. */
  time?: Date | string;
  viewport?: { width: number; height: number };
  colorScheme?: "light" | "dark";
}

export class PageSession {
  readonly problems: Problem[] = [];
  private allowed: ((p: Problem) => boolean)[] = [];
  private waiting: { match(p: Problem): boolean; found(p: Problem): void }[] = [];

  constructor(
    readonly context: BrowserContext,
    readonly page: Page,
    readonly server: PageServer,
    readonly bridge: FakeBridge | null,
  ) {}

  /** Declares a problem this test provokes on purpose. */
  expectProblem(match: (p: Problem) => boolean): void {
    this.allowed.push(match);
  }

  /** Records a problem and hands it to whoever waits for one like it. */
  report(p: Problem): void {
    this.problems.push(p);
    const ready = this.waiting.filter((w) => w.match(p));
    this.waiting = this.waiting.filter((w) => !w.match(p));
    for (const w of ready) w.found(p);
  }

  /**
   * The first problem that matches, once it has reached the test: the page's
   * reports travel to node on their own, after the call that caused them.
   */
  problem(match: (p: Problem) => boolean): Promise<Problem> {
    const seen = this.problems.find(match);
    if (seen) return Promise.resolve(seen);
    return new Promise((found) => this.waiting.push({ match, found }));
  }

  unexpected(): Problem[] {
    return this.problems.filter((p) => !this.allowed.some((m) => m(p)));
  }

  async goto(pathname = "/"): Promise<void> {
    await this.page.goto(this.server.origin + pathname, { waitUntil: "load" });
  }

  /** Light or dark system appearance. */
  async emulateTheme(scheme: "light" | "dark"): Promise<void> {
    await this.page.emulateMedia({ colorScheme: scheme });
  }

  async setWindowSize(width: number, height: number): Promise<void> {
    await this.page.setViewportSize({ width, height });
  }

  async grantClipboard(): Promise<void> {
    await this.context.grantPermissions(["clipboard-read", "clipboard-write"], { origin: this.server.origin });
  }

  /**
   * Denies the clipboard: its calls reject with NotAllowedError and its
   * permissions read "denied", now and after every later navigation.
   */
  async denyClipboard(): Promise<void> {
    await this.context.clearPermissions();
    const deny = () => {
      const refuse = () => Promise.reject(new DOMException("Clipboard access denied", "NotAllowedError"));
      if (navigator.clipboard) {
        for (const m of ["writeText", "readText", "write", "read"]) {
          Object.defineProperty(navigator.clipboard, m, { value: refuse, configurable: true });
        }
      }
      const query = navigator.permissions.query.bind(navigator.permissions);
      Object.defineProperty(navigator.permissions, "query", {
        configurable: true,
        value: (d: PermissionDescriptor) =>
          String(d?.name).startsWith("clipboard")
            ? Promise.resolve({ name: d.name, state: "denied", onchange: null } as unknown as PermissionStatus)
            : query(d),
      });
    };
    await this.page.addInitScript(deny);
    await this.page.evaluate(deny);
  }

  /** Makes every browser storage call throw, from the next navigation on. */
  async breakStorage(): Promise<void> {
    await this.page.addInitScript(() => {
      const fail = () => {
        throw new DOMException("storage is unavailable", "SecurityError");
      };
      for (const name of ["getItem", "setItem", "removeItem", "clear", "key"] as const) {
        Object.defineProperty(Storage.prototype, name, { value: fail, configurable: true });
      }
    });
  }

  /** Writes build/screenshots/<area>/<name>-<theme>.png for a person to look at. */
  async screenshot(area: string, name: string, theme: "light" | "dark"): Promise<string> {
    const file = path.join(SCREENSHOT_DIR, area, `${name}-${theme}.png`);
    await mkdir(path.dirname(file), { recursive: true });
    await this.page.screenshot({ path: file, fullPage: true });
    return file;
  }

  async close(): Promise<void> {
    await this.context.close();
  }
}

/** A fresh context and page over `server`, with the fake bridge when asked. */
export async function openPage(browser: Browser, server: PageServer, opts: PageOptions = {}): Promise<PageSession> {
  const context = await browser.newContext({
    viewport: opts.viewport ?? { width: 1440, height: 900 },
    colorScheme: opts.colorScheme ?? "light",
    locale: "en-GB",
    timezoneId: "UTC",
  });
  const page = await context.newPage();
  await context.clock.install({ time: opts.time ?? new Date("2027-05-14T12:00:00Z") });
  const bridge = opts.bridge ? new FakeBridge() : null;
  const session = new PageSession(context, page, server, bridge);
  await page.exposeFunction("__qvReportViolation", (text: string) => {
    session.report({ kind: "csp", text });
  });
  await page.addInitScript(() => {
    document.addEventListener("securitypolicyviolation", (e) => {
      (window as unknown as { __qvReportViolation(t: string): void }).__qvReportViolation(
        `${e.violatedDirective} blocked ${e.blockedURI || "inline"}`,
      );
    });
  });
  page.on("pageerror", (err) => session.report({ kind: "pageerror", text: err.message }));
  page.on("console", (msg) => {
    if (msg.type() === "error") session.report({ kind: "console", text: msg.text() });
  });
  if (bridge) await bridge.install(page);
  return session;
}

/** One browser and one page server shared by a describe block's tests. */
export interface BrowserSuite {
  readonly browser: Browser;
  readonly server: PageServer;
  /** A fresh page on the suite's browser and server. */
  open(opts?: PageOptions): Promise<PageSession>;
}

// Called inside a describe block: launches the browser and starts the server
// before its tests, closes both after them.
export function browserSuite(): BrowserSuite {
  let browser: Browser | undefined;
  let server: PageServer | undefined;
  before(async () => {
    browser = await launchBrowser();
    server = await startServer();
  });
  after(async () => {
    await browser?.close();
    await server?.close();
  });
  const suite: BrowserSuite = {
    get browser() {
      if (!browser) throw new Error("the suite's browser is used before it is launched");
      return browser;
    },
    get server() {
      if (!server) throw new Error("the suite's server is used before it is started");
      return server;
    },
    open: (opts = {}) => openPage(suite.browser, suite.server, opts),
  };
  return suite;
}

/** Closes a page after checking it logged nothing unexpected. */
export async function closeChecked(s: PageSession): Promise<void> {
  assert.deepEqual(s.unexpected(), []);
  await s.close();
}

/** The same screenshot in the light and the dark theme, left in the dark one. */
export async function themedShots(s: PageSession, area: string, name: string): Promise<void> {
  for (const theme of ["light", "dark"] as const) {
    await s.emulateTheme(theme);
    await s.screenshot(area, name, theme);
  }
}

export { startServer };
export type { PageServer };
