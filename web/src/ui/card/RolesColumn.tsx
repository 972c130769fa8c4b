// The Details tab's right column: position familiarity on a pitch (attack to
// the right) and the best roles with their scores and, against the squad the
// user recruits for, their gems.
import type { PlayerRoles, RoleFit, RoleWeights, SquadBenchmarks } from "../../client/types";
import { display } from "../../lib/display";
import { gems } from "../../lib/gems";
import { familiarityFactor, pitchName, pitchSpots, pitchSummary, readRatings, type PitchSpot } from "../../lib/pitch";
import type { Detail } from "../../lib/playerCard";
import { keyWords } from "../../lib/words";
import { Gems } from "../shared/Gems";
import { RoleScore } from "../shared/values";

const num = (v: unknown): v is number => typeof v === "number" && Number.isFinite(v);

export function Pitch({ detail }: { detail: Detail }) {
  const spots = pitchSpots(readRatings(detail.positions));
  const summary = pitchSummary(spots);
  return (
    <section className="card-block" aria-labelledby="card-positions">
      <h3 id="card-positions">Positions</h3>
      <div className="card-pitch" role="img" aria-label={pitchName(spots)}>
        <svg className="pitch-lines" viewBox="0 0 100 64" preserveAspectRatio="none" aria-hidden="true">
          <rect x="1" y="1" width="98" height="62" />
          <line x1="50" y1="1" x2="50" y2="63" />
          <circle cx="50" cy="32" r="8" />
          <rect x="1" y="17" width="14" height="30" />
          <rect x="85" y="17" width="14" height="30" />
        </svg>
        {spots
          .filter((s) => s.glow)
          .map((s) => (
            <span
              key={`glow-${s.code}`}
              className={`pitch-glow fam-${s.level}`}
              style={{ left: `${s.x}%`, top: `${s.y}%`, width: `${s.glow!.width}%`, opacity: s.glow!.opacity }}
            />
          ))}
        {spots.map((s) => (
          <Spot key={s.code} spot={s} />
        ))}
        <span className="pitch-direction" aria-hidden="true">
          Attacking →
        </span>
      </div>
      {summary ? (
        <div className="pitch-summary">
          {summary.natural ? <p>{summary.natural}</p> : null}
          {summary.accomplished ? <p>{summary.accomplished}</p> : null}
          {summary.rest ? <p className="value-muted">{summary.rest}</p> : null}
        </div>
      ) : null}
      <ul className="pitch-legend">
        <li className="fam-natural">Natural 18–20</li>
        <li className="fam-accomplished">Accomplished 15–17</li>
        <li className="fam-competent">Competent 10–14</li>
        <li className="fam-unconvincing">Unconvincing 5–9</li>
        <li className="fam-awkward">Awkward 2–4</li>
      </ul>
      <p className="card-note">
        Familiarity, not role suitability, in FM's colours. The glow spreads where a player is comfortable; a plain dot is a position
        rated 1, where they can't play.
      </p>
    </section>
  );
}

function Spot({ spot: s }: { spot: PitchSpot }) {
  const style = { left: `${s.x}%`, top: `${s.y}%` };
  if (s.level === "ineffective" || s.level === "missing") {
    return (
      <span
        className={s.level === "missing" ? "pitch-dot missing" : "pitch-dot"}
        style={style}
        title={`${s.code}: ${s.rating ?? "unknown"}/20`}
        data-code={s.code}
      />
    );
  }
  return (
    <span className={`pitch-pill fam-${s.level}`} style={style} title={`${s.name}: ${s.rating}/20`} data-code={s.code}>
      {s.code} <b>{s.rating}</b>
    </span>
  );
}

const PHASES: readonly [string, string, number][] = [
  ["inPossession", "In possession", 4],
  ["outOfPossession", "Out of possession", 3],
];

/** The role's tooltip: its name and phase, the weights from the highest down, and the familiarity factor. */
export function roleTooltip(fit: RoleFit, entry: RoleWeights | undefined): string {
  const phase = PHASES.find(([p]) => p === fit.phase)?.[1] ?? String(fit.phase);
  const lines = [`${fit.role ?? fit.id} (${phase.toLowerCase()})${entry?.custom ? ", your weights" : ""}`];
  const pairs = Array.isArray(entry?.weights) ? entry!.weights! : [];
  const weights = [...new Set(pairs.map(([, w]) => w))].sort((a, b) => b - a);
  for (const w of weights) lines.push(`×${w}: ${pairs.filter(([, x]) => x === w).map(([k]) => keyWords(k)).join(", ")}`);
  if (num(fit.familiarity)) {
    lines.push(
      `Familiarity ${fit.familiarity}/20: attribute fit ${num(fit.fit) ? Math.round(fit.fit) : "?"} × ${familiarityFactor(fit.familiarity)}`,
    );
  }
  return lines.join("\n");
}

