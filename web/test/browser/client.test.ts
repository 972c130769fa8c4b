// The command client in the browser, over the fake host bridge and outside it.
import assert from "node:assert/strict";
import { after, before, beforeEach, describe, it } from "node:test";
import type { Browser } from "playwright-core";
import { launchBrowser, openPage, startServer, type PageServer, type PageSession } from "../harness/browser";
import { example } from "../harness/command-table";

type Probe = {
  getClient(): Promise<Record<string, (...a: unknown[]) => Promise<unknown>>>;
  errorMessage(e: unknown, f: string): string;
  errorCode(e: unknown): string | null;
  setWindowTheme(t: string | null): Promise<void>;
  inShell: boolean;
};
declare const qvProbe: Probe;

const requested = (server: PageServer, name: string) =>
  server.served.filter((p) => new RegExp(`^/assets/${name}-[^/]+\\.js$`).test(p)).length;

describe("the command client", () => {
  let browser: Browser;
  let server: PageServer;
  let s: PageSession;
  before(async () => {
    browser = await launchBrowser();
  });
  beforeEach(async () => {
    await server?.close();
    server = await startServer();
  });
  after(async () => {
    await s?.close().catch(() => undefined);
    await browser?.close();
    await server?.close();
  });

  async function probe(bridge = true): Promise<PageSession> {
    s = await openPage(browser, server, { bridge });
    await s.goto("/__probe__/");
    await s.page.getByText("probe ready").waitFor();
    return s;
  }

  it("gives two screens asking at once one client, loading invoke and event once each", async () => {
    await probe();
    const same = await s.page.evaluate(async () => {
      const [a, b] = await Promise.all([qvProbe.getClient(), qvProbe.getClient()]);
      const c = await qvProbe.getClient();
      await a.overview!();
      return a === b && b === c;
    });
    assert.equal(same, true);
    assert.equal(requested(server, "invoke"), 1);
    assert.equal(requested(server, "event"), 1);
    assert.equal(requested(server, "app"), 0);
    assert.equal(requested(server, "window"), 0);
    assert.deepEqual(s.bridge!.calls, [{ command: "overview", args: {} }]);
    assert.deepEqual(s.unexpected(), []);
    await s.close();
  });

  it("loads the app module at the first appVersion and the window module (with images) at the first theme change", async () => {
    await probe();
    await s.page.evaluate(() => qvProbe.getClient());
    assert.equal(requested(server, "app"), 0);
    const versions = await s.page.evaluate(async () => {
      const c = await qvProbe.getClient();
      return [await c.appVersion!(), await c.appVersion!()];
    });
    assert.deepEqual(versions, ["1.5.3", "1.5.3"]);
    assert.equal(requested(server, "app"), 1);
    assert.equal(requested(server, "window"), 0);
    await s.page.evaluate(async () => {
      await qvProbe.setWindowTheme("dark");
      await qvProbe.setWindowTheme(null);
    });
    assert.equal(requested(server, "window"), 1);
    assert.equal(requested(server, "image"), 1);
    assert.deepEqual(s.bridge!.themeCalls, ["dark", null]);
    assert.equal(s.bridge!.versionCalls, 2);
    await s.close();
  });

  it("passes both forms of rejection through unchanged, and the failure helper reads them", async () => {
    await probe();
    s.bridge!.reject("select_snapshot", { code: "NOT_FOUND", message: "Unknown snapshot" });
    s.bridge!.reject("close_save", "Command close_save not found");
    s.bridge!.reject("cancel_import", { code: "X", message: "" });
    const out = await s.page.evaluate(async () => {
      const c = await qvProbe.getClient();
      const caught = async (p: Promise<unknown>) => p.then(() => "resolved", (e: unknown) => e);
      const obj = await caught(c.selectSnapshot!("nope"));
      const text = await caught(c.closeSave!());
      const empty = await caught(c.cancelImport!());
      const missing = await caught(c.getPlayer!(undefined));
      return {
        obj,
        text,
        missing,
        messages: [obj, text, empty, undefined].map((e) => qvProbe.errorMessage(e, "Couldn't load")),
        codes: [obj, text].map((e) => qvProbe.errorCode(e)),
      };
    });
    assert.deepEqual(out.obj, { code: "NOT_FOUND", message: "Unknown snapshot" });
    assert.equal(out.text, "Command close_save not found");
    assert.equal(
      out.missing,
      "invalid args `uid` for command `get_player`: command get_player missing required key uid",
    );
    assert.deepEqual(out.messages, ["Unknown snapshot", "Command close_save not found", "Couldn't load", "Couldn't load"]);
    assert.deepEqual(out.codes, ["NOT_FOUND", null]);
    await s.close();
  });

  it("stops only the unsubscribed import handler, and delivers events in order", async () => {
    await probe();
    await s.page.evaluate(async () => {
      const c = await qvProbe.getClient();
      const w = window as unknown as { seenA: unknown[]; seenB: unknown[]; stopA: () => void };
      w.seenA = [];
      w.seenB = [];
      w.stopA = (await c.onImport!((e: unknown) => w.seenA.push(e))) as () => void;
      await c.onImport!((e: unknown) => w.seenB.push(e));
    });
    const event = (phase: string) => ({ ...example("overview").reply as object, jobId: "j1", state: "running", phase });
    await s.bridge!.emit("import", event("copying"));
    await s.page.evaluate(() => (window as unknown as { stopA: () => void }).stopA());
    await s.bridge!.emit("import", event("hashing"));
    await s.bridge!.emit("update-progress", { done: 1, total: 2 });
    const seen = await s.page.evaluate(() => {
      const w = window as unknown as { seenA: { phase: string }[]; seenB: { phase: string }[] };
      return { a: w.seenA.map((e) => e.phase), b: w.seenB.map((e) => e.phase) };
    });
    assert.deepEqual(seen, { a: ["copying"], b: ["copying", "hashing"] });
    assert.deepEqual(
      s.bridge!.listening.map((l) => [l.event, l.active]),
      [["import", false], ["import", true]],
    );
    await s.close();
  });

  it("hands held replies released in reverse order to their callers in completion order", async () => {
    await probe();
    s.bridge!.hold("query_players");
    await s.page.evaluate(async () => {
      const c = await qvProbe.getClient();
      const w = window as unknown as { order: number[] };
      w.order = [];
      const q = { filters: {}, sort: { field: "ca", direction: "desc" }, offset: 0, limit: 50, attributes: [], stats: [] };
      for (const g of [7, 8]) {
        void c.queryPlayers!(q, g).then((r) => w.order.push((r as { generation: number }).generation));
      }
    });
    await s.page.waitForFunction(() => true);
    while (s.bridge!.held.length < 2) await new Promise((r) => setImmediate(r));
    const [first, second] = s.bridge!.held;
    const reply = (g: number) => ({ ...(example("query_players").reply as object), generation: g });
    second!.resolve(reply(8));
    await s.page.waitForFunction(() => (window as unknown as { order: number[] }).order.length === 1);
    first!.resolve(reply(7));
    await s.page.waitForFunction(() => (window as unknown as { order: number[] }).order.length === 2);
    assert.deepEqual(await s.page.evaluate(() => (window as unknown as { order: number[] }).order), [8, 7]);
    assert.deepEqual(s.bridge!.callsOf("query_players").map((c) => c.args.generation), [7, 8]);
    await s.close();
  });

  it("rejects every call for the rest of the page's life once a shell module fails to load", async () => {
    await server.close();
    server = await startServer({ failing: /^\/assets\/invoke-/ });
    await probe();
    s.expectProblem((p) => p.kind === "console" && /404|Failed to load/.test(p.text));
    const out = await s.page.evaluate(async () => {
      const outcome = (p: Promise<unknown>) => p.then(() => "resolved", () => "rejected");
      const first = await outcome(qvProbe.getClient());
      const second = await outcome(qvProbe.getClient());
      return [first, second];
    });
    assert.deepEqual(out, ["rejected", "rejected"]);
    assert.equal(requested(server, "invoke"), 1);
    assert.equal(s.bridge!.calls.length, 0);
    assert.deepEqual(s.unexpected(), []);
    await s.close();
  });

  it("outside the shell requests no shell module and settles all 82 methods, refusals as the host's error object", async () => {
    await probe(false);
    const result = await s.page.evaluate(async () => {
      const c = await qvProbe.getClient();
      const overview = (await c.overview!()) as { active: { id: string } };
      const names = Object.keys(c);
      const settled = await Promise.allSettled(
        names.map((n) => {
          if (n === "onImport" || n === "onUpdateProgress" || n === "onExportProgress") return c[n]!(() => undefined);
          return c[n]!("1", "league", "x", "y");
        }),
      );
      const odd = settled.flatMap((r, i) => {
        if (r.status === "fulfilled") return [];
        const e = r.reason as { code?: unknown; message?: unknown } | null;
        return typeof e?.code === "string" && typeof e.message === "string" && e.message ? [] : [names[i]];
      });
      return { count: names.length, odd, inShell: qvProbe.inShell, active: overview.active.id };
    });
    assert.deepEqual(result, { count: 82, odd: [], inShell: false, active: "preview" });
    assert.deepEqual(server.served.filter((p) => /^\/assets\/(invoke|event|app|image|window)-/.test(p)), []);
    assert.deepEqual(s.unexpected(), []);
    await s.close();
  });
});
