// The card's Stats tab: season totals, per-90 percentiles against a chosen
// pool, the verdict and the three charts. The host works the numbers out; the
// tab chooses, arranges and draws them.
import { useEffect, useRef, useState, type ReactNode } from "react";
import type { CommandClient as Client } from "../../client/commands";
import { errorCode, errorMessage } from "../../client/failure";
import type { StatsPool, StatsSeason } from "../../client/types";
import { ordinal } from "../../lib/dates";
import { percentileBand } from "../../lib/rows";
import {
  defaultAxes, groupRows, orderedRows, PIZZA, pizzaRingRadius, pizzaSlices, POOL_KEY, pronouns, readStatRows, scatterPlot,
  SET_KEY_PREFIX, spreadRows, spreadTrack, storedPool, storedSet, storedView, tripleBand, VIEW_KEY, writeStored,
  type StatRow, type StatsView, type StoreLike,
} from "../../lib/statsCharts";
import { useFrame } from "../frame/api";
import { ListLoader } from "../players/ListLoader";
import { openPlayer } from "../players/store";
import { ChooseStats, PlaysMostLike, readSimilar, SimilarOverlay, type SimilarRow } from "./StatsExtras";

type Reply = Record<string, unknown>;
const num = (v: unknown): v is number => typeof v === "number" && Number.isFinite(v);
const thousands = (v: unknown) => (num(v) ? Math.round(v).toLocaleString("en-GB") : "0");
const two = (v: unknown) => (num(v) ? v.toFixed(2) : "—");
const whole = (v: unknown) => (num(v) ? String(Math.round(v)) : "0");

function browserStore(): StoreLike | null {
  try {
    return window.localStorage;
  } catch {
    return null;
  }
}

export function StatsTab({ uid }: { uid: string }) {
  const api = useFrame();
  return <StatsBody key={uid} uid={uid} client={api.client} refresh={api.refresh} onCompare={(other) => api.addToCompare([uid, other])} />;
}

