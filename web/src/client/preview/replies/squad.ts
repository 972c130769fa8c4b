// My squad's replies: depth by position group and season, the age and
// minutes profile, home-grown counts, the needs of each XI slot with the best
// signing, contract advice, the changes since the last load, the teams, the
// role benchmarks and Try in XI.
import {
  clubPlayers,
  trainedAtClub,
  trainedInNation,
  firstTeam,
  GAME_YEAR,
  playerOf,
  prospects,
  round2,
  text,
  type Args,
  type Reply,
} from "./common";
import { seasonLine } from "./players";
import { PLAYER_ROLES } from "../roles";
import { interestLevels } from "../search";
import { clubStrict } from "./clubs";
import { bestXi, formationList, formationOf, pickOf, pickReply, roleOptions, xiScore, type Pick } from "./xi";
import { PREVIEW_GAME_DATE, type PreviewClub, type PreviewPlayer, type PreviewWorld } from "../world";

const SEASONS = [0, 1, 2, 3].map((i) => `${GAME_YEAR - 1 + i}/${String(GAME_YEAR + i).slice(2)}`);

const DEPTH_GROUPS: { group: string; codes: readonly string[]; slots: number }[] = [
  { group: "GK", codes: ["gk"], slots: 1 },
  { group: "CB", codes: ["dc"], slots: 2 },
  { group: "FB", codes: ["dl", "dr", "wbl", "wbr"], slots: 2 },
  { group: "DM / CM", codes: ["dm", "mc"], slots: 3 },
  { group: "AM / W", codes: ["aml", "amc", "amr", "ml", "mr"], slots: 3 },
  { group: "ST", codes: ["stc"], slots: 1 },
];

const rating = (p: PreviewPlayer, code: string) => (p.positionRatings as Record<string, number>)[code] ?? 1;

/** His CA `years` seasons on: rising towards his CA at 24, level after 29, falling after 31. */
function caIn(p: PreviewPlayer, years: number): number {
  const age = p.age + years;
  if (p.ca24 !== null && p.age < 24) return Math.round(p.ca + (p.ca24 - p.ca) * Math.min(1, years / (24 - p.age)));
  if (age > 31) return Math.max(1, p.ca - (age - 31) * 4);
  return p.ca;
}

const underContract = (p: PreviewPlayer, season: number) => p.contractEnd !== null && Number(p.contractEnd.slice(0, 4)) >= GAME_YEAR + season;

function depth(world: PreviewWorld, club: PreviewClub): Reply[] {
  const squad = clubPlayers(world, club.uid).filter((p) => p.team !== null);
  return DEPTH_GROUPS.map(({ group, codes, slots }) => {
    const inGroup = squad.filter((p) => codes.some((c) => rating(p, c) >= 15));
    const starterLevel = inGroup.slice(0, slots).reduce((s, p) => Math.min(s, p.ca), 200);
    const cells = SEASONS.map((_, season) => {
      const players = inGroup
        .filter((p) => underContract(p, season))
        .map((p) => ({ p, ca: caIn(p, season) }))
        .sort((a, b) => b.ca - a.ca)
        .slice(0, slots + 3)
        .map(({ p, ca }, i) => ({
          uid: p.uid,
          name: p.name,
          age: p.age + season,
          ca,
          tier: i < slots ? "starter" : p.age + season <= 21 && p.pa > starterLevel ? "prospect" : "squad",
        }));
      const warning = players.length === 0 ? "No one under contract" : players.length < slots ? `Only ${players.length} for ${slots} places` : null;
      return { players, warning };
    });
    return { group, slots, starterLevel: inGroup.length ? starterLevel : null, positions: codes.map((c) => c.toUpperCase()), cells };
  });
}

function profile(world: PreviewWorld, club: PreviewClub): Reply[] {
  const squad = firstTeam(world, club.uid).map((p) => ({ p, minutes: seasonLine(p)?.minutes ?? 0 }));
  const most = Math.max(1, ...squad.map((s) => s.minutes));
  return squad
    .sort((a, b) => (b.p.wage ?? 0) - (a.p.wage ?? 0))
    .map(({ p, minutes }) => ({ uid: p.uid, name: p.name, age: p.age, ca: p.ca, wage: p.wage ?? 0, minutes, share: round2(minutes / most) }));
}


