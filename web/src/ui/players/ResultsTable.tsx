// The results table: turns the search into query_players pages of 200 for the
// shared virtual grid, sorts from its headings, and moves the selection with
// the keyboard. Re-created by its owner when the active snapshot changes.
import { useEffect, useRef, type KeyboardEvent, type ReactNode } from "react";
import type { CommandClient } from "../../client";
import type { PlayerFilters, PlayerQuery, PlayerRow, Sort } from "../../client/types";
import { gridTemplate, headingActive, headingClick, layoutColumns, shownAttributes, sortInUse, type Column } from "../../lib/columns";
import { display } from "../../lib/display";
import { WAGE_PERIODS } from "../../lib/money";
import { PAGE_SIZE } from "../../lib/rows";
import { scoutingQuery } from "../../lib/scouting";
import { Cell, type CellContext } from "./cells";
import { usePagedRows, VirtualGrid } from "../shared/VirtualGrid";

export interface ColumnSettings {
  hiddenColumns: readonly string[];
  attributeColumns: readonly string[];
  statColumns: readonly string[];
}

export interface ResultsTableProps {
  client: CommandClient;
  /** The effective filters, the scope included. */
  filters: PlayerFilters;
  /** The effective sort. */
  sort: Sort;
  onSort(sort: Sort): void;
  columns: ColumnSettings;
  refresh: number;
  selected: string | null;
  onSelect(uid: string | null): void;
  onOpen(uid: string): void;
  onRowMenu(uid: string, x: number, y: number, row?: PlayerRow): void;
  onFavourite(row: PlayerRow): void;
  onTotal?(total: number | null): void;
  onLoaded?(uids: string[]): void;
  /** The squad list of My squad: a Team column. */
  squad?: boolean;
  /** Shown in the head beside the count. */
  note?: ReactNode;
}

function sentSort(s: Sort): Sort {
  return { field: s.field, direction: s.direction, attribute: s.attribute ?? null, paOriginal: s.paOriginal === true, stars: false };
}

