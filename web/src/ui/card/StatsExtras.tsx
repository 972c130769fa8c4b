// What the Stats tab opens beside its charts: the chooser of the stats shown
// for a position group, the players whose stats are shaped most like his, and
// the overlay that finds more of them. Both overlays sit over the card and
// take Escape before it.
import { useEffect, useRef, useState, type KeyboardEvent } from "react";
import type { CommandClient } from "../../client/commands";
import type { ProfileQuery } from "../../client/types";
import { display } from "../../lib/display";
import { starSymbols, halfStars } from "../../lib/stars";
import { groupStats, STAT_DEFS } from "../../lib/stats";
import { orderedKeys, singularGroup } from "../../lib/statsCharts";
import { useOverlayLayer } from "../shared/overlays";
import { CaValue, PaValue } from "../shared/values";

type Reply = Record<string, unknown>;
const num = (v: unknown): v is number => typeof v === "number" && Number.isFinite(v);
const thousands = (v: unknown) => (num(v) ? Math.round(v).toLocaleString("en-GB") : "0");

export interface SimilarRow {
  uid: string;
  name: string;
  positions: string;
  club: string | null;
  age: number | null;
  ca: number | null;
  pa: number | null;
  minutes: number | null;
  matching: number | null;
}

export function readSimilar(raw: unknown): SimilarRow[] {
  if (!Array.isArray(raw)) return [];
  return raw
    .filter((r): r is Reply => !!r && typeof r === "object" && (typeof r.uid === "string" || typeof r.uid === "number"))
    .map((r) => ({
      uid: String(r.uid),
      name: typeof r.name === "string" ? r.name : "",
      positions: typeof r.positions === "string" ? r.positions : "",
      club: typeof r.club === "string" && r.club ? r.club : null,
      age: num(r.age) ? r.age : null,
      ca: num(r.ca) ? r.ca : null,
      pa: num(r.pa) ? r.pa : null,
      minutes: num(r.minutes) ? r.minutes : null,
      matching: num(r.matching) ? r.matching : null,
    }));
}

function escapeCloses(onClose: () => void) {
  return (e: KeyboardEvent) => {
    if (e.key !== "Escape") return;
    e.preventDefault();
    e.stopPropagation();
    onClose();
  };
}

/** Moves focus into an overlay when it opens, so its keys reach it first. */
function useFocusOnOpen<T extends HTMLElement>() {
  const ref = useRef<T>(null);
  useEffect(() => ref.current?.focus(), []);
  return ref;
}

// --- Choose stats -----------------------------------------------------------

export function ChooseStats(p: { groupLabel: string; shown: string[]; onReset(): void; onDone(keys: string[]): void; onClose(): void }) {
  useOverlayLayer();
  const ref = useFocusOnOpen<HTMLDivElement>();
  const [ticked, setTicked] = useState(() => new Set(p.shown));
  const toggle = (key: string) =>
    setTicked((t) => {
      const next = new Set(t);
      if (next.has(key)) next.delete(key);
      else next.add(key);
      return next;
    });
  return (
    <div className="stats-chooser" role="dialog" aria-label={`Stats shown for ${p.groupLabel}`} tabIndex={-1} ref={ref} onKeyDown={escapeCloses(p.onClose)}>
      <div className="popover-title">{`Stats shown for ${p.groupLabel}`}</div>
      <p className="card-note">{`The stats shown for every ${singularGroup(p.groupLabel)} (pizza, bars and the matches). At least three.`}</p>
      <div className="stats-chooser-groups">
        {groupStats(STAT_DEFS.map((s) => s.key)).map((g) => (
          <fieldset key={g.group}>
            <legend>{g.label}</legend>
            {g.keys.map((k) => (
              <label key={k} className="check">
                <input type="checkbox" checked={ticked.has(k)} onChange={() => toggle(k)} /> {STAT_DEFS.find((s) => s.key === k)!.label}
              </label>
            ))}
          </fieldset>
        ))}
      </div>
      <div className="stats-chooser-footer">
        <button type="button" className="btn btn-small" onClick={p.onReset}>
          Quorvane's set
        </button>
        <span className="value-muted">{`${ticked.size} chosen`}</span>
        <button type="button" className="btn btn-small" onClick={p.onClose}>
          Cancel
        </button>
        <button type="button" className="btn btn-small btn-primary" disabled={ticked.size < 3} onClick={() => p.onDone(orderedKeys(ticked))}>
          Done
        </button>
      </div>
    </div>
  );
}

// --- Plays most like him ------------------------------------------------------

const caLine = (ca: number | null) => (display.hideAbility ? starSymbols(halfStars(ca)) : ca === null ? "—" : String(ca));

export function PlaysMostLike(p: { rows: SimilarRow[]; him: string; his: string; onOpen(uid: string): void; onMore(): void; onCompare?(uid: string): void }) {
  return (
    <section className="stats-similar" aria-labelledby="stats-similar-title">
      <h4 id="stats-similar-title">
        {`Plays most like ${p.him}`} <span className="value-muted">{`by the shape of ${p.his} stats`}</span>
      </h4>
      <ul>
        {p.rows.map((r) => (
          <li key={r.uid}>
            <button type="button" className="link" title={`Open ${r.name}`} onClick={() => p.onOpen(r.uid)}>
              {r.name}
            </button>
            <span className="value-muted">
              {[r.positions, r.club ?? "No club", r.age === null ? "—" : String(r.age), `CA ${caLine(r.ca)}`].join(" · ")}
            </span>
            <span className="similar-match" title="How closely the shape of their stats matches">{`${r.matching ?? 0}%`}</span>
            {p.onCompare ? (
              <button type="button" className="btn btn-small" title={`Compare with ${r.name}`} onClick={() => p.onCompare!(r.uid)}>
                Compare
              </button>
            ) : null}
          </li>
        ))}
      </ul>
      <button type="button" className="link" onClick={p.onMore}>
        Find more players with this profile
      </button>
    </section>
  );
}

