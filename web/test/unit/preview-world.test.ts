// The preview world: both seeded generators against their formulas worked in
// exact integers, the drawn rows against the rules they follow, and the same
// world from the same seeds.
import assert from "node:assert/strict";
import { describe, it } from "node:test";
import { Lcg, SmallRandom, textSeed } from "../../src/client/preview/random";
import {
  caAt24,
  createWorld,
  drawPlayer,
  FIRST_PLAYER_UID,
  PLAYER_ATTRIBUTE_KEYS,
  STAFF_ATTRIBUTE_KEYS,
  STAFF_ROLES,
  staffRoleScore,
} from "../../src/client/preview/world";

/** The first `n` draws of the world generator, worked in BigInt. */
function lcgDraws(seed: number, n: number): number[] {
  let state = BigInt(seed);
  const out: number[] = [];
  for (let i = 0; i < n; i += 1) {
    state = (state * 1664525n + 1013904223n) % 4294967296n;
    out.push(Number(state) / 4294967296);
  }
  return out;
}

function smallDraws(seed: number, n: number): number[] {
  let state = seed;
  const out: number[] = [];
  for (let i = 0; i < n; i += 1) {
    state = (state * 9301 + 49297) % 233280;
    out.push(state / 233280);
  }
  return out;
}

describe("preview generators", () => {
  it("the world generator follows state × 1664525 + 1013904223 mod 2^32", () => {
    for (const seed of [0, 7, 99, 4206, 4294967295]) {
      const g = new Lcg(seed);
      const got = Array.from({ length: 50 }, () => g.next());
      assert.deepEqual(got, lcgDraws(seed, 50), `seed ${seed}`);
      assert.ok(got.every((d) => d >= 0 && d < 1));
    }
    // Seed 0: the first state is the increment itself.
    assert.equal(new Lcg(0).next(), 1013904223 / 4294967296);
  });

  it("the statistics generator folds the uid's codes and follows state × 9301 + 49297 mod 233280", () => {
    assert.equal(textSeed(""), 0);
    assert.equal(textSeed("1000"), (((49 * 31 + 48) * 31 + 48) * 31 + 48) % 233280);
    // A long text keeps the seed below the modulus at every step.
    const long = "9".repeat(40);
    let folded = 0;
    for (const ch of long) folded = (folded * 31 + ch.charCodeAt(0)) % 233280;
    assert.equal(textSeed(long), folded);
    for (const uid of ["1000", "5899", "Tomás"]) {
      const g = SmallRandom.forUid(uid);
      assert.deepEqual(Array.from({ length: 30 }, () => g.next()), smallDraws(textSeed(uid), 30), uid);
    }
  });
});

