// What the start screen lists, and the display currency.
import assert from "node:assert/strict";
import { describe, it } from "node:test";
import type { SaveFile, SnapshotInfo } from "../../src/client/types";
import { displayCurrency, mergeCompare } from "../../src/lib/currency";
import { folderSaveLine, moreSavesHint, savesLoadedBefore, savesNotLoaded, snapshotLine } from "../../src/lib/saves";

function snap(over: Partial<SnapshotInfo>): SnapshotInfo {
  return {
    id: "a", sourceName: "Career.fm", sourceSha256: "", gameDate: "2027-05-14", build: null, knownBuild: true,
    manager: { club_uid: "1", club_name: "Westford Town", manager_name: "Sam" }, players: 48211, clubs: 1,
    warnings: [], importedAt: "2027-01-09T18:42:07Z", schemaVersion: 34, stale: false, careerId: null, ...over,
  };
}

const save = (over: Partial<SaveFile>): SaveFile => ({ name: "A.fm", modified: 1_810_000_000, bytes: 412_000_000, loaded: false, cloud: false, ...over });

describe("start screen lists", () => {
  it("keeps the newest snapshot of each save", () => {
    const list = savesLoadedBefore([
      snap({ id: "old", importedAt: "2027-01-01T10:00:00Z", gameDate: "2026-08-01" }),
      snap({ id: "other", sourceName: "Other.fm", importedAt: "2027-01-05T10:00:00Z" }),
      snap({ id: "new", importedAt: "2027-01-09T10:00:00Z", gameDate: "2027-05-14" }),
    ]);
    assert.deepEqual(list.map((s) => s.id), ["new", "other"]);
    assert.equal(snapshotLine(list[0]!), "Westford Town · 14 May 2027 · 48,211 players");
  });

  it("writes only the present parts of a snapshot's line and marks a stale one", () => {
    assert.equal(snapshotLine(snap({ manager: null, gameDate: null, players: null, stale: true })), " · needs loading again");
    assert.equal(snapshotLine(snap({ manager: null, stale: true })), "14 May 2027 · 48,211 players · needs loading again");
  });

  it("lists unloaded folder saves with their date, size and cloud mark", () => {
    const saves = [save({ name: "A.fm" }), save({ name: "A.fm", cloud: true }), save({ name: "B.fm", loaded: true })];
    const unloaded = savesNotLoaded(saves);
    assert.equal(unloaded.length, 2);
    assert.equal(folderSaveLine(unloaded[0]!), "Saved 11 May 2027, 412 MB");
    assert.equal(folderSaveLine(unloaded[1]!), "Saved 11 May 2027, 412 MB · Steam Cloud");
    assert.equal(moreSavesHint(11), "And 3 more. Load saved game shows them all.");
    assert.equal(moreSavesHint(8), null);
  });
});

describe("display currency", () => {
  const euro = { id: "EUR", name: "European Euro", short: "Euro", symbol: "€", rate: 1.16 };
  const dollar = { id: "USD", name: "United States Dollar", short: "Dollar", symbol: "$", rate: 1.35 };
  it("follows the game's choice for Same as FM, else the setting, else pounds", () => {
    assert.equal(displayCurrency([euro, dollar], "Same as FM", { value: "EUR", name: "European Euro" }).id, "EUR");
    assert.equal(displayCurrency([euro, dollar], "Same as FM", null).id, "GBP");
    assert.equal(displayCurrency([euro, dollar], "United States Dollar", { value: "EUR", name: "European Euro" }).id, "USD");
    assert.equal(displayCurrency([], "United States Dollar", null).id, "GBP");
  });

  it("keeps the four most recently added players to compare, without duplicates", () => {
    assert.deepEqual(mergeCompare(["1", "2", "3"], ["2", "4", "5"]), ["1", "3", "2", "4", "5"].slice(-4));
  });
});