function homeGrown(world: PreviewWorld, club: PreviewClub): Reply {
  const squad = firstTeam(world, club.uid);
  const row = (p: PreviewPlayer) => ({ uid: p.uid, name: p.name, age: p.age, ca: p.ca, pa: p.pa, team: p.team ?? "First" });
  return {
    nation: club.nation,
    senior: squad.filter((p) => p.age >= 21).length,
    clubTrained: squad.filter(trainedAtClub).map(row),
    nationTrained: squad.filter(trainedInNation).map(row),
    onTheWay: prospects(world, club.uid, 16)
      .filter((p) => p.team !== "First" && !trainedAtClub(p) && !trainedInNation(p))
      .slice(0, 8)
      .map(row),
  };
}

export function squadAnalysis(world: PreviewWorld, args: Args): Reply {
  const q = (args.query ?? {}) as Args;
  const club = clubStrict(world, q.uid);
  const formation = formationOf(q.formation);
  return {
    formations: formationList(),
    formation: formation.id,
    seasons: SEASONS,
    depth: depth(world, club),
    profile: profile(world, club),
    homeGrown: homeGrown(world, club),
  };
}

/** His interest in joining the club on a transfer. */
const wouldJoin = (p: PreviewPlayer, clubUid: string) => interestLevels(p, clubUid).transfer;

function needPlayer(p: PreviewPlayer, score: number, clubUid: string): Reply {
  return {
    uid: p.uid,
    name: p.name,
    age: p.age,
    ca: p.ca,
    pa: p.pa,
    score,
    club: p.clubName,
    fee: p.fee,
    releaseFee: p.releaseFee,
    wage: p.wage ?? 0,
    interest: p.clubUid === clubUid ? null : wouldJoin(p, clubUid),
  };
}

export function squadNeeds(world: PreviewWorld, args: Args): Reply {
  const club = clubStrict(world, args.uid);
  const formation = formationOf(args.formation);
  const mode = args.mode === "wouldJoin" || args.mode === "any" ? args.mode : "affordable";
  const xi = bestXi(world, club.uid, formation, { leaveOutInjured: true });
  const payroll = firstTeam(world, club.uid).reduce((s, p) => s + (p.wage ?? 0), 0);
  const wageRoom = club.wageBudget - payroll;
  const outside = world.players.filter((p) => p.clubUid !== club.uid && !(p.onLoan && p.loanParentUid === club.uid));
  const within = (p: PreviewPlayer) =>
    mode === "any" ||
    (mode === "wouldJoin" ? wouldJoin(p, club.uid) === "likely" : (p.fee ?? 0) <= club.transferBudget && wouldJoin(p, club.uid) !== "unlikely");
  const taken = new Set<string>();
  const slots = xi.map((x) => {
    const starterScore = x.starter?.score ?? 0;
    let best: Pick | null = null;
    for (const p of outside) {
      if (taken.has(p.uid) || !within(p)) continue;
      const pick = pickOf(world, p, x.role);
      if (pick.score >= starterScore + 3 && (!best || pick.score > best.score)) best = pick;
    }
    if (best) taken.add(best.player.uid);
    return {
      label: x.slot.label,
      position: x.slot.position,
      roleId: x.role.id,
      role: x.role.role,
      x: x.slot.x,
      y: x.slot.y,
      starter: x.starter ? needPlayer(x.starter.player, x.starter.score, club.uid) : null,
      best: best ? needPlayer(best.player, best.score, club.uid) : null,
      gain: best ? Math.round(best.score - starterScore) : null,
    };
  });
  return { formations: formationList(), formation: formation.id, mode, transferBudget: club.transferBudget, wageRoom, slots };
}

const GROUP_OF: Record<string, string> = {
  gk: "GK", dc: "CB", dl: "FB", dr: "FB", wbl: "FB", wbr: "FB", dm: "DM", mc: "CM", ml: "W", mr: "W", aml: "W", amr: "W", amc: "AM", stc: "ST",
};

