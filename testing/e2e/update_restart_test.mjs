// The update's restart with the real programs, under Xvfb and a session bus
// of its own (testing/shell/run_window_test.sh): an installation unpacked from
// a signed package of the built install tree runs with a loopback HTTPS
// server as its site; the check, the download and the install go through the
// page's bridge; the running program then becomes the new tree's
// bin/quorvane in place. The new program must keep the process id, the
// arguments and the environment, hold the application's unique name, show its
// one window, and have removed the old tree left beside the installation.
// The screenshot of the new window goes to the output folder.
//
//   node update_restart_test.mjs <build folder> <identifier> <output folder>
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import { RELEASE_MARK, releaseAndInstallation, steps } from "./update_site.mjs";
import { AttachedHost, sleep, until, windowId } from "./webdriver.mjs";

const [build, identifier, out] = process.argv.slice(2);
const VERSION = "99.0.0"; // newer than any running version

fs.mkdirSync(out, { recursive: true });
const work = fs.mkdtempSync(path.join(os.tmpdir(), "quorvane-update-"));
const run = (program, args, options = {}) => execFileSync(program, args, { encoding: "utf8", ...options });

const { step, outside, finish } = steps();

const procList = (pid, file) => fs.readFileSync(`/proc/${pid}/${file}`);
const busOwnerPid = () => {
  let reply = "";
  try {
    reply = run("gdbus", ["call", "--session", "--dest", "org.freedesktop.DBus", "--object-path",
      "/org/freedesktop/DBus", "--method", "org.freedesktop.DBus.GetConnectionUnixProcessID", identifier],
    { stdio: ["ignore", "pipe", "ignore"] });
  } catch {
    return null; // no owner
  }
  return Number(/\(uint32 (\d+),\)/.exec(reply)?.[1]);
};
const visibleWindows = () => {
  try {
    return run("xdotool", ["search", "--onlyvisible", "--name", "^Quorvane$"], { stdio: ["ignore", "pipe", "ignore"] })
      .trim().split("\n").filter(Boolean);
  } catch {
    return [];
  }
};
// The running children of a process (WebKit's web and network processes).
const children = (pid) =>
  run("ps", ["--ppid", String(pid), "-o", "pid=,stat="]).trim().split("\n").filter((l) => l && !/ Z/.test(l))
    .map((l) => Number(l.trim().split(/\s+/)[0]));
const alive = (pid) => {
  try {
    return !/^\S+ \(.*\) Z/.test(fs.readFileSync(`/proc/${pid}/stat`, "utf8"));
  } catch {
    return false;
  }
};
const leftovers = (root) =>
  fs.readdirSync(path.dirname(root)).filter((name) => name.startsWith(`.${path.basename(root)}.update-`));

