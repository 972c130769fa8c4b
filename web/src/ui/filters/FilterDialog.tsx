// The full filter editor: a modal over a pending copy of the applied filters
// in three tabs (Main filters, Attributes, Stats), applied in one step. It is
// created afresh for each opening, so its catalogues are fetched each time.
import { useEffect, useRef, useState, type KeyboardEvent, type ReactNode } from "react";
import type { NationCount, PlayerFilters, RangeRule } from "../../client/types";
import { playerAttributeGroups } from "../../lib/attributes";
import { roleEntries, toggleFreeAgents, topPerformersGroup, wonderkidRuleText, type DialogTab, type RoleEntry, type WonderkidRule } from "../../lib/filterbar";
import { DEFAULT_APPROACH } from "../../lib/filters";
import { display } from "../../lib/display";
import { toPounds } from "../../lib/money";
import { clearFilters, filterCount, filtersInvalid } from "../../lib/search";
import { PERCENT_STATS, STAT_DEFS, STAT_GROUPS, STAT_POSITION_GROUPS, type StatGroup } from "../../lib/stats";
import { keyWords } from "../../lib/words";
import { useFrame } from "../frame/api";
import { GenderControl, NumberField, PositionPicker, RangeControl, RoleControl, Segmented, StarRangeControl, withRange, type Choice } from "./controls";
import { NationPicker } from "./NationPicker";

export interface FilterDialogProps {
  filters: PlayerFilters;
  tab: DialogTab;
  gameDate: string | null;
  rule: WonderkidRule;
  hideAbility: boolean;
  hideHidden: boolean;
  onApply(f: PlayerFilters): void;
  onClose(): void;
}

const TABS: readonly { id: DialogTab; label: string }[] = [
  { id: "main", label: "Main filters" },
  { id: "attributes", label: "Attributes" },
  { id: "stats", label: "Stats" },
];

