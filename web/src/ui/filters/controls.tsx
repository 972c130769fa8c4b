// The small filter controls that the filter bar's popovers and the filter
// dialog share: gender, a numeric range, a star range, the role and the
// position picker. Each edits a filter record handed in and reports the new one.
import { useId, type KeyboardEvent, type ReactNode } from "react";
import type { FilterGender, PlayerFilters } from "../../client/types";
import { roleMinFromStars, type RoleEntry, spacedRoleId } from "../../lib/filterbar";
import { numericInput, stepInput } from "../../lib/filters";
import { DEFAULT_FAMILIARITY, FAMILIARITY_CHOICES, PITCH_POSITIONS } from "../../lib/positions";
import { halfStarMax, halfStarMin, halfStars, roleHalfStars, starText } from "../../lib/stars";

type Change = (f: PlayerFilters) => void;

export interface Choice<V> {
  value: V;
  label: string;
  title?: string;
  disabled?: boolean;
}

/** A row of buttons that act as one radio group. */
export function Segmented<V>(p: { label: string; value: V; choices: readonly Choice<V>[]; onChange(v: V): void; disabled?: boolean; small?: boolean }) {
  return (
    <span className={p.small ? "segmented segmented-small" : "segmented"} role="radiogroup" aria-label={p.label}>
      {p.choices.map((c) => (
        <button
          key={String(c.value)}
          type="button"
          role="radio"
          className="btn btn-small"
          aria-checked={c.value === p.value}
          title={c.title}
          disabled={p.disabled || c.disabled}
          onClick={() => p.onChange(c.value)}
        >
          {c.label}
        </button>
      ))}
    </span>
  );
}

const GENDERS: readonly Choice<FilterGender>[] = [
  { value: "Male", label: "Men's" },
  { value: "Female", label: "Women's" },
  { value: "All", label: "All" },
];

export function GenderControl({ filters, onChange }: { filters: PlayerFilters; onChange: Change }) {
  return <Segmented label="Football" value={filters.gender ?? "Male"} choices={GENDERS} onChange={(gender) => onChange({ ...filters, gender })} />;
}

export interface NumberFieldProps {
  label: string;
  value: number | null | undefined;
  max: number;
  /** Where an arrow key starts from an empty field; the limit unless given. */
  start?: number;
  placeholder?: string;
  autoFocus?: boolean;
  disabled?: boolean;
  title?: string;
  /** The arrow keys' step; 1 unless given. */
  step?: number;
  onChange(v: number | null): void;
}

/** A whole-number field: blank is no value, a typed number is rounded and clamped to 0..max. */
export function NumberField(p: NumberFieldProps) {
  const value = typeof p.value === "number" ? p.value : null;
  function key(e: KeyboardEvent<HTMLInputElement>) {
    if (e.key !== "ArrowUp" && e.key !== "ArrowDown") return;
    e.preventDefault();
    p.onChange(stepInput(value, (e.key === "ArrowUp" ? 1 : -1) * (p.step ?? 1), p.start ?? p.max, p.max));
  }
  return (
    <input
      type="text"
      inputMode="numeric"
      className="number-field"
      aria-label={p.label}
      title={p.title}
      placeholder={p.placeholder}
      autoFocus={p.autoFocus}
      disabled={p.disabled}
      value={value === null ? "" : String(value)}
      onKeyDown={key}
      onChange={(e) => {
        const n = numericInput(e.target.value, p.max);
        p.onChange(n === null ? null : Math.round(n));
      }}
    />
  );
}

export interface RangeProps {
  label: string;
  min: number | null | undefined;
  max: number | null | undefined;
  limit: number;
  start?: number;
  placeholders?: [string, string];
  autoFocus?: boolean;
  step?: number;
  /** Both ends at once. */
  onChange(min: number | null, max: number | null): void;
}

export function RangeControl(p: RangeProps) {
  const [lo, hi] = p.placeholders ?? ["Min", "Max"];
  const min = typeof p.min === "number" ? p.min : null;
  const max = typeof p.max === "number" ? p.max : null;
  return (
    <div className="range-control">
      <span className="control-label">{p.label}</span>
      <NumberField label={`${p.label} minimum`} value={min} max={p.limit} start={0} step={p.step} placeholder={lo} autoFocus={p.autoFocus} onChange={(v) => p.onChange(v, max)} />
      <span aria-hidden="true">–</span>
      <NumberField label={`${p.label} maximum`} value={max} max={p.limit} start={p.start ?? p.limit} step={p.step} placeholder={hi} onChange={(v) => p.onChange(min, v)} />
    </div>
  );
}

/** Sets or drops two range keys of a record. */
export function withRange(f: PlayerFilters, lo: keyof PlayerFilters, hi: keyof PlayerFilters, min: number | null, max: number | null): PlayerFilters {
  const out = { ...f } as Record<string, unknown>;
  if (min === null) delete out[lo];
  else out[lo] = min;
  if (max === null) delete out[hi];
  else out[hi] = max;
  return out as PlayerFilters;
}

const MIN_COUNTS = [10, 9, 8, 7, 6, 5, 4, 3, 2];
const MAX_COUNTS = [9, 8, 7, 6, 5, 4, 3, 2];

