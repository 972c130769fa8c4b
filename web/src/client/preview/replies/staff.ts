// The staff replies: the search over the world's 900 staff with its filters,
// role scores, interest and sorts; the staff card; the roles with the user's
// weights; the jobs; list membership; interest in joining a club and a
// club's best member of staff for a role.
import { clamp, staffOf, text, type Args, type Reply } from "./common";
import { personalityLabel } from "./players";
import { findList, PreviewError, roleWeightKey, setStaffMember as storeStaffMember } from "../userData";
import { STAFF_JOBS, STAFF_ROLES, staffRoleScore, type PreviewStaff, type PreviewWorld, type StaffRole, type WeightPairs } from "../world";

/** The role's weights as they stand: the user's where set, else the shipped ones. */
function weightsOf(world: PreviewWorld, role: StaffRole): WeightPairs {
  return world.user.roleWeights.get(roleWeightKey("staff", role.key)) ?? role.weights;
}

function roleOf(key: unknown): StaffRole {
  const role = STAFF_ROLES.find((r) => r.key === key);
  if (!role) throw new PreviewError("INVALID_QUERY", `Unknown staff role ${text(key)}`);
  return role;
}

export const staffScore = (world: PreviewWorld, s: PreviewStaff, role: StaffRole) => Math.round(staffRoleScore(s.attributes, weightsOf(world, role)));

type Tier = "likely" | "uncertain" | "unlikely";

/** Would he join that club: a step up in reputation helps, a long contract holds him back. */
function assess(world: PreviewWorld, s: PreviewStaff, clubUid: string): { state: string; score: number; tier: Tier | null; reasons: string[] } {
  const target = world.clubByUid.get(clubUid);
  if (s.clubUid === clubUid) return { state: "own", score: 0, tier: null, reasons: [`Already works for ${target?.name ?? "this club"}.`] };
  const reasons: string[] = [];
  let score = 0;
  const current = s.clubUid ? world.clubByUid.get(s.clubUid) : null;
  if (!current) {
    score += 2;
    reasons.push("Out of work, so any decent offer interests them.");
  } else if (target && target.reputation > current.reputation + 500) {
    score += 2;
    reasons.push(`${target.name} is a clear step up from their club.`);
  } else if (target && target.reputation < current.reputation - 500) {
    score -= 2;
    reasons.push(`${target.name} would be a step down from ${current.name}.`);
  } else reasons.push("A move across at about the same level.");
  if (s.contractEnd && s.contractEnd <= "2027-12-31") {
    score += 1;
    reasons.push("Contract ends within six months.");
  }
  const loyalty = s.personality.loyalty ?? 10;
  if (current && loyalty >= 15) {
    score -= 1;
    reasons.push(`Loyal to their club (${loyalty}).`);
  }
  const ambition = s.personality.ambition ?? 10;
  if (ambition >= 15) {
    score += 1;
    reasons.push(`Ambitious (${ambition}).`);
  }
  reasons.push("Not assessed: wage demands, the job offered, and FM's own interest calculation.");
  const tier: Tier = score >= 2 ? "likely" : score >= 0 ? "uncertain" : "unlikely";
  return { state: "scored", score, tier, reasons };
}

const TIER_RANK: Record<string, number> = { likely: 0, uncertain: 1, unlikely: 2 };

