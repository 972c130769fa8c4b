// The page's build: esbuild over the sources, writing the folder that the host
// embeds. Production output holds exactly: index.html, the bundle and its one
// stylesheet, the five shell modules (own hashed scripts, reached only by dynamic
// import), one SVG per flag code and the flag set's licence. Same sources, same bytes.
//
//   node build.mjs [--out DIR] [--site-host HOST]   production build (default out: dist)
//   node build.mjs --dev                            esbuild's server on 127.0.0.1:1420
import * as esbuild from "esbuild";
import { mkdir, readFile, rm, writeFile, copyFile } from "node:fs/promises";
import { existsSync } from "node:fs";
import path from "node:path";
import { fileURLToPath, pathToFileURL } from "node:url";

const here = path.dirname(fileURLToPath(import.meta.url));
const repoRoot = path.resolve(here, "..");

export const SHELL_MODULES = ["invoke", "event", "app", "image", "window"];
const DEV_HOST = "127.0.0.1";
const DEV_PORT = 1420;

function parseArgs(argv) {
  const opts = { out: path.join(here, "dist"), siteHost: undefined, dev: false };
  for (let i = 0; i < argv.length; i++) {
    const a = argv[i];
    if (a === "--out") opts.out = path.resolve(argv[++i] ?? "");
    else if (a === "--site-host") opts.siteHost = argv[++i] ?? "";
    else if (a === "--dev") opts.dev = true;
    else throw new Error(`build: unknown option ${a}`);
  }
  return opts;
}

/** The configuration file that host and page share. */
export async function readAppConfig() {
  return JSON.parse(await readFile(path.join(repoRoot, "config", "app.json"), "utf8"));
}

/** The maker's site host from config/app.json ("siteHost"); empty when not set. */
export function configSiteHost(config) {
  const host = config.siteHost;
  return typeof host === "string" ? host.trim() : "";
}

/** The flag codes of the page's nation table, read from the source itself. */
export async function flagCodes() {
  const result = await esbuild.build({
    entryPoints: [path.join(here, "src/lib/flags.ts")],
    bundle: true,
    format: "esm",
    write: false,
    platform: "neutral",
    logLevel: "silent",
  });
  const source = result.outputFiles[0].text;
  const mod = await import(`data:text/javascript;base64,${Buffer.from(source).toString("base64")}`);
  return mod.FLAG_CODES;
}

function flagSource(code) {
  const own = path.join(here, "flags", `${code}.svg`);
  if (existsSync(own)) return own;
  return path.join(here, "node_modules/flag-icons/flags/4x3", `${code}.svg`);
}

/**
 * Resolves the bundle's dynamic imports of the shell modules to their built,
 * hashed files, so that bundle and shell modules share no chunk.
 */
export function shellModulesPlugin(shellPaths) {
  return {
    name: "shell-modules",
    setup(b) {
      b.onResolve({ filter: /(^|\/)shell\/(invoke|event|app|image|window)(\.ts)?$/ }, (args) => {
        if (args.kind !== "dynamic-import") {
          throw new Error(`build: ${args.importer} imports a shell module statically; use import()`);
        }
        const name = args.path.replace(/\.ts$/, "").split("/").pop();
        return { path: shellPaths[name], external: true };
      });
    },
  };
}

const SHELL_SOURCES = Object.fromEntries(SHELL_MODULES.map((n) => [n, path.join(here, `src/shell/${n}.ts`)]));

function commonOptions(siteHost, production) {
  return {
    bundle: true,
    format: "esm",
    target: "es2022",
    jsx: "automatic",
    charset: "utf8",
    legalComments: "none",
    define: {
      "process.env.NODE_ENV": production ? '"production"' : '"development"',
      __SITE_HOST__: JSON.stringify(siteHost),
    },
    loader: { ".svg": "file", ".woff2": "file" },
    logLevel: "warning",
  };
}

/** Builds the five shell modules, one self-contained file each; returns their keys by name. */
async function buildShellModules(out, { production, siteHost }) {
  const result = await esbuild.build({
    ...commonOptions(siteHost, production),
    entryPoints: SHELL_MODULES.map((name) => ({ in: SHELL_SOURCES[name], out: name })),
    outdir: out,
    splitting: false,
    entryNames: production ? "assets/[name]-[hash]" : "assets/[name]",
    minify: production,
    write: false,
    metafile: true,
  });
  const keys = {};
  for (const [file, info] of Object.entries(result.metafile.outputs)) {
    const name = SHELL_MODULES.find((n) => info.entryPoint && path.resolve(info.entryPoint) === SHELL_SOURCES[n]);
    if (!name) throw new Error(`build: unexpected shell output ${file}`);
    if (info.imports.length) throw new Error(`build: the shell module ${name} imports ${info.imports[0].path}`);
    keys[name] = toKey(out, file);
  }
  return { keys, files: result.outputFiles };
}

