// The Staff section's rules: the request, applying the panel, the Show picker,
// Compare with my staff, the columns and heading sorts, and the card's facts.
import assert from "node:assert/strict";
import { describe, it } from "node:test";
import { staffAttributeLabel } from "../../src/lib/attributes";
import { gridTemplate } from "../../src/lib/columns";
import {
  applyPanel,
  bestRoleFits,
  chooseRole,
  compareFilters,
  compareStatus,
  presentGroups,
  readStaffRoles,
  roleGroups,
  roleLine,
  roleMinOfStars,
  staffColumns,
  staffHeadingClick,
  staffRequest,
  starsOfRoleMin,
  weightsHint,
  withList,
  type StaffRole,
} from "../../src/lib/staff";

const ROLE: StaffRole = {
  key: "head_of_youth_development",
  label: "Head of youth development",
  group: "Management",
  weights: [["working_with_youngsters", 3], ["judging_player_potential", 3], ["judging_player_ability", 1], ["people_management", 1], ["authority", 1], ["determination", 1]],
};
const CA_DESC = { field: "ca", direction: "desc" } as const;

describe("the staff request", () => {
  const cases: [string, Parameters<typeof staffRequest>, ReturnType<typeof staffRequest>][] = [
    [
      "the default with a club: interest for that club, the text trimmed",
      [{ availability: "all" }, CA_DESC, { text: "  Holt ", myClubUid: "1024", hideAbility: false }],
      { filters: { availability: "all", text: "Holt", interestClubUid: "1024" }, sort: { field: "ca", direction: "desc", stars: false } },
    ],
    [
      "blank text and no club: neither is sent, nor a Would join minimum, and an interest sort falls back to CA",
      [{ availability: "all", interestMin: "likely" }, { field: "interest", direction: "asc" }, { text: "  ", myClubUid: null, hideAbility: false }],
      { filters: { availability: "all" }, sort: { field: "ca", direction: "desc", stars: false } },
    ],
    [
      "hidden ability: the CA minimum snaps down to its half-star band and the sort carries stars",
      [{ availability: "employed", caMin: 130 }, { field: "name", direction: "asc" }, { text: null, myClubUid: null, hideAbility: true }],
      { filters: { availability: "employed", caMin: 125 }, sort: { field: "name", direction: "asc", stars: true } },
    ],
  ];
  for (const [name, args, want] of cases) it(name, () => assert.deepEqual(staffRequest(...args), want));
});

describe("applying the panel and the Show picker", () => {
  const cases: [string, Parameters<typeof applyPanel>, string][] = [
    ["a new role sorts by role", [{ role: "a" }, {}, CA_DESC], "role desc"],
    ["another role sorts by role again", [{ role: "b" }, { role: "a" }, { field: "age", direction: "asc" }], "role desc"],
    ["the same role keeps the sort", [{ role: "a", roleMin: 50 }, { role: "a" }, { field: "age", direction: "asc" }], "age asc"],
    ["Any role while sorted by role: CA descending", [{}, { role: "a" }, { field: "role", direction: "asc" }], "ca desc"],
    ["no role and another sort: kept", [{}, { role: "a" }, { field: "wage", direction: "desc" }], "wage desc"],
  ];
  for (const [name, args, want] of cases) {
    it(name, () => {
      const { applied, sort } = applyPanel(...args);
      assert.deepEqual(applied, args[0]);
      assert.equal(`${sort.field} ${sort.direction}`, want);
    });
  }

  it("Any role clears the minimum score; the picker sets the list in both copies and nothing else", () => {
    assert.deepEqual(chooseRole({ role: "a", roleMin: 60, ageMax: 50 }, null), { ageMax: 50 });
    assert.deepEqual(chooseRole({ roleMin: 60 }, "b"), { role: "b", roleMin: 60 });
    const { pending, applied } = withList({ availability: "unattached", listId: "x" }, { availability: "all" }, "l-1");
    assert.deepEqual(pending, { availability: "unattached", listId: "l-1" });
    assert.deepEqual(applied, { availability: "all", listId: "l-1" });
    assert.deepEqual(withList(pending, applied, null).applied, { availability: "all" });
  });

  it("the role-fit stars: a choice halves the band's lowest value, rounded up, and reads back as the same count", () => {
    for (let h = 2; h <= 10; h++) assert.equal(starsOfRoleMin(roleMinOfStars(h)), h, `count ${h}`);
    assert.deepEqual([roleMinOfStars(7), roleMinOfStars(10), starsOfRoleMin(null)], [68, 86, null]);
  });
});

