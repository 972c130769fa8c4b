// The loopback HTTPS site of the update tests (testing/https_server.py),
// serving the routes file in its folder.
import { spawn } from "node:child_process";
import path from "node:path";
import readline from "node:readline";
import { fileURLToPath } from "node:url";

const source = path.resolve(path.dirname(fileURLToPath(import.meta.url)), "../..");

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
