// What the player card reads from get_player's loose record: typed accessors
// that read a missing or malformed key as no value, the tags, the facts line
// and the terms of the deal in their order.
import { clauseTexts, contractTypeLabel, undecodedNote } from "./clauses";
import { gameDate } from "./dates";
import { display } from "./display";
import { money, NO_VALUE, wage } from "./money";
import { FOOT_WORDS, footLevel } from "./rows";
import { futureMoveText } from "./status";
import { keyWords } from "./words";

export type Detail = Record<string, unknown>;

export const num = (v: unknown): v is number => typeof v === "number" && Number.isFinite(v);
export const numAt = (d: Detail, k: string): number | null => (num(d[k]) ? (d[k] as number) : null);
export const textAt = (d: Detail, k: string): string | null => (typeof d[k] === "string" && d[k] !== "" ? (d[k] as string) : null);
/** A 0/1 column (or a boolean) as a flag; null when unknown. */
export const flagAt = (d: Detail, k: string): boolean | null =>
  typeof d[k] === "boolean" ? (d[k] as boolean) : num(d[k]) ? d[k] !== 0 : null;
export const objectAt = (d: Detail, k: string): Record<string, unknown> | null =>
  typeof d[k] === "object" && d[k] !== null && !Array.isArray(d[k]) ? (d[k] as Record<string, unknown>) : null;

const thousands = (n: number) => Math.round(n).toLocaleString("en-GB");
const plural = (n: number, one: string, many: string) => `${n} ${n === 1 ? one : many}`;

export const REGEN_UID = 2_002_000_000;

export type TagTone = "bad" | "gold" | "plain";
export interface Tag {
  text: string;
  tone: TagTone;
}

/** The future-move fields of a detail, as the row rules read them. */
function futureFields(d: Detail, countWhenUnknown?: number) {
  return {
    futureStatus: textAt(d, "future_status"),
    futureOfferCount: numAt(d, "future_offer_count") ?? countWhenUnknown ?? null,
    futureOfferClubs: textAt(d, "future_offer_clubs"),
    futureDate: textAt(d, "future_date"),
  };
}

export function cardTags(d: Detail): Tag[] {
  const tags: Tag[] = [];
  const injured = textAt(d, "injury_until");
  if (injured) tags.push({ text: `Injured until ${gameDate(injured)}`, tone: "bad" });
  const bans = numAt(d, "ban_count") ?? 0;
  if (bans === 1) tags.push({ text: "Ban pending", tone: "gold" });
  else if (bans > 1) tags.push({ text: `${bans} bans pending`, tone: "gold" });
  const future = futureMoveText(futureFields(d, 1));
  if (future) tags.push({ text: future, tone: "gold" });
  if (flagAt(d, "transfer_listed")) tags.push({ text: "Transfer listed", tone: "plain" });
  if (flagAt(d, "loan_listed")) tags.push({ text: "Loan listed", tone: "plain" });
  if (flagAt(d, "on_loan")) {
    const parent = textAt(d, "loan_parent_name");
    tags.push({ text: parent ? `On loan from ${parent}` : "On loan", tone: "plain" });
  }
  const retiring = textAt(d, "retiring_on");
  if (retiring) {
    tags.push({ text: flagAt(d, "retiring_announced") ? `Retiring ${gameDate(retiring)}` : "Likely to retire", tone: "gold" });
  }
  const uid = Number(d.uid);
  if (Number.isFinite(uid) && uid >= REGEN_UID) tags.push({ text: "Regen", tone: "plain" });
  return tags;
}

export function isFreeAgent(d: Detail): boolean {
  return d.club_state === "no_registration";
}

/** The facts after the nation: the club (or Unattached) and the natural positions. */
export function clubFact(d: Detail): string | null {
  return isFreeAgent(d) ? "Unattached" : textAt(d, "club_name");
}

/** The PA the card draws: the players row's PA, else its range code. */
export function cardPa(d: Detail): number | null {
  return numAt(d, "pa") ?? numAt(d, "pa_range_code");
}

export interface Part {
  text: string;
  muted?: boolean;
}
export type Line = Part[];

export interface DealTerm {
  term: string;
  lines: Line[];
  note?: string;
  bad?: boolean;
  /** The foot rows draw their word, number and six bars. */
  foot?: { word: string; rating: number | null; level: number } | null;
}

const line = (...parts: (Part | string)[]): Line => parts.map((p) => (typeof p === "string" ? { text: p } : p));
const muted = (text: string): Part => ({ text, muted: true });

