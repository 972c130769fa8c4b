// The club replies: the club list with its sorts, the club page (finances,
// facilities, best XI, squad plan, league depth, health checks and squad),
// the club search and the nations of the world.
import {
  clubPlayers,
  firstTeam,
  GAME_YEAR,
  round1,
  text,
  type Args,
  type Reply,
} from "./common";
import { interestTarget } from "./players";
import { bestXi, formationList, formationOf, xiScore, xiSlotReply } from "./xi";
import { PreviewError } from "../userData";
import { PREVIEW_GAME_DATE, type PreviewClub, type PreviewPlayer, type PreviewWorld } from "../world";

export function clubStrict(world: PreviewWorld, uid: unknown): PreviewClub {
  const club = world.clubByUid.get(text(uid));
  if (!club) throw new PreviewError("NOT_FOUND", "That club is not in this snapshot");
  return club;
}

const valueOf = (p: PreviewPlayer) => (p.fee !== null && p.fee > 0 ? p.fee : p.valueEstimate ?? 0);

/** The average CA of the club's best eleven by CA. */
export function strength(world: PreviewWorld, clubUid: string): number {
  const best = clubPlayers(world, clubUid).slice(0, 11);
  return round1(best.reduce((s, p) => s + p.ca, 0) / Math.max(1, best.length));
}

// The money and age figures are the first team's: the preview's clubs hold
// hundreds of players each, most of them in no squad a manager would count.
function clubRow(world: PreviewWorld, club: PreviewClub): Reply {
  const players = firstTeam(world, club.uid);
  const ages = players.reduce((s, p) => s + p.age, 0);
  return {
    uid: club.uid,
    name: club.name,
    nation: club.nation,
    league: club.league,
    reputation: club.reputation,
    leaguePosition: club.place + 1,
    players: clubPlayers(world, club.uid).length,
    averageAge: round1(ages / Math.max(1, players.length)),
    strength: strength(world, club.uid),
    wageBill: players.reduce((s, p) => s + (p.wage ?? 0), 0),
    squadValue: players.reduce((s, p) => s + valueOf(p), 0),
    injured: players.filter((p) => p.injuryUntil !== null).length,
    balance: club.balance,
    transferBudget: club.transferBudget,
    wageBudget: club.wageBudget,
  };
}

const CLUB_SORT_KEYS: Record<string, string> = {
  name: "name", strength: "strength", players: "players", age: "averageAge", wages: "wageBill", value: "squadValue",
  balance: "balance", transferBudget: "transferBudget", reputation: "reputation",
};

const fold = (s: string) => s.normalize("NFD").replace(/[\u0300-\u036f]/g, "").toLowerCase();

export function listClubs(world: PreviewWorld, args: Args): Reply {
  const q = (args.query ?? {}) as Args;
  const limit = typeof q.limit === "number" ? q.limit : 100;
  if (!Number.isInteger(limit) || limit < 1 || limit > 500) throw new PreviewError("INVALID_QUERY", "Page size must be 1 to 500");
  const offset = typeof q.offset === "number" && q.offset > 0 ? Math.floor(q.offset) : 0;
  const wanted = fold(text(q.text).trim());
  const key = CLUB_SORT_KEYS[text(q.sort)] ?? "strength";
  const rows = q.gender === "Female" ? [] : world.clubs.filter((c) => !wanted || fold(c.name).includes(wanted)).map((c) => clubRow(world, c));
  const sign = q.ascending === true ? 1 : -1;
  rows.sort((a, b) => {
    const x = a[key];
    const y = b[key];
    const order = typeof x === "string" ? x.localeCompare(String(y)) : (x as number) - (y as number);
    return sign * order || text(a.name).localeCompare(text(b.name));
  });
  return { rows: rows.slice(offset, offset + limit), total: rows.length };
}

export function searchClubs(world: PreviewWorld, args: Args): Reply[] {
  const wanted = fold(text(args.text).trim());
  if (!wanted) return [];
  return world.clubs
    .filter((c) => fold(c.name).includes(wanted))
    .sort((a, b) => Number(!fold(a.name).startsWith(wanted)) - Number(!fold(b.name).startsWith(wanted)) || b.reputation - a.reputation)
    .map((c) => ({ uid: c.uid, name: c.name, gender: "Male", reputation: c.reputation, players: clubPlayers(world, c.uid).length }));
}

