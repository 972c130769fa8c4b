// The settings dialog's rules: wonderkid fields, the star selector, the
// currency choice and hint, storage and folder lines, sort labels, Reset to
// defaults; and the role weights editor's model.
import assert from "node:assert/strict";
import { describe, it } from "node:test";
import { DEFAULT_UI_SETTINGS } from "../../src/client/settings";
import type { Currency, UiSettings } from "../../src/client/types";
import {
  currencyHint,
  currencyOptions,
  followedHint,
  paOfStars,
  PA_STAR_OPTIONS,
  paStarCount,
  resetEnabled,
  roleWeightsLine,
  savesFolderHint,
  sizeText,
  sortDirectionOptions,
  sortFieldOptions,
  storageHint,
  wonderkidCommit,
} from "../../src/lib/preferences";
import {
  addableGroups,
  customCount,
  playerRoles,
  roleSections,
  staffRoles,
  weightRows,
  weightsToSend,
  withAdded,
  withWeight,
  type EditorRole,
} from "../../src/lib/role-weights";
import { example } from "../harness/command-table";

const defaults = (over: Partial<UiSettings> = {}): UiSettings => ({ ...structuredClone(DEFAULT_UI_SETTINGS), ...over }) as UiSettings;
const currency = (name: string, rate: number, symbol = "", short = ""): Currency => ({ id: name, name, short, symbol, rate });
const POUND = currency("United Kingdom Pound", 1, "£", "GBP");
const EURO = currency("Euro", 1.17, "€", "EUR");
const YEN = currency("Japanese Yen", 187.456, "", "JPY");
const KRONA = currency("Swedish Krona", 13.46, "kr", "SEK");

