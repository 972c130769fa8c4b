// The card's second tab: the development outlook (when the host estimates one)
// beside the development recorded over the career's saves.
import type { HistoryPoint, Outlook } from "../../client/types";
import { gameDate } from "../../lib/dates";
import { developmentChart, gapShare, recordedGain, starChanges, trackScale } from "../../lib/development";
import { display } from "../../lib/display";
import { money, NO_VALUE } from "../../lib/money";
import { halfStars } from "../../lib/stars";
import { Stars } from "../shared/values";

const num = (v: unknown): v is number => typeof v === "number" && Number.isFinite(v);
const EFFECT_WORDS: Readonly<Record<string, string>> = { helps: "Helps", neutral: "Neutral", "holds back": "Holds back", unknown: "Unknown" };
const effectClass = (e: string) => `effect-${e.replace(/\s+/g, "-")}`;

export function OutlookTab({ outlook, history: raw }: { outlook: Outlook | null; history: HistoryPoint[] }) {
  const history = raw.filter((p): p is HistoryPoint => !!p && typeof p === "object");
  return (
    <div className={outlook ? "card-columns two" : "card-columns one"}>
      {outlook ? <OutlookBlock outlook={outlook} history={history} /> : null}
      <Development history={history} />
    </div>
  );
}

function Factors({ outlook }: { outlook: Outlook }) {
  const factors = (Array.isArray(outlook.factors) ? outlook.factors : []).filter((f) => !!f && typeof f === "object");
  return (
    <ul className="factors">
      {factors.map((f, i) => {
        const effect = typeof f.effect === "string" ? f.effect : "unknown";
        const detail =
          display.hideHidden && f.name === "Personality" && effect !== "unknown" ? "From the hidden personality values" : f.detail;
        return (
          <li key={`${f.name}-${i}`}>
            <span className={`factor-effect ${effectClass(effect)}`}>{EFFECT_WORDS[effect] ?? effect}</span>{" "}
            <span className="factor-name">{f.name}</span>
            {detail ? <span className="value-muted factor-detail"> {detail}</span> : null}
          </li>
        );
      })}
    </ul>
  );
}

function OutlookBlock({ outlook: o, history }: { outlook: Outlook; history: HistoryPoint[] }) {
  const heading = (
    <h3 id="card-outlook">
      Development outlook <span className="value-muted">Quorvane estimate</span>
    </h3>
  );
  if (display.hideAbility) {
    return (
      <section className="card-block" aria-labelledby="card-outlook">
        {heading}
        <p className="outlook-stars">
          <span>
            Now <Stars halfStars={halfStars(o.ca)} label="Ability" />
          </span>
          <span>
            Potential <Stars halfStars={halfStars(o.pa)} label="Potential" />
          </span>
        </p>
        <Factors outlook={o} />
        <p className="card-note">
          {`What helps or holds back his growth towards his potential. Quorvane's estimate of where he'll be in a year and at ${o.peakAge} stays hidden with CA and PA.`}
        </p>
      </section>
    );
  }
  const at = trackScale(o.ca, o.pa);
  const pct = (v: number) => `${Math.max(0, Math.min(1, at(v))) * 100}%`;
  const band = (r: { low: number; high: number }) => ({ left: pct(r.low), width: `calc(${pct(r.high)} - ${pct(r.low)})` });
  const gap = gapShare(o.ca, o.pa, o.atPeakAge.mid);
  const recorded = recordedGain(history);
  const label =
    `CA ${o.ca} now, about ${o.nextYear.mid} in a year (${o.nextYear.low} to ${o.nextYear.high}), ` +
    `about ${o.atPeakAge.mid} at ${o.peakAge} (${o.atPeakAge.low} to ${o.atPeakAge.high}), PA ${o.pa}`;
  return (
    <section className="card-block" aria-labelledby="card-outlook">
      {heading}
      <div className="outlook-track" role="img" aria-label={label}>
        <span className="track-band next-year" style={band(o.nextYear)} />
        <span className="track-band peak" style={band(o.atPeakAge)} />
        <span className="track-mark now" style={{ left: pct(o.ca) }}>
          Now {o.ca}
        </span>
        <span className="track-mark pa" style={{ left: "100%" }}>
          PA {o.pa}
        </span>
      </div>
      <dl className="outlook-figures">
        <div>
          <dt>In a year</dt>
          <dd>
            <b>{o.nextYear.mid}</b> <span className="value-muted">{`${o.nextYear.low}–${o.nextYear.high}`}</span>
          </dd>
        </div>
        <div>
          <dt>{`At ${o.peakAge}`}</dt>
          <dd>
            <b>{o.atPeakAge.mid}</b> <span className="value-muted">{`${o.atPeakAge.low}–${o.atPeakAge.high}`}</span>
          </dd>
        </div>
        <div>
          <dt>Of the gap to PA</dt>
          <dd>
            <b>{gap === null ? NO_VALUE : `${gap}%`}</b> <span className="value-muted">{`of ${o.pa - o.ca}`}</span>
          </dd>
        </div>
        {recorded ? (
          <div>
            <dt>Recorded</dt>
            <dd>
              <b className={recorded.gain < 0 ? "down" : "up"}>{recorded.gain >= 0 ? `+${recorded.gain}` : `${recorded.gain}`}</b>{" "}
              <span className="value-muted">
                {`since ${gameDate(recorded.since)}`}
                {recorded.perYear !== null ? `, about ${recorded.perYear} a year` : ""}
              </span>
            </dd>
          </div>
        ) : null}
      </dl>
      <Factors outlook={o} />
      <p className="card-note">
        Each year a player closes part of the gap between CA and PA: about a fifth in the late teens, tapering to almost nothing by
        25. Personality, training facilities and playing time move that up or down; the range allows for what the save doesn't show,
        such as coaching, injuries and the level of football. Not FM's own calculation.
      </p>
    </section>
  );
}