describe("preview world", () => {
  const world = createWorld();

  it("has the six clubs in order with falling reputation, and the counts", () => {
    assert.deepEqual(
      world.clubs.map((c) => [c.uid, c.name, c.reputation]),
      [
        ["1", "Harbour City", 6000],
        ["2", "Northvale", 5300],
        ["3", "Real Ostia", 4600],
        ["4", "FC Kestrel", 3900],
        ["5", "Westford Town", 3200],
        ["6", "Atlético Brava", 2500],
      ],
    );
    assert.equal(world.players.length, 4200);
    assert.equal(world.staff.length, 900);
    assert.equal(world.players[4199]!.uid, "5199");
    assert.equal(world.staff[0]!.uid, "5000");
    assert.equal(world.staff[899]!.uid, "5899");
  });

  it("draws a player's first values from the generator seeded with index + 7, past its first draw", () => {
    for (const index of [0, 1, 500, 4199]) {
      const [, club, age, ca, pa] = lcgDraws(index + 7, 5) as [number, number, number, number, number];
      const p = world.players[index]!;
      const choice = Math.floor(club * 7);
      assert.equal(p.clubUid, choice < 6 ? String(choice + 1) : null, `club of ${index}`);
      assert.equal(p.age, 16 + Math.floor(age * 20));
      assert.equal(p.ca, 40 + Math.floor(ca * 141));
      assert.equal(p.pa, Math.min(200, p.ca + Math.floor(pa * 41)));
    }
  });

  it("gives the same world from the same seeds", () => {
    const again = createWorld();
    for (const i of [0, 17, 1234, 4199]) assert.deepEqual(again.players[i], world.players[i]);
    for (const i of [0, 450, 899]) assert.deepEqual(again.staff[i], world.staff[i]);
    assert.deepEqual(drawPlayer(42, world.clubs), world.players[42]);
    // Fixed rotations: names, nations.
    assert.equal(world.players[0]!.name, "Tomás Reyes");
    assert.equal(world.players[13]!.name, "Luca Hart");
    assert.deepEqual(world.players.slice(0, 6).map((p) => p.nation), ["England", "Brazil", "France", "Spain", "Nigeria", "England"]);
  });

  it("keeps every player within the drawn rules", () => {
    let loans = 0;
    let knownFees = 0;
    let atClubs = 0;
    for (const p of world.players) {
      assert.equal(p.uid, String(FIRST_PLAYER_UID + p.index));
      assert.ok(p.age >= 16 && p.age <= 35 && p.ca >= 40 && p.ca <= 180, p.uid);
      assert.ok(p.pa >= p.ca && p.pa <= Math.min(200, p.ca + 40), p.uid);
      assert.equal(Object.keys(p.attributes).length, PLAYER_ATTRIBUTE_KEYS.length);
      assert.ok(Object.values(p.attributes).every((v) => Number.isInteger(v) && v >= 1 && v <= 20));
      if (p.clubUid === null) {
        assert.deepEqual(
          [p.fee, p.valueEstimate, p.wage, p.contractEnd, p.releaseFee, p.onLoan, p.transferListed],
          [0, null, null, null, null, false, false],
          `free agent ${p.uid}`,
        );
        continue;
      }
      atClubs += 1;
      const cubed = p.ca ** 3;
      if (p.fee !== null) {
        knownFees += 1;
        assert.equal(p.fee, cubed * 4);
      }
      assert.equal(p.valueEstimate, Math.round(cubed * 3.6));
      assert.equal(p.wage, p.ca * p.ca * 3);
      assert.match(p.contractEnd!, /^20(27|28|29|30|31)-06-30$/);
      if (p.releaseFee !== null) assert.equal(p.releaseFee, cubed * 9);
      if (p.onLoan) {
        loans += 1;
        assert.deepEqual([p.loanParentUid, p.loanParentName], ["1", "Harbour City"]);
        assert.notEqual(p.clubUid, "1");
      }
      assert.equal(p.transferListed, p.index % 23 === 0);
      assert.equal(p.loanListed, p.index % 29 === 0);
    }
    // "About three in four" fees and "about one in twelve" loans (Harbour City lends, so fewer).
    assert.ok(knownFees / atClubs > 0.7 && knownFees / atClubs < 0.8, `fees ${knownFees}/${atClubs}`);
    assert.ok(loans / atClubs > 0.05 && loans / atClubs < 0.1, `loans ${loans}/${atClubs}`);
  });

  it("estimates CA at 24 only for players up to 23 with room to grow", () => {
    const cases: [number, number, number, number | null][] = [
      [16, 100, 160, 151], // 0.12 × 8 = 0.96, capped at 0.85: 100 + 51
      [20, 100, 150, 124], // 0.48: 100 + 24
      [23, 90, 101, 91], // 0.12: 90 + 1.32
      [23, 120, 120, null],
      [24, 100, 160, null],
    ];
    for (const [age, ca, pa, want] of cases) assert.equal(caAt24(age, ca, pa), want, `${age} ${ca} ${pa}`);
    for (const p of world.players) assert.equal(p.ca24, caAt24(p.age, p.ca, p.pa));
  });

  it("draws staff within their rules and scores roles as 5 × the weighted mean", () => {
    let employed = 0;
    for (const s of world.staff) {
      assert.ok(s.age >= 30 && s.age <= 64, s.uid);
      assert.equal(Object.keys(s.attributes).length, 21);
      assert.deepEqual(Object.keys(s.attributes), [...STAFF_ATTRIBUTE_KEYS]);
      assert.ok(Object.values(s.attributes).every((v) => v >= 1 && v <= 20));
      assert.ok(["Coach", "Physio", "Scout", "Goalkeeping Coach"].includes(s.job));
      assert.equal(s.clubUid === null, !s.employed);
      if (s.employed) employed += 1;
    }
    assert.ok(employed > 400 && employed < 500, `employed ${employed}`);
    for (const index of [0, 321, 899]) {
      const [, employedDraw, , age] = lcgDraws(index + 99, 4) as [number, number, number, number];
      assert.equal(world.staff[index]!.employed, employedDraw < 0.5);
      assert.equal(world.staff[index]!.age, 30 + Math.floor(age * 35));
    }
    const [keeperRole] = STAFF_ROLES;
    assert.deepEqual(STAFF_ROLES.map((r) => r.label), ["Goalkeeping coach", "Physio", "Scout"]);
    // (20 × 5 + 10 + 10 + 10) / 8 × 5 = 81.25
    assert.equal(staffRoleScore({ goalkeeping: 20, authority: 10, determination: 10, motivating: 10 }, keeperRole!.weights), 81.25);
    assert.equal(staffRoleScore({}, keeperRole!.weights), 0);
    assert.equal(staffRoleScore(Object.fromEntries(STAFF_ATTRIBUTE_KEYS.map((k) => [k, 20])), STAFF_ROLES[2]!.weights), 100);
  });

  it("starts the user data with the preview's lists and one note", () => {
    const fresh = createWorld().user;
    assert.deepEqual(
      fresh.lists.map((l) => [l.name, l.kind, l.players.size]),
      [["Favourites", "favourites", 1], ["Test list 1", "list", 2], ["Test list 2", "list", 0]],
    );
    assert.equal(fresh.notes.size, 1);
    assert.equal(fresh.savedSearches.length, 0);
    assert.equal(fresh.roleWeights.size, 0);
  });
});
