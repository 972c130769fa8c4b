// The Clubs section's pure rules: the list's query, orders and count line, the
// club page's detail query and role choices, the band's figures and the
// "Better" record, and the lower sections' cover, ranks, youth intake, health
// notes and squad order.
import assert from "node:assert/strict";
import { afterEach, describe, it } from "node:test";
import { betterRecord, betterSearch, changeRole, detailQuery, financeNote, readClubDetail, roomUnder, spotTooltip, type SquadPlayer, type XiSlot } from "../../src/lib/clubPage";
import { choiceKey, clubQuery, countText, readClubRows, sortByHeading, switchFinances, type ClubSort } from "../../src/lib/clubs";
import { capped, coverState, coverTooltip, healthNote, measureMoves, planOrder, rankStyle, squadOrder, youthIntake } from "../../src/lib/clubSections";
import { resetDisplay } from "../../src/lib/display";

afterEach(() => resetDisplay());

describe("club list", () => {
  it("asks for pages of 100 with the trimmed text, absent when blank", () => {
    const base = { gender: "Male" as const, sort: "strength" as const, ascending: false, financesOnly: false };
    assert.deepEqual(clubQuery({ ...base, text: "  west " }, 200), { text: "west", ...base, offset: 200, limit: 100 });
    assert.equal("text" in clubQuery({ ...base, text: "   " }, 0), false);
    assert.equal("text" in clubQuery({ ...base, text: null }, 0), false);
    // A blank and a missing text are the same choice; another sort is not.
    assert.equal(choiceKey({ ...base, text: " " }), choiceKey({ ...base, text: null }));
    assert.notEqual(choiceKey(base as never), choiceKey({ ...base, text: null, sort: "name" }));
  });

  it("reverses the active heading and starts another by its natural direction", () => {
    const cases: [ClubSort, boolean, ClubSort, { sort: ClubSort; ascending: boolean }][] = [
      ["strength", false, "strength", { sort: "strength", ascending: true }],
      ["strength", false, "name", { sort: "name", ascending: true }],
      ["strength", false, "age", { sort: "age", ascending: true }],
      ["name", true, "players", { sort: "players", ascending: false }],
      ["name", true, "transferBudget", { sort: "transferBudget", ascending: false }],
      ["age", true, "age", { sort: "age", ascending: false }],
    ];
    for (const [sort, ascending, key, want] of cases) assert.deepEqual(sortByHeading({ sort, ascending }, key), want, `${sort} then ${key}`);
  });

  it("moves strength to balance with finances on and money orders back to strength with them off", () => {
    const cases: [ClubSort, boolean, boolean, { sort: ClubSort; ascending: boolean }][] = [
      ["strength", true, true, { sort: "balance", ascending: false }],
      ["players", false, true, { sort: "players", ascending: false }],
      ["balance", true, false, { sort: "strength", ascending: false }],
      ["transferBudget", true, false, { sort: "strength", ascending: false }],
      ["name", true, false, { sort: "name", ascending: true }],
    ];
    for (const [sort, ascending, on, want] of cases) assert.deepEqual(switchFinances({ sort, ascending }, on), want, `${sort} ${on}`);
  });

  it("counts clubs with separators, one club alone, and says when finances filter", () => {
    assert.equal(countText(0, false, false), "0 clubs");
    assert.equal(countText(1, false, false), "1 club");
    assert.equal(countText(12_345, true, false), "12,345 clubs with finances");
    assert.equal(countText(5, false, true), "Searching…");
  });

  it("reads rows safely, dropping a row without a uid", () => {
    const rows = readClubRows([{ uid: "7", name: "A", strength: "x", players: 20 }, { name: "no uid" }, null, "junk"]);
    assert.equal(rows.length, 1);
    assert.deepEqual([rows[0]!.strength, rows[0]!.players, rows[0]!.balance], [null, 20, null]);
    assert.deepEqual(readClubRows(undefined), []);
  });
});

const slot = (over: Partial<XiSlot> = {}): XiSlot => ({
  index: 0, x: 50, y: 90, label: "ST", role: "Advanced Forward", roleId: "advancedForward", position: "stc",
  roleOptions: [["advancedForward", "Advanced Forward"]], outOfPossessionRole: null,
  starter: { uid: "9", name: "Ade Okafor", ca: 150, score: 68.7, familiarity: 20 }, backup: null, ...over,
});

