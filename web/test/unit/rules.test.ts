// Page-wide rules every screen keeps: no host or save text becomes markup, and
// flag addresses come only from the flag table.
import assert from "node:assert/strict";
import { readFileSync, readdirSync, statSync } from "node:fs";
import path from "node:path";
import { describe, it } from "node:test";
import { WEB_DIR } from "../harness/paths";

function sources(dir: string): string[] {
  return readdirSync(dir).flatMap((name) => {
    const full = path.join(dir, name);
    return statSync(full).isDirectory() ? sources(full) : /\.tsx?$/.test(name) ? [full] : [];
  });
}

describe("page-wide rules", () => {
  const files = sources(path.join(WEB_DIR, "src")).map((f) => ({ f: path.relative(WEB_DIR, f), text: readFileSync(f, "utf8") }));

  it("inserts no text as HTML", () => {
    for (const { f, text } of files) {
      assert.doesNotMatch(text, /dangerouslySetInnerHTML|\.innerHTML\s*=|\.outerHTML\s*=|insertAdjacentHTML|document\.write/, f);
    }
  });

  it("builds flag addresses in one place only", () => {
    const building = files.filter(({ text }) => /["'`]\/flags\//.test(text)).map(({ f }) => f);
    assert.deepEqual(building, [path.join("src", "lib", "flags.ts")]);
  });
});
