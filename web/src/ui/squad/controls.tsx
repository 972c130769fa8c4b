// Small controls the squad views share: a radio group of buttons, the
// formation buttons and a player's name that opens his card.
import type { ReactNode } from "react";
import type { FormationOption } from "../../lib/squad/read";
import { openPlayer } from "../players/store";

export interface RadioOption<T extends string> {
  id: T;
  label: string;
  title?: string;
}

export function RadioButtons<T extends string>(p: { label: string; options: readonly RadioOption<T>[]; value: T | null; onChange(v: T): void }) {
  return (
    <div className="squad-radios" role="radiogroup" aria-label={p.label}>
      {p.options.map((o) => (
        <button
          key={o.id}
          type="button"
          role="radio"
          className="btn btn-small"
          aria-checked={o.id === p.value}
          title={o.title}
          onClick={() => p.onChange(o.id)}
        >
          {o.label}
        </button>
      ))}
    </div>
  );
}

/** The checked one is the section's formation, or the reply's while none is chosen. */
export function FormationButtons(p: { options: readonly FormationOption[]; chosen: string | null; replied: string | null; onChoose(id: string): void }) {
  if (p.options.length === 0) return null;
  return (
    <RadioButtons
      label="Formation"
      options={p.options.map((f) => ({ id: f.id, label: f.label }))}
      value={p.chosen ?? p.replied}
      onChange={p.onChoose}
    />
  );
}

/** A name that opens the player card. */
export function PlayerName({ uid, children, bold, title }: { uid: string; children: ReactNode; bold?: boolean; title?: string }) {
  return (
    <button type="button" className={bold ? "link squad-name bold" : "link squad-name"} title={title} onClick={() => uid && openPlayer(uid)}>
      {children}
    </button>
  );
}

export function Hint({ children }: { children: ReactNode }) {
  return <p className="squad-hint">{children}</p>;
}
