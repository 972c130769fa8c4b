// The small shared value elements: CA and PA with their tooltips, the stars,
// the role-score tile, an attribute value, the grade disc and a nation with its
// flag or tag. Text from the host is only ever rendered as text.
import { display } from "../../lib/display";
import { flagCode, flagPath, nationTag } from "../../lib/flags";
import { gradeBand, gradeTooltip, type Grade } from "../../lib/grades";
import { halfStars, ladderValue, paText, roleHalfStars, starText } from "../../lib/stars";

const num = (v: unknown): v is number => typeof v === "number" && Number.isFinite(v);

function Muted() {
  return <span className="value-muted">—</span>;
}

export function Stars({ halfStars: h, label }: { halfStars: number | null | undefined; label: string }) {
  if (!num(h)) return <Muted />;
  return (
    <span className="stars" role="img" aria-label={`${label} ${starText(h)}`} title={starText(h)}>
      <span className="stars-fill" style={{ width: `${h * 10}%` }} />
    </span>
  );
}

export function CaValue({ ca }: { ca: number | null | undefined }) {
  if (display.hideAbility) return <Stars halfStars={halfStars(ca)} label="Ability" />;
  if (!num(ca)) return <Muted />;
  return <span className="value-tile value-ca">{ca}</span>;
}

export interface PaProps {
  pa: number | null | undefined;
  reachablePa?: number | null;
  growthStopped?: boolean | null;
  /** Show the reachable value (with the game's PA in the tooltip) instead of the PA. */
  showReachable?: boolean;
}

function reachExplanation(reach: number, growthStopped: boolean): string {
  return growthStopped
    ? `FM stops developing outfield players at 27 and goalkeepers at 29, so ${reach} (current ability) is as far as they'll get.`
    : `Quorvane estimates at most ${reach} before FM stops their development (27 for outfield players, 29 for goalkeepers).`;
}

export function PaValue({ pa, reachablePa, growthStopped, showReachable }: PaProps) {
  if (display.hideAbility) return <Stars halfStars={halfStars(num(reachablePa) ? reachablePa : pa)} label="Potential" />;
  if (!num(pa)) return <Muted />;
  // A range code compares by its middle, as on the star ladder.
  if (num(reachablePa) && reachablePa < ladderValue(pa)) {
    const why = reachExplanation(reachablePa, growthStopped === true);
    if (showReachable) {
      return (
        <span className="value-tile value-pa capped" title={`FM's PA is ${paText(pa)}, which they can no longer reach. ${why}`}>
          {reachablePa}*
        </span>
      );
    }
    return (
      <span className="value-tile value-pa capped" title={`Can no longer reach this potential. ${why}`}>
        {paText(pa)}*
      </span>
    );
  }
  if (pa < 0) {
    return (
      <span className="value-tile value-pa range" title="FM stores a potential range for this player, not a fixed PA">
        {paText(pa)}
      </span>
    );
  }
  return <span className="value-tile value-pa">{pa}</span>;
}

export function roleBand(score: number): "high" | "mid" | "low" | "poor" {
  return score >= 80 ? "high" : score >= 70 ? "mid" : score >= 60 ? "low" : "poor";
}

export function RoleScore({ score }: { score: number | null | undefined }) {
  if (display.hideAbility) return <Stars halfStars={roleHalfStars(score)} label="Role" />;
  if (!num(score)) return <Muted />;
  const rounded = Math.round(score);
  return <span className={`value-tile role-score band-${roleBand(rounded)}`}>{rounded}</span>;
}

export function attributeBand(value: number): "high" | "mid" | "low" | "poor" {
  return value >= 16 ? "high" : value >= 11 ? "mid" : value >= 6 ? "low" : "poor";
}

export function AttributeValue({ value }: { value: number | null | undefined }) {
  if (!num(value)) return <Muted />;
  return <span className={`attribute-value band-${attributeBand(value)}`}>{value}</span>;
}

export function GradeDisc({ grade, withWord }: { grade: Grade; withWord?: boolean }) {
  return (
    <span className="grade" title={gradeTooltip(grade)}>
      <span className={`grade-disc grade-${gradeBand(grade)}`}>{grade.letter}</span>
      {withWord ? <span className="grade-word">{grade.word}</span> : null}
    </span>
  );
}

export function NationFlag({ name }: { name: string }) {
  const code = flagCode(name);
  const src = code ? flagPath(code) : null;
  if (src) return <img className="flag" src={src} alt="" aria-hidden="true" draggable={false} width={18} height={13.5} />;
  return <span className="nation-tag">{nationTag(name)}</span>;
}

export function Nation({ name, withName = true }: { name: string | null | undefined; withName?: boolean }) {
  if (!name) return <Muted />;
  return (
    <span className="nation">
      <NationFlag name={name} />
      {withName ? <span className="nation-name">{name}</span> : null}
    </span>
  );
}