function toKey(out, file) {
  return "/" + path.relative(path.resolve(out), path.resolve(file)).split(path.sep).join("/");
}

/** esbuild options for a page bundle whose shell imports point at built modules. */
export function bundleOptions({ siteHost, shellKeys, production }) {
  return {
    ...commonOptions(siteHost, production),
    splitting: true,
    minify: production,
    plugins: [shellModulesPlugin(shellKeys)],
  };
}

export function indexHtml(script, stylesheet) {
  return [
    "<!doctype html>",
    '<html lang="en">',
    "  <head>",
    '    <meta charset="UTF-8" />',
    '    <meta name="viewport" content="width=device-width, initial-scale=1.0" />',
    '    <meta name="color-scheme" content="light dark" />',
    "    <title>Quorvane</title>",
    `    <script type="module" crossorigin src="${script}"></script>`,
    `    <link rel="stylesheet" crossorigin href="${stylesheet}">`,
    "  </head>",
    "  <body>",
    '    <div id="root"></div>',
    "  </body>",
    "</html>",
    "",
  ].join("\n");
}

async function copyFlags(out) {
  const codes = await flagCodes();
  await mkdir(path.join(out, "flags"), { recursive: true });
  for (const code of codes) await copyFile(flagSource(code), path.join(out, "flags", `${code}.svg`));
  await copyFile(
    path.join(here, "node_modules/flag-icons/LICENSE"),
    path.join(out, "flags", "LICENSE-flag-icons.txt"),
  );
  return codes;
}

/** Production build into `out`. Returns the written asset keys by role. */
export async function build({ out, siteHost }) {
  const shell = await buildShellModules(out, { production: true, siteHost });
  const result = await esbuild.build({
    ...bundleOptions({ siteHost, shellKeys: shell.keys, production: true }),
    entryPoints: [{ in: path.join(here, "src/main.tsx"), out: "index" }],
    outdir: out,
    entryNames: "assets/[name]-[hash]",
    chunkNames: "assets/[name]-[hash]",
    assetNames: "assets/[name]-[hash]",
    write: false,
    metafile: true,
  });

  let bundle = null;
  let stylesheet = null;
  for (const [file, info] of Object.entries(result.metafile.outputs)) {
    const key = toKey(out, file);
    if (key.endsWith(".css")) {
      if (stylesheet) throw new Error(`build: a second stylesheet ${key}`);
      stylesheet = key;
    } else if (info.entryPoint) {
      bundle = key;
    } else {
      throw new Error(`build: unexpected output ${key}; the page ships no other script`);
    }
  }
  if (!bundle || !stylesheet) throw new Error("build: the bundle and its stylesheet must both be built");

  await rm(out, { recursive: true, force: true });
  for (const file of [...shell.files, ...result.outputFiles]) {
    await mkdir(path.dirname(file.path), { recursive: true });
    await writeFile(file.path, file.contents);
  }
  await writeFile(path.join(out, "index.html"), indexHtml(bundle, stylesheet));
  const flags = await copyFlags(out);
  return { bundle, stylesheet, shell: shell.keys, flags };
}

async function dev({ siteHost }) {
  const out = path.join(here, "build", "dev");
  await rm(out, { recursive: true, force: true });
  await mkdir(out, { recursive: true });
  await copyFlags(out);
  await writeFile(path.join(out, "index.html"), indexHtml("/assets/index.js", "/assets/index.css"));
  const shell = await buildShellModules(out, { production: false, siteHost });
  for (const file of shell.files) {
    await mkdir(path.dirname(file.path), { recursive: true });
    await writeFile(file.path, file.contents);
  }
  const ctx = await esbuild.context({
    ...bundleOptions({ siteHost, shellKeys: shell.keys, production: false }),
    entryPoints: [{ in: path.join(here, "src/main.tsx"), out: "index" }],
    outdir: out,
    entryNames: "assets/[name]",
    chunkNames: "assets/[name]-[hash]",
    assetNames: "assets/[name]-[hash]",
    sourcemap: true,
  });
  await ctx.watch();
  const { hosts, port } = await ctx.serve({ host: DEV_HOST, port: DEV_PORT, servedir: out });
  console.log(`page: http://${hosts[0] ?? DEV_HOST}:${port}/ (shell modules are rebuilt on restart)`);
}

if (import.meta.url === pathToFileURL(process.argv[1] ?? "").href) {
  const opts = parseArgs(process.argv.slice(2));
  const siteHost = opts.siteHost ?? configSiteHost(await readAppConfig());
  if (opts.dev) {
    await dev({ siteHost });
  } else {
    const built = await build({ out: opts.out, siteHost });
    console.log(`page: built ${built.bundle}, ${built.stylesheet}, 5 shell modules, ${built.flags.length} flags`);
  }
}
