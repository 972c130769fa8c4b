// The greeting's rules: version texts compared part by part, what is new for a
// running version and the one last seen, what the page greets with and what it
// stores, and the welcome tour's order.
import assert from "node:assert/strict";
import { describe, it } from "node:test";
import { compareVersions, greeting, minorVersion, RELEASE_NOTES, whatsNew } from "../../src/lib/releaseNotes";
import { FIRST_SPOT, nextSpot, WELCOME_SPOTS, welcomeLine } from "../../src/lib/welcome";

const titlesOf = (version: string) => RELEASE_NOTES.find((n) => n.version === version)!.items.map((i) => i.title);

describe("version comparison", () => {
  const sign = (n: number) => Math.sign(n);
  // [a, b, a against b]
  const cases: [string, string, number][] = [
    ["1.5.3", "1.5.3", 0],
    ["1.5.3", "1.5.2", 1],
    ["1.4.9", "1.5.0", -1],
    ["1.10.0", "1.9.0", 1], // numbers, not text
    ["2.0.0", "1.99.99", 1],
    ["1.5", "1.5.0", 0], // a missing part counts as 0
    ["1", "1.0.0", 0],
    ["", "0.0.0", 0],
    ["1.5.x", "1.5.0", 0], // a part that is not a number counts as 0
    ["1.5.3-beta", "1.5.0", 0],
    ["v1.5.3", "0.5.3", 0],
    ["1.5. 3", "1.5.0", 0],
    ["1.5.3.9", "1.5.3", 0], // only the first three parts count
    ["1.5.3", "1.5.3.0.1", 0],
    ["01.05.03", "1.5.3", 0],
  ];
  for (const [a, b, want] of cases) {
    it(`${JSON.stringify(a)} against ${JSON.stringify(b)} gives ${want}`, () => {
      assert.equal(sign(compareVersions(a, b)), want);
      assert.equal(sign(compareVersions(b, a)), want === 0 ? 0 : -want);
    });
  }

  it("cuts a version to major.minor", () => {
    assert.equal(minorVersion("1.5.3"), "1.5");
    assert.equal(minorVersion("2.0"), "2.0");
    assert.equal(minorVersion("1.x.3"), "1.0");
  });
});

describe("what is new", () => {
  it("from 1.3.2 to 1.5.3 gives the items of 1.5.0, then of 1.4.0, none of 1.3.0", () => {
    const titles = whatsNew("1.5.3", "1.3.2").map((i) => i.title);
    assert.deepEqual(titles, [...titlesOf("1.5.0"), ...titlesOf("1.4.0")]);
    assert.equal(titles[0], "Hide CA and PA");
    assert.equal(titles.at(-1), "Share as image");
  });

  it("gives a release's items once the user saw the release before it", () => {
    assert.deepEqual(whatsNew("1.5.0", "1.4.0").map((i) => i.title), titlesOf("1.5.0"));
    assert.deepEqual(whatsNew("1.5.0", "1.4.9").map((i) => i.title), titlesOf("1.5.0"));
    assert.equal(whatsNew("1.5.3", "1.0.0").length, 5 + 5 + 7 + 6 + 6);
  });

  // [running, last seen]
  const nothing: [string, string, string][] = [
    ["1.5.3", "1.5.0", "no release lies after 1.5.0 up to 1.5.3"],
    ["1.5.3", "", "a first start"],
    ["1.5.3", "1.5.3", "the same version"],
    ["1.0.0", "0.9.0", "a running version not newer than 1.0.0"],
    ["0.1.0", "0.0.1", "the preview's version"],
    ["1.4.0", "1.5.0", "a downgrade"],
    ["1.5.3", "9.9.9", "a seen version from the future"],
  ];
  for (const [running, seen, why] of nothing) {
    it(`gives nothing for ${why}`, () => assert.deepEqual(whatsNew(running, seen), []));
  }

  it("leaves out notes of a version with a patch, and orders releases newest first whatever the table's order", () => {
    const notes = [
      { version: "1.1.0", items: [{ title: "old", body: "" }] },
      { version: "1.2.1", items: [{ title: "patch", body: "" }] },
      { version: "1.2.0", items: [{ title: "new", body: "" }] },
    ];
    assert.deepEqual(whatsNew("1.2.5", "1.0.4", notes).map((i) => i.title), ["new", "old"]);
  });
});

describe("the greeting", () => {
  it("after an update shows what is new, then the welcome when it is on, and stores the running version", () => {
    const g = greeting("1.5.3", { showWelcome: true, whatsNewSeen: "1.3.2" });
    assert.equal(g.whatsNew.length, 10);
    assert.equal(g.welcome, true);
    assert.equal(g.storeSeen, "1.5.3");
    assert.equal(greeting("1.5.3", { showWelcome: false, whatsNewSeen: "1.3.2" }).welcome, false);
  });

  it("on a first start records the version and shows only the welcome when it is on", () => {
    assert.deepEqual(greeting("1.5.3", { showWelcome: true, whatsNewSeen: "" }), { whatsNew: [], welcome: true, storeSeen: "1.5.3" });
    assert.deepEqual(greeting("1.5.3", { showWelcome: false, whatsNewSeen: "" }), { whatsNew: [], welcome: false, storeSeen: "1.5.3" });
  });

  it("stores nothing when the version was seen, and nothing new when the shell gives no version", () => {
    assert.deepEqual(greeting("1.5.3", { showWelcome: false, whatsNewSeen: "1.5.3" }), { whatsNew: [], welcome: false, storeSeen: null });
    assert.deepEqual(greeting(null, { showWelcome: true, whatsNewSeen: "1.3.2" }), { whatsNew: [], welcome: true, storeSeen: null });
  });

  it("reads settings of the wrong type as absent", () => {
    assert.deepEqual(greeting("1.5.3", { showWelcome: "yes", whatsNewSeen: 132 }), { whatsNew: [], welcome: false, storeSeen: "1.5.3" });
  });
});

describe("the welcome tour", () => {
  it("opens on Gems; Next goes on to Wonderkids and from Export to FM back to Search", () => {
    assert.equal(FIRST_SPOT, "gems");
    assert.equal(nextSpot("gems").word, "Wonderkids");
    assert.equal(nextSpot("export").word, "Search");
    const order = [];
    let id = WELCOME_SPOTS[0]!.id;
    for (let i = 0; i < WELCOME_SPOTS.length; i++) {
      order.push(id);
      id = nextSpot(id).id;
    }
    assert.deepEqual(order, ["search", "recruit", "gems", "wonderkids", "similar", "export"]);
  });

  it("names the manager's club in the band when there is one", () => {
    assert.equal(welcomeLine("Westford Town"), "Westford Town is loaded. Quorvane only reads your save. It never changes it.");
    assert.equal(welcomeLine(null), "Quorvane only reads your save. It never changes it.");
    assert.equal(welcomeLine(""), "Quorvane only reads your save. It never changes it.");
  });
});
