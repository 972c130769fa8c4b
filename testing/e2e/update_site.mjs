// The loopback HTTPS site of the update tests (testing/https_server.py),
// serving the routes file in its folder.
import { execFileSync, spawn } from "node:child_process";
import fs from "node:fs";
import path from "node:path";
import readline from "node:readline";
import { fileURLToPath } from "node:url";

const source = path.resolve(path.dirname(fileURLToPath(import.meta.url)), "../..");

// The update tests' steps, each printed as ok or FAILED; the first failure
// ends the test, and `finish` prints the verdict and exits with it.
export function steps() {
  let failures = 0;
  return {
    async step(what, body) {
      try {
        await body();
        console.log(`ok: ${what}`);
      } catch (err) {
        failures++;
        console.log(`FAILED: ${what}\n  ${err?.stack ?? err}`);
        throw Object.assign(err instanceof Error ? err : new Error(String(err)), { reported: true });
      }
    },
    // A failure outside any step counts too.
    outside(err) {
      if (err?.reported) return;
      failures++;
      console.log(`FAILED: ${err?.stack ?? err}`);
    },
    finish() {
      console.log(failures === 0 ? "all passed" : `${failures} failed`);
      process.exit(failures === 0 ? 0 : 1);
    },
  };
}

// The site's port and certificate once it listens; it ends when its standard input closes.
export async function startSite(folder) {
  const child = spawn("python3", [path.join(source, "testing/https_server.py"), "--dir", folder, "--watch-stdin",
    "--lifetime", "600"], { stdio: ["pipe", "pipe", "inherit"] });
  const line = await new Promise((resolve, reject) => {
    readline.createInterface({ input: child.stdout }).once("line", resolve);
    child.once("exit", () => reject(new Error("the test server ended before it listened")));
  });
  const [, port, ca] = /^PORT (\d+) CA (.+)$/.exec(line);
  return { child, host: `127.0.0.1:${port}`, ca };
}

// The one file only the new release has.
export const RELEASE_MARK = "share/quorvane/only-in-the-new-release";

// A release of the build's install tree (with RELEASE_MARK) as `version`,
// packed by scripts/package, signed with a key made now in `work` and served
// by a new loopback site (the archive in `chunks` pieces, if given); and at
// `root` the installation it updates: the same tree without the mark.
export async function releaseAndInstallation({ build, work, root, version, notes, chunks }) {
  const run = (program, args) => execFileSync(program, args, { stdio: "ignore" });
  const tree = path.join(work, "tree");
  const packages = path.join(work, "site");
  run("cmake", ["--install", build, "--strip", "--prefix", tree]);
  fs.writeFileSync(path.join(tree, RELEASE_MARK), "new\n");
  run("minisign", ["-G", "-W", "-f", "-p", path.join(work, "test.pub"), "-s", path.join(work, "test.key")]);
  fs.mkdirSync(packages);
  const site = await startSite(packages);
  run(path.join(source, "scripts/package"), ["--key", path.join(work, "test.key"), "--site-host", site.host,
    "--tree", tree, "--version", version, "--out", packages, "--notes", notes]);
  const archive = fs.readdirSync(packages).find((name) => name.endsWith(".tar.gz"));
  const size = fs.statSync(path.join(packages, archive)).size;
  fs.writeFileSync(path.join(packages, "routes.json"), JSON.stringify({
    "/update.json": { body_file: path.join(packages, "update.json") },
    "/latest.json": { body_file: path.join(packages, "latest.json") },
    [`/${archive}`]: {
      body_file: path.join(packages, archive),
      ...(chunks ? { chunks: Array(chunks).fill(Math.ceil(size / chunks)) } : {}),
    },
  }));
  fs.mkdirSync(root, { recursive: true });
  run("tar", ["-xzf", path.join(packages, archive), "-C", root]);
  fs.rmSync(path.join(root, RELEASE_MARK));
  const list = path.join(root, "share/quorvane/release-files");
  fs.writeFileSync(list, fs.readFileSync(list, "utf8").split("\n").filter((l) => l !== RELEASE_MARK).join("\n"));
  return site;
}