describe("settings rules", () => {
  it("commits wonderkid fields only when valid and changed", () => {
    const s = defaults();
    const cases: [string, string, [number, number] | null][] = [
      ["13", "150", null],
      ["16", "150", [16, 150]],
      ["21", "150", null],
      ["30", "1", [30, 1]],
      ["31", "150", null],
      ["16", "201", null],
      ["16.5", "150", null],
      ["", "150", null],
      ["abc", "150", null],
    ];
    for (const [age, pa, want] of cases) {
      const next = wonderkidCommit({ age, pa }, s);
      assert.deepEqual(next && [next.wonderkidMaxAge, next.wonderkidMinPa], want, `${age}/${pa}`);
    }
  });

  it("shows the PA minimum as half-star counts of the star ladder", () => {
    assert.deepEqual(PA_STAR_OPTIONS.map((o) => o.text), [
      "5 stars", "4½ stars", "4 stars", "3½ stars", "3 stars", "2½ stars", "2 stars", "1½ stars", "1 star",
    ]);
    assert.equal(paStarCount(150), 8, "150 reads 4 stars");
    assert.equal(paStarCount(null), 8, "no minimum reads 4 stars");
    assert.equal(paOfStars(9), 160);
    assert.equal(paOfStars(8), 145);
  });

  it("offers the game's currency, a setting the save lacks, and the save's currencies", () => {
    assert.deepEqual(currencyOptions([POUND, EURO, YEN], "Swiss Franc", { value: "2", name: "Euro" }).map((o) => o.label), [
      "Same as FM (Euro)",
      "Swiss Franc (not in this save; pounds shown)",
      "United Kingdom Pound (£)",
      "Euro (€)",
      "Japanese Yen",
    ]);
    assert.equal(currencyOptions([], "Same as FM", null)[0]!.label, "Same as FM (pounds until Quorvane knows it)");
  });

  it("explains where money's currency comes from", () => {
    const all = [POUND, EURO, YEN, KRONA];
    const cases: [Currency[], string, { value: string; name: string | null } | null, string][] = [
      [all, "Same as FM", null, "FM27's preferences weren't found, so money shows in pounds."],
      [all, "Same as FM", { value: null as unknown as string, name: null }, "FM27's preferences weren't found, so money shows in pounds."],
      [all, "Same as FM", { value: "9", name: null }, "Quorvane doesn't know FM's current currency yet (it knows pounds, euros and US dollars), so money shows in pounds. Choose it here instead."],
      [[POUND], "Same as FM", { value: "2", name: "Euro" }, "FM is set to Euro, which this save's currency table doesn't have yet: load your save again to use it. Pounds shown."],
      [all, "Same as FM", { value: "0", name: "United Kingdom Pound" }, "Follows FM's own currency setting. FM stores money in pounds."],
      [all, "Same as FM", { value: "2", name: "Euro" }, "Follows FM's own currency setting. €1.170 per £1, from this save's currency table. FM stores money in pounds."],
      [[POUND], "Euro", null, "FM stores money in pounds. Other currencies come from the save's own currency table: load your save (again, if you loaded it before this update) to choose one."],
      [all, "Swiss Franc", null, "FM stores money in pounds. Other currencies use the rates in this save."],
      [all, "United Kingdom Pound", null, "FM stores money in pounds. Other currencies use the rates in this save."],
      [all, "Japanese Yen", null, "187 JPY per £1, from this save's currency table. FM stores money in pounds."],
      [all, "Swedish Krona", null, "kr13.5 per £1, from this save's currency table. FM stores money in pounds."],
      [[POUND, currency("Iranian Rial", 52_345.2, "", "IRR")], "Iranian Rial", null, "52,345 IRR per £1, from this save's currency table. FM stores money in pounds."],
    ];
    for (const [list, setting, fm, hint] of cases) assert.equal(currencyHint(list, setting, fm), hint, `${setting} ${fm?.name}`);
  });

  it("reads storage, the saves folder, the followed save and the role count", () => {
    assert.equal(sizeText(2_848_000_000), "2.8 GB");
    assert.equal(sizeText(400_000), "1 MB");
    assert.equal(sizeText(412_345_678), "412 MB");
    assert.match(storageHint({ count: 1, bytes: 2_848_000_000 }), / Quorvane holds 1 snapshot using 2\.8 GB\.$/);
    assert.match(storageHint({ count: 3, bytes: 400_000 }), / Quorvane holds 3 snapshots using 1 MB\.$/);
    assert.match(storageHint(null), /except the one open\.$/);
    const folder = example("saves_folder").reply as never;
    assert.equal(savesFolderHint(folder), "FM27's own games folder, plus saves you keep in Steam Cloud. Load saved game opens here, and the start screen lists the saves in it (1 now).");
    assert.equal(savesFolderHint({ path: "/x", custom: true, exists: true, saves: [] }), "Your own folder. Load saved game opens here, and the start screen lists the saves in it (0 now).");
    assert.equal(savesFolderHint(null), "FM27's own games folder, plus saves you keep in Steam Cloud. Load saved game opens here, and the start screen lists the saves in it.");
    assert.equal(followedHint("Career.fm"), "Following Career.");
    assert.equal(followedHint(null), "Load a saved game first; Quorvane then follows that file.");
    assert.deepEqual([0, 1, 4].map(roleWeightsLine), ["Role weights", "Role weights: 1 role uses yours", "Role weights: 4 roles use yours"]);
  });

  it("labels the sort choices by field and by hide ability", () => {
    assert.deepEqual(sortFieldOptions(false).map((o) => o.label), ["CA", "PA", "CA at 24 (est.)", "Value", "Age", "Wage", "Contract expiry", "Name"]);
    assert.deepEqual(sortFieldOptions(true).map((o) => o.label), ["Ability", "Potential", "Value", "Age", "Wage", "Contract expiry", "Name"]);
    assert.deepEqual(["name", "contractEnd", "ca"].map((f) => sortDirectionOptions(f).map((o) => o.label)), [
      ["Z to A", "A to Z"],
      ["Latest first", "Soonest first"],
      ["Highest first", "Lowest first"],
    ]);
  });

  it("enables Reset to defaults while any setting differs or the last save opens at start", () => {
    assert.equal(resetEnabled(defaults(), false), false);
    assert.equal(resetEnabled(defaults(), true), true);
    assert.equal(resetEnabled(defaults({ hiddenColumns: ["wage"] }), false), true);
    assert.equal(resetEnabled(defaults({ whatsNewSeen: "1.5.3" }), false), true);
    assert.equal(resetEnabled(defaults({ hiddenColumns: [] }), false), false, "compared as JSON");
  });
});

const role = (over: Partial<EditorRole>): EditorRole => ({
  id: "r",
  name: "Role",
  section: "S",
  weights: [],
  shipped: [],
  custom: false,
  ...over,
});