export function queryStaff(world: PreviewWorld, args: Args): Reply {
  const q = (args.query ?? {}) as Args;
  const f = (q.filters ?? {}) as Args;
  const sort = (q.sort ?? {}) as Args;
  const limit = typeof q.limit === "number" ? q.limit : 200;
  if (!Number.isInteger(limit) || limit < 1 || limit > 500) throw new PreviewError("INVALID_QUERY", "Page size must be 1 to 500");
  const offset = typeof q.offset === "number" && q.offset > 0 ? Math.floor(q.offset) : 0;
  const given = (v: unknown) => v !== null && v !== undefined && v !== "";
  if (given(f.roleMin) && !given(f.role)) throw new PreviewError("INVALID_QUERY", "Choose a role before setting a minimum score");
  if (given(f.interestMin) && !given(f.interestClubUid)) throw new PreviewError("INVALID_QUERY", "Interest needs your club");
  if (given(f.interestMin) && f.interestMin !== "likely" && f.interestMin !== "possible") {
    throw new PreviewError("INVALID_QUERY", `Unknown interest level ${text(f.interestMin)}`);
  }
  const role = given(f.role) ? roleOf(f.role) : null;
  const interestClub = given(f.interestClubUid) ? text(f.interestClubUid) : null;
  const members = given(f.listId) ? findList(world.user, f.listId).staff : null;
  const words = text(f.text).trim().toLowerCase();
  const num = (v: unknown) => (typeof v === "number" && Number.isFinite(v) ? v : null);

  const rows = world.staff
    .filter((s) => !words || s.name.toLowerCase().includes(words) || (s.clubName ?? "").toLowerCase().includes(words))
    .filter((s) => f.availability !== "employed" || s.employed)
    .filter((s) => f.availability !== "unattached" || !s.employed)
    .filter((s) => num(f.jobCode) === null || s.jobCode === f.jobCode)
    .filter((s) => num(f.ageMin) === null || s.age >= num(f.ageMin)!)
    .filter((s) => num(f.ageMax) === null || s.age <= num(f.ageMax)!)
    .filter((s) => num(f.caMin) === null || s.ca >= num(f.caMin)!)
    .filter((s) => !given(f.excludeClubUid) || s.clubUid !== f.excludeClubUid)
    .filter((s) => !members || members.has(s.uid))
    .map((s) => {
      const interest = interestClub ? assess(world, s, interestClub).tier : null;
      return { s, score: role ? staffScore(world, s, role) : null, interest };
    })
    .filter((r) => num(f.roleMin) === null || (r.score ?? 0) >= num(f.roleMin)!)
    .filter((r) => f.interestMin !== "likely" || r.interest === "likely")
    .filter((r) => f.interestMin !== "possible" || r.interest === "likely" || r.interest === "uncertain");

  const field = text(sort.field) || "ca";
  const sign = sort.direction === "asc" ? 1 : -1;
  const key = (r: (typeof rows)[number]): string | number | null => {
    switch (field) {
      case "name": return r.s.name;
      case "age": return r.s.age;
      case "job": return r.s.job;
      case "club": return r.s.clubName;
      case "wage": return r.s.wage;
      case "role": return r.score;
      case "interest": return r.interest === null ? null : -TIER_RANK[r.interest]!;
      case "ca": return r.s.ca;
      default: return r.s.attributes[field] ?? null;
    }
  };
  rows.sort((a, b) => {
    const x = key(a);
    const y = key(b);
    // Missing values go last whichever way the sort runs.
    if (x === null || y === null) return x === y ? a.s.index - b.s.index : x === null ? 1 : -1;
    const order = typeof x === "string" ? x.localeCompare(String(y)) : x - (y as number);
    return sign * order || a.s.index - b.s.index;
  });

  const shownAttributes = role ? weightsOf(world, role).map(([k]) => k) : [];
  return {
    generation: args.generation ?? 0,
    page: {
      rows: rows.slice(offset, offset + limit).map(({ s, score, interest }) => ({
        uid: s.uid,
        name: s.name,
        age: s.age,
        nation: s.nation,
        employed: s.employed,
        clubName: s.clubName,
        job: s.job,
        jobCode: s.jobCode,
        ca: s.ca,
        pa: s.pa,
        wage: s.wage,
        contractEnd: s.contractEnd,
        roleScore: score,
        attributes: Object.fromEntries(shownAttributes.map((k) => [k, s.attributes[k] ?? null])),
        interest,
      })),
      total: rows.length,
      offset,
    },
  };
}

export function getStaff(world: PreviewWorld, args: Args): Reply {
  const s = staffOf(world, args.uid);
  return {
    uid: s.uid,
    name: s.name,
    age: s.age,
    birthDate: s.birthDate,
    nation: s.nation,
    employed: s.employed,
    clubName: s.clubName,
    job: s.job,
    wage: s.wage,
    contractEnd: s.contractEnd,
    ca: s.ca,
    pa: s.pa,
    attributes: { ...s.attributes },
    personality: { ...s.personality },
    personalityLabel: personalityLabel(s.personality, s.index),
    uniqueId: String(77_000_000 + s.index * 13),
    female: s.female,
    roleFits: STAFF_ROLES.map((role) => ({ key: role.key, label: role.label, score: staffScore(world, s, role) })).sort((a, b) => b.score - a.score),
  };
}

export function staffRoles(world: PreviewWorld): Reply[] {
  return STAFF_ROLES.map((role) => {
    const custom = world.user.roleWeights.get(roleWeightKey("staff", role.key));
    return {
      key: role.key,
      label: role.label,
      group: role.group,
      weights: (custom ?? role.weights).map(([k, w]) => [k, w]),
      defaultWeights: role.weights.map(([k, w]) => [k, w]),
      custom: custom !== undefined,
    };
  });
}

export function staffJobs(world: PreviewWorld): Reply[] {
  return STAFF_JOBS.map((j) => ({ code: j.code, label: j.label, count: world.staff.filter((s) => s.jobCode === j.code).length }));
}

export function staffLists(world: PreviewWorld, args: Args): Reply[] {
  const uid = text(args.uid);
  return world.user.lists.map((l) => ({ id: l.id, name: l.name, kind: l.kind, member: l.staff.has(uid) }));
}

export function setStaffMember(world: PreviewWorld, args: Args): null {
  const s = staffOf(world, args.uid);
  storeStaffMember(world.user, args.listId, s.uid, s.name, args.member === true);
  return null;
}

export function staffInterest(world: PreviewWorld, args: Args): Reply {
  const s = staffOf(world, args.uid);
  const clubUid = text(args.clubUid);
  const a = assess(world, s, clubUid);
  return {
    state: a.state,
    score: clamp(a.score, -5, 5),
    tier: a.tier ?? "own",
    clubName: world.clubByUid.get(clubUid)?.name ?? null,
    reasons: a.reasons,
  };
}

export function staffBenchmark(world: PreviewWorld, args: Args): Reply | null {
  const role = roleOf(args.role);
  const clubUid = text(args.clubUid);
  const best = world.staff
    .filter((s) => s.clubUid === clubUid)
    .map((s) => ({ s, score: staffScore(world, s, role) }))
    .sort((a, b) => b.score - a.score || a.s.index - b.s.index)[0];
  return best ? { uid: best.s.uid, name: best.s.name, job: best.s.job, score: best.score } : null;
}
