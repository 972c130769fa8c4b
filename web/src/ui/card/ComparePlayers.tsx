// Compare players: two to four players of the frame's compare set side by
// side, with a radar and a table of their per-90 stats and percentiles. Open
// while the set holds anyone; it sits over the card and takes Escape first.
import { useEffect, useRef, useState, type KeyboardEvent, type ReactNode } from "react";
import type { CommandClient } from "../../client/commands";
import { errorCode } from "../../client/failure";
import type { StatsPool } from "../../client/types";
import { lastWord, RADAR, radarAxes, radarPoint, radarPolygon } from "../../lib/compare";
import { ordinal } from "../../lib/dates";
import { display } from "../../lib/display";
import { defaultFilters } from "../../lib/filters";
import { percentileBand } from "../../lib/rows";
import { paText } from "../../lib/stars";
import { readStatRows, type StatRow } from "../../lib/statsCharts";
import { useFrame } from "../frame/api";
import { openPlayer } from "../players/store";
import { useOverlayLayer } from "../shared/overlays";
import { CaValue, PaValue } from "../shared/values";

type Reply = Record<string, unknown>;
const num = (v: unknown): v is number => typeof v === "number" && Number.isFinite(v);
const thousands = (v: unknown) => (num(v) ? Math.round(v).toLocaleString("en-GB") : "0");

interface Header {
  name: string;
  facts: string;
  ca: number | null;
  pa: number | null;
  reachablePa: number | null;
}

interface Stats {
  enoughMinutes: boolean;
  minutes: number | null;
  rows: StatRow[];
}

/** The dialog while the compare set holds anyone: drawn by the player overlays' slot. */
export function CompareLayer() {
  const api = useFrame();
  useEffect(() => {
    if (!api.active && api.compare.length) api.setCompare([]);
    // Only a snapshot change empties the set.
  }, [api.active]);
  if (!api.active || api.compare.length === 0) return null;
  return (
    <ComparePlayers
      client={api.client}
      uids={api.compare}
      onChange={api.setCompare}
      onOpen={(uid) => {
        // The card opens beneath this dialog, so the dialog makes way for it.
        api.setCompare([]);
        openPlayer(uid);
      }}
    />
  );
}

function headerOf(d: Reply | null): Header {
  if (!d) return { name: "…", facts: "", ca: null, pa: null, reachablePa: null };
  const facts = [d.natural_positions, d.club_name, num(d.age) ? String(d.age) : null].filter((x): x is string => typeof x === "string" && !!x);
  return {
    name: typeof d.name === "string" && d.name ? d.name : "…",
    facts: facts.join(" · "),
    ca: num(d.ca) ? d.ca : null,
    pa: num(d.pa) ? d.pa : num(d.pa_range_code) ? d.pa_range_code : null,
    reachablePa: num(d.reachable_pa) ? d.reachable_pa : null,
  };
}

async function statsFor(client: CommandClient, uid: string, pool: StatsPool, keys: string[] | null): Promise<Reply | null> {
  try {
    return (await client.playerStats(uid, pool, keys, "this")) as Reply | null;
  } catch (err) {
    if (errorCode(err) === "NO_LEAGUE" && pool === "league") {
      try {
        return (await client.playerStats(uid, "topLeagues", keys, "this")) as Reply | null;
      } catch {
        return null;
      }
    }
    return null;
  }
}

const readStats = (r: Reply | null): Stats | null =>
  r && typeof r === "object" ? { enoughMinutes: r.enoughMinutes === true, minutes: num(r.minutes) ? r.minutes : null, rows: readStatRows(r.stats) } : null;

