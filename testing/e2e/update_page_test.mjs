// The update as the user meets it in the window, with the real programs under
// Xvfb (testing/shell/run_window_test.sh): a loopback HTTPS server is the site
// and announces 1.5.4, a signed package of this build's install tree. An
// installation unpacked from an older package shows the banner; "Update and
// restart" shows the panel downloading, then restarting, and the process
// becomes the new tree's program with its window back. The build tree's own
// program can't install itself: its banner offers Download, which hands the
// link to the program the test's home folder registers for https links.
// Screenshots of the banner and each panel phase go to the output folder.
//
//   node update_page_test.mjs <build folder> <identifier> <output folder>
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import { RELEASE_MARK, releaseAndInstallation, steps } from "./update_site.mjs";
import { AttachedHost, sleep, until, windowId } from "./webdriver.mjs";

const [build, , out] = process.argv.slice(2);
const VERSION = "1.5.4";
const NOTES = "Reads saves from FM 27.0.2.";

fs.mkdirSync(out, { recursive: true });
const work = fs.mkdtempSync(path.join(os.tmpdir(), "quorvane-update-page-"));
const run = (program, args, options = {}) => execFileSync(program, args, { encoding: "utf8", ...options });

const { step, outside, finish } = steps();

const shot = (name) => run("import", ["-window", windowId(), path.join(out, `${name}.png`)]);
const visibleWindows = () => {
  try {
    return run("xdotool", ["search", "--onlyvisible", "--name", "^Quorvane$"], { stdio: ["ignore", "pipe", "ignore"] })
      .trim().split("\n").filter(Boolean);
  } catch {
    return []; // xdotool ends with status 1 when no window matches
  }
};
// What the update's places show: the banner's text and buttons, the panel's
// heading, line and bar.
const SHOWN = `const q = (s) => document.querySelector(s);
  return {
    banner: q(".update-banner p")?.textContent ?? null,
    buttons: [...document.querySelectorAll(".update-banner button")].map((b) => b.textContent),
    heading: q(".update-panel h2")?.textContent ?? null,
    line: q(".update-panel .update-line")?.textContent ?? null,
    bar: q(".update-panel .bar-fill")?.style.width ?? null,
  };`;
const bannerButton = (label) => `//div[contains(@class,'update-banner')]//button[normalize-space()='${label}']`;
const home = (name) => {
  const dir = path.join(work, name);
  fs.mkdirSync(dir, { recursive: true });
  return dir;
};

