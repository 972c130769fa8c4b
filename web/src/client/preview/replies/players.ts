// The player card's replies: the detail record (every players and
// player_details column the host sends, in its order), the role fits, the
// development history, the outlook, the interest explanation and the
// similar players of one role.
import {
  attributesAtPotential,
  clamp,
  clubOf,
  familiarity,
  GAME_YEAR,
  playableRoles,
  playerOf,
  roleFit,
  roleScore,
  round1,
  round2,
  text,
  trainedAtClub,
  trainedInNation,
  uidRandom,
  type Args,
  type Reply,
} from "./common";
import { PERSONALITY_LABELS } from "./tables";
import { PLAYER_ROLES, playerRole, type PlayerRole } from "../roles";
import { interestLevels, REFERENCE_CA } from "../search";
import { PREVIEW_GAME_DATE, PREVIEW_LEAGUE_NATION, type PreviewPlayer, type PreviewWorld } from "../world";
import { PreviewError } from "../userData";

const NATION_IDS: Record<string, number> = { England: 765, Brazil: 1649, France: 769, Spain: 796, Nigeria: 1338 };
const TRAITS = [
  [3, "Shoots from distance"], [17, "Runs with ball often"], [5, "Tries killer balls often"], [9, "Gets forward whenever possible"],
  [12, "Dives into tackles"], [21, "Likes to switch ball to other flank"], [26, "Curls ball"], [30, "Plays one-twos"],
] as const;
const MEDIA = ["Outspoken", "Reserved", "Short-tempered", "Evasive", "Media-friendly"] as const;

/** A personality label that follows the player's values, so the card's words fit his numbers. */
export function personalityLabel(values: Readonly<Record<string, number>>, index: number): string {
  const pro = values.professionalism ?? 10;
  const amb = values.ambition ?? 10;
  if (pro >= 18) return "Model Professional";
  if (pro >= 15 && amb >= 15) return "Driven";
  if (amb >= 17) return "Very Ambitious";
  if ((values.loyalty ?? 10) >= 17) return "Very Loyal";
  if (pro <= 5) return "Casual";
  if ((values.temperament ?? 10) <= 4) return "Temperamental";
  return PERSONALITY_LABELS[21 + (index % 7)]!;
}

function peakCa(p: PreviewPlayer): number {
  return p.age > 29 ? p.ca + Math.min(20, (p.age - 29) * 3) : p.ca;
}

/** CA the player can still reach: below PA for the older ones. */
function reachablePa(p: PreviewPlayer): number {
  return p.age >= 28 ? p.ca : Math.round(p.ca + (p.pa - p.ca) * Math.min(1, 0.2 + 0.1 * (28 - p.age)));
}

function valueOf(p: PreviewPlayer): number | null {
  return p.fee !== null && p.fee > 0 ? p.fee : p.valueEstimate;
}

/** The season's appearance figures, drawn from the uid and larger for better players. */
export function seasonLine(p: PreviewPlayer) {
  const r = uidRandom(p.uid);
  if (p.clubUid === null) return null;
  const share = clamp((p.ca - 50) / 120 + (r.next() - 0.5) * 0.4, 0.05, 1);
  const apps = Math.round(38 * share);
  const starts = Math.max(0, apps - r.int(0, 5));
  const minutes = starts * 85 + (apps - starts) * 22;
  const attacking = ["stc", "amc", "aml", "amr"].includes(p.mainPosition) ? 1 : p.keeper ? 0 : 0.3;
  const goals = Math.round(apps * attacking * (0.15 + r.next() * 0.45));
  const assists = Math.round(apps * (attacking * 0.15 + r.next() * 0.15));
  const rating = round2(6.4 + (p.ca / 200) * 1.1 + r.next() * 0.3);
  return { apps, starts, minutes, goals, assists, rating };
}