function StatsBody({ uid, client, refresh, onCompare }: { uid: string; client: Client; refresh: number; onCompare(other: string): void }) {
  const store = browserStore();
  const [pool, setPool] = useState<StatsPool>(() => storedPool(store));
  const [view, setView] = useState<StatsView>(() => storedView(store));
  const [season, setSeason] = useState<StatsSeason>("this");
  const [keys, setKeys] = useState<string[] | null>(null);
  const [group, setGroup] = useState<string | null>(null);
  const [leagueUnavailable, setLeagueUnavailable] = useState(false);
  const [leagueLabel, setLeagueLabel] = useState<string | null>(null);
  const [reply, setReply] = useState<{ stats: Reply | null } | null>(null);
  const [failed, setFailed] = useState<string | null>(null);
  const [totals, setTotals] = useState<[string, Reply][]>([]);
  const [similar, setSimilar] = useState<SimilarRow[]>([]);
  const [choosing, setChoosing] = useState(false);
  const [more, setMore] = useState<{ name: string | null } | null>(null);
  const asked = useRef(0);

  useEffect(() => {
    if (group === null) return;
    let live = true;
    client.similarStats(uid, keys, null).then(
      (r) => live && setSimilar(readSimilar(r)),
      () => live && setSimilar([]),
    );
    return () => void (live = false);
  }, [client, uid, group, keys, refresh]);

  useEffect(() => {
    let live = true;
    client.seasonTotals(uid).then(
      (r) => live && setTotals(Array.isArray(r) ? (r.filter((p) => Array.isArray(p) && p[1] && typeof p[1] === "object") as [string, Reply][]) : []),
      () => live && setTotals([]),
    );
    return () => void (live = false);
  }, [client, uid, refresh]);

  useEffect(() => {
    const n = ++asked.current;
    setReply(null);
    setFailed(null);
    client.playerStats(uid, pool, keys, season).then(
      (r) => {
        if (n !== asked.current) return;
        const stats = r && typeof r === "object" ? (r as Reply) : null;
        if (group === null) {
          const g = stats && typeof stats.positionGroup === "string" ? stats.positionGroup : "";
          const stored = g ? storedSet(store, g) : null;
          setGroup(g);
          if (stored) {
            setKeys(stored);
            return;
          }
        }
        if (stats && pool === "league" && typeof stats.poolLabel === "string") setLeagueLabel(stats.poolLabel);
        setReply({ stats });
      },
      (err: unknown) => {
        if (n !== asked.current) return;
        if (errorCode(err) === "NO_LEAGUE" && pool === "league") {
          setLeagueUnavailable(true);
          setPool("topLeagues");
          return;
        }
        setFailed(errorMessage(err, "Stats unavailable"));
      },
    );
    // `group` and `store` are read once per reply, not reasons to ask again.
  }, [client, uid, pool, keys, season, refresh]);

  const choosePool = (p: StatsPool) => {
    setPool(p);
    writeStored(store, POOL_KEY, p);
  };
  const chooseView = (v: StatsView) => {
    setView(v);
    writeStored(store, VIEW_KEY, v);
  };
  const chooseKeys = (next: string[] | null) => {
    if (group) writeStored(store, SET_KEY_PREFIX + group, next === null ? null : JSON.stringify(next));
    setKeys(next);
    setChoosing(false);
  };
  const findMore = () => {
    setMore({ name: null });
    client.getPlayer(uid).then(
      (d) => setMore((m) => (m ? { name: d && typeof d.name === "string" && d.name ? d.name : null } : m)),
      () => undefined,
    );
  };

  const seasonButtons = (
    <span className="segmented" role="group" aria-label="Season">
      {(["this", "last"] as const).map((v) => (
        <button key={v} type="button" className="btn btn-small" aria-pressed={season === v} onClick={() => setSeason(v)}>
          {v === "this" ? "This season" : "Last season"}
        </button>
      ))}
    </span>
  );
  if (failed !== null) return <p className="stats-failed" role="alert">{failed}</p>;
  if (reply === null) return <ListLoader label="Working out percentiles…" />;
  const s = reply.stats;
  if (s === null) {
    // Last season's buttons stay, so the way back to this season does too.
    return season === "last" ? (
      <div className="stats-tab">
        <div className="stats-controls">{seasonButtons}</div>
        <p className="stats-none">No stats kept from last season.</p>
      </div>
    ) : (
      <p className="stats-none">No club games this season yet, so there are no stats to compare.</p>
    );
  }
  const rows = orderedRows(readStatRows(s.stats));
  const words = pronouns(s.gender);
  const poolLabel = typeof s.poolLabel === "string" ? s.poolLabel : "";
  const groupLabel = typeof s.groupLabel === "string" ? s.groupLabel : "";
  const leagueButton = leagueUnavailable ? "League" : pool === "league" && poolLabel ? poolLabel : (leagueLabel ?? "League");
  const apps = num(s.apps) ? s.apps : 0;
  return (
    <div className="stats-tab">
      <div className="stats-controls">
        {s.hasLastSeason === true || season === "last" ? seasonButtons : null}
        <span className="stats-pool">
          Compared with{" "}
          <span className="segmented" role="group" aria-label="Compared with">
            <button
              type="button"
              className="btn btn-small"
              aria-pressed={pool === "league"}
              disabled={leagueUnavailable}
              title={leagueUnavailable ? "The save doesn't run this player's league in detail" : undefined}
              onClick={() => choosePool("league")}
            >
              {leagueButton}
            </button>
            <button type="button" className="btn btn-small" aria-pressed={pool === "topLeagues"} onClick={() => choosePool("topLeagues")}>
              Top leagues
            </button>
            <button type="button" className="btn btn-small" aria-pressed={pool === "squad"} onClick={() => choosePool("squad")}>
              Squad
            </button>
          </span>
        </span>
        <span className="stats-minutes">
          {`${thousands(s.minutes)} minutes · ${apps} ${apps === 1 ? "game" : "games"}`}
          {s.enoughMinutes === true ? null : <span className="stats-warning">{` · needs ${whole(s.minutesFloor)} to compare`}</span>}
        </span>
      </div>
      <SeasonTotalsTable totals={totals} goalkeeper={s.positionGroup === "GK"} />
      {s.partial === true ? <PartialNote totals={s.totals} /> : null}
      <Summary s={s} poolLabel={poolLabel} groupLabel={groupLabel} />
      <div className="stats-chart-controls">
        <span className="segmented" role="group" aria-label="Chart">
          {(
            [
              ["pizza", "Pizza"],
              ["bars", "Bars"],
              ["scatter", "Scatter and spread"],
            ] as const
          ).map(([v, label]) => (
            <button key={v} type="button" className="btn btn-small" aria-pressed={view === v} onClick={() => chooseView(v)}>
              {label}
            </button>
          ))}
        </span>
        <span className="value-muted">{`Per 90 minutes, ${season === "this" ? "this season" : "last season"}, all club games`}</span>
        {group ? (
          <button type="button" className="btn btn-small" aria-expanded={choosing} onClick={() => setChoosing((c) => !c)}>
            Choose stats
          </button>
        ) : null}
      </div>
      {choosing && group ? (
        <ChooseStats
          groupLabel={groupLabel}
          shown={rows.map((r) => r.key)}
          onReset={() => chooseKeys(null)}
          onDone={(k) => chooseKeys(k)}
          onClose={() => setChoosing(false)}
        />
      ) : null}
      {view === "pizza" ? (
        <Pizza rows={rows} group={typeof s.positionGroup === "string" ? s.positionGroup : ""} groupLabel={groupLabel} poolLabel={poolLabel}>
          {s.enoughMinutes === true && similar.length > 0 ? (
            <PlaysMostLike rows={similar} him={words.him} his={words.his} onOpen={(u) => openPlayer(u)} onMore={findMore} onCompare={onCompare} />
          ) : null}
        </Pizza>
      ) : view === "bars" ? (
        <Bars rows={rows} />
      ) : (
        <ScatterAndSpread
          // New stats shown pick their axes afresh.
          key={rows.map((r) => r.key).join()}
          client={client}
          uid={uid}
          pool={pool}
          season={season}
          rows={rows}
          group={typeof s.positionGroup === "string" ? s.positionGroup : ""}
          he={words.he}
        />
      )}
      {more ? (
        <SimilarOverlay
          client={client}
          uid={uid}
          name={more.name}
          keys={keys}
          his={words.his}
          hers={words.hers}
          onOpen={(u) => {
            setMore(null);
            openPlayer(u);
          }}
          onClose={() => setMore(null)}
          onCompare={(u) => {
            setMore(null);
            onCompare(u);
          }}
        />
      ) : null}
    </div>
  );
}

