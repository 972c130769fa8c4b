// The results table: turns the search into query_players pages of 200 with a
// generation number, draws only the rows in view (and 20 each side) in a box
// as tall as every row, sorts from its headings, and moves the selection with
// the keyboard. Re-created by its owner when the active snapshot changes.
import { useCallback, useEffect, useLayoutEffect, useReducer, useRef, useState, type KeyboardEvent, type ReactNode } from "react";
import { errorMessage, type CommandClient } from "../../client";
import type { PlayerFilters, PlayerQuery, PlayerRow, Sort } from "../../client/types";
import { gridTemplate, headingActive, headingClick, layoutColumns, shownAttributes, sortInUse, type Column } from "../../lib/columns";
import { display } from "../../lib/display";
import { WAGE_PERIODS } from "../../lib/money";
import { PAGE_SIZE, pagesToFetch, renderedRange, ROW_HEIGHT } from "../../lib/rows";
import { scoutingQuery } from "../../lib/scouting";
import { Cell, type CellContext } from "./cells";
import { ListLoader } from "./ListLoader";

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

interface Fetching {
  generation: number;
  pages: Map<number, PlayerRow[]>;
  /** Page → the generation it was asked with. */
  inFlight: Map<number, number>;
  total: number | null;
  error: string | null;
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

  const [, redraw] = useReducer((n: number) => n + 1, 0);
  const f = useRef<Fetching>({ generation: 0, pages: new Map(), inFlight: new Map(), total: null, error: null });
  const queryRef = useRef(query);
  queryRef.current = query;
  const props = useRef(p);
  props.current = p;
  const body = useRef<HTMLDivElement>(null);
  const head = useRef<HTMLDivElement>(null);
  const [view, setView] = useState({ top: 0, height: 0 });
  const [headHeight, setHeadHeight] = useState(0);

  const fetchPage = useCallback((page: number) => {
    const s = f.current;
    if (s.inFlight.has(page)) return;
    const g = s.generation;
    s.inFlight.set(page, g);
    props.current.client
      .queryPlayers({ ...queryRef.current, offset: page * PAGE_SIZE, limit: PAGE_SIZE }, g)
      .then(
        (reply) => {
          if (g !== f.current.generation || reply?.generation !== g) return;
          const rows = Array.isArray(reply.page?.rows) ? reply.page.rows : [];
          s.total = typeof reply.page?.total === "number" ? reply.page.total : rows.length;
          s.pages.set(page, rows);
          s.error = null;
        },
        (err) => {
          if (g === f.current.generation) s.error = errorMessage(err, "The players could not be loaded");
        },
      )
      .finally(() => {
        if (s.inFlight.get(page) === g) s.inFlight.delete(page);
        if (g === f.current.generation) redraw();
      });
  }, []);

  // A new request: fresh pages from the top. Keyed by the request, so running
  // the effect again for the same one (as strict mode does) asks nothing twice.
  const fetchedKey = useRef<string | null>(null);
  useLayoutEffect(() => {
    if (fetchedKey.current === requestKey) return;
    fetchedKey.current = requestKey;
    const s = f.current;
    f.current = { generation: s.generation + 1, pages: new Map(), inFlight: new Map(), total: null, error: null };
    if (body.current) body.current.scrollTop = 0;
    setView((v) => ({ ...v, top: 0 }));
    redraw();
    fetchPage(0);
  }, [requestKey, fetchPage]);

  // A refresh keeps the rows on screen and fetches every loaded page again.
  const firstRefresh = useRef(p.refresh);
  useEffect(() => {
    if (firstRefresh.current === p.refresh) return;
    firstRefresh.current = p.refresh;
    const s = f.current;
    s.generation += 1;
    s.inFlight = new Map();
    const loaded = [...s.pages.keys()].sort((a, b) => a - b);
    for (const page of loaded.length ? loaded : [0]) fetchPage(page);
  }, [p.refresh, fetchPage]);

  useLayoutEffect(() => {
    const el = body.current;
    if (!el) return;
    const measure = () => {
      setView({ top: el.scrollTop, height: el.clientHeight });
      setHeadHeight(head.current?.offsetHeight ?? 0);
    };
    measure();
    const ro = new ResizeObserver(measure);
    ro.observe(el);
    if (head.current) ro.observe(head.current);
    return () => ro.disconnect();
  }, []);

