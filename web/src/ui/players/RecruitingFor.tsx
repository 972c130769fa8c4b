// "Recruiting for" in the top bar: the club the search recruits for, its panel
// with the club search (from two characters, 120 ms after the last key, only
// the latest reply used), "Use my club", the interest buttons and level, the
// three check boxes and the hints.
import { useCallback, useEffect, useRef, useState, type KeyboardEvent } from "react";
import { errorMessage } from "../../client";
import type { ClubHit, PlayerFilters } from "../../client/types";
import { display } from "../../lib/display";
import { pressInterest, withoutTargetClub, withTargetClub, type InterestMode } from "../../lib/search";
import { halfStars, starSymbols } from "../../lib/stars";
import { useFrame } from "../frame/api";
import { useClosingPopover } from "./popover";
import { updateFilters, usePlayers } from "./store";

export const CLUB_SEARCH_QUIET_MS = 120;
const LIST_CLOSE_MS = 150;

interface ClubProfile {
  uid?: string;
  name?: string | null;
  gender?: string | null;
  referenceCa?: number | null;
  decodedPlayers?: number | null;
}

type Profile = { uid: string; reply: ClubProfile | null; error: string | null };

/** The target club's profile, asked again whenever the target changes. */
function useClubProfile(uid: string | null): Profile | null {
  const { client } = useFrame();
  const [profile, setProfile] = useState<Profile | null>(null);
  useEffect(() => {
    if (!uid) return;
    let current = true;
    setProfile({ uid, reply: null, error: null });
    client.clubProfile(uid).then(
      (reply) => current && setProfile({ uid, reply: reply && typeof reply === "object" ? (reply as ClubProfile) : null, error: null }),
      (err) => current && setProfile({ uid, reply: null, error: errorMessage(err, "The club could not be read") }),
    );
    return () => {
      current = false;
    };
  }, [client, uid]);
  return uid && profile?.uid === uid ? profile : null;
}

const MODES: { mode: InterestMode; label: string }[] = [
  { mode: "transfer", label: "Transfer" },
  { mode: "loan", label: "Loan" },
  { mode: "both", label: "Both" },
];

export function RecruitingFor() {
  const api = useFrame();
  const { filters } = usePlayers();
  const [open, setOpen] = useState(false);
  const box = useRef<HTMLDivElement>(null);
  const target = filters.targetClubUid ?? null;
  const profile = useClubProfile(target);
  const own = !!target && api.myClub?.uid === target;
  const name = !target ? "Any club" : own ? api.myClub!.name || "…" : profile?.reply?.name || "…";

  useClosingPopover(open, box, useCallback(() => setOpen(false), []));

  return (
    <div className="recruiting" ref={box}>
      <button
        type="button"
        className="btn recruiting-button"
        aria-expanded={open}
        title="The club you are recruiting for: adds interest estimates and can hide its own players"
        onClick={() => setOpen((o) => !o)}
      >
        <span className="recruiting-label">Recruiting for</span> <strong>{name}</strong>
      </button>
      {open ? (
        <div className="recruiting-panel" role="dialog" aria-label="Recruiting for">
          {target ? <ChosenClub name={name} profile={profile} /> : <ClubSearch />}
          <Interest filters={filters} />
        </div>
      ) : null}
    </div>
  );
}

function ChosenClub({ name, profile }: { name: string; profile: Profile | null }) {
  const p = profile?.reply;
  let hint: string | null = null;
  if (p && typeof p.referenceCa === "number") {
    const ref = display.hideAbility ? `Squad reference ${starSymbols(halfStars(p.referenceCa))}` : `Squad reference CA ${Math.round(p.referenceCa)}`;
    const gender = p.gender === "Female" ? " · women's football" : p.gender === "Male" ? " · men's football" : "";
    hint = `${ref} from ${typeof p.decodedPlayers === "number" ? p.decodedPlayers : 0} players${gender}`;
  }
  return (
    <div className="recruiting-club">
      <div className="recruiting-name">
        <strong>{name}</strong>{" "}
        <button type="button" className="link" onClick={() => updateFilters(withoutTargetClub)}>
          Change
        </button>
      </div>
      {profile?.error ? (
        <p className="recruiting-hint recruiting-error" role="alert">
          {profile.error}
        </p>
      ) : hint ? (
        <p className="recruiting-hint">{hint}</p>
      ) : null}
    </div>
  );
}