export function ComparePlayers(p: { client: CommandClient; uids: string[]; onChange(uids: string[]): void; onOpen?(uid: string): void }) {
  useOverlayLayer();
  const box = useRef<HTMLDivElement>(null);
  useEffect(() => box.current?.focus(), []);
  const [pool, setPool] = useState<StatsPool>("league");
  const [headers, setHeaders] = useState<Record<string, Header>>({});
  const [stats, setStats] = useState<{ key: string; list: (Stats | null)[] } | null>(null);
  const [searching, setSearching] = useState<{ replace: string | null } | null>(null);
  const asked = useRef(0);
  const setKey = `${pool}:${p.uids.join(",")}`;

  useEffect(() => {
    for (const uid of p.uids) {
      if (headers[uid]) continue;
      p.client.getPlayer(uid).then(
        (d) => setHeaders((h) => ({ ...h, [uid]: headerOf(d && typeof d === "object" ? (d as Reply) : null) })),
        () => setHeaders((h) => ({ ...h, [uid]: headerOf(null) })),
      );
    }
    // Headers already read are kept, so they are no reason to ask again.
  }, [p.client, p.uids]);

  useEffect(() => {
    const n = ++asked.current;
    const [first, ...others] = p.uids;
    if (!first) return;
    void (async () => {
      const lead = await statsFor(p.client, first, pool, null);
      const keys = lead ? readStatRows(lead.stats).map((r) => r.key) : null;
      const rest = await Promise.all(others.map((u) => statsFor(p.client, u, pool, keys)));
      if (n !== asked.current) return;
      setStats({ key: setKey, list: [readStats(lead), ...rest.map(readStats)] });
    })();
    // `setKey` stands for the set and the pool.
  }, [p.client, setKey]);

  const close = () => p.onChange([]);
  const key = (e: KeyboardEvent) => {
    if (e.key !== "Escape") return;
    e.preventDefault();
    e.stopPropagation();
    if (searching) leaveSearch();
    else close();
  };
  const nameOf = (uid: string) => headers[uid]?.name ?? "…";
  const leaveSearch = () => {
    setSearching(null);
    box.current?.focus();
  };
  const pick = (uid: string) => {
    const replace = searching?.replace ?? null;
    leaveSearch();
    p.onChange(replace ? p.uids.map((u) => (u === replace ? uid : u)) : [...p.uids, uid].slice(-4));
  };
  const current = stats && stats.key === setKey ? stats.list : null;

  return (
    <div className="overlay compare-overlay" onKeyDown={key}>
      <div className="dialog compare-dialog" role="dialog" aria-modal="true" aria-labelledby="compare-title" tabIndex={-1} ref={box}>
        <div className="similar-head">
          <h2 id="compare-title">Compare players</h2>
          <button type="button" className="icon-button" aria-label="Close compare" title="Close (Esc)" onClick={close}>
            ✕
          </button>
        </div>
        <div className="similar-controls">
          Percentiles against{" "}
          <span className="segmented" role="group" aria-label="Percentiles against">
            <button type="button" className="btn btn-small" aria-pressed={pool === "league"} onClick={() => setPool("league")}>
              Each one's league
            </button>
            <button type="button" className="btn btn-small" aria-pressed={pool === "topLeagues"} onClick={() => setPool("topLeagues")}>
              Top leagues
            </button>
          </span>
        </div>
        <div className="compare-cards">
          {p.uids.map((uid, i) =>
            searching?.replace === uid ? (
              <PlayerSearch key={uid} client={p.client} exclude={p.uids} onPick={pick} onCancel={leaveSearch} />
            ) : (
              <div key={uid} className={`compare-card compare-colour-${i + 1}`} data-uid={uid}>
                <div className="compare-card-head">
                  {p.onOpen ? (
                    <button type="button" className="link compare-name" onClick={() => p.onOpen!(uid)}>
                      {nameOf(uid)}
                    </button>
                  ) : (
                    <b className="compare-name">{nameOf(uid)}</b>
                  )}
                  {p.uids.length > 2 ? (
                    <button type="button" className="icon-button" aria-label={`Remove ${nameOf(uid)}`} onClick={() => {
                        p.onChange(p.uids.filter((u) => u !== uid));
                        // The button goes with its card: keep the keys in the dialog.
                        box.current?.focus();
                      }}>
                      ✕
                    </button>
                  ) : null}
                </div>
                <div className="value-muted">{headers[uid]?.facts ?? ""}</div>
                <div className="value-muted compare-line">
                  {abilityLine(headers[uid])}
                  {minutesLine(current ? current[i] : undefined)}
                </div>
                <button type="button" className="link" onClick={() => setSearching({ replace: uid })}>
                  Replace…
                </button>
              </div>
            ),
          )}
          {p.uids.length < 4 ? (
            searching && searching.replace === null ? (
              <PlayerSearch client={p.client} exclude={p.uids} onPick={pick} onCancel={leaveSearch} />
            ) : (
              <button type="button" className="compare-card compare-add" onClick={() => setSearching({ replace: null })}>
                <span aria-hidden="true">+</span> Add a player
              </button>
            )
          ) : null}
        </div>
        {current === null ? (
          <p className="stats-wait">Working out percentiles…</p>
        ) : current[0] ? (
          <CompareBody uids={p.uids} names={p.uids.map(nameOf)} list={current} pool={pool} />
        ) : (
          <p className="compare-none">{`${headers[p.uids[0]!]?.name && headers[p.uids[0]!]!.name !== "…" ? headers[p.uids[0]!]!.name : "The first player"} has no club games this season, so there is nothing to compare yet. Replace them with someone who has.`}</p>
        )}
      </div>
    </div>
  );
}