/** A release fee where he has one, and for some players a bonus or a yearly rise on fixed patterns. */
function clausesOf(p: PreviewPlayer): Reply[] {
  const clause = (kind: string, value: number | null, parameter: number | null) => ({ kind, value, parameter, until: null });
  if (p.clubUid === null) return [];
  return [
    ...(p.releaseFee !== null ? [clause("release", p.releaseFee, null)] : []),
    ...(p.index % 4 === 0 && p.wage ? [clause("appearance_fee", Math.round(p.wage / 8 / 100) * 100, null)] : []),
    ...(p.index % 6 === 1 ? [clause("yearly_wage_rise", null, 10)] : []),
  ];
}

export function getPlayer(world: PreviewWorld, args: Args): Reply {
  const p = playerOf(world, args.uid);
  const club = p.clubUid ? world.clubByUid.get(p.clubUid) ?? null : null;
  const r = uidRandom(p.uid);
  const season = seasonLine(p);
  const ratings = p.positionRatings as Record<string, number>;
  const value = valueOf(p);
  const raw = Object.fromEntries(Object.entries(p.attributes).map(([k, v]) => [k, v * 5 - r.int(0, 4)]));
  const traits = TRAITS.filter((_, i) => (p.index + i) % 5 === 0).slice(0, 2).map(([bit, name], i) => ({
    bit,
    name,
    source: i === 0 ? "confirmed" : "inferred",
  }));
  const atClub = club !== null;
  const joined = atClub ? `${2027 - Math.min(p.age - 16, 1 + (p.index % 5))}-07-01` : null;
  return {
    accomplished_positions: null,
    age: p.age,
    attributes: { ...p.attributes },
    ban_count: p.banCount,
    bans: p.banCount > 0 ? [{ scope: "league", nation: null, competition: "Preview League", issued: "2027-05-02" }] : [],
    birth_date: p.birthDate,
    ca: p.ca,
    clauses: clausesOf(p),
    club_join_date: joined,
    club_name: p.clubName,
    club_reputation: club?.reputation ?? null,
    club_state: atClub ? "resolved" : "no_registration",
    club_uid: p.clubUid,
    contract_club_uid: p.clubUid,
    contract_end: p.contractEnd,
    contract_end_source: atClub ? "contract" : null,
    contract_nation_id: atClub ? NATION_IDS.England : null,
    contract_offer: null,
    contract_start: joined,
    contract_type: p.contractType === "full_time" ? null : p.contractType,
    fee: p.fee,
    fm_interest: p.fmInterest.map((e) => [...e]),
    future_club_name: p.futureClubName,
    future_club_uid: p.futureClubUid,
    future_date: p.futureDate,
    future_move: p.futureStatus ? 1 : 0,
    future_offer_clubs: p.futureOfferClubs,
    future_offer_count: p.futureOfferCount,
    future_status: p.futureStatus,
    gender: p.gender,
    gender_source: "person",
    height_cm: p.heightCm,
    homegrown: {
      nation: PREVIEW_LEAGUE_NATION,
      status: trainedAtClub(p) ? "club" : trainedInNation(p) ? "nation" : "none",
      trainedIn: [p.nation],
    },
    homegrown_club_uids: trainedAtClub(p) && p.clubUid ? `["${p.clubUid}"]` : "[]",
    homegrown_nation_ids: `[${NATION_IDS[p.nation] ?? 0}]`,
    injury_milestone: null,
    injury_name: p.injuryName,
    injury_until: p.injuryUntil,
    interest_deal: null,
    left_foot: p.leftFoot,
    loan_end: p.loanEnd,
    loan_listed: p.loanListed ? 1 : 0,
    loan_parent_name: p.loanParentName,
    loan_parent_uid: p.loanParentUid,
    loan_unavailable: null,
    loyalty_remaining: null,
    loyalty_weekly: null,
    media_handling: [MEDIA[p.index % MEDIA.length]],
    name: p.name,
    name_key: p.name.normalize("NFD").replace(/[\u0300-\u036f]/g, "").toLowerCase(),
    nation: p.nation,
    nation_id: NATION_IDS[p.nation] ?? null,
    natural_positions: p.positions,
    on_loan: p.onLoan ? 1 : 0,
    outlook_ca24: p.ca24,
    pa: p.pa,
    pa_range_code: null,
    peak_ca: peakCa(p),
    person_inferred: 0,
    personality: { ...p.personality },
    personality_label: personalityLabel(p.personality, p.index),
    pos_amc: ratings.amc,
    pos_aml: ratings.aml,
    pos_amr: ratings.amr,
    pos_dc: ratings.dc,
    pos_dl: ratings.dl,
    pos_dm: ratings.dm,
    pos_dr: ratings.dr,
    pos_gk: ratings.gk,
    pos_mc: ratings.mc,
    pos_ml: ratings.ml,
    pos_mr: ratings.mr,
    pos_stc: ratings.stc,
    pos_sw: p.keeper ? 1 : Math.max(1, (ratings.dc ?? 1) - 6),
    pos_wbl: ratings.wbl,
    pos_wbr: ratings.wbr,
    positions: Object.fromEntries(Object.entries(ratings).filter(([, v]) => v >= 10)),
    raw_attributes: raw,
    reachable_pa: reachablePa(p),
    release_domestic_until: null,
    release_fee: p.releaseFee,
    release_fee_domestic: null,
    release_fee_foreign: null,
    release_fee_parameter: null,
    rep_current: Math.round(p.ca * 30 + r.int(0, 600)),
    rep_home: Math.round(p.ca * 34 + r.int(0, 600)),
    rep_world: Math.round(p.ca * 26 + r.int(0, 600)),
    retiring_announced: p.retiringOn ? (p.retiringAnnounced ? 1 : 0) : null,
    retiring_on: p.retiringOn,
    right_foot: p.rightFoot,
    season_apps: season?.apps ?? null,
    season_assists: season?.assists ?? null,
    season_goals: season?.goals ?? null,
    season_minutes: season?.minutes ?? null,
    season_rating: season?.rating ?? null,
    season_starts: season?.starts ?? null,
    squad_status: !atClub ? null : p.team !== "First" ? "Youngster" : p.ca >= 140 ? "Key Player" : p.ca >= 110 ? "First Team" : "Rotation",
    team_label: p.team,
    team_slot: p.team === "First" ? 1 : p.team === "U21" ? 2 : p.team === "U18" ? 3 : null,
    team_type: p.team === "First" ? 0 : p.team ? 1 : null,
    traits,
    transfer_listed: p.transferListed ? 1 : 0,
    uid: p.uid,
    unique_id: String(70_000_000 + p.index * 37),
    value: value,
    value_estimate: p.valueEstimate,
    value_model: {
      version: "1",
      trainedOn: 3150,
      holdout: 1050,
      medianFactor: 1.02,
      within2x: 0.91,
      rangeLow: 0.8,
      rangeHigh: 1.25,
      estimated: 1024,
    },
    value_state: !atClub ? null : p.fee !== null ? "ok" : "estimated",
    wage: p.wage,
  };
}