// --- Find more players with this profile ---------------------------------------

type Level = "any" | "close" | "atLeast";

export function SimilarOverlay(p: {
  client: CommandClient;
  uid: string;
  name: string | null;
  keys: string[] | null;
  his: string;
  hers: string;
  onOpen(uid: string): void;
  onClose(): void;
  onCompare?(uid: string): void;
}) {
  useOverlayLayer();
  const ref = useFocusOnOpen<HTMLDivElement>();
  const [level, setLevel] = useState<Level>("any");
  const [maxAge, setMaxAge] = useState("");
  const [excludeSameClub, setExcludeSameClub] = useState(true);
  const [rows, setRows] = useState<SimilarRow[] | null>(null);
  const asked = useRef(0);
  const age = Number.parseInt(maxAge, 10);
  const ageLimit = Number.isFinite(age) && age >= 15 && age <= 45 ? age : null;

  useEffect(() => {
    const n = ++asked.current;
    setRows(null);
    const profile: ProfileQuery = { limit: 25, maxAge: ageLimit, excludeSameClub, ...(level === "any" ? {} : { level }) };
    p.client.similarStats(p.uid, p.keys, profile).then(
      (r) => n === asked.current && setRows(readSimilar(r)),
      () => n === asked.current && setRows([]),
    );
  }, [p.client, p.uid, p.keys, level, ageLimit, excludeSameClub]);

  const name = p.name ?? "";
  const levels: [Level, string][] = [
    ["any", "Any"],
    ["close", display.hideAbility ? `Close to ${p.hers}` : "Within 15 CA"],
    ["atLeast", `At least ${p.hers}`],
  ];
  return (
    <div className="overlay similar-overlay" onMouseDown={(e) => e.target === e.currentTarget && p.onClose()} onKeyDown={escapeCloses(p.onClose)}>
      <div className="dialog similar-dialog" role="dialog" aria-modal="true" aria-labelledby="similar-title" tabIndex={-1} ref={ref}>
        <div className="similar-head">
          <h2 id="similar-title">{`Players with ${p.name ? `${p.name}'s` : "this"} profile`}</h2>
          <button type="button" className="icon-button" aria-label="Close" onClick={p.onClose}>
            ✕
          </button>
        </div>
        <div className="similar-controls">
          <span className="field-label">Level</span>
          <span className="segmented" role="group" aria-label={`Level compared with ${name}`}>
            {levels.map(([v, label]) => (
              <button key={v} type="button" className="btn btn-small" aria-pressed={level === v} onClick={() => setLevel(v)}>
                {label}
              </button>
            ))}
          </span>
          <label>
            Maximum age{" "}
            <input type="number" min={15} max={45} placeholder="Any" value={maxAge} onChange={(e) => setMaxAge(e.target.value)} />
          </label>
          <label className="check">
            <input type="checkbox" checked={excludeSameClub} onChange={(e) => setExcludeSameClub(e.target.checked)} />
            {` Leave out ${p.his} club`}
          </label>
        </div>
        <p className="card-note">
          {`Players in the same position group anywhere in the save, over the minutes floor, whose stats this season are shaped most like ${p.hers}, on the stats the Stats tab shows. Match is 100 minus the average gap between their percentiles: 100 plays the same way, whatever the level.`}
        </p>
        {rows === null ? (
          <p className="stats-wait">Comparing players…</p>
        ) : rows.length === 0 ? (
          <p className="similar-empty">{`No one in this position group matches within these limits. Widen the level, raise the age limit or include ${p.his} club.`}</p>
        ) : (
          <table className="similar-table">
            <thead>
              <tr>
                <th scope="col">Player</th>
                <th scope="col">Club</th>
                <th scope="col">Age</th>
                <th scope="col">{display.hideAbility ? "Ability / potential" : "CA / PA"}</th>
                <th scope="col">Minutes</th>
                <th scope="col">Match</th>
              </tr>
            </thead>
            <tbody>
              {rows.map((r) => (
                <tr key={r.uid}>
                  <td>
                    <button type="button" className="link" onClick={() => p.onOpen(r.uid)}>
                      {r.name}
                    </button>{" "}
                    <span className="value-muted">{r.positions}</span>
                  </td>
                  <td>{r.club ?? "No club"}</td>
                  <td>{r.age ?? "—"}</td>
                  <td>
                    <CaValue ca={r.ca} /> <PaValue pa={r.pa} />
                  </td>
                  <td>{thousands(r.minutes)}</td>
                  <td>{`${r.matching ?? 0}%`}</td>
                  {p.onCompare ? (
                    <td>
                      <button type="button" className="btn btn-small" onClick={() => p.onCompare!(r.uid)}>
                        Compare
                      </button>
                    </td>
                  ) : null}
                </tr>
              ))}
            </tbody>
          </table>
        )}
      </div>
    </div>
  );
}