function abilityLine(h: Header | undefined): ReactNode {
  if (!h) return "";
  if (display.hideAbility) {
    return (
      <>
        <CaValue ca={h.ca} /> <PaValue pa={h.pa} reachablePa={h.reachablePa} />
        {" · "}
      </>
    );
  }
  return `CA ${h.ca ?? "—"} · PA ${h.pa === null ? "—" : paText(h.pa)} · `;
}

function minutesLine(s: Stats | null | undefined): string {
  if (s === undefined) return "";
  if (s === null) return "No stats this season";
  return `${thousands(s.minutes)} min${s.enoughMinutes ? "" : " (too few to compare)"}`;
}

function PlayerSearch(p: { client: CommandClient; exclude: string[]; onPick(uid: string): void; onCancel(): void }) {
  const [text, setText] = useState("");
  const [hits, setHits] = useState<Reply[]>([]);
  const input = useRef<HTMLInputElement>(null);
  useEffect(() => input.current?.focus(), []);
  useEffect(() => {
    const t = text.trim();
    if (t.length < 2) {
      setHits([]);
      return;
    }
    let live = true;
    const timer = window.setTimeout(() => {
      p.client
        .queryPlayers(
          {
            filters: { ...defaultFilters(), gender: "All", text: t },
            sort: { field: "ca", direction: "desc", attribute: null, paOriginal: false, stars: display.hideAbility },
            offset: 0,
            limit: 8,
            attributes: [],
            stats: [],
          },
          0,
        )
        .then(
          (r) => live && setHits(Array.isArray(r?.page?.rows) ? (r.page.rows as Reply[]) : []),
          () => live && setHits([]),
        );
    }, 180);
    return () => {
      live = false;
      window.clearTimeout(timer);
    };
  }, [p.client, text]);
  const shown = hits.filter((h) => !p.exclude.includes(String(h.uid)));
  return (
    <div className="compare-card compare-search" onKeyDown={(e) => e.key === "Escape" && (e.preventDefault(), e.stopPropagation(), p.onCancel())}>
      <input ref={input} type="search" aria-label="Search a player by name" placeholder="Search a player by name" value={text} onChange={(e) => setText(e.target.value)} />
      {shown.length ? (
        <ul className="compare-hits" aria-label="Players found">
          {shown.map((h) => (
            <li key={String(h.uid)}>
              <button type="button" className="link" onClick={() => p.onPick(String(h.uid))}>
                <b>{typeof h.name === "string" ? h.name : "Unnamed"}</b>{" "}
                <span className="value-muted">{[h.positions, h.clubName, num(h.age) ? String(h.age) : null].filter((x) => typeof x === "string" && x).join(" · ")}</span>
              </button>
            </li>
          ))}
        </ul>
      ) : null}
      <button type="button" className="btn btn-small" onClick={p.onCancel}>
        Cancel
      </button>
    </div>
  );
}