export function nations(world: PreviewWorld): Reply[] {
  const counts = new Map<string, number>();
  for (const p of world.players) counts.set(p.nation, (counts.get(p.nation) ?? 0) + 1);
  return [...counts].sort((a, b) => b[1] - a[1] || a[0].localeCompare(b[0])).map(([name, players]) => ({ name, players }));
}

export function clubProfile(world: PreviewWorld, args: Args): Reply {
  return interestTarget(world, clubStrict(world, args.uid).uid);
}

const LINE_GROUPS: [string, readonly string[]][] = [
  ["GK", ["gk"]],
  ["DC", ["dc"]],
  ["FB", ["dl", "dr", "wbl", "wbr"]],
  ["DM", ["dm"]],
  ["MC", ["mc"]],
  ["W", ["ml", "mr", "aml", "amr"]],
  ["AM", ["amc"]],
  ["ST", ["stc"]],
];

const plays = (p: PreviewPlayer, codes: readonly string[]) => codes.some((c) => (p.positionRatings as Record<string, number>)[c]! >= 15);

function plan(world: PreviewWorld, club: PreviewClub): Reply {
  const squad = firstTeam(world, club.uid);
  const seasonEnd = `${GAME_YEAR}-06-30`;
  const leaving = squad.filter((p) => p.contractEnd !== null && p.contractEnd <= seasonEnd).slice(0, 6);
  const arriving = world.players.filter((p) => p.futureClubUid === club.uid || (p.onLoan && p.loanParentUid === club.uid)).slice(0, 6);
  const cover = LINE_GROUPS.map(([position, codes]) => {
    const now = squad.filter((p) => plays(p, codes)).length;
    const gone = leaving.filter((p) => plays(p, codes)).length;
    const back = arriving.filter((p) => plays(p, codes)).length;
    const slots = position === "FB" || position === "W" ? 2 : position === "DC" || position === "MC" ? 2 : 1;
    return { position, slots, now, next: now - gone + back };
  });
  return {
    seasonEnd,
    leaving: leaving.map((p) => ({
      uid: p.uid,
      name: p.name,
      positions: p.positions,
      ca: p.ca,
      detail: p.retiringOn ? "Retiring at the end of the season" : `Contract ends 30 Jun ${GAME_YEAR}`,
    })),
    arriving: arriving.map((p) => ({
      uid: p.uid,
      name: p.name,
      positions: p.positions,
      ca: p.ca,
      detail: p.futureClubUid === club.uid ? `Joins from ${p.clubName ?? "another club"}, 1 Jul ${GAME_YEAR}` : `Back from loan at ${p.clubName}, 30 Jun ${GAME_YEAR}`,
    })),
    cover,
  };
}

function leagueDepth(world: PreviewWorld, club: PreviewClub): Reply {
  const measure = (c: PreviewClub, codes: readonly string[]) => {
    const players = firstTeam(world, c.uid).filter((p) => plays(p, codes));
    const cas = players.map((p) => p.ca).sort((a, b) => b - a);
    return { players: players.length, best: cas[0] ?? null, cover: cas[1] ?? null };
  };
  const lines = LINE_GROUPS.map(([position, codes]) => {
    const all = world.clubs.map((c) => ({ uid: c.uid, ...measure(c, codes) }));
    const mine = all.find((m) => m.uid === club.uid)!;
    const line = (k: "players" | "best" | "cover") => {
      const values = all.map((m) => m[k] ?? 0);
      const value = mine[k];
      const rank = 1 + values.filter((v) => v > (value ?? 0)).length;
      return { value, average: round1(values.reduce((s, v) => s + v, 0) / values.length), rank, next: value, nextRank: rank };
    };
    return { position, players: line("players"), best: line("best"), cover: line("cover") };
  });
  return { league: club.league, clubs: world.clubs.length, lines };
}

