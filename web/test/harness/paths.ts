// Where the test run keeps things; set by test/run.mjs.
import path from "node:path";

export const WEB_DIR = process.env.QV_WEB_DIR ?? process.cwd();
export const REPO_ROOT = path.resolve(WEB_DIR, "..");
export const TEST_DIST = process.env.QV_TEST_DIST ?? path.join(WEB_DIR, "build/test/dist");
export const TEST_PROBE = process.env.QV_TEST_PROBE ?? path.join(WEB_DIR, "build/test/probe");
export const IPC_DIR = path.join(REPO_ROOT, "testing/ipc");
export const SCREENSHOT_DIR = path.join(REPO_ROOT, "build/screenshots");