const TOTAL_COLUMNS: { heading: string; tip?: string; gk?: boolean; value(t: Reply): string }[] = [
  { heading: "Games", tip: "Appearances, with starts in brackets", value: (t) => `${num(t.apps) ? t.apps : 0}${num(t.starts) && t.starts !== t.apps ? ` (${t.starts})` : ""}` },
  { heading: "Minutes", tip: "Minutes played", value: (t) => thousands(t.minutes) },
  { heading: "Goals", value: (t) => String(num(t.goals) ? t.goals : 0) },
  { heading: "Assists", value: (t) => String(num(t.assists) ? t.assists : 0) },
  { heading: "xG", tip: "Expected goals", value: (t) => two(t.xg) },
  { heading: "xA", tip: "Expected assists", value: (t) => two(t.xa) },
  { heading: "Clean sheets", gk: true, value: (t) => String(num(t.cleanSheets) ? t.cleanSheets : 0) },
  { heading: "Yellow", tip: "Yellow cards", value: (t) => String(num(t.yellowCards) ? t.yellowCards : 0) },
  { heading: "Red", tip: "Red cards", value: (t) => String(num(t.redCards) ? t.redCards : 0) },
  { heading: "PoM", tip: "Player of the match", value: (t) => String(num(t.playerOfTheMatch) ? t.playerOfTheMatch : 0) },
  { heading: "Avg rating", tip: "Average match rating", value: (t) => two(t.rating) },
];