function roleFitRow(world: PreviewWorld, p: PreviewPlayer, role: PlayerRole): Reply {
  const fam = familiarity(p, role);
  const fit = round1(roleFit(world, p.attributes, role));
  return {
    id: role.id,
    role: role.role,
    phase: role.phase,
    group: role.group,
    familiarity: fam,
    fit,
    score: roleScore(world, p, role),
    potentialScore: roleScore(world, p, role, attributesAtPotential(p)),
  };
}

export function playerRoles(world: PreviewWorld, args: Args): Reply {
  const p = playerOf(world, args.uid);
  const roles = playableRoles(p)
    .map((role) => roleFitRow(world, p, role))
    .sort((a, b) => (b.score as number) - (a.score as number));
  const atPotential = p.ca >= p.pa;
  return { roles, projected: atPotential ? {} : attributesAtPotential(p), atPotential };
}

/** Four loads of the career, a season apart: CA and value climbing towards today's. */
export function playerHistory(world: PreviewWorld, args: Args): Reply[] {
  const p = playerOf(world, args.uid);
  const r = uidRandom(p.uid);
  const dates = ["2025-08-01", "2026-01-09", "2026-08-01", PREVIEW_GAME_DATE];
  const growing = p.age <= 24;
  return dates.map((gameDate, i) => {
    const back = dates.length - 1 - i;
    const ca = i === dates.length - 1 ? p.ca : clamp(p.ca - back * (growing ? 4 + r.int(0, 3) : r.int(-2, 2)), 1, 200);
    const valueNow = valueOf(p) ?? 0;
    const value = i === dates.length - 1 ? valueNow : Math.round((valueNow * (ca / p.ca) ** 3) / 1000) * 1000;
    return { gameDate, ca, pa: p.pa, value, clubName: p.clubName };
  });
}