export function StarRangeControl(p: { label: string; min: number | null | undefined; max: number | null | undefined; single?: boolean; onChange(min: number | null, max: number | null): void }) {
  const min = typeof p.min === "number" ? p.min : null;
  const max = typeof p.max === "number" ? p.max : null;
  const shownMin = min !== null && min > 0 ? String(halfStars(min)) : "";
  const shownMax = max !== null ? String(halfStars(max)) : "";
  return (
    <div className="range-control">
      <span className="control-label">{p.label}</span>
      <select aria-label={`${p.label}: at least`} value={shownMin} onChange={(e) => p.onChange(e.target.value ? halfStarMin(Number(e.target.value)) : null, max)}>
        <option value="">Any</option>
        {MIN_COUNTS.map((h) => (
          <option key={h} value={String(h)}>{`${starText(h)} or more`}</option>
        ))}
      </select>
      {p.single ? null : (
        <select aria-label={`${p.label}: at most`} value={shownMax} onChange={(e) => p.onChange(min, e.target.value ? halfStarMax(Number(e.target.value)) : null)}>
          <option value="">Any</option>
          {MAX_COUNTS.map((h) => (
            <option key={h} value={String(h)}>{`${starText(h)} or less`}</option>
          ))}
        </select>
      )}
    </div>
  );
}

export function RoleControl(p: { filters: PlayerFilters; catalogue: readonly RoleEntry[]; hideAbility: boolean; onChange: Change }) {
  const role = p.filters.role ?? null;
  const known = role ? p.catalogue.some((r) => r.id === role.id) : true;
  const phase = (ph: string) => p.catalogue.filter((r) => r.phase === ph);
  const option = (r: RoleEntry) => (
    <option key={r.id} value={r.id}>
      {r.custom ? `${r.name} (your weights)` : r.name}
    </option>
  );
  function pick(id: string) {
    const out = { ...p.filters };
    if (!id) delete out.role;
    else out.role = role && typeof role.minScore === "number" ? { id, minScore: role.minScore } : { id };
    p.onChange(out);
  }
  function setMin(min: number | null) {
    if (!role) return;
    p.onChange({ ...p.filters, role: min === null ? { id: role.id } : { id: role.id, minScore: min } });
  }
  const shownStars = role && typeof role.minScore === "number" ? String(roleHalfStars(role.minScore)) : "";
  return (
    <div className="role-control">
      <label className="field">
        <span>FM27 role</span>
        <select value={role?.id ?? ""} onChange={(e) => pick(e.target.value)}>
          <option value="">Any role</option>
          {role && !known ? <option value={role.id}>{spacedRoleId(role.id)}</option> : null}
          {phase("inPossession").length ? <optgroup label="In possession">{phase("inPossession").map(option)}</optgroup> : null}
          {phase("outOfPossession").length ? <optgroup label="Out of possession">{phase("outOfPossession").map(option)}</optgroup> : null}
        </select>
      </label>
      {p.hideAbility ? (
        <label className="field">
          <span>At least</span>
          <select value={shownStars} disabled={!role} onChange={(e) => setMin(e.target.value ? roleMinFromStars(Number(e.target.value)) : null)}>
            <option value="">Any</option>
            {MIN_COUNTS.map((h) => (
              <option key={h} value={String(h)}>
                {starText(h)}
              </option>
            ))}
          </select>
        </label>
      ) : (
        <label className="field">
          <span>Score at least</span>
          <NumberField label="Score at least" value={role?.minScore} max={100} placeholder="Any" disabled={!role} onChange={setMin} />
        </label>
      )}
    </div>
  );
}

export function PositionPicker(p: { filters: PlayerFilters; onChange: Change; withClear?: boolean; children?: ReactNode }) {
  const chosen = new Set((p.filters.positions ?? []).map((c) => c.toUpperCase()));
  const id = useId();
  function toggle(code: string) {
    const now = p.filters.positions ?? [];
    const positions = chosen.has(code) ? now.filter((c) => c.toUpperCase() !== code) : [...now, code];
    p.onChange({ ...p.filters, positions });
  }
  return (
    <div className="position-picker">
      <div className="pitch" role="group" aria-label="Positions (match any)">
        {PITCH_POSITIONS.map((pos) => (
          <button
            key={pos.code}
            type="button"
            className="pitch-spot"
            aria-pressed={chosen.has(pos.code)}
            title={pos.name}
            style={{ left: `${pos.across}%`, top: `${pos.down}%` }}
            onClick={() => toggle(pos.code)}
          >
            {pos.code}
          </button>
        ))}
      </div>
      <div className="picker-foot">
        <label htmlFor={id}>At least</label>
        <select
          id={id}
          aria-label="Minimum familiarity"
          value={String(p.filters.positionMinRating ?? DEFAULT_FAMILIARITY)}
          onChange={(e) => p.onChange({ ...p.filters, positionMinRating: Number(e.target.value) })}
        >
          {FAMILIARITY_CHOICES.map((c) => (
            <option key={c.value} value={String(c.value)}>
              {c.label}
            </option>
          ))}
        </select>
        {p.withClear && chosen.size > 0 ? (
          <button type="button" className="link" onClick={() => p.onChange({ ...p.filters, positions: [] })}>
            Clear positions
          </button>
        ) : null}
      </div>
      {p.children}
    </div>
  );
}
