// The "Columns" menu: basic columns, attribute groups and season stats. Every
// change is saved at once as the whole settings record; a sort on a column
// that goes falls back to the given sort.
import { useCallback, useRef, useState } from "react";
import type { Sort, UiSettings } from "../../client/types";
import { PLAYER_ATTRIBUTE_GROUPS } from "../../lib/attributes";
import { CHOOSER_LABELS, columnsCount, inOrder, sortAfterColumns } from "../../lib/columns";
import { BASIC_COLUMNS } from "../../lib/filters";
import { STAT_DEFS, STAT_GROUPS } from "../../lib/stats";
import { keyWords } from "../../lib/words";
import { useFrame } from "../frame/api";
import { useClosingPopover } from "./popover";

const ATTRIBUTE_ORDER = PLAYER_ATTRIBUTE_GROUPS.flatMap((g) => g.keys);
const STAT_ORDER = STAT_DEFS.map((s) => s.key);

interface Props {
  sort: Sort;
  onSort(sort: Sort): void;
  /** Where a sort on a removed column goes. */
  fallbackSort: Sort;
  /** Offer season stats. */
  withStats?: boolean;
}

export function ColumnChooser({ sort, onSort, fallbackSort, withStats = true }: Props) {
  const api = useFrame();
  const [open, setOpen] = useState(false);
  const box = useRef<HTMLDivElement>(null);
  const s = api.settings;
  const hidden = new Set(s.hiddenColumns ?? []);
  const attrs = new Set(s.attributeColumns ?? []);
  const stats = new Set(s.statColumns ?? []);
  const count = columnsCount(s);

  useClosingPopover(open, box, useCallback(() => setOpen(false), []));

  function save(change: Partial<UiSettings>) {
    const next: UiSettings = { ...api.settings, ...change };
    const fallback = sortAfterColumns(sort, next.attributeColumns ?? [], next.statColumns ?? [], fallbackSort);
    if (fallback !== sort) onSort(fallback);
    void api.changeSettings(next);
  }
  const setHidden = (keys: Iterable<string>) => save({ hiddenColumns: inOrder(keys, BASIC_COLUMNS) });
  const setAttrs = (keys: Iterable<string>) => save({ attributeColumns: inOrder(keys, ATTRIBUTE_ORDER) });
  const setStats = (keys: Iterable<string>) => save({ statColumns: inOrder(keys, STAT_ORDER) });
  const toggled = (set: Set<string>, key: string, on: boolean) => {
    const out = new Set(set);
    if (on) out.add(key);
    else out.delete(key);
    return out;
  };

  return (
    <div className="chooser" ref={box}>
      <button
        type="button"
        className="btn btn-small"
        aria-expanded={open}
        title="Choose the columns in the player list, attributes included"
        onClick={() => setOpen((o) => !o)}
      >
        Columns{count === null ? "" : ` (${count})`}
      </button>
      {open ? (
        <div className="chooser-popover" role="dialog" aria-label="Columns shown">
          <h3>Columns shown</h3>
          <p className="chooser-lead">Ticked attributes show as columns; click a column's heading to sort by it.</p>
          <fieldset className="chooser-group">
            <legend>Basic columns</legend>
            <div className="chooser-boxes">
              {BASIC_COLUMNS.map((k) => (
                <label key={k}>
                  <input type="checkbox" checked={!hidden.has(k)} onChange={(e) => setHidden(toggled(hidden, k, !e.target.checked))} />
                  {CHOOSER_LABELS[k]}
                </label>
              ))}
            </div>
          </fieldset>
          {PLAYER_ATTRIBUTE_GROUPS.map((g) => {
            const ticked = g.keys.filter((k) => attrs.has(k)).length;
            return (
              <fieldset key={g.name} className="chooser-group">
                <legend>{g.name}</legend>
                <span className="chooser-all">
                  <button type="button" className="link" disabled={ticked === g.keys.length} onClick={() => setAttrs([...attrs, ...g.keys])}>
                    All
                  </button>
                  <button
                    type="button"
                    className="link"
                    disabled={ticked === 0}
                    onClick={() => setAttrs([...attrs].filter((k) => !g.keys.includes(k)))}
                  >
                    None
                  </button>
                </span>
                <div className="chooser-boxes">
                  {g.keys.map((k) => (
                    <label key={k}>
                      <input type="checkbox" checked={attrs.has(k)} onChange={(e) => setAttrs(toggled(attrs, k, e.target.checked))} />
                      {keyWords(k)}
                    </label>
                  ))}
                </div>
              </fieldset>
            );
          })}
          {withStats ? (
            <>
              <p className="chooser-lead">Season stats, per 90 minutes. Each value has its percentile among players in the same position.</p>
              {STAT_GROUPS.map((g) => (
                <fieldset key={g.key} className="chooser-group">
                  <legend>{g.label}</legend>
                  <div className="chooser-boxes">
                    {STAT_DEFS.filter((d) => d.group === g.key).map((d) => (
                      <label key={d.key}>
                        <input type="checkbox" checked={stats.has(d.key)} onChange={(e) => setStats(toggled(stats, d.key, e.target.checked))} />
                        {d.label}
                      </label>
                    ))}
                  </div>
                </fieldset>
              ))}
            </>
          ) : null}
          <div className="chooser-footer">
            <button type="button" className="btn btn-small" disabled={hidden.size === 0} onClick={() => setHidden([])}>
              Show all basic columns
            </button>
            <button type="button" className="btn btn-small" disabled={attrs.size === 0} onClick={() => setAttrs([])}>
              Clear attributes
            </button>
            {withStats ? (
              <button type="button" className="btn btn-small" disabled={stats.size === 0} onClick={() => setStats([])}>
                Clear stats
              </button>
            ) : null}
            <button type="button" className="btn btn-small btn-primary" onClick={() => setOpen(false)}>
              Done
            </button>
          </div>
        </div>
      ) : null}
    </div>
  );
}