describe("club page", () => {
  it("keeps role choices per formation and sends those of the picked one", () => {
    const first = changeRole({}, "4-3-3", 2, "poacher", 11);
    assert.equal(first.picked, "4-3-3");
    assert.deepEqual(first.choices["4-3-3"], [null, null, "poacher", null, null, null, null, null, null, null, null]);
    const q = (picked: string | null) => detailQuery({ uid: "1", picked, choices: first.choices, leaveOutInjured: true, atPotential: false }, false);
    assert.deepEqual(q("4-4-2").roles, []);
    assert.deepEqual(q("4-3-3"), { uid: "1", formation: "4-3-3", roles: first.choices["4-3-3"], leaveOutInjured: true, atPotential: false });
    // Nothing picked: no formation key and no roles.
    assert.deepEqual(q(null), { uid: "1", roles: [], leaveOutInjured: true, atPotential: false });
    // A second change in the same formation keeps the first.
    assert.deepEqual(changeRole(first.choices, "4-3-3", 0, "sweeperKeeper", 11).choices["4-3-3"]!.slice(0, 3), ["sweeperKeeper", null, "poacher"]);
  });

  it("never asks for the XI at potential while CA and PA are hidden", () => {
    const c = { uid: "1", picked: null, choices: {}, leaveOutInjured: false, atPotential: true };
    assert.equal(detailQuery(c, false).atPotential, true);
    assert.equal(detailQuery(c, true).atPotential, false);
  });

  it("reads a detail of the wrong shape as no values and keeps the reply's uid", () => {
    const d = readClubDetail({ uid: 1024, balance: "lots", xi: [{ label: "GK", starter: null, roleOptions: [["gk", "Goalkeeper"], "bad"] }], squad: [{ uid: "5", onLoanIn: "yes" }] });
    assert.equal(d.uid, "1024");
    assert.equal(d.balance, null);
    assert.equal(d.plan, null);
    assert.deepEqual(d.xi[0]!.roleOptions, [["gk", "Goalkeeper"]]);
    assert.equal(d.squad[0]!.onLoanIn, false);
    assert.deepEqual(readClubDetail(null).xi, []);
  });

  it("works out the room under the wage budget only with both figures, and the finances note", () => {
    assert.equal(roomUnder(650_000, 610_000), 40_000);
    assert.equal(roomUnder(600_000, 610_000), -10_000);
    assert.equal(roomUnder(null, 610_000), null);
    assert.equal(financeNote("2027-04"), "Balance as on the save's date; budgets from FM's monthly figures for Apr 2027.");
    assert.equal(financeNote(null), "The save keeps finances only for clubs in the league nations it runs in detail.");
  });

  it("asks Better for the starter's score rounded down plus 1, 0 without a starter", () => {
    const club = { uid: "1024", name: "Westford Town" };
    const rec = betterRecord(club, slot(), "Female");
    assert.deepEqual(rec, {
      clubUid: "1024", clubName: "Westford Town", gender: "Female", roleId: "advancedForward", roleName: "Advanced Forward",
      position: "STC", minScore: 69, starterName: "Ade Okafor", starterCa: 150,
    });
    assert.equal(betterRecord(club, slot({ starter: null }), "Male").minScore, 0);
    const handOff = betterSearch(club, slot(), "Female");
    assert.deepEqual(handOff.filters.role, { id: "advancedForward", minScore: 69 });
    assert.equal(handOff.filters.gender, "Female");
    assert.equal(handOff.filters.caMin, 150);
    assert.equal(handOff.context?.kind, "better");
  });

  it("names the starter, role, score and familiarity in a spot's tooltip", () => {
    assert.equal(spotTooltip(slot(), false), "Ade Okafor: Advanced Forward, score 69, familiarity 20/20");
    assert.equal(spotTooltip(slot({ starter: { uid: "9", name: null, ca: 1, score: 40, familiarity: null } }), true), "Unnamed: Advanced Forward, 1½ stars");
    assert.equal(spotTooltip(slot({ starter: null }), false), "ST: nobody fits");
  });
});

