// The pitch and its small elements, shared by the squad's needs, Try in XI
// and the club page:
// - <Pitch>: the pitch, lying across (attacking right) in a container wider
//   than 700 pixels and upright (attacking up) otherwise; its children are
//   <PitchSpot>s placed by the slot's x (across, from the left side line) and
//   y (up, from the own goal line), both in per cent.
// - <PitchKey>: what the numbers on a spot mean, with an optional extra entry.
// - <SlotLines>: a player's CA and role score in a slot (stars while hidden).
// - <TwoLineName>: a long name broken at its first space.
import type { CSSProperties, ReactNode } from "react";
import { display } from "../../lib/display";
import { twoLineName } from "../../lib/squad/names";
import { halfStars, roleHalfStars } from "../../lib/stars";
import { Stars } from "./values";
import "./pitch.css";

export function Pitch({ label, children }: { label: string; children: ReactNode }) {
  return (
    <div className="pitch-box">
      <div className="pitch" role="group" aria-label={label}>
        <div className="pitch-lines" aria-hidden="true">
          <span className="pitch-half" />
          <span className="pitch-circle" />
          <span className="pitch-area pitch-area-own" />
          <span className="pitch-area pitch-area-their" />
        </div>
        {children}
      </div>
    </div>
  );
}

export function PitchSpot({ x, y, children, className }: { x: number; y: number; children: ReactNode; className?: string }) {
  const style = { "--spot-x": clampPercent(x), "--spot-y": clampPercent(y) } as CSSProperties;
  return (
    <div className={className ? `pitch-spot ${className}` : "pitch-spot"} style={style}>
      {children}
    </div>
  );
}

const clampPercent = (v: number) => (Number.isFinite(v) ? Math.min(100, Math.max(0, v)) : 50);

export function PitchKey({ extra }: { extra?: string | null }) {
  const hidden = display.hideAbility;
  return (
    <div className="pitch-key">
      {hidden ? (
        <>
          <span className="pitch-key-entry">
            <span className="pitch-key-star" aria-hidden="true">★</span> Ability
          </span>
          <span className="pitch-key-entry">
            <span className="pitch-key-star" aria-hidden="true">★</span> Role rating
          </span>
        </>
      ) : (
        <>
          <span className="pitch-key-entry">
            <b>CA</b> Current ability
          </span>
          <span className="pitch-key-entry">
            <b>Role</b> Role rating in this slot
          </span>
        </>
      )}
      {extra ? (
        <span className="pitch-key-entry">
          <span className="pitch-key-swatch" aria-hidden="true" /> {extra}
        </span>
      ) : null}
    </div>
  );
}

export function SlotLines({ ca, score }: { ca: number | null | undefined; score: number | null | undefined }) {
  if (display.hideAbility) {
    return (
      <span className="slot-lines">
        <Stars halfStars={halfStars(ca)} label="Ability" />
        <Stars halfStars={roleHalfStars(score)} label="Role rating" />
      </span>
    );
  }
  const num = (v: unknown): v is number => typeof v === "number" && Number.isFinite(v);
  return (
    <span className="slot-lines">
      <span className="slot-line">CA {num(ca) ? ca : "–"}</span>
      <span className="slot-line">Role {num(score) ? Math.round(score) : "–"}</span>
    </span>
  );
}

export function TwoLineName({ name }: { name: string | null | undefined }) {
  const lines = twoLineName(name);
  return (
    <span className="two-line-name">
      {lines.map((l, i) => (
        <span key={i} className="two-line-name-line">
          {l}
        </span>
      ))}
    </span>
  );
}