describe("role weights model", () => {
  const [playmaker] = playerRoles(example("role_catalogue").reply);
  const [keeperCoach] = staffRoles(example("staff_roles").reply);

  it("reads player and staff roles with their sections and shipped weights", () => {
    assert.equal(playmaker!.section, "In possession: Central midfield");
    assert.equal(playmaker!.name, "Advanced Playmaker");
    assert.deepEqual(playmaker!.shipped.slice(7, 9), [["vision", 3], ["crossing", 2]]);
    assert.equal(keeperCoach!.section, "Staff roles");
    assert.deepEqual(keeperCoach!.shipped, [["goalkeeping", 5], ["determination", 1], ["authority", 1], ["motivating", 1]]);
    assert.deepEqual(playerRoles([null, { id: 3 }, { id: "X", weights: [["a", "b"], "c"] }]), [
      { id: "X", name: "X", section: ": ", weights: [], shipped: [], custom: false },
    ]);
  });

  it("sends null when the new list equals the shipped one, in any order", () => {
    const shipped = playmaker!.shipped;
    const moved = withWeight(shipped, "passing", 4);
    assert.deepEqual(weightsToSend(moved, shipped), moved);
    assert.equal(weightsToSend(withWeight(moved, "passing", 3), shipped), null);
    assert.equal(weightsToSend([...shipped].reverse(), shipped), null);
    assert.deepEqual(weightsToSend(withAdded(shipped, "pace"), shipped)?.at(-1), ["pace", 1]);
    assert.equal(weightsToSend(shipped.slice(1), shipped)?.length, shipped.length - 1);
    assert.equal(weightsToSend(moved, shipped) !== null && weightsToSend(null, shipped), null);
  });

  it("orders rows shipped first, then by key, with shares and what shipped", () => {
    const r = role({
      custom: true,
      shipped: [["passing", 3], ["vision", 3], ["flair", 2]],
      weights: [["vision", 3], ["passing", 4], ["pace", 1], ["balance", 1]],
    });
    assert.deepEqual(weightRows(r), [
      { key: "passing", weight: 4, share: 44, was: 3 },
      { key: "vision", weight: 3, share: 33, was: null },
      { key: "balance", weight: 1, share: 11, was: "added" },
      { key: "pace", weight: 1, share: 11, was: "added" },
    ]);
    const plain = role({ shipped: [["a", 3], ["b", 3], ["c", 2]], weights: [["a", 3], ["b", 3], ["c", 2]] });
    assert.deepEqual(weightRows(plain).map((x) => [x.share, x.was]), [[38, null], [38, null], [25, null]]);
  });

  it("offers attributes by group, without Hidden while hidden attributes are hidden", () => {
    const groups = (hide: boolean) => addableGroups(playmaker!, "player", hide).map((g) => g.name);
    assert.deepEqual(groups(false), ["Technical", "Mental", "Physical", "Goalkeeping", "Hidden"]);
    assert.deepEqual(groups(true), ["Technical", "Mental", "Physical", "Goalkeeping"]);
    assert.ok(!addableGroups(playmaker!, "player", false)[0]!.keys.includes("passing"));
    const staff = addableGroups(keeperCoach!, "staff", true);
    assert.deepEqual(staff.map((g) => g.name), ["Coaching", "Mental", "Knowledge", "Medical and analysis"]);
    assert.ok(!staff[0]!.keys.includes("goalkeeping"));
    const full = role({ weights: [["judging_player_ability", 1], ["judging_player_potential", 1], ["judging_staff_ability", 1], ["negotiating", 1], ["tactical_knowledge", 1]] });
    assert.ok(!addableGroups(full, "staff", false).some((g) => g.name === "Knowledge"), "an empty group is left out");
  });

  it("groups matching roles by section and counts custom roles of both kinds", () => {
    const roles = [
      role({ id: "a", name: "Ball-Playing Defender", section: "In possession: Centre back" }),
      role({ id: "b", name: "Deep-Lying Playmaker", section: "In possession: Defensive midfield", custom: true }),
      role({ id: "c", name: "Advanced Playmaker", section: "In possession: Central midfield" }),
      role({ id: "d", name: "Covering Defender", section: "In possession: Centre back", custom: true }),
    ];
    assert.deepEqual(roleSections(roles, "PLAYMAKER").map((s) => [s.section, s.roles.map((r) => r.id)]), [
      ["In possession: Defensive midfield", ["b"]],
      ["In possession: Central midfield", ["c"]],
    ]);
    assert.deepEqual(roleSections(roles, "").map((s) => s.roles.length), [2, 1, 1]);
    assert.deepEqual(roleSections(roles, "nobody"), []);
    assert.equal(customCount(roles, [role({ custom: true }), role({ custom: true }), role({})]), 4);
  });
});
