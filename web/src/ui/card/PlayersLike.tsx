// "Players like": players whose attributes fit one role like the reference
// player's, at a chosen level and style. Opened from the card's "Find similar
// players"; sits over the card and takes Escape before it.
import { useEffect, useRef, useState, useSyncExternalStore, type KeyboardEvent } from "react";
import type { CommandClient } from "../../client/commands";
import { errorMessage } from "../../client/failure";
import type { RoleWeights } from "../../client/types";
import { display } from "../../lib/display";
import { money, NO_VALUE } from "../../lib/money";
import {
  FIRST_CHOICE, levelLabels, levelMeter, matchOf, noRowsText, readSimilarPlayers, similarQuery, sortSimilar,
  type SimilarChoice, type SimilarLevel, type SimilarPlayerRow, type SimilarSort,
} from "../../lib/similar";
import { useFrame } from "../frame/api";
import { ListLoader } from "../players/ListLoader";
import { openPlayer } from "../players/store";
import { useOverlayLayer } from "../shared/overlays";
import { CaValue, PaValue } from "../shared/values";

// Which player "Players like" is open for, if any.
let current: { uid: string; role: string | null } | null = null;
const listeners = new Set<() => void>();
function setCurrent(next: { uid: string; role: string | null } | null) {
  current = next;
  for (const l of listeners) l();
}
/** Opens for `uid`, starting at `role` when the opener gives one (a club page's slot). */
export const openPlayersLike = (uid: string, role: string | null = null) => setCurrent({ uid, role });
export const closePlayersLike = () => current && setCurrent(null);
const subscribe = (l: () => void) => {
  listeners.add(l);
  return () => void listeners.delete(l);
};

/** The overlay while it is open: drawn by the player overlays' slot. */
export function PlayersLikeLayer() {
  const api = useFrame();
  const open = useSyncExternalStore(subscribe, () => current);
  useEffect(() => {
    if (!api.active) setCurrent(null);
  }, [api.active]);
  if (!open || !api.active) return null;
  return (
    <PlayersLike
      key={`${open.uid}:${open.role ?? ""}`}
      client={api.client}
      uid={open.uid}
      role={open.role}
      onOpen={(uid) => {
        setCurrent(null);
        openPlayer(uid);
      }}
      onClose={() => setCurrent(null)}
    />
  );
}

interface Reply {
  roleName: string | null;
  roleId: string | null;
  referenceScore: number | null;
  referenceCa: number | null;
  rows: SimilarPlayerRow[];
}

const num = (v: unknown): v is number => typeof v === "number" && Number.isFinite(v);
const PHASES: [string, string][] = [
  ["inPossession", "In possession"],
  ["outOfPossession", "Out of possession"],
];