export function FilterDialog(p: FilterDialogProps) {
  const { client } = useFrame();
  const [copy, setCopy] = useState<PlayerFilters>(p.filters);
  const [tab, setTab] = useState<DialogTab>(p.tab);
  const [roles, setRoles] = useState<RoleEntry[]>([]);
  const [personalities, setPersonalities] = useState<string[]>([]);
  const [nations, setNations] = useState<NationCount[] | null>(null);
  const tabRefs = useRef<Partial<Record<DialogTab, HTMLButtonElement | null>>>({});

  useEffect(() => {
    tabRefs.current[p.tab]?.focus();
    let current = true;
    client.roleCatalogue().then(
      (r) => current && setRoles(roleEntries(r)),
      () => undefined,
    );
    client.personalityLabels().then(
      (l) => current && setPersonalities(Array.isArray(l) ? l.filter((x): x is string => typeof x === "string" && x !== "") : []),
      () => undefined,
    );
    return () => {
      current = false;
    };
  }, [client, p.tab]);

  // The nations are asked for once, when the picker on Main filters first shows.
  const wantNations = tab === "main";
  const alive = useRef(true);
  const nationsAsked = useRef(false);
  useEffect(() => {
    alive.current = true;
    return () => {
      alive.current = false;
    };
  }, []);
  useEffect(() => {
    if (!wantNations || nationsAsked.current) return;
    nationsAsked.current = true;
    client.nations().then(
      (r) => alive.current && setNations(Array.isArray(r) ? r.filter((n) => n && typeof n.name === "string" && n.name !== "") : []),
      () => alive.current && setNations([]),
    );
  }, [client, wantNations]);

  const invalid = filtersInvalid(copy);
  const count = filterCount(copy);
  const changed = JSON.stringify(copy) !== JSON.stringify(p.filters);
  const apply = () => {
    if (!invalid) p.onApply(copy);
  };

  function key(e: KeyboardEvent) {
    if (e.key === "Escape") {
      e.preventDefault();
      e.stopPropagation();
      p.onClose();
    } else if (e.key === "Enter" && e.target instanceof HTMLInputElement && e.target.type !== "checkbox") {
      e.preventDefault();
      apply();
    }
  }

  const attributeCount = copy.attributes?.length ?? 0;
  const statCount = (copy.statRanges?.length ?? 0) + (copy.topPerformers ? 1 : 0);
  const tabLabel = (t: DialogTab, label: string) => {
    const n = t === "attributes" ? attributeCount : t === "stats" ? statCount : 0;
    return n > 0 ? `${label} (${n})` : label;
  };

  return (
    <div className="overlay filter-overlay" onMouseDown={(e) => e.target === e.currentTarget && p.onClose()}>
      <div className="dialog filter-dialog" role="dialog" aria-modal="true" aria-labelledby="filter-dialog-title" onKeyDown={key}>
        <header className="filter-dialog-head">
          <span className="gem" aria-hidden="true">
            ◆
          </span>
          <h2 id="filter-dialog-title">Filters</h2>
          <div className="filter-tabs" role="tablist" aria-label="Filter groups">
            {TABS.map((t) => (
              <button
                key={t.id}
                ref={(el) => {
                  tabRefs.current[t.id] = el;
                }}
                type="button"
                role="tab"
                className="list-tab"
                aria-selected={tab === t.id}
                onClick={() => setTab(t.id)}
              >
                {tabLabel(t.id, t.label)}
              </button>
            ))}
          </div>
          <button type="button" className="btn btn-icon btn-ghost" aria-label="Close filters" title="Close (Esc)" onClick={p.onClose}>
            ✕
          </button>
        </header>
        <div className="filter-dialog-body" role="tabpanel" aria-label={TABS.find((t) => t.id === tab)!.label}>
          {tab === "main" ? (
            <MainTab
              copy={copy}
              setCopy={setCopy}
              roles={roles}
              personalities={personalities}
              nations={nations ?? []}
              gameDate={p.gameDate}
              rule={p.rule}
              hideAbility={p.hideAbility}
              onYouthIntakes={() => {
                const out = { ...copy, regens: "only" as const, ageMax: 16 };
                delete out.ageMin;
                p.onApply(out);
              }}
            />
          ) : tab === "attributes" ? (
            <AttributesTab copy={copy} setCopy={setCopy} hideHidden={p.hideHidden} />
          ) : (
            <StatsTab copy={copy} setCopy={setCopy} />
          )}
        </div>
        <footer className="filter-dialog-foot">
          <button type="button" className="link" onClick={() => setCopy(clearFilters(p.filters))}>
            Reset all
          </button>
          <span className="filter-count">{count > 0 ? `${count} set` : "No filters set"}</span>
          {invalid ? (
            <span className="filter-invalid" role="alert">
              Check ranges: a minimum is above its maximum
            </span>
          ) : changed ? (
            <span className="filter-changed" role="status">
              Changes not applied
            </span>
          ) : null}
          <span className="lists-gap" />
          <button type="button" className="btn" onClick={p.onClose}>
            Cancel
          </button>
          <button type="button" className="btn btn-primary" disabled={invalid} onClick={apply}>
            Apply
          </button>
        </footer>
      </div>
    </div>
  );
}

type Edit = { copy: PlayerFilters; setCopy(f: PlayerFilters): void };

function Group({ title, children, marked }: { title: string; children: ReactNode; marked?: boolean }) {
  return (
    <fieldset className={marked ? "filter-group filter-group-marked" : "filter-group"}>
      <legend>{title}</legend>
      {children}
    </fieldset>
  );
}

function drop(f: PlayerFilters, ...keys: (keyof PlayerFilters)[]): PlayerFilters {
  const out = { ...f };
  for (const k of keys) delete out[k];
  return out;
}

function setKey<K extends keyof PlayerFilters>(f: PlayerFilters, k: K, v: PlayerFilters[K] | undefined): PlayerFilters {
  if (v === undefined || v === null) return drop(f, k);
  return { ...f, [k]: v };
}