const player = (uid: string, age: number | null, over: Partial<SquadPlayer> = {}): SquadPlayer => ({
  uid, name: `P${uid}`, positions: "M (C)", age, ca: 60, pa: 120, value: 1, wage: 1, contractEnd: null, injuredUntil: null,
  loanedOutTo: null, onLoanIn: false, ...over,
});

describe("club sections", () => {
  it("calls cover short, thin or covered against the XI's slots", () => {
    const cases: [number, number, string][] = [[1, 2, "short"], [3, 2, "thin"], [4, 2, "ok"], [0, 0, "ok"], [1, 1, "thin"]];
    for (const [next, slots, want] of cases) assert.equal(coverState(next, slots), want, `${next} for ${slots}`);
    assert.equal(coverTooltip(2, 1, 1), "2 accomplished now, 1 after these changes, for 1 slot");
  });

  it("styles the top and bottom thirds of a league", () => {
    const styles = Array.from({ length: 20 }, (_, i) => rankStyle(i + 1, 20));
    assert.deepEqual(styles.slice(0, 7), Array(7).fill("top"));
    assert.deepEqual(styles.slice(7, 13), Array(6).fill("plain"));
    assert.deepEqual(styles.slice(13), Array(7).fill("bottom"));
    assert.equal(rankStyle(null, 20), "plain");
  });

  it("shows the arrow only for a moving measure in a table with next ranks", () => {
    const m = { value: 2, average: 2, rank: 3, next: 2, nextRank: 3 };
    assert.equal(measureMoves(m, true), false);
    assert.equal(measureMoves({ ...m, nextRank: 4 }, true), true);
    assert.equal(measureMoves({ ...m, next: 1 }, false), false);
  });

  it("takes newgens aged 16 and under into the youth intake, best potential first", () => {
    const squad = [
      player("2002000000", 16, { pa: 130 }),
      player("2001999999", 15),
      player("2002000005", 17),
      player("2002000009", null),
      player("2002000010", 15, { pa: 150 }),
      player("2002000011", 16, { pa: 130, ca: 80 }),
      player("x2002000012", 15),
    ];
    assert.deepEqual(youthIntake(squad, false).map((p) => p.uid), ["2002000010", "2002000011", "2002000000"]);
  });

  it("orders by stars then name while CA and PA are hidden", () => {
    const squad = [player("3", 20, { name: "Cole", ca: 150 }), player("1", 20, { name: "Abe", ca: 150, loanedOutTo: "Rivals" }), player("2", 20, { name: "Bo", ca: 151 })];
    assert.deepEqual(squadOrder(squad, true).map((p) => p.name), ["Bo", "Cole", "Abe"]);
    assert.deepEqual(squadOrder(squad, false).map((p) => p.name), ["Cole", "Abe", "Bo"]);
    const plan = [{ uid: "1", name: "Zed", positions: null, ca: 150, detail: null }, { uid: "2", name: "Amy", positions: null, ca: 150, detail: null }];
    assert.deepEqual(planOrder(plan, true).map((p) => p.name), ["Amy", "Zed"]);
  });

  it("caps a list and counts what is left", () => {
    assert.deepEqual(capped(Array.from({ length: 13 }, (_, i) => i), 12).more, 1);
    assert.deepEqual(capped([1, 2], 12), { shown: [1, 2], more: 0 });
  });

  it("replaces the health notes that reveal hidden values", () => {
    const check = (key: string) => ({ key, title: "T", note: "Host note.", players: [] });
    const hiding = { hideHidden: true, hideAbility: false };
    assert.equal(healthNote(check("injury_prone"), hiding), "Players a scout would call injury prone.");
    assert.equal(healthNote(check("personality"), hiding), "Personalities FM shows once a player is scouted.");
    assert.equal(healthNote(check("overpaid"), hiding), "Host note.");
    assert.equal(healthNote(check("overpaid"), { hideHidden: false, hideAbility: true }), "At least 1.5 times the squad's median wage, with less ability than most of the squad.");
    assert.equal(healthNote(check("injury_prone"), { hideHidden: false, hideAbility: false }), "Host note.");
  });
});