let site;
let host;
try {
  // ---- the release: the built install tree, signed with a key made now ----
  const root = path.join(work, "installed", "quorvane");
  await step("a package of the install tree, signed with a test key", async () => {
    site = await releaseAndInstallation({ build, work, root, version: VERSION, notes: "The restart test's release." });
  });

  // ---- the old version, driven through the page's bridge ----
  const env = {
    ...process.env,
    HOME: path.join(work, "home"),
    QUORVANE_DATA_DIR: path.join(work, "data"),
    QUORVANE_TEST_SITE_HOST: site.host,
    QUORVANE_TEST_UPDATER_PUBKEY: fs.readFileSync(path.join(work, "test.pub")).toString("base64"),
    QUORVANE_TEST_CA_FILE: site.ca,
  };
  const program = path.join(root, "bin/quorvane");
  host = await AttachedHost.start(program, ["--automation"], { env });
  const pid = host.child.pid;
  let exited = null;
  host.child.once("exit", (code, signal) => (exited = { code, signal }));
  const args = procList(pid, "cmdline");
  const environment = procList(pid, "environ");
  const session = await host.session();
  const call = (command, body = {}) => session.runAsync(`const done = arguments[arguments.length - 1];
    globalThis.__QUORVANE_BRIDGE__.invoke(arguments[0], arguments[1]).then(
      (reply) => done({ reply }), (error) => done({ error }));`, command, body);
  await until("the page's bridge", () => session.run("return typeof globalThis.__QUORVANE_BRIDGE__ === 'object';"),
    60000);
  await until("the old version holds the application's name", () => busOwnerPid() === pid, 30000);

  await step("the check finds the release and can install it", async () => {
    const { reply, error } = await call("check_for_update");
    assert.equal(error, undefined, JSON.stringify(error));
    assert.equal(reply.latest, VERSION);
    assert.equal(reply.newer, true);
    assert.equal(reply.canInstall, true);
  });
  await step("the download and its signature check", async () => {
    const { reply, error } = await call("download_update");
    assert.equal(error, undefined, JSON.stringify(error));
    assert.equal(reply, null);
  });

  await step("the install restarts into the new tree in place", async () => {
    const webProcesses = children(pid);
    assert.ok(webProcesses.length > 0, "the old version's web processes");
    // The call never answers: the page's process goes with the old program.
    session.run("globalThis.__QUORVANE_BRIDGE__.invoke('install_update', {}); return true;").catch(() => {});
    // Exchanged, then started: the process runs the file now at the
    // program's path (before the exec it ran the old tree's). The kernel
    // switches the executable before it lays out the new arguments, so the
    // arguments are read once they are there again.
    await until("the new version started in place", () => {
      try {
        return fs.existsSync(path.join(root, RELEASE_MARK)) && fs.statSync(`/proc/${pid}/exe`).ino === fs.statSync(program).ino
          && procList(pid, "cmdline").length > 0;
      } catch {
        return false;
      }
    }, 120000, 50);
    assert.equal(fs.readlinkSync(`/proc/${pid}/exe`), program);
    assert.deepEqual(procList(pid, "cmdline"), args, "the same arguments");
    assert.deepEqual(procList(pid, "environ"), environment, "the same environment");
    await until("the new version's window and name", () => visibleWindows().length > 0 && busOwnerPid() === pid,
      120000, 250);
    assert.equal(exited, null, "the process never ended");
    await until("the old version's web processes to end", () => webProcesses.every((child) => !alive(child)), 30000);
  });

  await step("the new version holds the name and shows its one window", async () => {
    assert.equal(busOwnerPid(), pid);
    const windows = visibleWindows();
    assert.equal(windows.length, 1, `windows: ${windows}`);
    assert.equal(Number(run("xdotool", ["getwindowpid", windows[0]]).trim()), pid);
    // The page paints before the screenshot: a second session on the new
    // program (the same inspector address is in its environment).
    const again = await host.session();
    await until("the new version's page", () => again.run("return document.readyState === 'complete' && " +
      "typeof globalThis.__QUORVANE_BRIDGE__ === 'object';"), 60000);
    await sleep(1000);
    run("import", ["-window", windowId(), path.join(out, "after-update-restart.png")]);
    // A second launch hands over to the new version and ends.
    run(program, [], { env, stdio: "ignore", timeout: 60000 });
    await sleep(500);
    assert.equal(visibleWindows().length, 1, "one window after a second launch");
  });

  await step("the old tree beside the installation is gone", async () => {
    assert.deepEqual(leftovers(root), []);
    assert.deepEqual(fs.readdirSync(path.dirname(root)), ["quorvane"]);
  });

  await step("Ctrl+Q ends the new version with status 0", async () => {
    run("xdotool", ["windowfocus", "--sync", windowId()]);
    run("xdotool", ["key", "--clearmodifiers", "ctrl+q"]);
    await until("the new version to end", () => exited, 60000, 100);
    assert.deepEqual(exited, { code: 0, signal: null });
  });
} catch (err) {
  outside(err);
} finally {
  host?.stop();
  site?.child.stdin.end();
  fs.rmSync(work, { recursive: true, force: true });
}
finish();