const REGENS: readonly Choice<string>[] = [
  { value: "", label: "All" },
  { value: "only", label: "Regens only" },
  { value: "exclude", label: "No regens" },
];
const FOOT_TIP = "Left or Right is the stronger foot. Both: FM rates each foot Strong or Very Strong.";
const FEET: readonly Choice<string>[] = [
  { value: "", label: "Any", title: FOOT_TIP },
  { value: "left", label: "Left", title: FOOT_TIP },
  { value: "right", label: "Right", title: FOOT_TIP },
  { value: "both", label: "Both", title: FOOT_TIP },
];
const AVAILABILITY: readonly Choice<string>[] = [
  { value: "", label: "Anyone" },
  { value: "fit", label: "Available" },
  { value: "injured", label: "Injured" },
  { value: "suspended", label: "Ban pending" },
];
const CA_CHANGE_MONTHS = [1, 3, 6, 12, 24];
const OUTLOOK_TIP =
  "Quorvane's estimate of where a player 23 or under will be at 24, from potential, age, personality, training and playing time. See the Outlook tab on a player's card.";
const PRE_CONTRACT_NOTE =
  "FM27's rules: a pre-contract opens six months before a deal ends, but only 31 days ahead for an English club buying from another English club (30 in Türkiye; 31 for a foreign club buying from Russia). The buyer is the Recruiting for club, or yours.";