  const s = f.current;
  const total = s.total;
  const range = total === null ? null : renderedRange(view.top, Math.max(0, view.height - headHeight), total);

  // Fetch what comes into view; report the loaded uids after every scroll or load.
  const first = range?.first ?? -1;
  const last = range?.last ?? -1;
  useEffect(() => {
    if (first < 0) return;
    const cur = f.current;
    for (const page of pagesToFetch(first, last, (x) => cur.pages.has(x), (x) => cur.inFlight.has(x))) fetchPage(page);
  }, [first, last, fetchPage, s.generation]);

  const loadedRows = [...s.pages.entries()]
    .sort((a, b) => a[0] - b[0])
    .flatMap(([page, rows]) => rows.map((row, i) => ({ row, index: page * PAGE_SIZE + i })));
  const uidsKey = loadedRows.map((r) => r.row.uid).join("\n");
  useEffect(() => {
    props.current.onLoaded?.(uidsKey ? uidsKey.split("\n") : []);
  }, [uidsKey]);
  useEffect(() => {
    props.current.onTotal?.(total);
  }, [total]);

  function rowAt(i: number): PlayerRow | null {
    return s.pages.get(Math.floor(i / PAGE_SIZE))?.[i % PAGE_SIZE] ?? null;
  }

  // The heading row stays at the top of the scroller and covers what lies under it.
  function scrollToIndex(i: number) {
    const el = body.current;
    if (!el) return;
    const top = i * ROW_HEIGHT;
    const rowsHeight = el.clientHeight - headHeight;
    if (top < el.scrollTop) el.scrollTop = top;
    else if (top + ROW_HEIGHT > el.scrollTop + rowsHeight) el.scrollTop = top + ROW_HEIGHT - rowsHeight;
  }

  function menuAtRow(uid: string) {
    const el = body.current?.querySelector<HTMLElement>(`[data-uid="${CSS.escape(uid)}"]`);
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
      scrollToIndex(target.index);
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

  const rows: ReactNode[] = [];
  if (range) {
    for (let i = range.first; i <= range.last; i++) {
      const row = rowAt(i);
      const style = { transform: `translateY(${i * ROW_HEIGHT}px)`, gridTemplateColumns: template };
      if (!row) {
        rows.push(
          <div key={`loading-${i}`} className="grid-row loading" role="row" aria-rowindex={i + 2} style={style}>
            <span className="grid-cell value-muted" role="gridcell">
              Loading…
            </span>
          </div>,
        );
        continue;
      }
      const selected = row.uid === p.selected;
      rows.push(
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
        </div>,
      );
    }
  }

  return (
    <div className="results">
      <div className="results-head">
        <span className="results-count" role="status" aria-live="polite">
          {total === null ? "Searching…" : `${total.toLocaleString("en-GB")} ${total === 1 ? "player" : "players"}`}
        </span>
        {s.error ? (
          <span className="results-error" role="alert">
            {s.error}
          </span>
        ) : null}
        {paNote ? <PaNote sort={p.sort} onSort={p.onSort} /> : null}
        {p.note}
      </div>
      <div className="results-scroll">
        {/* One scroller for both directions, so that both scroll bars stay at the window's edges. */}
        <div
          ref={body}
          className="grid-body"
          tabIndex={0}
          onKeyDown={onKey}
          onScroll={(e) => {
            const el = e.currentTarget;
            setView({ top: el.scrollTop, height: el.clientHeight });
          }}
        >
          <div
            className="results-grid"
            role="grid"
            aria-label="Players"
            aria-rowcount={total === null ? -1 : total + 1}
            style={{ minWidth }}
          >
            <div ref={head} className="grid-head" role="row" aria-rowindex={1} style={{ gridTemplateColumns: template }}>
              {columns.map((c) => (
                <Heading key={c.key} column={c} sort={sort} onSort={(next) => p.onSort(next)} />
              ))}
            </div>
            {total === null ? (
              <ListLoader label="Searching players…" />
            ) : total === 0 ? (
              <p className="results-empty">No players match these filters.</p>
            ) : (
              <div className="grid-box" style={{ height: total * ROW_HEIGHT }}>
                {rows}
              </div>
            )}
          </div>
        </div>
      </div>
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