function SeasonTotalsTable({ totals, goalkeeper }: { totals: [string, Reply][]; goalkeeper: boolean }) {
  if (totals.length === 0) return null;
  const columns = TOTAL_COLUMNS.filter((c) => !c.gk || goalkeeper);
  return (
    <table className="season-totals" aria-label="Season totals, all club games">
      <colgroup>
        <col style={{ width: 110 }} />
        {columns.map((c) => (
          <col key={c.heading} />
        ))}
      </colgroup>
      <thead>
        <tr>
          <th scope="col">All club games</th>
          {columns.map((c) => (
            <th key={c.heading} scope="col" title={c.tip}>
              {c.heading}
            </th>
          ))}
        </tr>
      </thead>
      <tbody>
        {totals.map(([season, t]) => (
          <tr key={season}>
            <th scope="row">{season === "last" ? "Last season" : "This season"}</th>
            {columns.map((c) => (
              <td key={c.heading}>{c.value(t)}</td>
            ))}
          </tr>
        ))}
      </tbody>
    </table>
  );
}

function PartialNote({ totals }: { totals: unknown }) {
  const t = (totals && typeof totals === "object" ? totals : {}) as Reply;
  return (
    <p className="stats-partial">
      {`FM played only some of this player's matches in full detail (${num(t.apps) ? t.apps : 0} games, ${thousands(t.minutes)} minutes recorded), so per-90 figures can't be trusted and there are no percentiles.`}
    </p>
  );
}

function chips(raw: unknown): [string, number][] {
  return Array.isArray(raw) ? (raw.filter((c) => Array.isArray(c) && typeof c[0] === "string" && num(c[1])) as [string, number][]) : [];
}

function Summary({ s, poolLabel, groupLabel }: { s: Reply; poolLabel: string; groupLabel: string }) {
  const average = num(s.averagePercentile) ? s.averagePercentile : null;
  const strengths = chips(s.strengths);
  const weaknesses = chips(s.weaknesses);
  return (
    <section className="stats-summary">
      <p className="value-muted">{`${poolLabel} · against ${thousands(s.peers)} ${groupLabel} with ${whole(s.minutesFloor)}+ minutes`}</p>
      <p className={`stats-verdict verdict-${tripleBand(average) ?? "neutral"}`}>
        <b>{typeof s.verdict === "string" && s.verdict ? s.verdict : "Not enough minutes yet"}</b>
      </p>
      {typeof s.summary === "string" && s.summary ? <p>{s.summary}</p> : null}
      {strengths.length ? (
        <p className="stats-chips">
          Stands out for{" "}
          {strengths.map(([label, p]) => (
            <span key={label} className="chip stat-chip-good">{`${label} ${ordinal(p)}`}</span>
          ))}
        </p>
      ) : null}
      {weaknesses.length ? (
        <p className="stats-chips">
          Weak at{" "}
          {weaknesses.map(([label, p]) => (
            <span key={label} className="chip stat-chip-bad">{`${label} ${ordinal(p)}`}</span>
          ))}
        </p>
      ) : null}
    </section>
  );
}

const groupClass = (g: string) => `stat-group-${g || "other"}`;

