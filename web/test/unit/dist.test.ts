// The build's output: exactly the files the host embeds, and the same bytes every time.
import assert from "node:assert/strict";
import { readFileSync, readdirSync, statSync } from "node:fs";
import { mkdtemp, rm } from "node:fs/promises";
import os from "node:os";
import path from "node:path";
import { describe, it } from "node:test";
import { FLAG_CODES } from "../../src/lib/flags";
import { TEST_DIST, WEB_DIR } from "../harness/paths";

function files(dir: string, prefix = ""): string[] {
  return readdirSync(dir).flatMap((name) => {
    const full = path.join(dir, name);
    return statSync(full).isDirectory() ? files(full, `${prefix}/${name}`) : [`${prefix}/${name}`];
  }).sort();
}

describe("the page's build", () => {
  const keys = files(TEST_DIST);

  it("writes exactly the 265 embedded files", () => {
    assert.equal(keys.length, 265);
    const scripts = keys.filter((k) => k.endsWith(".js"));
    assert.deepEqual(scripts.map((k) => k.replace(/-[A-Z0-9]+\.js$/, "")), [
      "/assets/app", "/assets/event", "/assets/image", "/assets/index", "/assets/invoke", "/assets/window",
    ]);
    assert.equal(keys.filter((k) => k.endsWith(".css")).length, 1);
    assert.ok(keys.includes("/index.html"));
    assert.ok(keys.includes("/flags/LICENSE-flag-icons.txt"));
    assert.equal(keys.filter((k) => k.startsWith("/flags/") && k.endsWith(".svg")).length, 256);
  });

  it("names exactly the bundle and stylesheet in index.html, with nothing inline", () => {
    const html = readFileSync(path.join(TEST_DIST, "index.html"), "utf8");
    const bundle = keys.find((k) => /^\/assets\/index-.*\.js$/.test(k));
    const css = keys.find((k) => k.endsWith(".css"));
    assert.match(html, new RegExp(`<script type="module" crossorigin src="${bundle}"></script>`));
    assert.match(html, new RegExp(`<link rel="stylesheet" crossorigin href="${css}">`));
    assert.equal(html.match(/<script/g)!.length, 1);
    assert.equal(html.match(/<link/g)!.length, 1);
    assert.doesNotMatch(html, /<style|style=/);
    assert.match(html, /<div id="root"><\/div>/);
    assert.match(html, /<html lang="en">/);
    assert.match(html, /<title>Quorvane<\/title>/);
  });

  it("ships one 4:3 flag for every code of the table, each with its id", () => {
    const shipped = keys.filter((k) => k.endsWith(".svg")).map((k) => k.slice("/flags/".length, -4));
    assert.deepEqual(shipped.sort(), [...FLAG_CODES].sort());
    for (const code of shipped) {
      const svg = readFileSync(path.join(TEST_DIST, "flags", `${code}.svg`), "utf8");
      assert.match(svg, /viewBox="0 0 640 480"/, code);
      assert.match(svg, new RegExp(`id="flag-icons-${code}"`), code);
    }
  });

  it("keeps the shell modules apart from the bundle: reached only by dynamic import", () => {
    for (const k of keys.filter((k) => /^\/assets\/(invoke|event|app|image|window)-/.test(k))) {
      const js = readFileSync(path.join(TEST_DIST, k), "utf8");
      assert.doesNotMatch(js, /\bimport\s*[{*"']|\bimport\(/, k);
    }
  });

  it("gives the same bytes for the same sources", async () => {
    const { build } = (await import(path.join(WEB_DIR, "build.mjs"))) as {
      build(o: { out: string; siteHost: string }): Promise<unknown>;
    };
    const tmp = await mkdtemp(path.join(os.tmpdir(), "qv-page-"));
    try {
      const a = path.join(tmp, "a");
      await build({ out: a, siteHost: "quorvane.example" });
      assert.deepEqual(files(a), keys);
      for (const k of keys) assert.ok(readFileSync(path.join(a, k)).equals(readFileSync(path.join(TEST_DIST, k))), k);
    } finally {
      await rm(tmp, { recursive: true, force: true });
    }
  });
});