export function ResultsTable(p: ResultsTableProps) {
  const hideAbility = display.hideAbility;
  const hideHidden = display.hideHidden;
  const attributes = shownAttributes(p.columns.attributeColumns, hideHidden);
  const stats = [...p.columns.statColumns];
  const sort = sortInUse(p.sort, attributes, stats, hideAbility);
  const query: PlayerQuery = scoutingQuery(
    { filters: p.filters, sort: sentSort(sort), offset: 0, limit: PAGE_SIZE, attributes, stats },
    { hideAbility, hideHidden },
  );
  const requestKey = JSON.stringify(query);
  const columns = layoutColumns({
    filters: p.filters,
    hiddenColumns: p.columns.hiddenColumns,
    attributeColumns: p.columns.attributeColumns,
    statColumns: stats,
    hideAbility,
    hideHidden,
    wageSuffix: WAGE_PERIODS[display.wagePeriod].suffix,
    squad: p.squad,
  });
  const { template, minWidth } = gridTemplate(columns);

  const queryRef = useRef(query);
  queryRef.current = query;
  const props = useRef(p);
  props.current = p;
  const grid = usePagedRows<PlayerRow>({
    requestKey,
    load: (page, generation) =>
      props.current.client.queryPlayers({ ...queryRef.current, offset: page * PAGE_SIZE, limit: PAGE_SIZE }, generation),
    failure: "The players could not be loaded",
    refresh: p.refresh,
  });
  const total = grid.total;
  const loadedRows = grid.loaded;

  // Report the loaded uids after every scroll or load.
  const uidsKey = loadedRows.map((r) => r.row.uid).join("\n");
  useEffect(() => {
    props.current.onLoaded?.(uidsKey ? uidsKey.split("\n") : []);
  }, [uidsKey]);
  useEffect(() => {
    props.current.onTotal?.(total);
  }, [total]);

  function menuAtRow(uid: string) {
    const el = grid.body.current?.querySelector<HTMLElement>(`[data-uid="${CSS.escape(uid)}"]`);
    const r = el?.getBoundingClientRect();
    const row = loadedRows.find((l) => l.row.uid === uid)?.row;
    if (r && r.bottom > 0 && r.top < window.innerHeight) p.onRowMenu(uid, r.left + 40, r.bottom, row);
    else p.onRowMenu(uid, 200, 200, row);
  }

  function onKey(e: KeyboardEvent<HTMLDivElement>) {
    if (e.key === "ArrowDown" || e.key === "ArrowUp") {
      e.preventDefault();
      if (!loadedRows.length) return;
      const at = loadedRows.findIndex((r) => r.row.uid === p.selected);
      const next =
        at < 0 ? 0 : e.key === "ArrowDown" ? Math.min(loadedRows.length - 1, at + 1) : Math.max(0, at - 1);
      const target = loadedRows[next]!;
      p.onSelect(target.row.uid);
      grid.scrollToIndex(target.index);
    } else if (e.key === "Enter") {
      if (p.selected) {
        e.preventDefault();
        p.onOpen(p.selected);
      }
    } else if (e.key === "ContextMenu" || (e.key === "F10" && e.shiftKey)) {
      if (p.selected) {
        e.preventDefault();
        menuAtRow(p.selected);
      }
    }
  }

  const ctx: CellContext = {
    targetClubUid: p.filters.targetClubUid ?? null,
    reachablePa: sort.field === "pa" && sort.paOriginal !== true,
    onFavourite: p.onFavourite,
  };
  const paNote = sort.field === "pa" && !hideAbility;

  function renderRow(row: PlayerRow, i: number, style: { transform: string; gridTemplateColumns: string }) {
    const selected = row.uid === p.selected;
    return (
      <div
        key={`${i}:${row.uid}`}
        className={selected ? "grid-row selected" : i % 2 ? "grid-row alt" : "grid-row"}
        role="row"
        aria-rowindex={i + 2}
        aria-selected={selected}
        data-uid={row.uid}
        style={style}
        onClick={(e) => {
          // Only the main button opens the card; a right click is the row menu's.
          if (e.button === 0) p.onOpen(row.uid);
        }}
        onContextMenu={(e) => {
          e.preventDefault();
          p.onRowMenu(row.uid, e.clientX, e.clientY, row);
        }}
      >
        {columns.map((c) => (
          <span key={c.key} className={`grid-cell cell-${c.key.replace(":", "-")}`} role="gridcell">
            <Cell column={c} row={row} ctx={ctx} />
          </span>
        ))}
      </div>
    );
  }

  return (
    <div className="results">
      <div className="results-head">
        <span className="results-count" role="status" aria-live="polite">
          {total === null ? "Searching…" : `${total.toLocaleString("en-GB")} ${total === 1 ? "player" : "players"}`}
        </span>
        {grid.error ? (
          <span className="results-error" role="alert">
            {grid.error}
          </span>
        ) : null}
        {paNote ? <PaNote sort={p.sort} onSort={p.onSort} /> : null}
        {p.note}
      </div>
      <VirtualGrid
        rows={grid}
        label="Players"
        template={template}
        minWidth={minWidth}
        headings={columns.map((c) => (
          <Heading key={c.key} column={c} sort={sort} onSort={(next) => p.onSort(next)} />
        ))}
        loading="Searching players…"
        empty="No players match these filters."
        renderRow={renderRow}
        onKeyDown={onKey}
      />
    </div>
  );
}

function Heading({ column: c, sort, onSort }: { column: Column; sort: Sort; onSort(s: Sort): void }) {
  const active = headingActive(sort, c);
  const ariaSort = active ? (sort.direction === "asc" ? "ascending" : "descending") : c.sort ? "none" : undefined;
  return (
    <span className={`grid-heading cell-${c.key.replace(":", "-")}`} role="columnheader" aria-sort={ariaSort} title={c.tooltip}>
      {c.sort ? (
        <button type="button" className={active ? "heading-button active" : "heading-button"} onClick={() => onSort(headingClick(sort, c))}>
          {c.label}
          {active ? <span aria-hidden="true">{sort.direction === "asc" ? " ▲" : " ▼"}</span> : null}
        </button>
      ) : c.key === "star" ? (
        <span className="visually-hidden">Favourite</span>
      ) : (
        c.label
      )}
    </span>
  );
}

function PaNote({ sort, onSort }: { sort: Sort; onSort(s: Sort): void }) {
  return (
    <span className="pa-note">
      <b>*</b> Can no longer reach their potential: FM stops developing outfield players at 27 and goalkeepers at 29. PA shows{" "}
      <select
        aria-label="PA shows"
        value={sort.paOriginal === true ? "original" : "reach"}
        onChange={(e) => onSort({ ...sort, paOriginal: e.target.value === "original" })}
      >
        <option value="reach">what they can still reach</option>
        <option value="original">original potential</option>
      </select>
      .
    </span>
  );
}