/**
 * The ability outlook of a player up to 30 with room to grow; older players
 * and those at their potential have none, and their card shows the
 * development history instead.
 */
export function playerOutlook(world: PreviewWorld, args: Args): Reply | null {
  const p = playerOf(world, args.uid);
  if (p.age > 30 || p.pa <= p.ca) return null;
  const club = p.clubUid ? world.clubByUid.get(p.clubUid) ?? null : null;
  const season = seasonLine(p);
  const pro = p.personality.professionalism ?? 10;
  const det = p.attributes.determination ?? 10;
  const amb = p.personality.ambition ?? 10;
  const personality = 0.9 + ((pro + det + amb) / 60) * 0.25;
  const training = club ? 0.9 + club.facilities.training / 100 : 0.95;
  const minutes = season ? (season.minutes >= 1500 ? 1.15 : season.minutes >= 600 ? 1 : 0.9) : 0.85;
  const multiplier = round2(personality * training * minutes);
  const peakAge = Math.max(24, p.age + 1);
  const atPeak = p.ca24 ?? Math.min(p.pa, Math.round(p.ca + (p.pa - p.ca) * 0.3));
  const next = Math.min(p.pa, Math.round(p.ca + (atPeak - p.ca) / Math.max(1, peakAge - p.age)));
  const effect = (m: number) => (m > 1.02 ? "helps" : m < 0.98 ? "holds back" : "neutral");
  return {
    age: p.age,
    ca: p.ca,
    pa: p.pa,
    nextYear: { low: Math.max(p.ca, next - 2), mid: next, high: Math.min(p.pa, next + 2) },
    atPeakAge: { low: Math.max(p.ca, atPeak - 4), mid: atPeak, high: Math.min(p.pa, atPeak + 4) },
    peakAge,
    factors: [
      { name: "Personality", detail: `Professionalism ${pro}, Determination ${det}, Ambition ${amb}`, effect: effect(personality), multiplier: personality },
      {
        name: "Training facilities",
        detail: club ? `${club.facilities.training}/20 at ${club.name}` : "No club",
        effect: club ? effect(training) : "unknown",
        multiplier: training,
      },
      {
        name: "Playing time",
        detail: season
          ? `${season.minutes >= 1500 ? "Regular" : season.minutes >= 600 ? "Some" : "Little"}: ${season.minutes} club minutes this season`
          : "No club minutes this season",
        effect: effect(minutes),
        multiplier: minutes,
      },
    ],
    multiplier,
  };
}

/** The interest model's view of a club: its level and what it can pay. */
export function interestTarget(world: PreviewWorld, clubUid: unknown): Reply {
  const club = clubOf(world, clubUid);
  const squad = world.players.filter((p) => p.clubUid === club.uid);
  return {
    uid: club.uid,
    name: club.name,
    gender: "Male",
    referenceCa: REFERENCE_CA,
    referenceReputation: club.reputation,
    decodedPlayers: squad.length,
    topWage: Math.max(0, ...squad.map((p) => p.wage ?? 0)),
  };
}