function health(world: PreviewWorld, club: PreviewClub): Reply[] {
  const squad = firstTeam(world, club.uid);
  const check = (key: string, title: string, note: string, players: PreviewPlayer[], detail: (p: PreviewPlayer) => string) => ({
    key,
    title,
    note,
    players: players.slice(0, 5).map((p) => ({ uid: p.uid, name: p.name, detail: detail(p) })),
  });
  const hidden = (p: PreviewPlayer, k: string) => p.attributes[k] ?? 10;
  return [
    check("injury_prone", "Injury prone", "Hidden Injury Proneness of 15 or more.", squad.filter((p) => hidden(p, "injury_proneness") >= 15), (p) => `CA ${p.ca}, injury proneness ${hidden(p, "injury_proneness")}`),
    check("inconsistent", "Inconsistent", "Hidden Consistency of 7 or less.", squad.filter((p) => hidden(p, "consistency") <= 7), (p) => `CA ${p.ca}, consistency ${hidden(p, "consistency")}`),
    check("big_matches", "Struggles in big matches", "Hidden Important Matches of 7 or less.", squad.filter((p) => hidden(p, "important_matches") <= 7), (p) => `CA ${p.ca}, important matches ${hidden(p, "important_matches")}`),
    check("personality", "Difficult personality", "Professionalism or Temperament of 5 or less.", squad.filter((p) => (p.personality.professionalism ?? 10) <= 5 || (p.personality.temperament ?? 10) <= 5), (p) => `Professionalism ${p.personality.professionalism}, temperament ${p.personality.temperament}`),
    check("overpaid", "Overpaid", "Paid well above what his ability earns at this club.", squad.filter((p) => (p.wage ?? 0) > 3 * (p.ca + 15) ** 2), (p) => `CA ${p.ca}, ${p.wage} a week`),
  ].filter((c) => c.players.length > 0);
}

function squadRows(world: PreviewWorld, club: PreviewClub): Reply[] {
  const own = firstTeam(world, club.uid);
  const loanedOut = world.players.filter((p) => p.onLoan && p.loanParentUid === club.uid).slice(0, 8);
  return [...own, ...loanedOut].map((p) => {
    const out = p.onLoan && p.loanParentUid === club.uid;
    return {
      uid: p.uid,
      name: p.name,
      age: p.age,
      positions: p.positions,
      ca: p.ca,
      pa: p.pa,
      value: valueOf(p),
      wage: p.wage,
      contractEnd: p.contractEnd,
      injuredUntil: p.injuryUntil,
      onLoanIn: p.onLoan && !out,
      loanedOutTo: out ? p.clubName : null,
    };
  });
}

export function clubDetail(world: PreviewWorld, args: Args): Reply {
  const q = (args.query ?? {}) as Args;
  const club = clubStrict(world, q.uid);
  const formation = formationOf(q.formation);
  const xi = bestXi(world, club.uid, formation, {
    roles: Array.isArray(q.roles) ? q.roles : null,
    leaveOutInjured: q.leaveOutInjured !== false,
    atPotential: q.atPotential === true,
  });
  const light = q.light === true;
  const payroll = firstTeam(world, club.uid).reduce((s, p) => s + (p.wage ?? 0), 0);
  return {
    uid: club.uid,
    name: club.name,
    nation: club.nation,
    reputation: club.reputation,
    leaguePosition: club.place + 1,
    financeMonth: PREVIEW_GAME_DATE.slice(0, 7),
    balance: club.balance,
    transferBudget: club.transferBudget,
    transferBudgetAllocated: Math.round(club.transferBudget * 0.75),
    wageBudget: club.wageBudget,
    wagePayroll: payroll,
    corporateFacilities: ["Superb", "Excellent", "Very Good", "Good", "Average", "Basic"][club.place] ?? "Average",
    facilities: { ...club.facilities },
    league: club.league,
    plan: light ? null : plan(world, club),
    leagueDepth: light ? null : leagueDepth(world, club),
    formations: formationList(),
    formation: formation.id,
    xi: xi.map((x) => xiSlotReply(x, formation)),
    xiScore: xiScore(xi),
    squad: light ? [] : squadRows(world, club),
    health: light ? [] : health(world, club),
  };
}
