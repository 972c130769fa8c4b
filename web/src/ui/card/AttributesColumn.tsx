// The Details tab's middle column: the attributes by group with the optional
// projection to potential, "Other", the scout's words that stand in for the
// hidden attributes, the personality values and the traits.
import type { PlayerRoles } from "../../client/types";
import { HIDDEN_VALUE_KEYS, PERSONALITY_KEYS, playerAttributeGroups } from "../../lib/attributes";
import { display } from "../../lib/display";
import { objectAt, readTraits, type Detail } from "../../lib/playerCard";
import { keyWords } from "../../lib/words";
import { attributeBand } from "../shared/values";

const num = (v: unknown): v is number => typeof v === "number" && Number.isFinite(v);

export function readValues(raw: unknown): Map<string, number | null> {
  const out = new Map<string, number | null>();
  if (typeof raw !== "object" || raw === null || Array.isArray(raw)) return out;
  for (const [k, v] of Object.entries(raw as Record<string, unknown>)) out.set(k, num(v) ? v : null);
  return out;
}

interface ScoutLine {
  text: string;
  good: boolean;
}

/** The scout's words for the hidden attributes, in their order. */
export function scoutLines(values: Map<string, number | null>): ScoutLine[] {
  const v = (k: string) => values.get(k) ?? null;
  const out: ScoutLine[] = [];
  const at = (k: string, test: (n: number) => boolean) => {
    const n = v(k);
    return n !== null && test(n);
  };
  if (at("consistency", (n) => n >= 15)) out.push({ text: "A consistent performer", good: true });
  else if (at("consistency", (n) => n <= 7)) out.push({ text: "Inconsistent from game to game", good: false });
  if (at("important_matches", (n) => n >= 15)) out.push({ text: "Rises to the big occasion", good: true });
  else if (at("important_matches", (n) => n <= 7)) out.push({ text: "Can freeze in big matches", good: false });
  if (at("injury_proneness", (n) => n <= 5)) out.push({ text: "Rarely injured", good: true });
  else if (at("injury_proneness", (n) => n >= 15)) out.push({ text: "Prone to injury", good: false });
  if (at("versatility", (n) => n >= 15)) out.push({ text: "Adapts well to other positions", good: true });
  if (at("dirtiness", (n) => n >= 15)) out.push({ text: "Can be reckless in the tackle", good: false });
  return out;
}

function Value({ value }: { value: number | null }) {
  if (value === null) return <span className="attribute-value missing">?</span>;
  if (value < 1 || value > 20) {
    return (
      <span className="attribute-value out-of-range" title="Outside the normal 1–20 range (edited or misread)">
        {value}
        <span className="sr-only"> out of range</span>
      </span>
    );
  }
  return <span className={`attribute-value band-${attributeBand(value)}`}>{value}</span>;
}

function Rows({ keys, values, projected }: { keys: readonly string[]; values: Map<string, number | null>; projected?: Record<string, number> | null }) {
  return (
    <ul className="attribute-list">
      {keys
        .filter((k) => values.has(k))
        .map((k) => {
          const value = values.get(k) ?? null;
          const p = projected && num(projected[k]) ? Math.round(projected[k]) : null;
          const rises = value !== null && p !== null && p > value;
          return (
            <li key={k} className="attribute-row">
              <span className="attribute-name">{keyWords(k)}</span>
              <span className="attribute-values">
                <Value value={value} />
                {rises ? (
                  <span className="attribute-projection" title="Quorvane projection toward PA">
                    → {p}
                  </span>
                ) : null}
              </span>
            </li>
          );
        })}
    </ul>
  );
}

export function AttributesColumn(p: {
  detail: Detail;
  roles: PlayerRoles | null;
  atPotentialShown: boolean;
  onShowAtPotential(on: boolean): void;
}) {
  const values = readValues(p.detail.attributes);
  const hideHidden = display.hideHidden;
  const groups = playerAttributeGroups({ hideHidden });
  const grouped = new Set(playerAttributeGroups({ hideHidden: false }).flatMap((g) => g.keys));
  const other = [...values.keys()].filter((k) => !grouped.has(k) && !(hideHidden && HIDDEN_VALUE_KEYS.has(k)));
  const projected = p.roles && typeof p.roles.projected === "object" ? p.roles.projected : null;
  const canProject = !!p.roles && p.roles.atPotential !== true && !display.hideAbility;
  const anyGain =
    canProject &&
    groups.some((g) =>
      g.keys.some((k) => {
        const v = values.get(k);
        return num(v) && projected && num(projected[k]) && Math.round(projected[k]) > v;
      }),
    );
  const showing = canProject && anyGain && p.atPotentialShown;
  const personality = readValues(objectAt(p.detail, "personality"));
  const scout = hideHidden ? scoutLines(values) : [];
  const traits = readTraits(p.detail.traits);

  return (
    <section className="card-block card-attributes" aria-labelledby="card-attributes">
      <div className="block-head">
        <h3 id="card-attributes">Attributes</h3>
        {canProject && !anyGain ? (
          <span className="value-muted" title="Projected attributes rise by less than half a point, so each rounds to its current value">
            No attribute gains a point at potential
          </span>
        ) : null}
        {canProject && anyGain ? (
          <label className="check">
            <input type="checkbox" checked={p.atPotentialShown} onChange={(e) => p.onShowAtPotential(e.target.checked)} />
            Show at estimated potential
          </label>
        ) : null}
      </div>
      {groups
        .filter((g) => g.keys.some((k) => values.has(k)))
        .map((g) => (
          <div key={g.name} className="attribute-group">
            <h4>{g.name}</h4>
            <Rows keys={g.keys} values={values} projected={showing ? projected : null} />
          </div>
        ))}
      {showing ? (
        <p className="card-note">
          Estimated potential: each attribute moved toward the player's PA, keeping their profile. Physical growth tapers with age and
          there is none from 29. A Quorvane projection, not FM data.
        </p>
      ) : null}
      {other.length ? (
        <div className="attribute-group">
          <h4>Other</h4>
          <Rows keys={other} values={values} />
        </div>
      ) : null}
      {scout.length ? (
        <div className="attribute-group">
          <h4>A scout would say</h4>
          <ul className="scout-lines">
            {scout.map((l) => (
              <li key={l.text} className={l.good ? "good" : "bad"}>
                {l.text}
              </li>
            ))}
          </ul>
        </div>
      ) : null}
      {!hideHidden && personality.size ? (
        <div className="attribute-group">
          <h4>Personality</h4>
          <Rows keys={[...PERSONALITY_KEYS, ...[...personality.keys()].filter((k) => !(PERSONALITY_KEYS as readonly string[]).includes(k))]} values={personality} />
        </div>
      ) : null}
      {traits.length ? (
        <div className="attribute-group">
          <h4>Traits</h4>
          <ul className="traits">
            {traits.map((t, i) => (
              <li
                key={`${t.name}-${i}`}
                title={
                  t.inferred
                    ? "Name inferred from player data; not yet confirmed in game"
                    : t.unknownBit !== null
                      ? `Trait bit ${t.unknownBit} has no known name`
                      : undefined
                }
              >
                {t.name}
                {t.inferred ? (
                  <span className="trait-inferred" aria-label="inferred name">
                    ?
                  </span>
                ) : null}
              </li>
            ))}
          </ul>
        </div>
      ) : null}
    </section>
  );
}