function CompareBody({ uids, names, list, pool }: { uids: string[]; names: string[]; list: (Stats | null)[]; pool: StatsPool }) {
  const first = list[0]!;
  const ranked = first.rows.filter((r) => r.percentile !== null);
  const axes = ranked.length >= 3 ? radarAxes(ranked) : [];
  const pct = (i: number, key: string) => list[i]?.rows.find((r) => r.key === key) ?? null;
  const c = RADAR.centre;
  return (
    <div className="compare-body">
      {axes.length ? (
        <svg className="compare-radar" viewBox={`0 0 ${RADAR.size} ${RADAR.size}`} width={RADAR.size} height={RADAR.size} role="img" aria-label="Radar of the players' percentiles">
          <g transform={`translate(${c},${c})`}>
            <circle className="pizza-ground" r={RADAR.ground} />
            {[0.25, 0.5, 0.75].map((f) => (
              <circle key={f} className={f === 0.5 ? "pizza-ring pizza-ring-middle" : "pizza-ring"} r={RADAR.ground * f} />
            ))}
            {axes.map((a, i) => {
              const [x, y] = radarPoint(i, axes.length, null, RADAR.ground);
              const [lx, ly] = radarPoint(i, axes.length, null, RADAR.labelRadius);
              return (
                <g key={a.key}>
                  <line className="radar-spoke" x1={0} y1={0} x2={x} y2={y} />
                  <text className="pizza-label" x={lx} y={ly} textAnchor="middle" dominantBaseline="central">
                    {a.label}
                  </text>
                </g>
              );
            })}
            {/* The first player's shape last, so it is drawn on top. */}
            {uids
              .map((uid, i) => ({ uid, i }))
              .reverse()
              .map(({ uid, i }) => (
                <polygon key={uid} className={`radar-shape compare-colour-${i + 1}`} data-uid={uid} points={radarPolygon(axes.map((a) => pct(i, a.key)?.percentile ?? null))} />
              ))}
          </g>
        </svg>
      ) : null}
      <table className="compare-table" aria-label="Stats compared">
        <thead>
          <tr>
            <th scope="col">Per 90, this season</th>
            {names.map((n, i) => (
              <th key={uids[i]} scope="col" className={`compare-colour-${i + 1}`}>
                {lastWord(n)}
              </th>
            ))}
          </tr>
        </thead>
        <tbody>
          {first.rows.map((r) => {
            const cells = uids.map((_, i) => pct(i, r.key));
            const best = Math.max(...cells.map((x) => x?.percentile ?? -1));
            return (
              <tr key={r.key} data-key={r.key}>
                <th scope="row">{r.lowerIsBetter ? `${r.label} (fewer is better)` : r.label}</th>
                {cells.map((x, i) => {
                  const p = x?.percentile ?? null;
                  const text = p === null ? "—" : ordinal(p);
                  return (
                    <td key={uids[i]}>
                      {x?.display ?? "—"}{" "}
                      <span className="stat-bar-track compare-bar">
                        {p === null ? null : <span className={`stat-bar-fill pct-${percentileBand(p)}`} style={{ width: `${Math.max(p, 3)}%` }} />}
                      </span>{" "}
                      {uids.length > 1 && p !== null && p === best ? <b>{text}</b> : <span>{text}</span>}
                    </td>
                  );
                })}
              </tr>
            );
          })}
        </tbody>
      </table>
      <p className="card-note">{`Bold is the best of them. Each percentile is against the player's own position group (${pool === "league" ? "in their league" : "in the top leagues"}), with enough minutes to judge.`}</p>
    </div>
  );
}