function ClubSearch() {
  const api = useFrame();
  const [text, setText] = useState("");
  const [hits, setHits] = useState<ClubHit[]>([]);
  const [listOpen, setListOpen] = useState(false);
  const [at, setAt] = useState(-1);
  const timer = useRef<number | null>(null);
  const closer = useRef<number | null>(null);
  const seq = useRef(0);

  useEffect(
    () => () => {
      if (timer.current !== null) window.clearTimeout(timer.current);
      if (closer.current !== null) window.clearTimeout(closer.current);
    },
    [],
  );

  function typed(t: string) {
    setText(t);
    if (timer.current !== null) window.clearTimeout(timer.current);
    timer.current = null;
    const q = t.trim();
    if (q.length < 2) {
      seq.current++;
      setListOpen(false);
      return;
    }
    timer.current = window.setTimeout(() => {
      timer.current = null;
      const n = ++seq.current;
      api.client.searchClubs(q).then(
        (reply) => {
          if (n !== seq.current) return;
          setHits(Array.isArray(reply) ? reply.filter((h) => h && typeof h.uid === "string") : []);
          setAt(-1);
          setListOpen(true);
        },
        () => undefined,
      );
    }, CLUB_SEARCH_QUIET_MS);
  }

  function pick(hit: ClubHit) {
    setListOpen(false);
    updateFilters((f) => withTargetClub(f, hit.uid, hit.gender));
  }

  function key(e: KeyboardEvent<HTMLInputElement>) {
    if (!listOpen || hits.length === 0) return;
    if (e.key === "ArrowDown") {
      e.preventDefault();
      setAt((i) => Math.min(hits.length - 1, i + 1));
    } else if (e.key === "ArrowUp") {
      e.preventDefault();
      setAt((i) => Math.max(0, i - 1));
    } else if (e.key === "Enter" && at >= 0) {
      e.preventDefault();
      pick(hits[at]!);
    } else if (e.key === "Escape") {
      e.preventDefault();
      e.nativeEvent.stopImmediatePropagation();
      e.stopPropagation();
      setListOpen(false);
    }
  }

  const my = api.myClub;
  return (
    <div className="club-search">
      <input
        type="text"
        role="combobox"
        aria-label="Search clubs"
        aria-expanded={listOpen}
        aria-controls="club-hits"
        aria-autocomplete="list"
        aria-activedescendant={listOpen && at >= 0 ? `club-hit-${at}` : undefined}
        placeholder="Search clubs"
        autoFocus
        value={text}
        onChange={(e) => typed(e.target.value)}
        onKeyDown={key}
        onFocus={() => hits.length > 0 && text.trim().length >= 2 && setListOpen(true)}
        onBlur={() => {
          closer.current = window.setTimeout(() => setListOpen(false), LIST_CLOSE_MS);
        }}
      />
      {listOpen ? (
        <ul className="club-hits" id="club-hits" role="listbox" aria-label="Clubs">
          {hits.map((h, i) => (
            <li
              key={h.uid}
              id={`club-hit-${i}`}
              role="option"
              aria-selected={i === at}
              className={i === at ? "club-hit active" : "club-hit"}
              onMouseDown={(e) => e.preventDefault()}
              onClick={() => pick(h)}
            >
              <span>{h.name}</span>
              <span className="value-muted">{`${typeof h.players === "number" ? h.players : 0} players`}</span>
            </li>
          ))}
        </ul>
      ) : null}
      {my ? (
        <button type="button" className="btn btn-small use-my-club" onClick={() => updateFilters((f) => withTargetClub(f, my.uid))}>
          Use my club: {my.name}
        </button>
      ) : null}
      <p className="recruiting-hint">Choose a club to see which players it could sign, with Quorvane's interest estimates as table columns.</p>
    </div>
  );
}

function Interest({ filters }: { filters: PlayerFilters }) {
  const mode = filters.interest?.mode ?? null;
  const flag = (k: "fmInterestOnly" | "excludeTargetPlayers" | "includeTargetLoanedOut", on: boolean) =>
    updateFilters((f) => {
      const out = { ...f, [k]: on };
      if (k === "fmInterestOnly" && !on) delete out.fmInterestOnly;
      return out;
    });
  return (
    <div className="recruiting-interest">
      <div className="recruiting-row">
        <span>Would join on</span>
        <span className="segmented">
          {MODES.map((m) => (
            <button
              key={m.mode}
              type="button"
              className="btn btn-small"
              aria-pressed={mode === m.mode}
              title={mode === m.mode ? "Click again to show every player, whatever their interest" : undefined}
              onClick={() => updateFilters((f) => pressInterest(f, m.mode))}
            >
              {m.label}
            </button>
          ))}
        </span>
      </div>
      {filters.interest ? (
        <label className="recruiting-row">
          <span>Interest level</span>
          <select
            value={filters.interest.level === "possible" ? "possible" : "likely"}
            onChange={(e) => updateFilters((f) => (f.interest ? { ...f, interest: { ...f.interest, level: e.target.value } } : f))}
          >
            <option value="likely">Likely interested</option>
            <option value="possible">Likely or uncertain</option>
          </select>
        </label>
      ) : (
        <p className="recruiting-hint">None picked: every player shows, whatever their interest.</p>
      )}
      <label className="check">
        <input type="checkbox" checked={filters.fmInterestOnly === true} onChange={(e) => flag("fmInterestOnly", e.target.checked)} />
        Already interested in FM
      </label>
      <label className="check">
        <input
          type="checkbox"
          checked={filters.excludeTargetPlayers !== false}
          onChange={(e) => flag("excludeTargetPlayers", e.target.checked)}
        />
        Hide the club's own players
      </label>
      <label className="check">
        <input
          type="checkbox"
          disabled={filters.excludeTargetPlayers === false}
          checked={filters.includeTargetLoanedOut !== false}
          onChange={(e) => flag("includeTargetLoanedOut", e.target.checked)}
        />
        Keep its players out on loan
      </label>
      <p className="recruiting-hint">
        Transfer, Loan and Both are Quorvane estimates from ability, his and his club's reputation, his wage, age and recent moves; Both
        means either way. Loan leaves out players their club won't loan out. "Already interested in FM" uses FM's Interested Clubs list:
        for your own club that's your in-game shortlist plus players you're scouting or have bid for.
      </p>
    </div>
  );
}