function advice(p: PreviewPlayer, starter: boolean, share: number): { advice: string; reason: string } {
  if (p.age <= 21 && share < 0.3) return { advice: "loan", reason: `Only ${Math.round(share * 100)}% of the minutes at ${p.age}: a season out on loan would bring him on.` };
  if (p.age >= 31 && starter) return { advice: "short", reason: `Still at starter level, but ${p.age}. One year, so you aren't paying him much past his best.` };
  if (starter || (p.ca24 !== null && p.ca24 > p.ca + 10)) return { advice: "renew", reason: starter ? "A regular starter: keep him before others come calling." : `Still growing: about CA ${p.ca24} at 24.` };
  if (p.age >= 29 && !starter) return { advice: "go", reason: "Not in the best XI and past his best years: let the contract run out." };
  return { advice: "call", reason: "A squad player: renew if the wage stays where it is." };
}

export function squadContracts(world: PreviewWorld, args: Args): Reply {
  const club = clubStrict(world, args.uid);
  const formation = formationOf(args.formation);
  const xi = bestXi(world, club.uid, formation, { leaveOutInjured: false });
  const starters = new Set(xi.map((x) => x.starter?.player.uid).filter(Boolean));
  const seasonEnd = `${GAME_YEAR}-06-30`;
  const soon = `${GAME_YEAR + 1}-11-14`;
  const squad = firstTeam(world, club.uid).concat(prospects(world, club.uid, 6).filter((p) => p.team !== "First"));
  const most = Math.max(1, ...squad.map((p) => seasonLine(p)?.minutes ?? 0));
  const players = squad
    .filter((p) => args.everyone === true || (p.contractEnd !== null && p.contractEnd <= soon))
    .sort((a, b) => text(a.contractEnd).localeCompare(text(b.contractEnd)) || b.ca - a.ca)
    .map((p) => {
      const share = round2((seasonLine(p)?.minutes ?? 0) / most);
      const a = advice(p, starters.has(p.uid), share);
      const reachable = p.ca24 ?? p.ca;
      return {
        uid: p.uid,
        name: p.name,
        age: p.age,
        group: GROUP_OF[p.mainPosition] ?? "CM",
        ca: p.ca,
        pa: p.pa,
        reachablePa: reachable,
        growthStopped: p.age >= 24 || reachable <= p.ca,
        contractEnd: p.contractEnd,
        wage: p.wage ?? 0,
        value: p.valueEstimate ?? 0,
        minutesShare: share,
        firstTeam: p.team === "First",
        advice: a.advice,
        reason: a.reason,
      };
    });
  return { soon, seasonEnd, players };
}

const PREVIOUS_LOAD = "2027-01-09";

export function changesSinceLastLoad(world: PreviewWorld, args: Args): Reply {
  const club = clubStrict(world, args.uid);
  const squad = firstTeam(world, club.uid);
  const youth = prospects(world, club.uid, 12).filter((p) => p.team !== "First");
  const listed = new Set(world.user.lists.flatMap((l) => [...l.players.keys()]));
  const shortlist = world.players.filter((p) => listed.has(p.uid));
  const item = (p: PreviewPlayer, kind: string, scope: string, over: Partial<Reply> = {}): Reply => ({
    kind,
    scope,
    uid: p.uid,
    name: p.name,
    age: p.age,
    position: p.positions,
    caBefore: p.ca,
    caAfter: p.ca,
    pa: p.pa,
    valueBefore: p.valueEstimate,
    valueAfter: p.valueEstimate,
    clubBefore: null,
    clubAfter: null,
    injury: null,
    until: null,
    contractEnd: p.contractEnd,
    level: null,
    ...over,
  });
  const grew = (p: PreviewPlayer, by: number) => ({
    caBefore: p.ca - by,
    valueBefore: p.valueEstimate === null ? null : Math.round((p.valueEstimate * ((p.ca - by) / p.ca) ** 3) / 1000) * 1000,
  });
  const items: Reply[] = [
    ...squad.filter((p) => p.age <= 23).slice(0, 3).map((p, i) => item(p, "ability", "squad", grew(p, 4 + i * 2))),
    ...youth.slice(0, 2).map((p) => item(p, "youth", "squad", grew(p, 7))),
    ...squad.filter((p) => p.injuryUntil !== null).slice(0, 2).map((p) => item(p, "injury", "squad", { injury: p.injuryName, until: p.injuryUntil })),
    ...squad.filter((p) => p.contractEnd !== null && p.contractEnd >= `${GAME_YEAR + 3}`).slice(0, 1).map((p) => item(p, "renewed", "squad")),
    ...squad.filter((p) => p.transferListed).slice(0, 1).map((p) => item(p, "listed", "squad")),
    ...shortlist.slice(0, 3).map((p, i) =>
      i === 2 && p.clubName
        ? item(p, "moved", "shortlist", { clubBefore: world.clubs.find((c) => c.uid !== p.clubUid)?.name ?? null, clubAfter: p.clubName })
        : item(p, "ability", "shortlist", grew(p, 3 + i)),
    ),
  ];
  return { previousDate: PREVIOUS_LOAD, currentDate: PREVIEW_GAME_DATE, items };
}

