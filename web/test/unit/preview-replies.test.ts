// The preview's replies beyond their shape: statistics drawn from the uid's
// generator and the same on every screen, the staff search's filters, sorts
// and refusals, the club list, best XIs that a manager would recognise, the
// needs and Try in XI rules, the exports and staff list membership, and the
// host's not-found errors for uids the world lacks.
import assert from "node:assert/strict";
import { describe, it } from "node:test";
import { replyFor } from "../../src/client/preview/replies";
import { SmallRandom } from "../../src/client/preview/random";
import { statCells } from "../../src/client/preview/search";
import { TEST_LIST_1_ID, TEST_LIST_2_ID } from "../../src/client/preview/userData";
import { createWorld, MANAGER_CLUB_UID, type PreviewWorld } from "../../src/client/preview/world";

type Rec = Record<string, unknown>;
const ask = (world: PreviewWorld, command: string, args: Rec = {}) => replyFor(world, command, args) as never;

/** The error object of a reply that throws. */
function refusal(run: () => unknown): { code: string; message: string } {
  try {
    run();
  } catch (e) {
    const { code, message } = e as { code: string; message: string };
    return { code, message };
  }
  assert.fail("the reply did not fail");
}

const world = createWorld();
const atClub = world.players.find((p) => p.clubUid === MANAGER_CLUB_UID && p.team === "First" && p.age < 24)!;
const freeAgent = world.players.find((p) => p.clubUid === null)!;

describe("preview statistics", () => {
  it("draw each cell's percentile from the uid's generator, in catalogue order, the same on every screen", () => {
    const stats = ask(world, "player_stats", { uid: atClub.uid, pool: "league", keys: null, season: "this" }) as Rec & { stats: Rec[] };
    const catalogue = ask(world, "stat_catalogue") as Rec[];
    const r = SmallRandom.forUid(atClub.uid);
    // Two draws a statistic, the second the percentile: the players list's cells draw the same way.
    const draws = catalogue.map(() => [r.next(), r.next()] as const);
    for (const cell of stats.stats) {
      const i = catalogue.findIndex((c) => c.key === cell.key);
      assert.equal(cell.percentile, Math.round(draws[i]![1] * 100), String(cell.key));
    }
    const listed = statCells(atClub.uid, stats.stats.map((s) => s.key as string));
    assert.deepEqual(
      stats.stats.map((s) => s.percentile),
      stats.stats.map((s) => listed[s.key as string]!.percentile),
    );
    // The scatter chart shows the same values, and a second world the same numbers.
    const [x, y] = [stats.stats[0]!, stats.stats[1]!];
    const points = ask(world, "stats_scatter", { uid: atClub.uid, pool: "league", x: x.key, y: y.key, season: "this" }) as Rec[];
    assert.deepEqual(points[0], { uid: atClub.uid, name: atClub.name, x: x.value, y: y.value });
    assert.deepEqual(ask(createWorld(), "player_stats", { uid: atClub.uid, pool: "league", keys: null, season: "this" }), stats);
  });

  it("answer the keys asked for, no statistics for a free agent, and refuse an unknown statistic", () => {
    const stats = ask(world, "player_stats", { uid: atClub.uid, pool: "squad", keys: ["xa", "goals"], season: "last" }) as Rec & { stats: Rec[] };
    assert.deepEqual(stats.stats.map((s) => s.key), ["xa", "goals"]);
    assert.equal(stats.poolLabel, atClub.clubName);
    assert.equal(stats.season, "last");
    assert.equal(ask(world, "player_stats", { uid: freeAgent.uid, pool: "league", keys: null, season: "this" }), null);
    assert.deepEqual(ask(world, "season_totals", { uid: freeAgent.uid }), []);
    assert.deepEqual(refusal(() => ask(world, "stats_scatter", { uid: atClub.uid, pool: "league", x: "goals", y: "nope", season: "this" })), {
      code: "INVALID_QUERY",
      message: "Unknown stat",
    });
  });
});