export function PlayersLike(p: { client: CommandClient; uid: string; role?: string | null; onOpen(uid: string): void; onClose(): void }) {
  useOverlayLayer();
  const box = useRef<HTMLDivElement>(null);
  useEffect(() => box.current?.focus(), []);
  const [choice, setChoice] = useState<SimilarChoice>(() => ({ ...FIRST_CHOICE, role: p.role ?? null }));
  const [reply, setReply] = useState<Reply | null>(null);
  const [failed, setFailed] = useState<string | null>(null);
  const [sort, setSort] = useState<SimilarSort>("match");
  const [name, setName] = useState<string | null>(null);
  const [roles, setRoles] = useState<RoleWeights[]>([]);
  const asked = useRef(0);

  useEffect(() => {
    let live = true;
    p.client.getPlayer(p.uid).then(
      (d) => live && setName(d && typeof d.name === "string" && d.name ? d.name : null),
      () => undefined,
    );
    p.client.roleCatalogue().then(
      (r) => live && setRoles(Array.isArray(r) ? r.filter((x) => !!x && typeof x === "object" && typeof x.id === "string") : []),
      () => live && setRoles([]),
    );
    return () => void (live = false);
  }, [p.client, p.uid]);

  useEffect(() => {
    const n = ++asked.current;
    const timer = window.setTimeout(() => {
      p.client.similarPlayers(similarQuery(p.uid, choice, display.hideAbility)).then(
        (r) => {
          if (n !== asked.current) return;
          const o = (r && typeof r === "object" ? r : {}) as Record<string, unknown>;
          setFailed(null);
          setReply({
            roleName: typeof o.role === "string" ? o.role : null,
            roleId: typeof o.roleId === "string" ? o.roleId : null,
            referenceScore: num(o.referenceScore) ? o.referenceScore : null,
            referenceCa: num(o.referenceCa) ? o.referenceCa : null,
            rows: readSimilarPlayers(o.rows),
          });
          if (choice.role === null && typeof o.roleId === "string") setChoice((c) => (c.role === null ? { ...c, role: o.roleId as string } : c));
        },
        (err: unknown) => {
          if (n !== asked.current) return;
          setFailed(errorMessage(err, "Similar players unavailable"));
        },
      );
    }, 150);
    return () => window.clearTimeout(timer);
  }, [p.client, p.uid, choice]);

  const change = (over: Partial<SimilarChoice>) => setChoice((c) => ({ ...c, ...over }));
  const hide = display.hideAbility;
  const labels = levelLabels(reply?.referenceCa ?? null, hide);
  const age = (text: string) => {
    const v = Number.parseInt(text, 10);
    change({ maxAge: Number.isFinite(v) && v >= 15 && v <= 45 ? v : null });
  };
  const key = (e: KeyboardEvent) => {
    if (e.key !== "Escape") return;
    e.preventDefault();
    e.stopPropagation();
    p.onClose();
  };
  const roleName = reply?.roleName ?? "role";
  const who = name ?? "the reference player";
  const scoreText = hide ? "" : ` (${reply?.referenceScore === null || reply === null ? "—" : Math.round(reply.referenceScore)})`;
  const sortButton = (s: SimilarSort, label: string, tip?: string) => (
    <button type="button" className="link sort-button" aria-pressed={sort === s} title={tip} onClick={() => setSort(s)}>
      {label}
    </button>
  );
  const knownRole = choice.role !== null && roles.some((r) => r.id === choice.role);

  return (
    <div className="overlay players-like-overlay" onMouseDown={(e) => e.target === e.currentTarget && p.onClose()} onKeyDown={key}>
      <div className="dialog players-like" role="dialog" aria-modal="true" aria-labelledby="players-like-title" tabIndex={-1} ref={box}>
        <div className="similar-head">
          <h2 id="players-like-title">{`Players like ${name ?? "this player"}`}</h2>
          <button type="button" className="icon-button" aria-label="Close" onClick={p.onClose}>
            ✕
          </button>
        </div>
        <div className="similar-controls">
          <label>
            Role{" "}
            <select value={knownRole ? choice.role! : ""} onChange={(e) => change({ role: e.target.value || null })}>
              {knownRole ? null : <option value="">{reply?.roleName ?? "Best fit"}</option>}
              {PHASES.map(([phase, label]) => (
                <optgroup key={phase} label={label}>
                  {roles
                    .filter((r) => r.phase === phase)
                    .map((r) => (
                      <option key={r.id} value={r.id}>
                        {typeof r.role === "string" ? r.role : r.id}
                      </option>
                    ))}
                </optgroup>
              ))}
            </select>
          </label>
          <label>
            Minimum style{" "}
            <input type="range" min={50} max={95} step={5} value={choice.minStyle} onChange={(e) => change({ minStyle: Number(e.target.value) })} />{" "}
            <output>{choice.minStyle}</output>
          </label>
          <span className="segmented" role="group" aria-label={hide ? "Ability" : "CA"}>
            {(["any", "within10", "within20", "atLeast"] as SimilarLevel[]).map((l) => (
              <button key={l} type="button" className="btn btn-small" aria-pressed={choice.level === l} onClick={() => change({ level: l })}>
                {labels[l]}
              </button>
            ))}
          </span>
          <label>
            Maximum age <input type="number" min={15} max={45} placeholder="Any" onChange={(e) => age(e.target.value)} />
          </label>
          <label className="check">
            <input type="checkbox" checked={choice.excludeSameClub} onChange={(e) => change({ excludeSameClub: e.target.checked })} /> Leave out the same club
          </label>
          {hide ? null : (
            <label className="check">
              <input type="checkbox" checked={choice.atPotential} onChange={(e) => change({ atPotential: e.target.checked })} /> Compare at potential
            </label>
          )}
        </div>
        <dl className="players-like-legend card-note">
          <dt>Level</dt>
          <dd>{`Their ${roleName} score as a percentage of ${who}'s${scoreText}. 100 is as good, 80 is a fifth weaker, and over 100 is better in this role.`}</dd>
          <dt>Style</dt>
          <dd>How closely their strengths and weaknesses follow the same pattern over the role's attributes, 0 to 100, whatever the level. A cheaper copy has high style and a lower level.</dd>
          <dt>Match</dt>
          <dd>The average of style and level, 0 to 100. Level counts up to 100 only, so a better player ranks as an equal, not a closer, match. Quorvane's own measure.</dd>
        </dl>
        {failed !== null ? (
          <p className="players-like-failed" role="alert">
            {failed}
          </p>
        ) : null}
        {reply === null ? (
          failed === null ? <ListLoader label="Comparing players…" /> : null
        ) : reply.rows.length === 0 ? (
          <p className="similar-empty">{noRowsText(choice.minStyle, choice.level, hide)}</p>
        ) : (
          <table className="similar-table players-like-table">
            <thead>
              <tr>
                <th scope="col">Player</th>
                <th scope="col">Club</th>
                <th scope="col">{sortButton("age", "Age")}</th>
                <th scope="col">{hide ? "Ability / potential" : "CA / PA"}</th>
                <th scope="col">{sortButton("value", "Value")}</th>
                <th scope="col">{sortButton("level", "Level", "Role score against the reference player, 100 = as good")}</th>
                <th scope="col">{sortButton("style", "Style", "Shape similarity, 100 = same strengths and weaknesses")}</th>
                <th scope="col">{sortButton("match", "Match", "Average of style and level (level counted up to 100), 0-100")}</th>
              </tr>
            </thead>
            <tbody>
              {sortSimilar(reply.rows, sort).map((r) => {
                const m = levelMeter(r.level);
                return (
                  <tr key={r.uid} className="players-like-row" data-uid={r.uid} tabIndex={0} role="button" onClick={() => p.onOpen(r.uid)}
                    onKeyDown={(e) => (e.key === "Enter" || e.key === " ") && p.onOpen(r.uid)}>
                    <td>
                      <b>{r.name}</b> <span className="value-muted">{r.positions}</span>
                    </td>
                    <td>{r.clubName ?? "No club"}</td>
                    <td>{r.age ?? "—"}</td>
                    <td>
                      <CaValue ca={r.ca} /> <PaValue pa={r.pa} />
                    </td>
                    <td>{r.fee === null ? NO_VALUE : money(r.fee)}</td>
                    <td>
                      <span className="level-meter" title={m.better === null ? undefined : `${m.better}% better in this role`}>
                        <span className="level-fill" style={{ width: `${m.fill}%` }} />
                        <span className="level-mark" style={{ left: `${m.mark}%` }} />
                      </span>{" "}
                      <span className={m.better === null ? "level-value" : "level-value level-better"}>{m.shown}</span>
                    </td>
                    <td>{Math.round(r.style)}</td>
                    <td>{matchOf(r.style, r.level)}</td>
                  </tr>
                );
              })}
            </tbody>
          </table>
        )}
      </div>
    </div>
  );
}