export function BestRoles(p: {
  uid: string;
  roles: PlayerRoles;
  catalogue: Map<string, RoleWeights>;
  benchmarks: SquadBenchmarks | null;
}) {
  const hideAbility = display.hideAbility;
  const atPotential = p.roles.atPotential === true;
  const club = p.benchmarks?.clubName || "your club";
  const clubOwn = p.benchmarks?.clubName ? `${p.benchmarks.clubName}'s` : "Your squad's";
  const byId = new Map((Array.isArray(p.benchmarks?.roles) ? p.benchmarks.roles : []).map((b) => [b.id, b]));
  const grows = (f: RoleFit) =>
    !hideAbility && !atPotential && num(f.score) && num(f.potentialScore) && Math.round(f.potentialScore) > Math.round(f.score);
  const fits = p.roles.roles.filter((r): r is RoleFit => !!r && typeof r === "object" && typeof r.id === "string");
  const shown = PHASES.map(([phase, label, n]) => [label, fits.filter((r) => r.phase === phase).slice(0, n)] as const);
  const anyGrowth = shown.some(([, list]) => list.some(grows));

  return (
    <section className="card-block" aria-labelledby="card-roles">
      <div className="block-head">
        <h3 id="card-roles">Best roles</h3>
        {p.benchmarks ? <span className="value-muted">{`Gems for ${club}`}</span> : null}
      </div>
      {shown
        .filter(([, list]) => list.length > 0)
        .map(([label, list]) => (
          <div key={label} className="role-group">
            <h4>{label}</h4>
            <ul className="role-list">
              {list.map((f) => {
                const entry = p.catalogue.get(f.id);
                const score = num(f.score) ? f.score : null;
                const potential = grows(f) ? Math.round(f.potentialScore!) : null;
                const bench = byId.get(f.id);
                const g = p.benchmarks && bench ? gems(score, bench, p.uid) : null;
                return (
                  <li key={f.id} className="role-row" title={roleTooltip(f, entry)}>
                    <span className="role-name">
                      <span className="role-label">{f.role ?? f.id}</span>
                      {entry?.custom ? (
                        <span className="badge" title="Scored with your role weights">
                          Yours
                        </span>
                      ) : null}
                    </span>
                    {hideAbility ? (
                      <RoleScore score={score} />
                    ) : (
                      <span className="role-meter">
                        <span className="role-bar" aria-hidden="true">
                          <span className="role-fill" style={{ width: `${Math.max(0, Math.min(100, score ?? 0))}%` }} />
                          {potential !== null ? (
                            <span
                              className="role-growth"
                              style={{ left: `${Math.min(100, score ?? 0)}%`, width: `${Math.max(0, Math.min(100, potential) - (score ?? 0))}%` }}
                            />
                          ) : null}
                        </span>
                        <span className="role-number">{score !== null ? Math.round(score) : "—"}</span>
                        {potential !== null ? (
                          <span className="value-tile value-pa role-potential" title={`About ${potential} at estimated potential`}>
                            {potential}
                          </span>
                        ) : null}
                      </span>
                    )}
                    {p.benchmarks ? (
                      g === null ? (
                        <span className="value-muted role-gems" title={`Nobody at ${club} plays this role`}>
                          —
                        </span>
                      ) : (
                        <span className="role-gems">
                          <Gems
                            value={g}
                            title={`${g} of 5 for ${club}. Five matches ${bench!.bestName || "the best"} there (${num(bench!.best) ? Math.round(bench!.best) : "—"}); three is the squad's level (${num(bench!.level) ? Math.round(bench!.level) : "—"}).`}
                          />
                        </span>
                      )
                    ) : null}
                  </li>
                );
              })}
            </ul>
          </div>
        ))}
      {anyGrowth ? (
        <p className="role-key">
          <span className="key-now">Now</span> <span className="key-growth">At estimated potential</span>
        </p>
      ) : null}
      {p.benchmarks ? (
        <div className="gems-key">
          <h4>How gems work</h4>
          <ul>
            <li>
              <Gems value={5} /> Matches or beats your best player in that role
            </li>
            <li>
              <Gems value={3} /> {clubOwn} level in that role
            </li>
            <li>
              <Gems value={1} /> Each gem below three is about 4 points weaker
            </li>
          </ul>
        </div>
      ) : null}
      <p className="card-note">
        Scores are Quorvane's own (5–100), not FM's role ratings: how well the attributes fit the role (FM's key attributes ×3,
        preferable ×2, unless you changed the role in Settings), times position familiarity. Hover a role for its weights.
      </p>
    </section>
  );
}