function MainTab(p: Edit & { roles: RoleEntry[]; personalities: string[]; nations: NationCount[]; gameDate: string | null; rule: WonderkidRule; hideAbility: boolean; onYouthIntakes(): void }) {
  const { copy, setCopy } = p;
  const rule = copy.wonderkids ?? p.rule;
  const noDate = !p.gameDate;
  const approach = copy.approach ?? null;
  const currency = display.currency;
  const rate = currency.rate;
  const shownFee = (v: number | null | undefined) => (typeof v === "number" ? Math.round(v * rate) : null);
  const pounds = (v: number | null) => (v === null ? null : toPounds(v));

  function approachBox(k: keyof typeof DEFAULT_APPROACH, on: boolean) {
    if (!approach) return;
    const next = { ...approach, [k]: on };
    setCopy(Object.values(next).some(Boolean) ? { ...copy, approach: next } : drop(copy, "approach"));
  }
  const box = (label: ReactNode, checked: boolean, change: (on: boolean) => void, disabled = false, k?: string) => (
    <label className="check" key={k}>
      <input type="checkbox" checked={checked} disabled={disabled} onChange={(e) => change(e.target.checked)} />
      <span>{label}</span>
    </label>
  );
  const expiry: Choice<number>[] = [
    { value: 0, label: "Any" },
    ...[3, 6, 12].map((m) => ({ value: m, label: `${m} months`, disabled: noDate })),
  ];

  return (
    <div className="filter-columns">
      <div className="filter-column">
        <button
          type="button"
          className="wonderkid-button"
          aria-pressed={!!copy.wonderkids}
          onClick={() => setCopy(copy.wonderkids ? drop(copy, "wonderkids") : { ...copy, wonderkids: { maxAge: p.rule.maxAge, minPa: p.rule.minPa } })}
        >
          <span className="gem" aria-hidden="true">
            ◆
          </span>
          <span className="wonderkid-text">
            <strong>Wonderkids only</strong>
            <small>{`Age ${rule.maxAge} or under, ${wonderkidRuleText(rule, p.hideAbility)}`}</small>
          </span>
          <span className="wonderkid-state">{copy.wonderkids ? "On" : "Off"}</span>
        </button>
        <Group title="Who">
          <GenderControl filters={copy} onChange={setCopy} />
          <div className="field-row">
            <span className="control-label">Regens</span>
            <Segmented label="Regens" value={copy.regens ?? ""} choices={REGENS} onChange={(v) => setCopy(setKey(copy, "regens", (v || undefined) as PlayerFilters["regens"]))} />
          </div>
          <button type="button" className="link" title="Regens aged 16 and under: the latest youth intakes" onClick={p.onYouthIntakes}>
            Show the latest youth intakes
          </button>
          <NationPicker nations={p.nations} filters={copy} onChange={setCopy} />
          <label className="field">
            <span>Personality</span>
            <select value={copy.personality ?? ""} onChange={(e) => setCopy(setKey(copy, "personality", e.target.value || undefined))}>
              <option value="">Any</option>
              {copy.personality && !p.personalities.includes(copy.personality) ? <option value={copy.personality}>{copy.personality}</option> : null}
              {p.personalities.map((l) => (
                <option key={l} value={l}>
                  {l}
                </option>
              ))}
            </select>
          </label>
          <div className="field-row">
            <span className="control-label">Preferred foot</span>
            <Segmented small label="Preferred foot" value={copy.foot ?? ""} choices={FEET} onChange={(v) => setCopy(setKey(copy, "foot", v || undefined))} />
          </div>
        </Group>
        <Group title="Ability">
          <RangeControl label="Age" min={copy.ageMin} max={copy.ageMax} limit={99} start={45} placeholders={["0", "45"]} onChange={(lo, hi) => setCopy(withRange(copy, "ageMin", "ageMax", lo, hi))} />
          {p.hideAbility ? (
            <>
              <StarRangeControl label="Ability" min={copy.caMin} max={copy.caMax} onChange={(lo, hi) => setCopy(withRange(copy, "caMin", "caMax", lo, hi))} />
              <StarRangeControl label="Potential" min={copy.paMin} max={copy.paMax} onChange={(lo, hi) => setCopy(withRange(copy, "paMin", "paMax", lo, hi))} />
            </>
          ) : (
            <>
              <RangeControl label="Current ability" min={copy.caMin} max={copy.caMax} limit={200} placeholders={["0", "200"]} onChange={(lo, hi) => setCopy(withRange(copy, "caMin", "caMax", lo, hi))} />
              <RangeControl label="Potential" min={copy.paMin} max={copy.paMax} limit={200} placeholders={["0", "200"]} onChange={(lo, hi) => setCopy(withRange(copy, "paMin", "paMax", lo, hi))} />
            </>
          )}
          {p.hideAbility ? null : (
            <label className="field field-inline" title={OUTLOOK_TIP}>
              <span>At 24, at least</span>
              <NumberField label="At 24, at least" value={copy.outlookMin} max={200} placeholder="0–200" title={OUTLOOK_TIP} onChange={(v) => setCopy(setKey(copy, "outlookMin", v ?? undefined))} />
            </label>
          )}
          {p.hideAbility ? null : (
            <div className="field-row">
              <label className="field field-inline">
                <span>CA change over</span>
                <select
                  value={copy.caChange ? String(copy.caChange.months) : ""}
                  onChange={(e) => {
                    const months = Number(e.target.value);
                    setCopy(months ? { ...copy, caChange: { months, min: copy.caChange?.min } as NonNullable<PlayerFilters["caChange"]> } : drop(copy, "caChange"));
                  }}
                >
                  <option value="">Off</option>
                  {CA_CHANGE_MONTHS.map((m) => (
                    <option key={m} value={String(m)}>
                      {m === 1 ? "1 month" : `${m} months`}
                    </option>
                  ))}
                </select>
              </label>
              {copy.caChange ? <GainField copy={copy} setCopy={setCopy} /> : null}
            </div>
          )}
        </Group>
      </div>
      <div className="filter-column">
        <Group title="Positions and roles">
          <PositionPicker filters={copy} onChange={setCopy} withClear />
          <RoleControl filters={copy} catalogue={p.roles} hideAbility={p.hideAbility} onChange={setCopy} />
          {copy.role ? <p className="filter-note">Players accomplished in one of the role's positions. Sort by the Role column for the best fits.</p> : null}
        </Group>
      </div>
      <div className="filter-column">
        <Group title="Availability">
          <Segmented label="Availability" value={copy.availability ?? ""} choices={AVAILABILITY} onChange={(v) => setCopy(setKey(copy, "availability", v || undefined))} />
        </Group>
        <Group title="Money">
          <RangeControl
            label={`Value (${currency.symbol || currency.short})`}
            min={shownFee(copy.feeMin)}
            max={shownFee(copy.feeMax)}
            limit={1e12}
            start={0}
            step={50_000}
            onChange={(lo, hi) => setCopy(withRange(copy, "feeMin", "feeMax", pounds(lo), pounds(hi)))}
          />
          {box("Known values only", copy.feeKnownOnly === true, (on) => setCopy({ ...copy, feeKnownOnly: on }))}
          {box("Has a release clause they can trigger", copy.hasRelease === true, (on) => setCopy(setKey(copy, "hasRelease", on || undefined)))}
          <p className="filter-note">A maximum alone keeps unknown values. Free players count as 0. With Recruiting for set, release clauses count when they apply to that club.</p>
        </Group>
        <Group title="Contract">
          {box("Free agents only", copy.freeAgentsOnly === true, (on) => on !== (copy.freeAgentsOnly === true) && setCopy(toggleFreeAgents(copy)))}
          {box("Transfer listed", copy.transferListed === true, (on) => setCopy(setKey(copy, "transferListed", on || undefined)))}
          {box("Loan listed", copy.loanListed === true, (on) => setCopy(setKey(copy, "loanListed", on || undefined)))}
          <div className="field-row">
            <span className="control-label">Expires within</span>
            <Segmented
              label="Expires within"
              value={copy.expiringWithinMonths ?? 0}
              choices={expiry}
              disabled={copy.freeAgentsOnly === true}
              onChange={(m) => setCopy(setKey(copy, "expiringWithinMonths", m || undefined))}
            />
          </div>
          {noDate ? <p className="filter-note">This save has no game date, so expiry windows are unavailable.</p> : null}
          <div className="field-row">
            <span className="control-label">Can approach to sign</span>
            <span className="segmented">
              <button type="button" className="btn btn-small" aria-pressed={!approach} onClick={() => setCopy(drop(copy, "approach"))}>
                Any player
              </button>
              <button
                type="button"
                className="btn btn-small"
                aria-pressed={!!approach}
                onClick={() => setCopy({ ...copy, approach: approach ?? { ...DEFAULT_APPROACH }, freeAgentsOnly: false })}
              >
                Can be approached
              </button>
            </span>
          </div>
          {approach ? (
            <div className="approach-kinds">
              {box(<>Youth contract <span className="soft">(compensation likely)</span></>, approach.youth, (on) => approachBox("youth", on), false, "y")}
              {box(<>Amateur <span className="soft">(free)</span></>, approach.amateur, (on) => approachBox("amateur", on), false, "a")}
              {box(<>Non-contract <span className="soft">(free)</span></>, approach.nonContract, (on) => approachBox("nonContract", on), false, "n")}
              {box("Pre-contract possible now", approach.preContract, (on) => approachBox("preContract", on), noDate, "p")}
            </div>
          ) : null}
          <p className="filter-note">{PRE_CONTRACT_NOTE}</p>
        </Group>
      </div>
    </div>
  );
}

/** "Gained at least": −50..100, blank drops the minimum. */
function GainField({ copy, setCopy }: Edit) {
  const change = copy.caChange!;
  const [text, setText] = useState(typeof change.min === "number" ? String(change.min) : "");
  return (
    <label className="field field-inline">
      <span>Gained at least</span>
      <input
        type="text"
        inputMode="numeric"
        className="number-field"
        placeholder="Any"
        value={text}
        onChange={(e) => {
          setText(e.target.value);
          const t = e.target.value.trim();
          const n = t === "" ? null : Number(t);
          if (n === null) setCopy({ ...copy, caChange: { months: change.months } as NonNullable<PlayerFilters["caChange"]> });
          else if (Number.isFinite(n)) setCopy({ ...copy, caChange: { months: change.months, min: Math.round(Math.min(100, Math.max(-50, n))) } });
        }}
      />
    </label>
  );
}

/** Replaces one limit and moves it to the end; a limit with neither end goes; an empty list drops the key. */
function withLimit(list: readonly RangeRule[] | null | undefined, key: string, min: number | null, max: number | null): RangeRule[] | undefined {
  const rest = (list ?? []).filter((r) => r.key !== key);
  const limit: RangeRule = { key, ...(min !== null ? { min } : {}), ...(max !== null ? { max } : {}) };
  const next: RangeRule[] = min === null && max === null ? rest : [...rest, limit];
  return next.length ? next : undefined;
}

function AttributesTab({ copy, setCopy, hideHidden }: Edit & { hideHidden: boolean }) {
  const groups = playerAttributeGroups({ hideHidden, withPersonality: true });
  const limits = copy.attributes ?? [];
  const first = limits.find((r) => typeof r.min === "number" && typeof r.max === "number" && r.min > r.max);
  const columns = hideHidden
    ? [["Technical"], ["Mental"], ["Physical"], ["Goalkeeping"]]
    : [["Technical"], ["Mental"], ["Physical", "Hidden"], ["Goalkeeping"], ["Personality"]];
  function change(key: string, min: number | null, max: number | null) {
    setCopy(setKey(copy, "attributes", withLimit(copy.attributes, key, min !== null && min > 0 ? min : null, max)));
  }
  return (
    <>
      <p className="filter-note">A minimum, a maximum or both, from 0 to 20. Every limit must hold. Rows with a limit are marked in gold.</p>
      {first ? (
        <p className="filter-invalid" role="alert">
          {`${keyWords(first.key)}: the minimum is above the maximum.`}
        </p>
      ) : null}
      <div className="filter-columns attribute-columns">
        {columns.map((names) => (
          <div className="filter-column" key={names.join()}>
            {names.map((name) => {
              const g = groups.find((x) => x.name === name);
              if (!g) return null;
              return (
                <Group title={name} key={name}>
                  {g.keys.map((k) => {
                    const limit = limits.find((r) => r.key === k);
                    const words = keyWords(k);
                    return (
                      <div className={limit ? "limit-row limit-set" : "limit-row"} key={k}>
                        <span className="limit-name">{words}</span>
                        <NumberField label={`${words} minimum`} value={limit?.min} max={20} start={1} placeholder="–" onChange={(v) => change(k, v, limit?.max ?? null)} />
                        <NumberField label={`${words} maximum`} value={limit?.max} max={20} start={20} placeholder="–" onChange={(v) => change(k, limit?.min ?? null, v)} />
                      </div>
                    );
                  })}
                </Group>
              );
            })}
          </div>
        ))}
      </div>
    </>
  );
}

/** A decimal stat bound: a finite number of at least 0 is kept as typed; anything else is no value. */
function StatField(p: { label: string; value: number | null | undefined; step: number; onChange(v: number | null): void }) {
  const parse = (t: string) => {
    const s = t.trim();
    if (!s) return null;
    const n = Number(s);
    return Number.isFinite(n) && n >= 0 ? n : null;
  };
  const value = typeof p.value === "number" ? p.value : null;
  const [text, setText] = useState(value === null ? "" : String(value));
  useEffect(() => {
    if (parse(text) !== value) setText(value === null ? "" : String(value));
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [value]);
  return (
    <input
      type="number"
      min={0}
      step={p.step}
      className="number-field"
      aria-label={p.label}
      placeholder="–"
      value={text}
      onChange={(e) => {
        setText(e.target.value);
        p.onChange(parse(e.target.value));
      }}
    />
  );
}

const STAT_COLUMNS: readonly StatGroup[][] = [["shooting", "passing"], ["creating"], ["defending"], ["running", "goalkeeping"]];

function StatsTab({ copy, setCopy }: Edit) {
  const top = copy.topPerformers ?? null;
  const [topText, setTopText] = useState(String(top?.top ?? 20));
  const ranges = copy.statRanges ?? [];
  const first = ranges.find((r) => typeof r.min === "number" && typeof r.max === "number" && r.min > r.max);
  const current = top ?? { key: "progressive_passes", top: 20, group: topPerformersGroup(copy.positions), pool: "all" };
  const setTop = (next: Partial<typeof current>) => setCopy({ ...copy, topPerformers: { ...current, ...next } });
  function change(key: string, min: number | null, max: number | null) {
    setCopy(setKey(copy, "statRanges", withLimit(copy.statRanges, key, min, max)));
  }
  const label = (key: string) => STAT_DEFS.find((s) => s.key === key)?.label ?? keyWords(key);
  return (
    <>
      <Group title="Top performers" marked={!!top}>
        <label className="check">
          <input
            type="checkbox"
            checked={!!top}
            onChange={(e) => {
              if (e.target.checked) {
                setTopText(String(current.top));
                setCopy({ ...copy, topPerformers: { ...current } });
              } else setCopy(drop(copy, "topPerformers"));
            }}
          />
          <span> Only the best at one stat this season</span>
        </label>
        <fieldset className="top-line" disabled={!top}>
          <span>Top</span>
          <input
            type="text"
            inputMode="numeric"
            className="number-field"
            aria-label="Top percent"
            value={topText}
            onChange={(e) => {
              setTopText(e.target.value);
              const n = Math.round(Number(e.target.value));
              if (e.target.value.trim() && Number.isFinite(n) && n >= 1 && n <= 50) setTop({ top: n });
            }}
            onBlur={() => setTopText(String(copy.topPerformers?.top ?? current.top))}
          />
          <span>% for</span>
          <select aria-label="Stat" value={current.key} onChange={(e) => setTop({ key: e.target.value })}>
            {STAT_GROUPS.map((g) => (
              <optgroup key={g.key} label={g.label}>
                {STAT_DEFS.filter((s) => s.group === g.key).map((s) => (
                  <option key={s.key} value={s.key}>
                    {s.lowerIsBetter ? `${s.label} (fewest)` : s.label}
                  </option>
                ))}
              </optgroup>
            ))}
          </select>
          <span>among</span>
          <select aria-label="Position group" value={current.group ?? "ST"} onChange={(e) => setTop({ group: e.target.value })}>
            {STAT_POSITION_GROUPS.map((g) => (
              <option key={g.key} value={g.key}>
                {g.label}
              </option>
            ))}
          </select>
          <span>in</span>
          <select aria-label="Leagues" value={current.pool ?? "all"} onChange={(e) => setTop({ pool: e.target.value })}>
            <option value="all">every league</option>
            <option value="topLeagues">the top leagues</option>
          </select>
        </fieldset>
        <p className="filter-note">
          Per 90 minutes this season, counting only players with enough minutes to judge (Quorvane sets the bar from how far the season has gone). A position group is each player's best position.
        </p>
      </Group>
      {first ? (
        <p className="filter-invalid" role="alert">
          {`${label(first.key)}: the minimum is above the maximum.`}
        </p>
      ) : null}
      <p className="filter-note">Or set a range on any stat: per 90 minutes, or a percentage where the stat is one (0 to 100).</p>
      <div className="filter-columns stat-columns">
        {STAT_COLUMNS.map((keys) => (
          <div className="filter-column" key={keys.join()}>
            {keys.map((g) => (
              <Group title={STAT_GROUPS.find((x) => x.key === g)!.label} key={g}>
                {STAT_DEFS.filter((s) => s.group === g).map((s) => {
                  const r = ranges.find((x) => x.key === s.key);
                  const step = PERCENT_STATS.has(s.key) ? 1 : 0.1;
                  return (
                    <div className={r ? "limit-row limit-set" : "limit-row"} key={s.key}>
                      <span className="limit-name">{s.label}</span>
                      <StatField label={`${s.label} minimum`} value={r?.min} step={step} onChange={(v) => change(s.key, v, r?.max ?? null)} />
                      <StatField label={`${s.label} maximum`} value={r?.max} step={step} onChange={(v) => change(s.key, r?.min ?? null, v)} />
                    </div>
                  );
                })}
              </Group>
            ))}
          </div>
        ))}
      </div>
    </>
  );
}