describe("Compare with my staff", () => {
  const cases: [string, number | null, number | undefined][] = [
    ["one above the best", 57, 58],
    ["a best of 100 asks for 100, not 101", 100, 100],
    ["a fractional best asks for the next whole score", 68.7, 69],
    ["nobody at the club keeps the pending minimum", null, 40],
  ];
  for (const [name, score, want] of cases) {
    it(name, () => {
      const bench = score === null ? null : { name: "Ian Price", job: "Coach", score };
      const f = compareFilters({ availability: "all", role: "a", roleMin: 40 }, "1024", bench);
      assert.deepEqual(f, { availability: "all", role: "a", roleMin: want, excludeClubUid: "1024" });
    });
  }

  it("the status line in its forms", () => {
    const ctx = (benchmark: { name: string | null; job: string | null; score: number | null } | null) => ({ role: "a", roleLabel: "Goalkeeping Coach", benchmark, filters: {} });
    const line = (p: ReturnType<typeof compareStatus>) => `${p.before}${p.bold === null ? "" : `[${p.bold}]`}${p.after}`;
    assert.equal(
      line(compareStatus(ctx({ name: "Ian Price", job: "Goalkeeping Coach", score: 58 }), { roleMin: 59 }, "Westford Town", false)),
      "Better than [Ian Price] (Goalkeeping Coach), your best goalkeeping coach at 58: role score 59 or more. Your own staff are left out.",
    );
    assert.equal(
      line(compareStatus(ctx({ name: null, job: null, score: 58 }), {}, "Westford Town", true)),
      "Better than [your best], your best goalkeeping coach: better than them in this role. Your own staff are left out.",
    );
    assert.equal(
      line(compareStatus(ctx({ name: "Ian Price", job: null, score: 58 }), {}, null, false)),
      "Better than [Ian Price], your best goalkeeping coach at 58: role score any or more. Your own staff are left out.",
    );
    assert.equal(
      line(compareStatus(ctx(null), {}, "", false)),
      "Nobody at your club to compare with: showing the best goalkeeping coach candidates elsewhere.",
    );
  });
});

