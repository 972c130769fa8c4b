// The built page in Chromium, served with its real policy.
import assert from "node:assert/strict";
import http from "node:http";
import { describe, it } from "node:test";
import { browserSuite } from "../harness/browser";
import { exampleOverview } from "../harness/frame-fixtures";

const SHELL_MODULE = /^\/assets\/(invoke|event|app|image|window)-[^/]+\.js$/;
const ONE_PIXEL_PNG =
  "data:image/png;base64,iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mP8z8DwHwAFBQIAX8jx0gAAAABJRU5ErkJggg==";

function head(url: string): Promise<http.IncomingHttpHeaders> {
  return new Promise((resolve, reject) => {
    http.get(url, (res) => {
      res.resume();
      resolve(res.headers);
    }).on("error", reject);
  });
}

describe("the built page", () => {
  const suite = browserSuite();

  it("is served like the host serves it: policy on HTML only, with 'self' and the six script hashes", async () => {
    assert.equal(suite.server.hashes.length, 6);
    for (const h of suite.server.hashes) assert.match(h, /^'sha256-[A-Za-z0-9+/]{43}='$/);
    const index = await head(`${suite.server.origin}/`);
    assert.equal(index["content-type"], "text/html");
    assert.equal(index["access-control-allow-origin"], suite.server.origin);
    const scriptSrc = String(index["content-security-policy"]).split("; ").find((d) => d.startsWith("script-src "));
    assert.equal(scriptSrc, `script-src 'self' ${suite.server.hashes.join(" ")}`);
    const flag = await head(`${suite.server.origin}/flags/gb-eng.svg`);
    assert.equal(flag["content-type"], "image/svg+xml");
    assert.equal(flag["content-security-policy"], undefined);
    const missing = await head(`${suite.server.origin}/players`);
    assert.equal(missing["content-type"], "text/html");
  });

  it("loads in the shell under the policy with no violation and loads the app module only when used", async () => {
    const s = await suite.open({ bridge: true });
    // The start screen asks nothing of the app module; an open save asks it for the version.
    s.bridge!.on("overview", () => ({ ...exampleOverview(), active: null, career: null, snapshots: [] }));
    await s.goto("/");
    await s.page.locator(".brand-name").getByText("Quorvane").waitFor();
    await s.page.getByRole("heading", { name: "Scout your save" }).waitFor();
    assert.deepEqual(s.unexpected(), []);
    assert.deepEqual(suite.server.served.filter((p) => /^\/assets\/app-/.test(p)), []);
    assert.ok(suite.server.served.some((p) => /^\/assets\/index-[^/]+\.css$/.test(p)));
    assert.deepEqual(s.bridge!.calls.map((c) => c.command).slice(0, 2).sort(), ["overview", "ui_settings"]);
    await s.close();
  });

  // A missing report fails here rather than hanging the run.
  it("runs no injected inline script while a data: picture shows", { timeout: 60000 }, async () => {
    const s = await suite.open({ bridge: true });
    const blocked = (p: { kind: string; text: string }) => p.kind === "csp" && p.text.startsWith("script-src");
    s.expectProblem((p) => blocked(p) || (p.kind === "console" && p.text.includes("Content Security Policy")));
    await s.goto("/");
    const outcome = await s.page.evaluate(async (src) => {
      // The violation event comes as a task of its own after the insertion.
      const violation = new Promise<string>((resolve) =>
        document.addEventListener("securitypolicyviolation", (e) => resolve(e.violatedDirective), { once: true }),
      );
      const script = document.createElement("script");
      script.textContent = "window.__inlineRan = true;";
      document.body.appendChild(script);
      const img = document.createElement("img");
      img.src = src;
      document.body.appendChild(img);
      await img.decode();
      const directive = await violation;
      return { ran: (window as unknown as { __inlineRan?: boolean }).__inlineRan === true, width: img.naturalWidth, directive };
    }, ONE_PIXEL_PNG);
    assert.deepEqual(outcome, { ran: false, width: 1, directive: "script-src-elem" });
    // The page's report reaches the test after the call that caused it returned.
    assert.match((await s.problem(blocked)).text, /^script-src/, "the blocked script is reported as a violation");
    assert.deepEqual(s.unexpected(), []);
    await s.close();
  });

  it("outside the shell shows the preview marker and requests no shell module", async () => {
    const s = await suite.open();
    const servedBefore = suite.server.served.length;
    await s.goto("/");
    await s.page.getByText("Preview data").waitFor();
    assert.deepEqual(suite.server.served.slice(servedBefore).filter((p) => SHELL_MODULE.test(p)), []);
    assert.deepEqual(s.unexpected(), []);
    await s.close();
  });
});