describe("preview staff search", () => {
  const query = (filters: Rec, sort: Rec = { field: "ca", direction: "desc", stars: false }, limit = 500) => ({
    query: { filters, sort, offset: 0, limit },
    generation: 9,
  });
  const rows = (reply: unknown) => (reply as { page: { rows: Rec[] } }).page.rows;

  it("filters by availability, job, role score and interest, and echoes the generation", () => {
    const all = ask(world, "query_staff", query({})) as { generation: number; page: { total: number } };
    assert.equal(all.generation, 9);
    assert.equal(all.page.total, 900);
    const unattached = rows(ask(world, "query_staff", query({ availability: "unattached", jobCode: 7 })));
    assert.ok(unattached.length > 0);
    assert.ok(unattached.every((r) => r.employed === false && r.job === "Scout" && r.clubName === null));
    const scouts = rows(ask(world, "query_staff", query({ role: "scout", roleMin: 60 }, { field: "role", direction: "desc", stars: false })));
    assert.ok(scouts.length > 0);
    assert.ok(scouts.every((r) => (r.roleScore as number) >= 60));
    assert.deepEqual(scouts.map((r) => r.roleScore), [...scouts.map((r) => r.roleScore)].sort((a, b) => (b as number) - (a as number)));
    assert.deepEqual(Object.keys(scouts[0]!.attributes as Rec), ["judging_player_ability", "judging_player_potential", "adaptability", "determination"]);
    const likely = rows(ask(world, "query_staff", query({ interestClubUid: MANAGER_CLUB_UID, interestMin: "likely" })));
    assert.ok(likely.length > 0 && likely.every((r) => r.interest === "likely"));
  });

  it("sorts missing values last both ways and pages the result", () => {
    for (const direction of ["asc", "desc"]) {
      const wages = rows(ask(world, "query_staff", query({}, { field: "wage", direction, stars: false }))).map((r) => r.wage);
      const firstNull = wages.indexOf(null);
      assert.ok(firstNull > 0 && wages.slice(firstNull).every((w) => w === null), direction);
    }
    const page = ask(world, "query_staff", { query: { filters: {}, sort: { field: "name", direction: "asc" }, offset: 890, limit: 50 }, generation: 1 }) as {
      page: { rows: Rec[]; offset: number; total: number };
    };
    assert.deepEqual([page.page.rows.length, page.page.offset, page.page.total], [10, 890, 900]);
  });

  it("refuses what the host refuses", () => {
    const cases: [Rec, number, string][] = [
      [{}, 0, "Page size must be 1 to 500"],
      [{}, 501, "Page size must be 1 to 500"],
      [{ roleMin: 50 }, 50, "Choose a role before setting a minimum score"],
      [{ interestMin: "likely" }, 50, "Interest needs your club"],
      [{ role: "kitman" }, 50, "Unknown staff role kitman"],
      [{ interestClubUid: "5", interestMin: "maybe" }, 50, "Unknown interest level maybe"],
    ];
    for (const [filters, limit, message] of cases) {
      assert.deepEqual(refusal(() => ask(world, "query_staff", query(filters, undefined, limit))), { code: "INVALID_QUERY", message });
    }
    assert.equal(refusal(() => ask(world, "query_staff", query({ listId: "nope" }))).code, "NOT_FOUND");
  });

  it("keeps list membership in the career's lists and scores the club's best for a role", () => {
    const w = createWorld();
    const s = w.staff[3]!;
    assert.equal(ask(w, "set_staff_member", { listId: TEST_LIST_2_ID, uid: s.uid, member: true }), null);
    const lists = ask(w, "staff_lists", { uid: s.uid }) as Rec[];
    assert.deepEqual(lists.map((l) => [l.name, l.member]), [["Favourites", false], ["Test list 1", false], ["Test list 2", true]]);
    assert.deepEqual(rows(ask(w, "query_staff", query({ listId: TEST_LIST_2_ID }))).map((r) => r.uid), [s.uid]);

    const best = ask(w, "staff_benchmark", { role: "physio", clubUid: MANAGER_CLUB_UID }) as Rec;
    const scores = rows(ask(w, "query_staff", query({ role: "physio" }, { field: "role", direction: "desc" }))).filter(
      (r) => r.clubName === "Westford Town",
    );
    assert.equal(best.uid, scores[0]!.uid);
    assert.equal(best.score, scores[0]!.roleScore);
    assert.equal(ask(w, "staff_benchmark", { role: "physio", clubUid: "99" }), null);
  });
});

