// The results table: turns the search into query_players pages of 200 for the
// shared virtual grid, sorts from its headings, and moves the selection with
// the keyboard. Re-created by its owner when the active snapshot changes.
import { memo, useEffect, useRef, type KeyboardEvent, type ReactNode } from "react";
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

  // The row handlers read the latest props when called, so that a drawn row
  // needs drawing again only when its own inputs change.
  const handlers = useRef<RowHandlers | null>(null);
  handlers.current ??= {
    open: (uid) => props.current.onOpen(uid),
    menu: (uid, x, y, row) => props.current.onRowMenu(uid, x, y, row),
    favourite: (row) => props.current.onFavourite(row),
  };
  const paNote = sort.field === "pa" && !hideAbility;
  const rowLook: RowLook = {
    columns,
    columnsKey: JSON.stringify(columns),
    displayKey: JSON.stringify(display),
    targetClubUid: p.filters.targetClubUid ?? null,
    reachablePa: sort.field === "pa" && sort.paOriginal !== true,
  };

  function renderRow(row: PlayerRow, i: number, style: { transform: string; gridTemplateColumns: string }, hidden?: boolean) {
    // Keyed by place: a new page or order draws into the elements already there.
    return (
      <PlayerGridRow
        key={i}
        row={row}
        index={i}
        hidden={hidden === true}
        selected={row.uid === p.selected}
        transform={style.transform}
        template={style.gridTemplateColumns}
        look={rowLook}
        handlers={handlers.current!}
      />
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
        keepRowsWhileSearching
        onKeyDown={onKey}
      />
    </div>
  );
}

interface RowHandlers {
  open(uid: string): void;
  menu(uid: string, x: number, y: number, row?: PlayerRow): void;
  favourite(row: PlayerRow): void;
}

/** What every row's cells are drawn from besides the row itself. */
interface RowLook {
  columns: Column[];
  /** The columns and the display settings in text, compared in place of the objects. */
  columnsKey: string;
  displayKey: string;
  targetClubUid: string | null;
  reachablePa: boolean;
}

interface GridRowProps {
  row: PlayerRow;
  index: number;
  /** Kept out of sight while a new request runs: no uid, no row index, no clicks. */
  hidden: boolean;
  selected: boolean;
  transform: string;
  template: string;
  look: RowLook;
  handlers: RowHandlers;
}

function sameRow(a: GridRowProps, b: GridRowProps): boolean {
  return (
    a.row === b.row &&
    a.index === b.index &&
    a.hidden === b.hidden &&
    a.selected === b.selected &&
    a.transform === b.transform &&
    a.template === b.template &&
    a.handlers === b.handlers &&
    a.look.columnsKey === b.look.columnsKey &&
    a.look.displayKey === b.look.displayKey &&
    a.look.targetClubUid === b.look.targetClubUid &&
    a.look.reachablePa === b.look.reachablePa
  );
}

// One drawn row; drawn again only when its row, place, selection or look
// changes, so a parent's update or a scroll leaves the rows already shown.
const PlayerGridRow = memo(function PlayerGridRow({ row, index: i, hidden, selected, transform, template, look, handlers }: GridRowProps) {
  const ctx: CellContext = { targetClubUid: look.targetClubUid, reachablePa: look.reachablePa, onFavourite: handlers.favourite };
  return (
    <div
      className={selected ? "grid-row selected" : i % 2 ? "grid-row alt" : "grid-row"}
      role="row"
      aria-rowindex={hidden ? undefined : i + 2}
      aria-selected={selected}
      data-uid={hidden ? undefined : row.uid}
      style={{ transform, gridTemplateColumns: template }}
      onClick={(e) => {
        // Only the main button opens the card; a right click is the row menu's.
        if (e.button === 0 && !hidden) handlers.open(row.uid);
      }}
      onContextMenu={(e) => {
        e.preventDefault();
        if (!hidden) handlers.menu(row.uid, e.clientX, e.clientY, row);
      }}
    >
      {look.columns.map((c) => (
        <span key={c.key} className={`grid-cell cell-${c.key.replace(":", "-")}`} role="gridcell">
          <Cell column={c} row={row} ctx={ctx} />
        </span>
      ))}
    </div>
  );
}, sameRow);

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