describe("the staff columns", () => {
  const keys = (o: Parameters<typeof staffColumns>[0]) => staffColumns(o).map((c) => `${c.key}:${c.label}:${c.width}`);

  it("without a role or a club: the plain columns; the grid is at least 1180 pixels wide", () => {
    const cols = staffColumns({ role: null, withInterest: false, hideAbility: false, wageSuffix: "wk" });
    assert.deepEqual(cols.map((c) => c.label), ["Name", "Age", "Job", "Club", "Nation", "CA", "Wage/wk", "Expires"]);
    assert.equal(gridTemplate(cols).minWidth, 1180);
    assert.deepEqual(cols.filter((c) => c.sort === null).map((c) => c.key), ["nation", "contract"]);
  });

  it("with a role and a club: Would join, Role fit and the first five weights by their short labels", () => {
    const got = keys({ role: ROLE, withInterest: true, hideAbility: true, wageSuffix: "mth" });
    assert.deepEqual(got.slice(5), [
      "ca:Ability:86px",
      "interest:Would join:92px",
      "role:Role fit:110px",
      "attr:working_with_youngsters:Youngsters:78px",
      "attr:judging_player_potential:Judge potential:78px",
      "attr:judging_player_ability:Judge ability:78px",
      "attr:people_management:People mgmt:78px",
      "attr:authority:Authority:78px",
      "wage:Wage/mth:74px",
      "contract:Expires:96px",
    ]);
    const cols = staffColumns({ role: ROLE, withInterest: true, hideAbility: true, wageSuffix: "mth" });
    assert.equal(cols.find((c) => c.key === "attr:authority")!.sort, "authority");
    // 46 + 86 + 92 + 110 + 5 × 78 + 74 + 96 fixed pixels, and the minmax minimums.
    assert.equal(gridTemplate(cols).minWidth, 170 + 46 + 130 + 130 + 90 + 86 + 92 + 110 + 390 + 74 + 96);
  });

  it("heading clicks: the active one toggles; name, club and job start ascending, the rest descending", () => {
    const cases: [string, { field: string; direction: "asc" | "desc" }, string][] = [
      ["name", CA_DESC, "name asc"],
      ["club", CA_DESC, "club asc"],
      ["job", CA_DESC, "job asc"],
      ["age", CA_DESC, "age desc"],
      ["working_with_youngsters", CA_DESC, "working_with_youngsters desc"],
      ["ca", CA_DESC, "ca asc"],
      ["name", { field: "name", direction: "asc" }, "name desc"],
    ];
    for (const [field, sort, want] of cases) {
      const s = staffHeadingClick(sort, field);
      assert.equal(`${s.field} ${s.direction}`, want, field);
    }
  });

  it("short labels, weights in words and the role hint", () => {
    assert.deepEqual(
      ["tactical_knowledge", "sports_science", "set_pieces", "judging_staff_ability", "negotiating", "data_analysis"].map(staffAttributeLabel),
      ["Tactical knowl.", "Sports sci.", "Set pieces", "Judge staff", "Negotiating", "Data analysis"],
    );
    assert.equal(
      weightsHint({ ...ROLE, weights: [["tactical_knowledge", 3], ["motivating", 1]] }, true),
      "Quorvane score: weighted average of Tactical knowl. ×3, Motivating, scaled to 100, shown as stars. Not FM's own rating.",
    );
  });

  it("reads the roles reply loosely and groups roles in order of first appearance", () => {
    const roles = readStaffRoles([
      { key: "a", label: "A", group: "Coaching", weights: [["attacking", 2], ["bad"], [3, 1]] },
      { label: "no key" },
      null,
      { key: "b", group: "" },
      { key: "c", label: "C", group: "Coaching" },
    ]);
    assert.deepEqual(roles.map((r) => [r.key, r.label, r.group, r.weights.length]), [["a", "A", "Coaching", 1], ["b", "b", null, 0], ["c", "C", "Coaching", 0]]);
    assert.deepEqual(roleGroups(roles).map((g) => [g.group, g.roles.map((r) => r.key)]), [["Coaching", ["a", "c"]], ["Roles", ["b"]]]);
    assert.deepEqual(readStaffRoles({ not: "a list" }), []);
  });
});

describe("the staff card's rules", () => {
  it("the role line: job and club when employed, fallbacks for either, else Free agent", () => {
    assert.equal(roleLine({ employed: true, job: "Coach", clubName: "Northvale" }), "Coach at Northvale");
    assert.equal(roleLine({ employed: true }), "Staff at a club");
    assert.equal(roleLine({ employed: false, job: "Coach", clubName: "Northvale" }), "Free agent");
  });

  it("only the groups present, each with only its keys present, in the groups' order", () => {
    const groups = presentGroups({ data_analysis: 12, authority: 9, attacking: 14, goalkeeping: null, unknown_key: 3 });
    assert.deepEqual(groups, [
      { name: "Coaching", keys: ["attacking"] },
      { name: "Mental", keys: ["authority"] },
      { name: "Medical and analysis", keys: ["data_analysis"] },
    ]);
    assert.deepEqual(presentGroups(null), []);
  });

  it("the first eight role fits as sent", () => {
    const fits = Array.from({ length: 10 }, (_, i) => ({ key: `r${i}`, label: i === 1 ? "" : `Role ${i}`, score: i === 2 ? null : 90 - i }));
    const got = bestRoleFits([...fits.slice(0, 3), "junk", ...fits.slice(3)]);
    assert.equal(got.length, 8);
    assert.deepEqual(got.slice(0, 3), [{ key: "r0", label: "Role 0", score: 90 }, { key: "r1", label: "r1", score: 89 }, { key: "r2", label: "Role 2", score: null }]);
    assert.deepEqual(bestRoleFits(undefined), []);
  });
});
