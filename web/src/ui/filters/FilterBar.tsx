// The filter bar above the Players results: the search read aloud as one
// sentence whose parts are tokens with small editors, the quick toggles, Clear
// filters and the saved-search controls. It owns the filter dialog's opening.
import { useCallback, useEffect, useRef, useState, type KeyboardEvent, type ReactNode } from "react";
import { errorMessage } from "../../client";
import type { PlayerFilters, Sort } from "../../client/types";
import { sortDescription } from "../../lib/columns";
import { loadedSearch, withoutScope } from "../../lib/context";
import { display } from "../../lib/display";
import {
  abilityLead,
  abilityToken,
  ageLead,
  ageToken,
  anchorRight,
  chooseSort,
  clearAbility,
  clearAge,
  clearFamiliarity,
  clearRole,
  familiarityToken,
  filterChips,
  genderLabel,
  positionsLabel,
  roleEntries,
  roleToken,
  sortChoices,
  targetPhrase,
  textToken,
  toggleApproach,
  toggleExpiring,
  toggleFreeAgents,
  toggleRelease,
  toggleTransferListed,
  toggleValueForMoney,
  toggleWonderkids,
  toggleXiFit,
  wonderkidRuleText,
  wonderkidTip,
  type DialogTab,
  type RoleEntry,
  type WonderkidRule,
} from "../../lib/filterbar";
import { filtersEqual } from "../../lib/filters";
import { FAMILIARITY_CHOICES } from "../../lib/positions";
import { clearFilters, effectiveSort, filterCount, filtersInvalid } from "../../lib/search";
import { useFrame } from "../frame/api";
import { setFilters, setSearch, setSort, updateFilters, usePlayers } from "../players/store";
import { GenderControl, NumberField, PositionPicker, RangeControl, RoleControl, StarRangeControl, withRange } from "./controls";
import { FilterDialog } from "./FilterDialog";
import { reloadSaved, selectSaved, useSaved } from "./saved";
import "./filters.css";

type TokenId = string;

interface OpenToken {
  id: TokenId;
  right: boolean;
  live: boolean;
}