function Pizza({ rows, group, groupLabel, poolLabel, children }: { rows: StatRow[]; group: string; groupLabel: string; poolLabel: string; children?: ReactNode }) {
  const slices = pizzaSlices(rows);
  const c = PIZZA.centre;
  const name =
    "Pizza chart: " + rows.map((r) => `${r.label} ${r.percentile === null ? "no percentile" : ordinal(r.percentile)}`).join(", ");
  return (
    <div className="stats-pizza">
      <svg viewBox={`0 0 ${PIZZA.size} ${PIZZA.size}`} width={PIZZA.size} height={PIZZA.size} role="img" aria-label={name}>
        <g transform={`translate(${c},${c})`}>
          <circle className="pizza-ground" r={PIZZA.ground} />
          {slices.map((sl, i) => (
            <path key={sl.key} className={`pizza-slice ${groupClass(rows[i]!.group)}`} d={sl.path} data-key={sl.key} data-start={sl.start} data-end={sl.end} data-outer={sl.outer} />
          ))}
          {[0.25, 0.5, 0.75].map((f) => (
            <circle key={f} className={f === 0.5 ? "pizza-ring pizza-ring-middle" : "pizza-ring"} r={pizzaRingRadius(f)} />
          ))}
          <circle className="pizza-hub" r={PIZZA.hub} />
          <text className="pizza-hub-text" textAnchor="middle" dominantBaseline="central">
            {group}
          </text>
          {slices.map((sl, i) => {
            const r = rows[i]!;
            return (
              <text key={sl.key} className="pizza-label" x={sl.labelX} y={sl.labelY} textAnchor="middle">
                <tspan x={sl.labelX}>{r.label}</tspan>
                <tspan x={sl.labelX} dy="1.2em" className={r.percentile === null ? "pizza-value" : `band-${tripleBand(r.percentile)}`}>
                  {r.percentile === null ? (r.display ?? "—") : ordinal(r.percentile)}
                </tspan>
              </text>
            );
          })}
        </g>
      </svg>
      <aside className="pizza-side">
        <h4>Stat groups</h4>
        <ul className="pizza-groups">
          {groupRows(rows).map((g) => (
            <li key={g.group}>
              <span className={`pizza-swatch ${groupClass(g.group)}`} aria-hidden="true" /> {g.label}{" "}
              <span className="value-muted">{g.average === null ? "—" : `avg ${g.average}`}</span>
            </li>
          ))}
        </ul>
        <h4>How to read it</h4>
        <p className="card-note">
          {`Each slice is one stat. The further it reaches, the higher the percentile against ${groupLabel} (${poolLabel}); the dashed middle ring is average. Losing the ball, fouls and the like are flipped, so further still means better.`}
        </p>
        {children}
      </aside>
    </div>
  );
}

const fewer = (r: StatRow) => (r.lowerIsBetter ? `${r.label} (fewer is better)` : r.label);

function Bars({ rows }: { rows: StatRow[] }) {
  return (
    <div className="stats-bars">
      {groupRows(rows).map((g) => (
        <section key={g.group} className="stat-bars-group">
          <h4 className={groupClass(g.group)}>{g.label}</h4>
          {g.rows.map((r) => (
            <div key={r.key} className="stat-bar-row" data-key={r.key}>
              <span className="stat-bar-label">{fewer(r)}</span>
              <span className="stat-bar-value">{r.display ?? "—"}</span>
              <span className="stat-bar-track">
                <span className="stat-bar-middle" />
                {r.percentile === null ? null : (
                  <span className={`stat-bar-fill pct-${percentileBand(r.percentile)}`} style={{ width: `${Math.max(r.percentile, 3)}%` }} />
                )}
              </span>
              <span className="stat-bar-pct">{r.percentile === null ? "—" : ordinal(r.percentile)}</span>
            </div>
          ))}
        </section>
      ))}
      <p className="stat-bars-legend">
        Percentile:{" "}
        {(["90+ ", "70–89 ", "30–69 ", "10–29 ", "under 10"] as const).map((label, i) => (
          <span key={label}>
            <span className={`stat-bar-swatch pct-${5 - i}`} aria-hidden="true" />
            {label}
          </span>
        ))}
      </p>
    </div>
  );
}