let site;
let host;
try {
  const root = path.join(work, "installed", "quorvane");
  await step("a package of the install tree as 1.5.4, signed with a test key, served in slow pieces", async () => {
    // About six seconds of download, so the panel's figures can be seen.
    site = await releaseAndInstallation({ build, work, root, version: VERSION, notes: NOTES, chunks: 40 });
  });
  const siteEnv = {
    QUORVANE_TEST_SITE_HOST: site.host,
    QUORVANE_TEST_UPDATER_PUBKEY: fs.readFileSync(path.join(work, "test.pub")).toString("base64"),
    QUORVANE_TEST_CA_FILE: site.ca,
  };

  // ---- the installed version updates itself ----
  const program = path.join(root, "bin/quorvane");
  host = await AttachedHost.start(program, ["--automation"], {
    env: { ...process.env, ...siteEnv, HOME: home("home"), QUORVANE_DATA_DIR: path.join(work, "data") },
  });
  const pid = host.child.pid;
  const session = await host.session();
  await step("the banner reads that 1.5.4 is out and ready to install, with What’s new", async () => {
    const shown = await until("the update banner", async () => {
      const s = await session.run(SHOWN);
      return s.banner ? s : null;
    }, 90000, 250);
    assert.equal(shown.banner, `Quorvane ${VERSION} is out and ready to install.`);
    assert.deepEqual(shown.buttons, ["What’s new", "Update and restart", "×"]);
    shot("update-1-banner");
    await session.click(bannerButton("What’s new"), "What’s new");
    await until("the notes", async () => (await session.run(SHOWN)).heading === `Quorvane ${VERSION}`, 10000);
    shot("update-2-panel");
  });
  await step("Update and restart shows the download in megabytes with its bar, then the restart", async () => {
    const seen = [];
    // The panel with the notes is open: its own button starts the update.
    await session.click("//div[@role='dialog'][@aria-label='Quorvane update']//button[normalize-space()='Update and restart']",
      "the panel's Update and restart");
    const shots = new Set();
    const restarted = () => {
      try {
        return fs.existsSync(path.join(root, RELEASE_MARK)) && fs.statSync(`/proc/${pid}/exe`).ino === fs.statSync(program).ino;
      } catch {
        return false;
      }
    };
    const end = Date.now() + 180000;
    while (!restarted() && Date.now() < end) {
      let s = null;
      try {
        s = await session.run(SHOWN);
      } catch {
        // The page goes with the old program.
      }
      if (s?.line) {
        seen.push(s);
        const kind = /^Downloading \d+ of \d+ MB$/.test(s.line) ? "downloading" : /restarting/.test(s.line) ? "restarting" : null;
        if (kind && !shots.has(kind)) {
          shots.add(kind);
          shot(`update-3-${kind}`);
        }
      }
      await sleep(50);
    }
    const lines = [...new Set(seen.map((s) => s.line))];
    assert.ok(restarted(), `the new program runs: ${JSON.stringify(lines)}`);
    const downloading = seen.filter((s) => /^Downloading \d+ of \d+ MB$/.test(s.line));
    assert.ok(downloading.length > 0, JSON.stringify(lines));
    const fills = downloading.map((s) => Number.parseFloat(s.bar));
    for (let i = 1; i < fills.length; i++) assert.ok(fills[i] >= fills[i - 1], `the bar never goes back: ${fills}`);
    assert.ok(fills.at(-1) > fills[0], `the bar fills: ${fills}`);
    assert.ok(seen.some((s) => s.heading === "Ready to install" && s.line === "Quorvane is restarting with the new version…"),
      JSON.stringify(lines));
  });
  await step("the process runs the new tree's program and its window comes back", async () => {
    assert.equal(fs.readlinkSync(`/proc/${pid}/exe`), program);
    await until("the new version's window", () => visibleWindows().length === 1, 120000, 250);
    const again = await host.session();
    await until("the new version's page", () => again.run("return document.readyState === 'complete' && " +
      "document.querySelector('.start-screen') !== null;"), 60000);
    await sleep(1000);
    shot("update-4-after-restart");
    run("xdotool", ["windowfocus", "--sync", windowId()]);
    run("xdotool", ["key", "--clearmodifiers", "ctrl+q"]);
    await until("the new version to end", () => host.child.exitCode !== null, 60000, 100);
  });
  host.stop();
  host = null;

  // ---- the build tree's program offers the download page ----
  const linkHome = home("link-home");
  const recorder = path.join(work, "record-link");
  const browsed = path.join(work, "browser-links");
  fs.writeFileSync(recorder, `#!/bin/sh\nprintf '%s\\n' "$1" >> "$0.log"\n`, { mode: 0o755 });
  fs.mkdirSync(path.join(linkHome, ".local/share/applications"), { recursive: true });
  fs.writeFileSync(path.join(linkHome, ".local/share/applications/record-link.desktop"),
    `[Desktop Entry]\nType=Application\nName=Record link\nExec=${recorder} %u\nMimeType=x-scheme-handler/https;\nNoDisplay=true\n`);
  fs.mkdirSync(path.join(linkHome, ".config"), { recursive: true });
  fs.writeFileSync(path.join(linkHome, ".config/mimeapps.list"), "[Default Applications]\nx-scheme-handler/https=record-link.desktop\n");
  // Should the handler not be asked, xdg-open falls back to $BROWSER: a second recorder, never a browser.
  fs.writeFileSync(`${browsed}.sh`, `#!/bin/sh\nprintf '%s\\n' "$1" >> "${browsed}"\n`, { mode: 0o755 });
  host = await AttachedHost.start(path.join(build, "bin/quorvane"), ["--automation"], {
    env: {
      ...process.env,
      ...siteEnv,
      HOME: linkHome,
      XDG_DATA_HOME: path.join(linkHome, ".local/share"),
      XDG_CONFIG_HOME: path.join(linkHome, ".config"),
      BROWSER: `${browsed}.sh`,
      // The version list is fetched by curl, which trusts the loopback site's certificate only so.
      CURL_CA_BUNDLE: site.ca,
      QUORVANE_DATA_DIR: path.join(work, "link-data"),
    },
  });
  const linkSession = await host.session();
  await step("run from the build tree, the banner offers only Download, which hands the link to the https handler", async () => {
    const shown = await until("the update banner", async () => {
      const s = await linkSession.run(SHOWN);
      return s.banner ? s : null;
    }, 90000, 250);
    assert.equal(shown.banner, `Quorvane ${VERSION} is out.`);
    // The version list's notes still open the panel; the one action is Download.
    assert.deepEqual(shown.buttons, ["What’s new", "Download", "×"]);
    shot("update-5-download-banner");
    await linkSession.click(bannerButton("Download"), "Download");
    const link = await until("the recorded link", () => {
      try {
        return fs.readFileSync(`${recorder}.log`, "utf8").trim() || null;
      } catch {
        return null;
      }
    }, 30000, 200);
    assert.equal(link, `https://${site.host}/quorvane-${VERSION}-${run("uname", ["-m"]).trim()}.tar.gz`);
    assert.equal(fs.existsSync(browsed), false, "no browser was asked");
  });
} catch (err) {
  outside(err);
} finally {
  if (host) {
    host.stop();
    // The host's last writes into its data folder end with it.
    await until("the host to end", () => host.child.exitCode !== null || host.child.signalCode !== null, 30000, 100)
      .catch(() => undefined);
  }
  site?.child.stdin.end();
  fs.rmSync(work, { recursive: true, force: true, maxRetries: 5, retryDelay: 200 });
}
finish();