export function FilterBar() {
  const api = useFrame();
  const { client, settings, myClub } = api;
  const state = usePlayers();
  const { filters, sort } = state;
  const hideAbility = display.hideAbility;
  const rule: WonderkidRule = { maxAge: settings.wonderkidMaxAge, minPa: settings.wonderkidMinPa };
  const gameDate = api.active?.gameDate ?? null;

  const [catalogue, setCatalogue] = useState<RoleEntry[]>([]);
  useEffect(() => {
    let current = true;
    client.roleCatalogue().then(
      (r) => current && setCatalogue(roleEntries(r)),
      () => current && setCatalogue([]),
    );
    return () => {
      current = false;
    };
  }, [client]);

  // The target club's name for the sentence; the user's own club needs no call.
  const target = filters.targetClubUid ?? null;
  const [clubName, setClubName] = useState<{ uid: string; name: string | null } | null>(null);
  useEffect(() => {
    if (!target || target === myClub?.uid) return;
    let current = true;
    client.clubProfile(target).then(
      (p) => current && setClubName({ uid: target, name: typeof p?.name === "string" ? p.name : null }),
      () => current && setClubName({ uid: target, name: null }),
    );
    return () => {
      current = false;
    };
  }, [client, target, myClub?.uid]);
  const targetName = !target ? null : target === myClub?.uid ? myClub.name || null : clubName?.uid === target ? clubName.name : null;

  const [dialog, setDialog] = useState<{ tab: DialogTab; counter: number } | null>(null);
  const openDialog = (tab: DialogTab) => setDialog((d) => ({ tab, counter: (d?.counter ?? 0) + 1 }));

  // ---- token popovers ----
  const [open, setOpen] = useState<OpenToken | null>(null);
  const [pending, setPending] = useState<PlayerFilters | null>(null);
  const refs = useRef({ open, pending, filters });
  refs.current = { open, pending, filters };
  const bar = useRef<HTMLDivElement>(null);

  const close = useCallback((mode: "apply" | "drop") => {
    const { open: o, pending: copy, filters: applied } = refs.current;
    if (!o) return;
    if (mode === "apply" && copy && !filtersInvalid(copy) && !filtersEqual(copy, applied)) setFilters(copy);
    setOpen(null);
    setPending(null);
    if (mode === "drop") bar.current?.querySelector<HTMLElement>(`[data-token="${o.id}"] > .token`)?.focus();
  }, []);

  useEffect(() => {
    if (!open) return;
    const down = (e: MouseEvent) => {
      const wrap = bar.current?.querySelector(`[data-token="${open.id}"]`);
      if (wrap && !wrap.contains(e.target as Node)) close("apply");
    };
    const key = (e: globalThis.KeyboardEvent) => {
      if (e.key === "Escape") {
        e.preventDefault();
        close("drop");
      }
    };
    document.addEventListener("mousedown", down);
    document.addEventListener("keydown", key);
    return () => {
      document.removeEventListener("mousedown", down);
      document.removeEventListener("keydown", key);
    };
  }, [open, close]);

  function toggleToken(id: TokenId, live: boolean, button: HTMLElement) {
    if (open?.id === id) {
      close("apply");
      return;
    }
    if (open) close("apply");
    setOpen({ id, live, right: anchorRight(button.getBoundingClientRect().left, window.innerWidth) });
    setPending(live ? null : refs.current.filters);
  }

  /** What a popover edits: the applied filters (live) or its pending copy. */
  const copy = open && !open.live && pending ? pending : filters;
  const edit = (f: PlayerFilters) => (open?.live ? setFilters(f) : setPending(f));

  function token(id: TokenId, label: string, p: { live?: boolean; title?: string; body?: () => ReactNode; clearing?: (f: PlayerFilters) => PlayerFilters; done?: boolean }) {
    const isOpen = open?.id === id;
    const current = isOpen ? copy : filters;
    const canClear = p.clearing ? !filtersEqual(current, p.clearing(current)) : false;
    function key(e: KeyboardEvent) {
      if (e.key === "Enter" && !(e.target instanceof HTMLButtonElement) && !(e.target instanceof HTMLSelectElement)) {
        e.preventDefault();
        close("apply");
      }
    }
    return (
      <span className="token-wrap" data-token={id} key={id}>
        <button type="button" className="token" aria-expanded={isOpen} onClick={(e) => toggleToken(id, p.live === true, e.currentTarget)}>
          {label}
        </button>
        {isOpen && p.body ? (
          <div className={open!.right ? "token-popover popover-right" : "token-popover"} role="dialog" aria-label={p.title ?? label} onKeyDown={key}>
            {p.title ? <div className="popover-title">{p.title}</div> : null}
            {p.body()}
            {!open!.live && filtersInvalid(current) ? (
              <p className="popover-invalid" role="alert">
                A minimum is above its maximum
              </p>
            ) : null}
            {p.clearing || p.done ? (
              <div className="popover-foot">
                {p.clearing && canClear ? (
                  <button
                    type="button"
                    className="link"
                    onClick={() => {
                      setFilters(p.clearing!(current));
                      setOpen(null);
                      setPending(null);
                    }}
                  >
                    Clear
                  </button>
                ) : null}
                {p.done ? (
                  <button type="button" className="btn btn-small btn-primary" onClick={() => close("apply")}>
                    Done
                  </button>
                ) : null}
              </div>
            ) : null}
          </div>
        ) : null}
      </span>
    );
  }

  const act = (f: (x: PlayerFilters) => PlayerFilters) => () => {
    updateFilters(f);
    setOpen(null);
    setPending(null);
  };

  const chips = filterChips(filters, hideAbility);
  const roleLabel = roleToken(filters, catalogue, hideAbility);
  const text = textToken(filters);
  const sortLabel = sortDescription(sort, filters, hideAbility);
  const count = filterCount(filters);
  const recruiting = targetPhrase(filters, targetName);

  return (
    <div className="filter-bar" ref={bar}>
      <div className="filter-sentence-row">
        <div className="filter-sentence">
          {token("gender", genderLabel(filters.gender), { live: true, title: "Football", body: () => <GenderControl filters={copy} onChange={edit} /> })}
          {" players at "}
          {token("positions", positionsLabel(filters), {
            live: true,
            title: "Positions",
            clearing: (f) => ({ ...f, positions: [] }),
            body: () => <PositionPicker filters={copy} onChange={edit} />,
          })}
          {filters.positions?.length ? (
            <>
              {", "}
              {token("familiarity", familiarityToken(filters), {
                live: true,
                title: "Familiarity",
                clearing: clearFamiliarity,
                body: () => (
                  <div className="popover-column">
                    {FAMILIARITY_CHOICES.map((c) => (
                      <button
                        key={c.value}
                        type="button"
                        className="btn btn-small"
                        aria-pressed={(copy.positionMinRating ?? 15) === c.value}
                        onClick={() => edit({ ...copy, positionMinRating: c.value })}
                      >
                        {c.label}
                      </button>
                    ))}
                  </div>
                ),
              })}
            </>
          ) : null}
          {roleLabel ? (
            <>
              {", as "}
              {token("role", roleLabel, {
                title: "FM27 role",
                done: true,
                clearing: clearRole,
                body: () => <RoleControl filters={copy} catalogue={catalogue} hideAbility={hideAbility} onChange={edit} />,
              })}
            </>
          ) : null}
          {`, ${ageLead(filters)} `}
          {token("age", ageToken(filters), {
            title: "Age",
            done: true,
            clearing: clearAge,
            body: () => (
              <RangeControl
                label="Age"
                min={copy.ageMin}
                max={copy.ageMax}
                limit={99}
                start={45}
                placeholders={["0", "45"]}
                autoFocus
                onChange={(lo, hi) => edit(withRange(copy, "ageMin", "ageMax", lo, hi))}
              />
            ),
          })}
          {`, ${abilityLead(filters)} `}
          {token("ability", abilityToken(filters, hideAbility), {
            title: "Ability",
            done: true,
            clearing: clearAbility,
            body: () => <AbilityEditor filters={copy} hideAbility={hideAbility} onChange={edit} />,
          })}
          {filters.wonderkids ? (
            <>
              {", "}
              {token("wonderkids", "Wonderkids", {
                title: "Wonderkids",
                body: () => (
                  <>
                    <p className="popover-note">
                      {`Age ${filters.wonderkids!.maxAge} or under with ${wonderkidRuleText(filters.wonderkids!, hideAbility)}. Change the rule in Settings.`}
                    </p>
                    <button type="button" className="btn btn-small" onClick={act((f) => toggleWonderkids(f, rule))}>
                      Remove
                    </button>
                  </>
                ),
              })}
            </>
          ) : null}
          {chips.map((chip) => (
            <span key={chip.key}>
              {", "}
              {token(`chip-${chip.key}`, chip.text, {
                body: () => (
                  <div className="popover-row">
                    <button
                      type="button"
                      className="link"
                      onClick={() => {
                        setOpen(null);
                        openDialog(chip.tab);
                      }}
                    >
                      Change in All filters
                    </button>
                    <button type="button" className="btn btn-small" onClick={act(chip.clear)}>
                      Remove
                    </button>
                  </div>
                ),
              })}
            </span>
          ))}
          {text ? (
            <>
              {", named like "}
              {token("text", text, {
                body: () => (
                  <button
                    type="button"
                    className="btn btn-small"
                    onClick={act((f) => {
                      const out = { ...f };
                      delete out.text;
                      return out;
                    })}
                  >
                    Clear the search
                  </button>
                ),
              })}
            </>
          ) : null}
          {recruiting ? (
            <span className="sentence-target" title="Change this with Recruiting for in the top bar">
              {recruiting}
            </span>
          ) : null}
          {", sorted by "}
          {token("sort", sortLabel, {
            title: "Sort",
            body: () => <SortChoices sort={sort} filters={filters} hideAbility={hideAbility} onSort={(s) => { setSort(s); setOpen(null); }} />,
          })}
        </div>
        <button type="button" className="btn btn-small all-filters" onClick={() => openDialog("main")}>
          {count > 0 ? `All filters (${count})` : "All filters"}
        </button>
      </div>
      <QuickToggles filters={filters} sort={sort} rule={rule} gameDate={gameDate} myClubUid={myClub?.uid ?? null} onTopPerformers={() => openDialog("stats")} />
      {dialog ? (
        <FilterDialog
          key={dialog.counter}
          filters={filters}
          tab={dialog.tab}
          gameDate={gameDate}
          rule={rule}
          hideAbility={hideAbility}
          hideHidden={display.hideHidden}
          onApply={(f) => {
            setFilters(f);
            setDialog(null);
          }}
          onClose={() => setDialog(null)}
        />
      ) : null}
    </div>
  );
}