function ScatterAndSpread(p: { client: Client; uid: string; pool: StatsPool; season: StatsSeason; rows: StatRow[]; group: string; he: string }) {
  const shown = p.rows.map((r) => r.key);
  const axes = defaultAxes(p.group, shown);
  const [x, setX] = useState(axes?.x ?? "");
  const [y, setY] = useState(axes?.y ?? "");
  const [points, setPoints] = useState<unknown>(null);
  const asked = useRef(0);
  useEffect(() => {
    if (!x || !y) return;
    const n = ++asked.current;
    setPoints(null);
    p.client.statsScatter(p.uid, p.pool, x, y, p.season).then(
      (r) => n === asked.current && setPoints(Array.isArray(r) ? r : []),
      () => n === asked.current && setPoints([]),
    );
  }, [p.client, p.uid, p.pool, p.season, x, y]);
  const label = (k: string) => p.rows.find((r) => r.key === k)?.label ?? k;
  const plot = points === null ? null : scatterPlot(points);
  const tip = (d: { name: string; x: number; y: number }) => `${d.name}: ${d.x.toFixed(2)} · ${d.y.toFixed(2)}`;
  return (
    <div className="stats-scatter">
      <div className="scatter-column">
        <div className="scatter-axes">
          <label>
            Across{" "}
            <select value={x} onChange={(e) => setX(e.target.value)}>
              {p.rows.map((r) => (
                <option key={r.key} value={r.key}>{r.label}</option>
              ))}
            </select>
          </label>
          <label>
            Up{" "}
            <select value={y} onChange={(e) => setY(e.target.value)}>
              {p.rows.map((r) => (
                <option key={r.key} value={r.key}>{r.label}</option>
              ))}
            </select>
          </label>
        </div>
        {plot === null ? (
          <p className="stats-wait">Plotting…</p>
        ) : (
          <div className="scatter-plot" role="group" aria-label="Scatter plot">
            {plot.medianLeft !== null && plot.medianTop !== null ? (
              <>
                <span className="scatter-box" style={{ left: 0, width: `${plot.medianLeft}%`, top: `${plot.medianTop}%`, bottom: 0 }} />
                <span className="scatter-median-x" style={{ left: `${plot.medianLeft}%` }} />
                <span className="scatter-median-y" style={{ top: `${plot.medianTop}%` }} />
              </>
            ) : null}
            {plot.dots.map((d) =>
              d.uid === p.uid ? (
                <span key={d.uid} className="scatter-dot scatter-self" title={tip(d)} style={{ left: `${d.left}%`, top: `${d.top}%` }} />
              ) : (
                <button
                  key={d.uid}
                  type="button"
                  className="scatter-dot"
                  title={tip(d)}
                  aria-label={tip(d)}
                  style={{ left: `${d.left}%`, top: `${d.top}%` }}
                  onClick={() => openPlayer(d.uid)}
                />
              ),
            )}
          </div>
        )}
        <p className="value-muted scatter-caption">{`${label(x)} across, ${label(y)} up · lines are the median · click a dot to open that player`}</p>
      </div>
      <div className="spread-column">
        <h4>{`Where ${p.he} sits`}</h4>
        <p className="value-muted">{`Every peer is a dot; ${p.he} is gold.`}</p>
        {spreadRows(p.rows).map((r) => {
          const track = spreadTrack(r.spread, r.value as number);
          return (
            <div key={r.key} className="spread-row" data-key={r.key}>
              <span className="spread-label">
                {fewer(r)} <span>{`${r.display ?? "—"} · `}</span>
                <b className={`band-${tripleBand(r.percentile)}`}>{ordinal(r.percentile as number)}</b>
              </span>
              <span className="spread-track">
                {track.dots.map((d, i) => (
                  <span key={i} className="spread-dot" style={{ left: `${d.left}%`, top: `${d.top}%` }} />
                ))}
                <span className="spread-mark" style={{ left: `${track.mark}%` }} />
              </span>
            </div>
          );
        })}
      </div>
    </div>
  );
}
