// A small W3C WebDriver client for WebKit's own driver (WebKitWebDriver), on
// node's fetch: a session launches the host executable, which allows
// automation only when started with --automation (test builds).
import { execFileSync, spawn } from "node:child_process";
import net from "node:net";

const ELEMENT = "element-6066-11e4-a52e-4f735466cecf";

export const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

// Calls `probe` until it answers something truthy; that answer, or an error
// naming `what` when the time is up.
export async function until(what, probe, timeoutMs = 30000, everyMs = 100) {
  const end = Date.now() + timeoutMs;
  let last;
  for (;;) {
    try {
      last = await probe();
      if (last) return last;
    } catch (err) {
      last = err;
    }
    if (Date.now() > end) {
      throw new Error(`timed out waiting for ${what}${last instanceof Error ? `: ${last.message}` : ""}`);
    }
    await sleep(everyMs);
  }
}

function freePort() {
  return new Promise((resolve, reject) => {
    const server = net.createServer();
    server.once("error", reject);
    server.listen(0, "127.0.0.1", () => {
      const { port } = server.address();
      server.close(() => resolve(port));
    });
  });
}

export class Driver {
  // With `capture`, what the driver and the programs it starts write goes
  // to driver.output instead of this process's own streams.
  // With `target` (host:port), the driver attaches to a browser already
  // running with WebKit's inspector server there instead of starting one,
  // and a new session replaces the one before.
  static async start({ capture = false, target = "" } = {}) {
    const port = await freePort();
    const args = [`--port=${port}`, ...(target ? [`--target=${target}`, "--replace-on-new-session"] : [])];
    const child = spawn("WebKitWebDriver", args, {
      stdio: ["ignore", capture ? "pipe" : "inherit", capture ? "pipe" : "inherit"],
    });
    const driver = new Driver(child, `http://127.0.0.1:${port}`);
    if (capture) {
      for (const stream of [child.stdout, child.stderr]) {
        stream.setEncoding("utf8");
        stream.on("data", (text) => (driver.output += text));
      }
    }
    await until("WebKitWebDriver to listen", async () => (await driver.call("GET", "/status")).ready, 20000);
    return driver;
  }

  constructor(child, base) {
    this.child = child;
    this.base = base;
    this.output = "";
  }

  async call(method, path, body, timeoutMs = 60000) {
    const response = await fetch(this.base + path, {
      method,
      headers: { "content-type": "application/json; charset=utf-8" },
      body: body === undefined ? undefined : JSON.stringify(body),
      signal: AbortSignal.timeout(timeoutMs),
    });
    const answer = await response.json();
    if (answer.value && typeof answer.value === "object" && typeof answer.value.error === "string") {
      const err = new Error(`${method} ${path}: ${answer.value.error}: ${answer.value.message}`);
      err.webdriver = answer.value.error;
      throw err;
    }
    return answer.value;
  }

  // A new session: WebKitWebDriver starts `binary` with `args` (and the
  // driver's own environment).
  async session(binary, args) {
    const value = await this.call("POST", "/session", {
      capabilities: { alwaysMatch: { "webkitgtk:browserOptions": { binary, args } } },
    });
    return new Session(this, value.sessionId);
  }

  stop() {
    this.child.kill();
  }
}

export class Session {
  constructor(driver, id) {
    this.driver = driver;
    this.id = id;
  }

  call(method, path, body, timeoutMs) {
    return this.driver.call(method, `/session/${this.id}${path}`, body, timeoutMs);
  }

  // Runs `body` as a function's body in the page with `args`; its value.
  run(body, ...args) {
    return this.call("POST", "/execute/sync", { script: body, args });
  }

  // The same for a body that answers by calling its last argument.
  runAsync(body, ...args) {
    return this.call("POST", "/execute/async", { script: body, args });
  }

  async find(xpath) {
    const found = await this.call("POST", "/elements", { using: "xpath", value: xpath });
    return found.length ? found[0][ELEMENT] : null;
  }

  async click(xpath, what = xpath) {
    const element = await until(what, () => this.find(xpath), 30000);
    await this.call("POST", `/element/${element}/click`, {});
  }

  async type(xpath, text) {
    const element = await until(xpath, () => this.find(xpath), 30000);
    await this.call("POST", `/element/${element}/value`, { text });
  }

  async close() {
    try {
      await this.call("DELETE", "", undefined, 20000);
    } catch {
      // the host has already gone
    }
  }
}

// A host the test starts itself, with WebKit's inspector server, and a driver
// attached to it: WebKit deletes the session of a page whose web process
// ends, and a new session attaches to the same running host.
export class AttachedHost {
  static async start(binary, args, { env = process.env } = {}) {
    const inspector = `127.0.0.1:${await freePort()}`;
    const child = spawn(binary, args, {
      env: { ...env, WEBKIT_INSPECTOR_SERVER: inspector },
      stdio: ["ignore", "inherit", "inherit"],
    });
    return new AttachedHost(child, await Driver.start({ target: inspector }));
  }

  constructor(child, driver) {
    this.child = child;
    this.driver = driver;
  }

  // A new session on the host's window, once its inspector answers.
  session() {
    return until("a session on the running host", async () => {
      const value = await this.driver.call("POST", "/session", { capabilities: {} });
      return new Session(this.driver, value.sessionId);
    }, 60000, 250);
  }

  stop() {
    this.driver.stop();
    this.child.kill();
  }
}

// ---- the host's window, as X sees it ----

// The window's X id, or null while there is none.
export function windowId() {
  try {
    const found = execFileSync("xdotool", ["search", "--onlyvisible", "--name", "^Quorvane$"], { encoding: "utf8" });
    return found.trim().split("\n")[0] || null;
  } catch {
    return null;
  }
}

// The window's process id.
export function windowPid() {
  return Number(execFileSync("xdotool", ["getwindowpid", windowId()], { encoding: "utf8" }).trim());
}

// Ctrl+Q, as a user quits; waits for the host's process to end, then ends
// the session.
export async function quit(session) {
  const pid = windowPid();
  execFileSync("xdotool", ["windowfocus", "--sync", windowId()]);
  execFileSync("xdotool", ["key", "--clearmodifiers", "ctrl+q"]);
  await until("the host to end after Ctrl+Q", () => {
    try {
      process.kill(pid, 0);
      return false;
    } catch {
      return true;
    }
  }, 60000, 100);
  await session.close();
}