function AbilityEditor({ filters, hideAbility, onChange }: { filters: PlayerFilters; hideAbility: boolean; onChange(f: PlayerFilters): void }) {
  if (hideAbility) {
    return (
      <>
        <StarRangeControl label="Ability" min={filters.caMin} max={filters.caMax} onChange={(lo, hi) => onChange(withRange(filters, "caMin", "caMax", lo, hi))} />
        <StarRangeControl label="Potential" min={filters.paMin} max={filters.paMax} onChange={(lo, hi) => onChange(withRange(filters, "paMin", "paMax", lo, hi))} />
      </>
    );
  }
  return (
    <>
      <RangeControl
        label="Current ability"
        min={filters.caMin}
        max={filters.caMax}
        limit={200}
        placeholders={["0", "200"]}
        autoFocus
        onChange={(lo, hi) => onChange(withRange(filters, "caMin", "caMax", lo, hi))}
      />
      <RangeControl label="Potential" min={filters.paMin} max={filters.paMax} limit={200} onChange={(lo, hi) => onChange(withRange(filters, "paMin", "paMax", lo, hi))} />
      <label className="field field-inline">
        <span>At 24, at least</span>
        <NumberField label="At 24, at least" value={filters.outlookMin} max={200} placeholder="0–200" onChange={(v) => onChange(withRange(filters, "outlookMin", "outlookMin", null, v))} />
      </label>
    </>
  );
}