describe("preview clubs and squads", () => {
  it("list the six clubs in the sort asked for, filtered by name, none for the women's game", () => {
    const page = ask(world, "list_clubs", {
      query: { text: null, gender: "Male", sort: "reputation", ascending: false, financesOnly: false, offset: 0, limit: 100 },
    }) as { rows: Rec[]; total: number };
    assert.deepEqual(page.rows.map((r) => r.name), ["Harbour City", "Northvale", "Real Ostia", "FC Kestrel", "Westford Town", "Atlético Brava"]);
    const named = ask(world, "list_clubs", { query: { text: "atletico", gender: "Male", sort: "name", ascending: true, offset: 0, limit: 10 } }) as Rec;
    assert.deepEqual((named.rows as Rec[]).map((r) => r.name), ["Atlético Brava"]);
    assert.equal((ask(world, "list_clubs", { query: { gender: "Female", sort: "name", ascending: true, offset: 0, limit: 10 } }) as Rec).total, 0);
    assert.equal(refusal(() => ask(world, "list_clubs", { query: { gender: "Male", sort: "name", offset: 0, limit: 0 } })).message, "Page size must be 1 to 500");
  });

  it("pick a best XI of eleven different club players, each slot's backup another", () => {
    const detail = ask(world, "club_detail", {
      query: { uid: MANAGER_CLUB_UID, formation: "4-4-2", roles: [], leaveOutInjured: true, atPotential: false, tryPlayer: null, light: false },
    }) as Rec & { xi: { starter: Rec; backup: Rec; roleId: string }[] };
    assert.equal(detail.formation, "4-4-2");
    const starters = detail.xi.map((s) => s.starter.uid as string);
    const backups = detail.xi.map((s) => s.backup.uid as string);
    assert.equal(new Set([...starters, ...backups]).size, 22);
    for (const uid of [...starters, ...backups]) {
      const p = world.playerByUid.get(uid)!;
      assert.equal(p.clubUid, MANAGER_CLUB_UID);
      assert.equal(p.injuryUntil, null);
    }
    assert.equal(detail.xi[9]!.roleId, "TargetMan");
    assert.deepEqual(
      refusal(() => ask(world, "club_detail", { query: { uid: MANAGER_CLUB_UID, formation: "2-2-6" } })),
      { code: "INVALID_QUERY", message: "Unknown formation 2-2-6" },
    );
    assert.deepEqual(refusal(() => ask(world, "club_detail", { query: { uid: "1024" } })), {
      code: "NOT_FOUND",
      message: "That club is not in this snapshot",
    });
  });

  it("find needs' signings at least 3 better than the starter from other clubs, within the limits of the mode", () => {
    const needs = (mode: string) =>
      ask(world, "squad_needs", { uid: "6", formation: null, mode }) as Rec & {
        slots: { starter: Rec | null; best: Rec | null; gain: number | null }[];
        transferBudget: number;
      };
    const any = needs("any").slots.filter((s) => s.best);
    assert.ok(any.length > 0);
    for (const s of any) {
      assert.notEqual(world.playerByUid.get(s.best!.uid as string)!.clubUid, "6");
      assert.ok((s.best!.score as number) >= (s.starter!.score as number) + 3);
      assert.equal(s.gain, Math.round((s.best!.score as number) - (s.starter!.score as number)));
    }
    const affordable = needs("affordable");
    for (const s of affordable.slots.filter((x) => x.best)) {
      assert.ok(((s.best!.fee as number | null) ?? 0) <= affordable.transferBudget);
      assert.notEqual(s.best!.interest, "unlikely");
    }
    for (const s of needs("wouldJoin").slots.filter((x) => x.best)) assert.equal(s.best!.interest, "likely");
  });

  it("try a stronger player in the XI where he gains most, and an own starter where he plays", () => {
    const weakest = world.clubs[5]!;
    const star = [...world.players].filter((p) => p.clubUid !== weakest.uid && !p.keeper).sort((a, b) => b.ca - a.ca)[0]!;
    const tried = ask(world, "try_in_xi", { club: weakest.uid, player: star.uid, formation: null }) as Rec & {
      xi: { starter: Rec }[];
      slots: { gain: number }[];
      placed: number | null;
    };
    assert.equal(tried.ownPlayer, false);
    assert.notEqual(tried.placed, null);
    assert.equal(tried.xi[tried.placed!]!.starter.uid, star.uid);
    assert.equal(tried.slots[0]!.gain, Math.max(...tried.slots.map((s) => s.gain)));
    assert.ok(tried.slots[0]!.gain > 0);
    assert.ok((tried.xiScoreAfter as number) >= (tried.xiScoreBefore as number));

    const xi = ask(world, "club_detail", { query: { uid: weakest.uid } }) as { xi: { starter: Rec }[] };
    const own = xi.xi[10]!.starter.uid as string;
    const again = ask(world, "try_in_xi", { club: weakest.uid, player: own, formation: null }) as Rec;
    assert.equal(again.ownPlayer, true);
    assert.equal(again.placed, 10);
    assert.equal(again.replaced, null);
    assert.equal(again.xiScoreAfter, again.xiScoreBefore);
  });
});

describe("preview exports and lookups", () => {
  it("report 42 rows, name a shortlist after its list, and refuse an empty or unknown list", () => {
    assert.equal(ask(world, "export_csv", { query: {} }), 42);
    assert.equal(ask(world, "export_fm_shortlist", { listId: TEST_LIST_1_ID }), "Test list 1.fmf");
    assert.deepEqual(refusal(() => ask(world, "export_fm_shortlist", { listId: TEST_LIST_2_ID })), {
      code: "INVALID_LIST",
      message: "This list has no players in the open save",
    });
    assert.equal(refusal(() => ask(world, "export_fm_shortlist", { listId: "l-1" })).code, "NOT_FOUND");
    assert.equal(ask(world, "save_image", { name: "x", png: [137, 80] }), true);
    assert.equal(ask(world, "copy_image", { png: [137, 80] }), null);
  });

  it("answer NOT_FOUND for a player or staff member the world does not have", () => {
    for (const command of ["get_player", "player_roles", "player_outlook", "player_stats", "season_totals"]) {
      assert.deepEqual(refusal(() => ask(world, command, { uid: "999", pool: "league" })), {
        code: "NOT_FOUND",
        message: "That player is not in this snapshot",
      });
    }
    assert.deepEqual(refusal(() => ask(world, "get_staff", { uid: "1000" })), {
      code: "NOT_FOUND",
      message: "That staff member is not in this snapshot",
    });
    assert.equal(replyFor(world, "overview", {}), undefined);
  });
});
