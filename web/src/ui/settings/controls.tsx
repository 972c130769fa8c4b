// The settings dialog's small controls: a titled section with its hint, a
// one-of-several choice and an on/off switch.
import type { ReactNode } from "react";

export function SettingsSection({ title, hint, children }: { title: string; hint?: ReactNode; children: ReactNode }) {
  const id = `settings-${title.toLowerCase().replace(/[^a-z]+/g, "-")}`;
  return (
    <section className="settings-section" aria-labelledby={id}>
      <h3 id={id}>{title}</h3>
      {children}
      {hint ? <p className="settings-hint">{hint}</p> : null}
    </section>
  );
}

export interface ChoiceOption<T extends string> {
  value: T;
  label: string;
  picture?: ReactNode;
}

export function Choice<T extends string>(p: {
  label: string;
  value: T;
  options: readonly ChoiceOption<T>[];
  onChoose(value: T): void;
  tiles?: boolean;
}) {
  return (
    <div className={p.tiles ? "settings-choice settings-tiles" : "settings-choice"} role="radiogroup" aria-label={p.label}>
      {p.options.map((o) => (
        <button
          key={o.value}
          type="button"
          role="radio"
          aria-checked={o.value === p.value}
          className="btn settings-option"
          onClick={() => o.value !== p.value && p.onChoose(o.value)}
        >
          {o.picture}
          <span>{o.label}</span>
        </button>
      ))}
    </div>
  );
}

export function Switch(p: { label: string; on: boolean; disabled?: boolean; onChange(on: boolean): void }) {
  return (
    <label className={p.disabled ? "settings-switch disabled" : "settings-switch"}>
      <input
        type="checkbox"
        role="switch"
        checked={p.on}
        disabled={p.disabled}
        onChange={(e) => p.onChange(e.target.checked)}
      />
      <span className="switch-track" aria-hidden="true" />
      <span>{p.label}</span>
    </label>
  );
}