function SortChoices(p: { sort: Sort; filters: PlayerFilters; hideAbility: boolean; onSort(s: Sort): void }) {
  return (
    <div className="popover-column sort-choices">
      {sortChoices(p.filters, p.hideAbility).map((c) => {
        const current = p.sort.field === c.field;
        return (
          <button key={c.field} type="button" className="btn btn-small" aria-pressed={current} onClick={() => p.onSort(chooseSort(p.sort, c.field))}>
            {current ? `${c.label} ${p.sort.direction === "asc" ? "↑" : "↓"}` : c.label}
          </button>
        );
      })}
    </div>
  );
}

const VFM_TIP = "This season's output against what each player's league pays for it: bargains first";
const XI_TIP = "Players who would start in the best XI of the club you recruit for, by how much they beat the starter in their best slot";
const APPROACH_TIP = "Players on youth, amateur or non-contract terms, or whose contract is inside its pre-contract window for your club";
const TOP_TIP = "The best this season at one stat, among players in a position: set it in Filters, Stats";

function QuickToggles(p: { filters: PlayerFilters; sort: Sort; rule: WonderkidRule; gameDate: string | null; myClubUid: string | null; onTopPerformers(): void }) {
  const { filters: f, sort } = p;
  const api = useFrame();
  const hideAbility = display.hideAbility;
  const toggle = (label: ReactNode, on: boolean, run: () => void, o: { title?: string; disabled?: boolean; key: string }) => (
    <button key={o.key} type="button" className="btn btn-small quick-toggle" aria-pressed={on} title={o.title} disabled={o.disabled} onClick={run}>
      {label}
    </button>
  );
  const both = (r: { filters: PlayerFilters; sort: Sort } | null) => {
    if (r) setSearch({ filters: r.filters, sort: r.sort, context: null });
  };
  const count = filterCount(f);
  return (
    <div className="quick-toggles">
      {toggle(
        <>
          <span aria-hidden="true">◆ </span>Wonderkids
        </>,
        !!f.wonderkids,
        () => updateFilters((x) => toggleWonderkids(x, p.rule)),
        { key: "wk", title: wonderkidTip(p.rule, hideAbility) },
      )}
      {toggle("Free agents", !!f.freeAgentsOnly, () => updateFilters(toggleFreeAgents), { key: "fa" })}
      {toggle("Expiring within 6 months", f.expiringWithinMonths === 6, () => updateFilters(toggleExpiring), {
        key: "exp",
        disabled: !p.gameDate || !!f.freeAgentsOnly,
      })}
      {toggle("Can approach to sign", !!f.approach, () => updateFilters(toggleApproach), { key: "ap", title: APPROACH_TIP })}
      {toggle("Release clause", !!f.hasRelease, () => updateFilters(toggleRelease), { key: "rc", title: "Has a release clause they can trigger" })}
      {toggle("Transfer listed", !!f.transferListed, () => updateFilters(toggleTransferListed), { key: "tl" })}
      {toggle("Value for money", !!f.valueForMoney, () => both(toggleValueForMoney(f, sort)), { key: "vfm", title: VFM_TIP })}
      {toggle("Best for my XI", !!f.xiFit, () => both(toggleXiFit(f, sort, p.myClubUid)), {
        key: "xi",
        title: XI_TIP,
        disabled: !f.xiFit && !f.targetClubUid && !p.myClubUid,
      })}
      {toggle(
        "Top performers",
        !!f.topPerformers,
        () => {
          if (f.topPerformers) {
            updateFilters((x) => {
              const out = { ...x };
              delete out.topPerformers;
              return out;
            });
          } else p.onTopPerformers();
        },
        { key: "tp", title: TOP_TIP },
      )}
      {count > 0 ? (
        <button type="button" className="link clear-filters" onClick={() => setFilters(clearFilters(f))}>
          Clear filters
        </button>
      ) : null}
      <span className="toggles-gap" />
      <SavedSearchControls client={api.client} />
    </div>
  );
}