export function squadTeams(world: PreviewWorld, args: Args): string[] {
  const club = world.clubByUid.get(text(args.clubUid));
  if (!club) return [];
  const teams = new Set(clubPlayers(world, club.uid).map((p) => p.team).filter((t): t is string => t !== null));
  return ["First", "U21", "U18"].filter((t) => teams.has(t));
}

export function squadBenchmarks(world: PreviewWorld, args: Args): Reply {
  const club = world.clubByUid.get(text(args.clubUid));
  const squad = club ? firstTeam(world, club.uid) : [];
  const roles = club
    ? PLAYER_ROLES.map((role) => {
        const picks = squad.map((p) => pickOf(world, p, role)).sort((a, b) => b.score - a.score);
        const top = picks.filter((x) => x.familiarity >= 10);
        const first = top[0] ?? null;
        const level = top.length ? Math.round((top.slice(0, 3).reduce((s, x) => s + x.score, 0) / Math.min(3, top.length)) * 10) / 10 : null;
        return {
          id: role.id,
          best: first?.score ?? null,
          bestUid: first?.player.uid ?? null,
          bestName: first?.player.name ?? null,
          second: top[1]?.score ?? null,
          level,
          count: top.length,
        };
      })
    : [];
  return { clubUid: text(args.clubUid), clubName: club?.name ?? null, roles };
}

export function tryInXi(world: PreviewWorld, args: Args): Reply {
  const club = clubStrict(world, args.club);
  const player = playerOf(world, args.player);
  const formation = formationOf(args.formation);
  const ownPlayer = player.clubUid === club.uid;
  const xi = bestXi(world, club.uid, formation, { leaveOutInjured: true });
  const before = xiScore(xi);
  const slots = xi
    .map((x, i) => {
      const mine = pickOf(world, player, x.role);
      const starter = x.starter;
      return { i, x, mine, gain: Math.round((mine.score - (starter?.score ?? 0)) * 10) / 10 };
    })
    .sort((a, b) => b.gain - a.gain);
  // A starter already in the XI stays where he is; anyone else takes the slot he gains most in.
  const already = xi.findIndex((x) => x.starter?.player.uid === player.uid);
  const top = slots[0];
  const placedAt = already < 0 && top && top.gain > 0 ? top : null;
  const placed = already >= 0 ? already : placedAt ? placedAt.i : null;
  const withPlayer = xi.map((x, i) => ({
    ...x,
    starter: placedAt && i === placedAt.i ? placedAt.mine : x.starter,
    backup: placedAt && x.backup?.player.uid === player.uid ? null : x.backup,
  }));
  return {
    clubName: club.name,
    formations: formationList(),
    formation: formation.id,
    xi: withPlayer.map((x) => ({
      label: x.slot.label,
      position: x.slot.position,
      roleId: x.role.id,
      role: x.role.role,
      x: x.slot.x,
      y: x.slot.y,
      starter: pickReply(x.starter),
      backup: pickReply(x.backup),
      roleOptions: roleOptions(x.slot),
      outOfPossessionRole: null,
    })),
    placed,
    replaced: placedAt ? pickReply(placedAt.x.starter) : null,
    xiScoreBefore: before,
    xiScoreAfter: xiScore(withPlayer),
    slots: slots.map(({ x, mine, gain }) => ({
      label: x.slot.label,
      position: x.slot.position,
      roleId: x.role.id,
      role: x.role.role,
      score: mine.score,
      starter: pickReply(x.starter),
      gain,
    })),
    ownPlayer,
  };
}