function valueTerm(d: Detail): DealTerm {
  if (isFreeAgent(d)) return { term: "Value", lines: [line("Free")] };
  const fee = numAt(d, "fee");
  if (fee !== null) return { term: "Value", lines: [line(money(fee))] };
  const estimate = numAt(d, "value_estimate");
  if (estimate === null) {
    const state = d.value_state;
    const why = state === "placeholder" ? "FM stores no value for this player" : state === "zero" ? "FM stores 0" : "not set";
    return { term: "Value", lines: [line("Unknown ", muted(`(${why})`))] };
  }
  const model = objectAt(d, "value_model");
  const parts = line(`≈ ${money(estimate)}`);
  if (model && num(model.rangeLow) && num(model.rangeHigh)) {
    parts.push(muted(` (${money(estimate * model.rangeLow)}–${money(estimate * model.rangeHigh)})`));
  }
  let note = "FM has no value for this player, so this is a Quorvane estimate";
  if (model && num(model.trainedOn) && num(model.medianFactor)) {
    note += ` from ${thousands(model.trainedOn)} known values in this save. Typically within ×${model.medianFactor.toFixed(2)}; the range covers 80% of tested players`;
  }
  return { term: "Value", lines: [parts], note: `${note}.` };
}

function seasonText(d: Detail): string {
  const apps = numAt(d, "season_apps")!;
  const parts: string[] = [];
  const starts = numAt(d, "season_starts");
  parts.push(`${plural(apps, "appearance", "appearances")}${starts !== null && starts > 0 ? ` (${starts} from the start)` : ""}`);
  const minutes = numAt(d, "season_minutes");
  if (minutes) parts.push(`${thousands(minutes)} minutes`);
  const goals = numAt(d, "season_goals");
  if (goals) parts.push(plural(goals, "goal", "goals"));
  const assists = numAt(d, "season_assists");
  if (assists) parts.push(plural(assists, "assist", "assists"));
  const rating = numAt(d, "season_rating");
  if (rating !== null) parts.push(`average rating ${rating.toFixed(2)}`);
  return parts.join(", ");
}

function homegrownText(h: Record<string, unknown>): string {
  const n = typeof h.nation === "string" && h.nation ? ` in ${h.nation}` : "";
  if (h.status === "club") return `Home-grown${n}, trained at this club`;
  if (h.status === "nation") return `Home-grown${n}, trained at another club there`;
  const trained = Array.isArray(h.trainedIn) ? h.trainedIn.filter((t): t is string => typeof t === "string" && t !== "") : [];
  return `Not home-grown${n}${trained.length ? `; trained in ${trained.join(", ")}` : ""}`;
}

function banText(ban: unknown): string | null {
  if (typeof ban !== "object" || ban === null) return null;
  const b = ban as Record<string, unknown>;
  const where =
    b.scope === "nation"
      ? typeof b.nation === "string" && b.nation
        ? `Ban in ${b.nation}'s competitions`
        : "Ban in one nation's competitions"
      : typeof b.competition === "string" && b.competition
        ? `Ban in ${b.competition}`
        : "Ban in one competition";
  return typeof b.issued === "string" && b.issued ? `${where}, issued ${gameDate(b.issued)}` : where;
}

function bansText(raw: unknown): string {
  let list = raw;
  if (typeof raw === "string") {
    try {
      list = JSON.parse(raw);
    } catch {
      list = null;
    }
  }
  const texts = Array.isArray(list) ? list.map(banText).filter((t): t is string => t !== null) : [];
  return texts.length ? texts.join("; ") : "Ban pending";
}

const listedText = (v: boolean | null) => (v === null ? "Unknown" : v ? "Listed" : "Not listed");

function footTerm(term: string, rating: number | null): DealTerm {
  if (rating === null) return { term, lines: [line(NO_VALUE)] };
  const level = footLevel(rating);
  return {
    term,
    lines: [],
    foot: { word: FOOT_WORDS[level - 1] ?? "Unknown", rating: display.hideHidden ? null : rating, level },
  };
}