function SavedSearchControls({ client }: { client: ReturnType<typeof useFrame>["client"] }) {
  const api = useFrame();
  const saved = useSaved();
  const { filters, sort } = usePlayers();
  const careerId = api.active?.careerId ?? null;
  useEffect(() => {
    void reloadSaved(client);
  }, [client, careerId]);

  // The select falls back as soon as the applied filters leave the chosen search's.
  const chosen = saved.list.find((s) => s.id === saved.selected) ?? null;
  const holds = chosen ? filtersEqual(loadedSearch(chosen, display.defaultSort).filters, withoutScope(filters)) : false;
  useEffect(() => {
    if (chosen && !holds) selectSaved(null);
  }, [chosen, holds]);

  function load(id: string) {
    const s = saved.list.find((x) => x.id === id);
    if (!s) {
      selectSaved(null);
      return;
    }
    const next = loadedSearch(s, display.defaultSort);
    selectSaved(s.id);
    setSearch({ ...next, context: { kind: "saved", id: s.id, name: s.name, filters: next.filters } });
  }

  async function save() {
    const name = await api.dialogs.prompt({
      title: "Save search",
      label: "Search name",
      message: "Saves the filters and sort so you can run them again.",
      maxLength: 80,
    });
    if (!name) return;
    try {
      const id = await client.saveSearch(name, { filters: withoutScope(filters), sort: usedSort(sort, filters) });
      await reloadSaved(client, typeof id === "string" ? id : null);
    } catch (err) {
      api.setTopError(errorMessage(err, "The search could not be saved"));
    }
  }

  async function remove() {
    if (!chosen) return;
    const ok = await api.dialogs.confirm({
      title: `Delete “${chosen.name}”?`,
      message: "The saved search is removed. Your current filters stay as they are.",
      confirmLabel: "Delete",
      danger: true,
    });
    if (!ok) return;
    try {
      await client.deleteSavedSearch(chosen.id);
    } catch (err) {
      api.setTopError(errorMessage(err, "The saved search could not be deleted"));
      return;
    }
    selectSaved(null);
    await reloadSaved(client);
  }

  const shown = chosen && holds ? chosen.id : "";
  return (
    <span className="saved-searches">
      <select aria-label="Saved searches" value={shown} onChange={(e) => (e.target.value ? load(e.target.value) : selectSaved(null))}>
        <option value="">{saved.list.length ? "Saved searches" : "No saved searches"}</option>
        {saved.list.map((s) => (
          <option key={s.id} value={s.id}>
            {s.name}
          </option>
        ))}
      </select>
      <button type="button" className="btn btn-small" title="Save these filters and the sort as a search" onClick={() => void save()}>
        Save search
      </button>
      {shown ? (
        <button type="button" className="btn btn-small btn-icon" aria-label="Delete this saved search" title="Delete this saved search" onClick={() => void remove()}>
          ✕
        </button>
      ) : null}
    </span>
  );
}

/** The sort a saved search keeps: the one in use, without the request-time stars flag. */
export function usedSort(sort: Sort, filters: PlayerFilters): Sort {
  const s = effectiveSort(sort, filters, display.defaultSort);
  return { field: s.field, direction: s.direction, attribute: s.attribute ?? null, paOriginal: s.paOriginal === true };
}