const club = (target: Reply) => text(target.uid);

export function explainInterest(world: PreviewWorld, args: Args): Reply {
  const p = playerOf(world, args.uid);
  const target = interestTarget(world, args.targetUid);
  if (p.clubUid === target.uid) {
    return {
      target,
      transfer: "own",
      loan: "own",
      assessment: { state: "own", transfer: "own", loan: "own", reasons: [`He already plays for ${text(target.name)}.`] },
    };
  }
  const levels = interestLevels(p, club(target));
  const transfer = levels.transfer;
  const loan = levels.loan === "notApplicable" ? null : levels.loan;
  const reasons = [`CA ${p.ca} against a level of ${REFERENCE_CA}`];
  if (p.age <= 23 && loan) reasons.push("A young player's club asks more before it lets him go on loan");
  if (p.contractEnd && p.contractEnd.startsWith(String(GAME_YEAR))) reasons.push("His contract ends this summer");
  return { target, transfer, loan, assessment: { state: "scored", transfer, loan, reasons } };
}

export function similarPlayers(world: PreviewWorld, args: Args): Reply {
  const q = (args.query ?? {}) as Args;
  const p = playerOf(world, q.uid);
  const wanted = text(q.role);
  const role =
    playerRole(wanted) ??
    PLAYER_ROLES.find((r) => r.id.toLowerCase() === wanted.toLowerCase()) ??
    (wanted ? null : playableRoles(p)[0] ?? PLAYER_ROLES[0]!);
  if (!role) throw new PreviewError("INVALID_QUERY", `Unknown role ${wanted}`);
  const reference = roleScore(world, p, role);
  const caWithin = typeof q.caWithin === "number" ? q.caWithin : null;
  const maxAge = typeof q.maxAge === "number" ? q.maxAge : null;
  const minStyle = typeof q.minStyle === "number" ? q.minStyle : 0;
  const rows = world.players
    .filter((o) => o.uid !== p.uid && o.keeper === p.keeper)
    .filter((o) => !(q.excludeSameClub === true && p.clubUid !== null && o.clubUid === p.clubUid))
    .filter((o) => maxAge === null || o.age <= maxAge)
    .filter((o) => caWithin === null || (q.caAtLeast === true ? o.ca >= p.ca - caWithin : Math.abs(o.ca - p.ca) <= caWithin))
    .map((o) => ({ o, style: styleMatch(p, o), level: roleScore(world, o, role, q.atPotential === true ? attributesAtPotential(o) : o.attributes) }))
    .filter((x) => x.style >= minStyle && familiarity(x.o, role) >= 10)
    .sort((a, b) => b.style - a.style || b.level - a.level)
    .slice(0, 25)
    .map(({ o, style, level }) => ({
      uid: o.uid,
      name: o.name,
      positions: o.positions,
      clubName: o.clubName,
      age: o.age,
      ca: o.ca,
      pa: o.pa,
      fee: o.fee,
      level,
      style,
    }));
  return { role: role.role, roleId: role.id, referenceScore: reference, referenceCa: p.ca, rows };
}

/** How alike two players' attribute profiles are, 0 to 100. */
function styleMatch(a: PreviewPlayer, b: PreviewPlayer): number {
  const keys = Object.keys(a.attributes);
  const meanA = keys.reduce((s, k) => s + a.attributes[k]!, 0) / keys.length;
  const meanB = keys.reduce((s, k) => s + (b.attributes[k] ?? 0), 0) / keys.length;
  const diff = keys.reduce((s, k) => s + Math.abs(a.attributes[k]! - meanA - ((b.attributes[k] ?? 0) - meanB)), 0) / keys.length;
  const shape = a.mainPosition === b.mainPosition ? 0 : 10;
  return Math.round(clamp(100 - diff * 8 - shape, 0, 100));
}
