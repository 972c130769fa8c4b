// The loopback HTTPS site of the update tests (testing/https_server.py),
// serving the routes file in its folder.
import { spawn } from "node:child_process";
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