const shown = (v: number | null | undefined) => (num(v) && v !== 0 ? String(v) : NO_VALUE);
const valueText = (v: number | null | undefined) => (num(v) && v !== 0 ? money(v) : NO_VALUE);

// The recorded changes, newest first: ability and potential as stars while
// the ability is hidden, else as numbers.
function HistoryTable({ rows, stars }: { rows: HistoryPoint[]; stars: boolean }) {
  return (
    <table className="history-table">
      <thead>
        <tr>
          <th>Date</th>
          <th>{stars ? "Ability" : "CA"}</th>
          <th>{stars ? "Potential" : "PA"}</th>
          <th>Value</th>
          <th>Club</th>
        </tr>
      </thead>
      <tbody>
        {rows.map((p, i) => (
          <tr key={`${p.gameDate}-${i}`}>
            <td>{gameDate(p.gameDate)}</td>
            <td>{stars ? <Stars halfStars={halfStars(p.ca)} label="Ability" /> : shown(p.ca)}</td>
            <td>{stars ? <Stars halfStars={halfStars(p.pa)} label="Potential" /> : shown(p.pa)}</td>
            <td>{valueText(p.value)}</td>
            <td>{p.clubName || "Unattached"}</td>
          </tr>
        ))}
      </tbody>
    </table>
  );
}

function Development({ history }: { history: HistoryPoint[] }) {
  const heading = <h3 id="card-development">Development</h3>;
  if (history.length < 2) {
    return (
      <section className="card-block" aria-labelledby="card-development">
        {heading}
        <p>
          {history.length === 1
            ? `Recorded since ${gameDate(history[0]!.gameDate)}. Changes appear here as later saves are loaded.`
            : "No history yet for this career."}
        </p>
      </section>
    );
  }
  if (display.hideAbility) {
    const rows = starChanges(history).reverse().slice(0, 10);
    return (
      <section className="card-block" aria-labelledby="card-development">
        {heading}
        <HistoryTable rows={rows} stars />
        <p className="card-note">One row per recorded change in stars, value or club in this career, from each save Quorvane has read.</p>
      </section>
    );
  }
  const first = history[0]!;
  const last = history[history.length - 1]!;
  const diff = num(first.ca) && num(last.ca) && first.ca !== last.ca ? last.ca - first.ca : null;
  const chart = developmentChart(history);
  const path = (pts: { x: number; y: number }[]) => pts.map((p, i) => `${i ? "L" : "M"}${p.x.toFixed(2)},${p.y.toFixed(2)}`).join(" ");
  const rows = [...history].reverse().slice(0, 8);
  return (
    <section className="card-block" aria-labelledby="card-development">
      {heading}
      <p className="development-summary">
        {`CA ${num(first.ca) ? first.ca : "?"} → `}
        <b>{num(last.ca) ? last.ca : "?"}</b>
        {diff !== null ? <span className={diff < 0 ? "down" : "up"}>{` (${diff > 0 ? "+" : ""}${diff})`}</span> : null}
        <span className="value-muted">{` since ${gameDate(first.gameDate)}`}</span>
      </p>
      <svg
        className="development-chart"
        viewBox="0 0 300 90"
        role="img"
        aria-label={`CA from ${first.ca ?? "?"} to ${last.ca ?? "?"}, PA ${last.pa ?? "?"}`}
      >
        <path className="line-pa" d={path(chart.pa)} />
        <path className="line-ca" d={path(chart.ca)} />
        {chart.ca.map((p, i) => (
          <circle key={i} className="dot-ca" cx={p.x} cy={p.y} r={2.5}>
            <title>{`${gameDate(p.point.gameDate)}: CA ${p.point.ca}, PA ${p.point.pa ?? "?"}`}</title>
          </circle>
        ))}
      </svg>
      <p className="chart-key">
        <span className="key-ca">CA</span> <span className="key-pa">PA</span>
      </p>
      <HistoryTable rows={rows} stars={false} />
      <p className="card-note">One row per recorded change in this career, from each save Quorvane has read.</p>
    </section>
  );
}
