// A small server for browser tests, on 127.0.0.1 and a free port, that serves a
// built page the way the host does: the content types of the asset table, the
// page's own origin in Access-Control-Allow-Origin, unknown paths answered with
// the index page, and on HTML pages the policy from config/app.json with
// "script-src 'self'" and one hash per built script.
import { createHash } from "node:crypto";
import { readFileSync, readdirSync, statSync, existsSync } from "node:fs";
import http from "node:http";
import type { AddressInfo } from "node:net";
import path from "node:path";
import { REPO_ROOT, TEST_DIST, TEST_PROBE } from "./paths";

/** The policy of four directives, without the scripts' hashes. */
export function configuredPolicy(): string {
  const config = JSON.parse(readFileSync(path.join(REPO_ROOT, "config/app.json"), "utf8")) as { policy?: unknown };
  if (typeof config.policy === "string" && config.policy.trim()) return config.policy;
  // Until the configuration carries the policy: the same four directives.
  return "default-src 'self'; style-src 'self' 'unsafe-inline'; img-src 'self' data:; connect-src 'none'";
}

function filesUnder(dir: string, prefix = ""): string[] {
  return readdirSync(dir).flatMap((name) => {
    const full = path.join(dir, name);
    const key = `${prefix}/${name}`;
    return statSync(full).isDirectory() ? filesUnder(full, key) : [key];
  });
}

/** One "'sha256-…'" source per script of the build, in key order. */
export function scriptHashes(dist: string): string[] {
  return filesUnder(dist)
    .filter((k) => k.endsWith(".js"))
    .sort()
    .map((k) => `'sha256-${createHash("sha256").update(readFileSync(path.join(dist, k))).digest("base64")}'`);
}

/** The configured policy with "script-src" holding 'self' and the hashes. */
export function pagePolicy(hashes: string[]): string {
  const directives = configuredPolicy()
    .split(";")
    .map((d) => d.trim())
    .filter(Boolean)
    .map((d) => d.split(/\s+/));
  let script = directives.find((d) => d[0] === "script-src");
  if (!script) directives.push((script = ["script-src"]));
  if (!script.includes("'self'")) script.push("'self'");
  script.push(...hashes);
  return directives.map((d) => d.join(" ")).join("; ");
}

const TYPES: Record<string, string> = {
  css: "text/css", csv: "text/csv", html: "text/html", ico: "image/vnd.microsoft.icon", js: "text/javascript",
  mjs: "text/javascript", json: "application/json", svg: "image/svg+xml", txt: "text/plain", png: "image/png",
};

export function contentType(requested: string): string {
  const dot = requested.lastIndexOf(".");
  return dot < 0 ? "text/html" : TYPES[requested.slice(dot + 1)] ?? "text/html";
}

export interface PageServer {
  origin: string;
  /** Every path requested, in order. */
  served: string[];
  hashes: string[];
  policy: string;
  close(): Promise<void>;
}

export interface ServerOptions {
  dist?: string;
  probe?: string;
  /** Paths answered with 404, to make a module fail to load. */
  failing?: RegExp;
}

/** Serves `dist` at / and the probe page at /__probe__/. */
export async function startServer(opts: ServerOptions = {}): Promise<PageServer> {
  const { dist = TEST_DIST, probe = TEST_PROBE, failing } = opts;
  const hashes = scriptHashes(dist);
  const policy = pagePolicy(hashes);
  const served: string[] = [];
  let origin = "";
  const server = http.createServer((req, res) => {
    const url = new URL(req.url ?? "/", "http://127.0.0.1");
    served.push(url.pathname);
    if (failing?.test(url.pathname)) {
      res.writeHead(404, { "Content-Type": "text/plain" });
      res.end("not here");
      return;
    }
    let requested = decodeURIComponent(url.pathname).replace(/\/$/, "").replace(/^\//, "") || "index.html";
    let root = dist;
    if (requested.startsWith("__probe__/") || requested === "__probe__") {
      root = probe;
      requested = requested.slice("__probe__".length).replace(/^\//, "") || "index.html";
    }
    const candidates = [requested, `${requested}.html`, `${requested}/index.html`, "index.html"];
    const found = candidates.find((c) => {
      const full = path.join(root, c);
      return full.startsWith(root) && existsSync(full) && statSync(full).isFile();
    });
    if (!found) {
      // a build being rewritten under the server has no index.html for a moment
      res.writeHead(404, { "Content-Type": "text/plain" });
      res.end("not built");
      return;
    }
    const headers: Record<string, string> = {
      "Content-Type": contentType(requested),
      "Access-Control-Allow-Origin": origin,
      "Cache-Control": "no-store",
    };
    if (found.endsWith(".html")) headers["Content-Security-Policy"] = policy;
    res.writeHead(200, headers);
    res.end(readFileSync(path.join(root, found)));
  });
  await new Promise<void>((resolve) => server.listen(0, "127.0.0.1", resolve));
  origin = `http://127.0.0.1:${(server.address() as AddressInfo).port}`;
  return {
    origin,
    served,
    hashes,
    policy,
    close: () =>
      new Promise<void>((resolve) => {
        server.closeAllConnections();
        server.close(() => resolve());
      }),
  };
}
