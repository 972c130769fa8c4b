// `npm test`: compiles the tests (node 20 runs no TypeScript) and builds the
// page afresh with a placeholder site host, then runs every test file under
// node's own test runner, whose summary closes the output.
import * as esbuild from "esbuild";
import { spawnSync } from "node:child_process";
import { readdirSync, statSync } from "node:fs";
import { mkdir, rm, writeFile } from "node:fs/promises";
import path from "node:path";
import { fileURLToPath } from "node:url";
import { build, bundleOptions, indexHtml } from "../build.mjs";

const web = path.resolve(path.dirname(fileURLToPath(import.meta.url)), "..");
const out = path.join(web, "build", "test");
const TEST_SITE_HOST = "quorvane.example";

function testFiles(dir) {
  return readdirSync(dir).flatMap((name) => {
    const full = path.join(dir, name);
    if (statSync(full).isDirectory()) return testFiles(full);
    return /\.test\.tsx?$/.test(name) ? [full] : [];
  });
}

await rm(out, { recursive: true, force: true });
const dist = path.join(out, "dist");
const built = await build({ out: dist, siteHost: TEST_SITE_HOST });
// The same page from a build without a site host: no problem report is offered.
const distNoSite = path.join(out, "dist-nosite");
await build({ out: distNoSite, siteHost: "" });

// The probe page: the command client and its helpers from the same sources, over
// the shell modules of the build under test.
const probe = path.join(out, "probe");
await esbuild.build({
  ...bundleOptions({ siteHost: TEST_SITE_HOST, shellKeys: built.shell, production: false }),
  entryPoints: ["probe.ts", "frame.tsx", "players.tsx"].map((f) => path.join(web, "test/probe", f)),
  outdir: probe,
  entryNames: "[name]",
  chunkNames: "[name]-[hash]",
});
await writeFile(path.join(probe, "index.html"), indexHtml("/__probe__/probe.js", "/__probe__/probe.css").replace(
  /\s*<link[^>]*>/, ""));
// The frame probe: the frame with test slots that reach its services.
await writeFile(path.join(probe, "frame.html"), indexHtml("/__probe__/frame.js", "/__probe__/frame.css"));
// The players probe: the page's own slots, with the frame's services exposed.
await writeFile(path.join(probe, "players.html"), indexHtml("/__probe__/players.js", "/__probe__/players.css"));

const sources = testFiles(path.join(web, "test"));
const compiled = path.join(out, "js");
await esbuild.build({
  entryPoints: sources,
  outbase: path.join(web, "test"),
  outdir: compiled,
  bundle: true,
  platform: "node",
  format: "esm",
  target: "node20",
  packages: "external",
  jsx: "automatic",
  define: { __SITE_HOST__: JSON.stringify(TEST_SITE_HOST) },
  logLevel: "warning",
});
await mkdir(path.join(out, "screens"), { recursive: true });

// `npm test -- squad` runs only the test files whose path holds one of the words given.
const only = process.argv.slice(2);
const files = sources.filter((s) => only.length === 0 || only.some((w) => s.includes(w))).map((s) => path.join(compiled, path.relative(path.join(web, "test"), s)).replace(/\.tsx?$/, ".js"));
const result = spawnSync(process.execPath, ["--test", "--test-concurrency=2", ...files], {
  cwd: web,
  stdio: "inherit",
  env: { ...process.env, QV_WEB_DIR: web, QV_TEST_DIST: dist, QV_TEST_DIST_NOSITE: distNoSite, QV_TEST_PROBE: probe, TZ: "UTC" },
});
process.exit(result.status ?? 1);