/** The terms of the deal, in the card's order. */
export function dealTerms(d: Detail): DealTerm[] {
  const terms: DealTerm[] = [valueTerm(d)];
  const free = isFreeAgent(d);
  const clauses = clauseTexts(d.clauses, { releaseDomesticUntil: textAt(d, "release_domestic_until") });

  const bonuses: Line[] = [];
  const loyalty = numAt(d, "loyalty_weekly");
  if (loyalty !== null && loyalty > 0) {
    const left = numAt(d, "loyalty_remaining");
    bonuses.push(line(`Loyalty bonus: ${money(loyalty)} a week${left !== null ? `, ${money(left)} left` : ""}`));
  }
  bonuses.push(...clauses.bonuses.map((t) => line(t)));
  if (bonuses.length) terms.push({ term: "Bonuses", lines: bonuses });

  const undecoded = undecodedNote(clauses.undecoded);
  terms.push({
    term: "Clauses",
    lines: clauses.clauses.length ? clauses.clauses.map((t) => line(t)) : [line("None recorded")],
    ...(undecoded ? { note: undecoded } : {}),
  });
  terms.push({ term: "Wage", lines: [line(wage(numAt(d, "wage")))] });
  terms.push({
    term: "Contract",
    lines: [
      free
        ? line(NO_VALUE)
        : line(
            gameDate(textAt(d, "contract_end")),
            ...(d.contract_end_source === "player_record" ? [muted(" (from player record)")] : []),
          ),
    ],
  });

  const offer = objectAt(d, "contract_offer");
  if (offer) {
    const end = typeof offer.end === "string" && offer.end ? ` to ${gameDate(offer.end)}` : "";
    terms.push({
      term: "Contract offer",
      lines: [line(`${num(offer.wage) ? wage(offer.wage) : "Terms"}${end}`)],
      note: "A new contract under negotiation. FM shows the deal above until it's signed; the save keeps only the offer's bonuses and clauses, so the current ones aren't shown.",
    });
  }
  const type = textAt(d, "contract_type");
  if (type) terms.push({ term: "Contract type", lines: [line(contractTypeLabel(type))] });
  if (numAt(d, "season_apps") !== null) {
    terms.push({ term: "This season", lines: [line(seasonText(d))], note: "For clubs, every team included; FM's Overall (Club) row." });
  }
  const status = textAt(d, "squad_status");
  terms.push({ term: "Squad status", lines: [line(status ? keyWords(status) : NO_VALUE)] });
  const personality = textAt(d, "personality_label");
  if (personality) terms.push({ term: "Personality", lines: [line(personality)] });
  if (Array.isArray(d.media_handling)) {
    terms.push({
      term: "Media handling",
      lines: [line(d.media_handling.filter((m): m is string => typeof m === "string").join(", "))],
      note: "Derived from the hidden personality values with rules that matched FM on every player checked.",
    });
  }
  const homegrown = objectAt(d, "homegrown");
  if (homegrown) terms.push({ term: "Home-grown", lines: [line(homegrownText(homegrown))] });

  const onLoan = flagAt(d, "on_loan");
  let loan = "Unknown";
  if (onLoan === false) loan = "No";
  else if (onLoan) {
    const parent = textAt(d, "loan_parent_name");
    const end = textAt(d, "loan_end");
    loan = `On loan${parent ? ` from ${parent}` : ""}${end ? ` until ${gameDate(end)}` : ""}`;
  }
  terms.push({ term: "Loan", lines: [line(loan)] });

  const injured = textAt(d, "injury_until");
  if (injured) {
    const name = textAt(d, "injury_name");
    terms.push({
      term: "Injury",
      lines: [line(`${name ? `${keyWords(name)}, ` : ""}expected back ${gameDate(injured)}`)],
      note: "From FM's injury table in the save.",
      bad: true,
    });
  }
  if ((numAt(d, "ban_count") ?? 0) > 0) {
    terms.push({
      term: "Suspension",
      lines: [line(bansText(d.bans))],
      note: "Unserved. A ban carries over until he next plays in that competition, often a cup. FM shows it in the Suspensions panel on his profile.",
    });
  }
  const retiring = textAt(d, "retiring_on");
  if (retiring) {
    terms.push(
      flagAt(d, "retiring_announced")
        ? { term: "Retirement", lines: [line(`Retiring on ${gameDate(retiring)}`)], note: "Announced: FM shows the Ret marker." }
        : {
            term: "Retirement",
            lines: [line(`Likely to retire around ${gameDate(retiring)}`)],
            note: "Not announced, so FM shows no Ret marker yet. Read from FM's retirement plans in the save, which FM can still change.",
          },
    );
  }
  terms.push({ term: "Transfer status", lines: [line(listedText(flagAt(d, "transfer_listed")))] });
  terms.push({
    term: "Loan status",
    lines: [line(numAt(d, "loan_unavailable") === 1 ? "Unavailable for loan" : listedText(flagAt(d, "loan_listed")))],
  });
  const future = futureMoveText(futureFields(d), true);
  terms.push(
    future
      ? {
          term: "Future move",
          lines: [line(future)],
          note:
            d.future_status === "offer"
              ? "Open offer, as FM lists under Offers. Not an agreed move."
              : "Agreed future transfer in the save, such as a loan with an obligation to buy.",
        }
      : { term: "Future move", lines: [line("Not recorded")] },
  );
  const height = numAt(d, "height_cm");
  terms.push({ term: "Height", lines: [line(height !== null ? `${height} cm` : NO_VALUE)] });
  terms.push(footTerm("Left foot", numAt(d, "left_foot")));
  terms.push(footTerm("Right foot", numAt(d, "right_foot")));
  return terms;
}

export interface Trait {
  name: string;
  inferred: boolean;
  /** The bit of a trait without a known name. */
  unknownBit: number | null;
}

/** The traits in the host's object form, bare names, or the players table's ", "-joined text. */
export function readTraits(raw: unknown): Trait[] {
  if (typeof raw === "string") {
    return raw
      .split(",")
      .map((s) => s.trim())
      .filter(Boolean)
      .map((name) => ({ name, inferred: false, unknownBit: null }));
  }
  if (!Array.isArray(raw)) return [];
  const out: Trait[] = [];
  for (const t of raw) {
    if (typeof t === "string") {
      if (t) out.push({ name: t, inferred: false, unknownBit: null });
    } else if (typeof t === "object" && t !== null) {
      const o = t as Record<string, unknown>;
      const bit = num(o.bit) ? o.bit : null;
      const unknown = o.source === "unknown";
      const name = typeof o.name === "string" && o.name ? o.name : bit !== null ? `Trait ${bit}` : "";
      if (name) out.push({ name, inferred: o.source === "inferred", unknownBit: unknown ? bit : null });
    }
  }
  return out;
}
