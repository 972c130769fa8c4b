// The fixed-row virtual grid that the paged tables share: pages of 200 fetched
// with a generation number (a reply of an older generation changes nothing),
// rows of 34 pixels drawn only in view and 20 each side, placed by translation
// in a box as tall as every row, under a heading row that sticks to the top.
import { useCallback, useEffect, useLayoutEffect, useReducer, useRef, useState, type KeyboardEvent, type ReactNode, type RefObject } from "react";
import { flushSync } from "react-dom";
import { errorMessage } from "../../client";
import { PAGE_SIZE, pagesToFetch, renderedRange, ROW_HEIGHT } from "../../lib/rows";
import { ListLoader } from "../players/ListLoader";

export interface PageReply<R> {
  generation?: number;
  page?: { rows?: R[] | null; total?: number | null } | null;
}

export interface PagedRowsOptions<R> {
  /** The request in text: a new key drops every page and starts from the top. */
  requestKey: string;
  /** Asks for one page; read at call time, so it may close over the latest request. */
  load(page: number, generation: number): Promise<PageReply<R> | null | undefined>;
  /** The error text when a failure carries none. */
  failure: string;
  /** A change fetches every loaded page again and keeps the rows on screen meanwhile. */
  refresh?: number;
}

interface Fetching<R> {
  generation: number;
  pages: Map<number, R[]>;
  /** Page → the generation it was asked with. */
  inFlight: Map<number, number>;
  total: number | null;
  error: string | null;
}

export interface PagedRows<R> {
  total: number | null;
  /** While a new request's total is unknown: the rows the last one showed, to draw again in place. */
  before: { range: { first: number; last: number }; rowAt(i: number): R | null } | null;
  error: string | null;
  generation: number;
  range: { first: number; last: number } | null;
  rowAt(i: number): R | null;
  /** Every loaded row with its index, in table order. */
  loaded: { row: R; index: number }[];
  /** Scrolls just enough to show row i below the heading row. */
  scrollToIndex(i: number): void;
  body: RefObject<HTMLDivElement | null>;
  head: RefObject<HTMLDivElement | null>;
  onScroll(el: HTMLDivElement): void;
}

export function usePagedRows<R>(o: PagedRowsOptions<R>): PagedRows<R> {
  const [, redraw] = useReducer((n: number) => n + 1, 0);
  const f = useRef<Fetching<R>>({ generation: 0, pages: new Map(), inFlight: new Map(), total: null, error: null });
  const opts = useRef(o);
  opts.current = o;
  const body = useRef<HTMLDivElement>(null);
  const head = useRef<HTMLDivElement>(null);
  const [view, setView] = useState({ top: 0, height: 0 });
  const [headHeight, setHeadHeight] = useState(0);

  const fetchPage = useCallback((page: number) => {
    const s = f.current;
    if (s.inFlight.has(page)) return;
    const g = s.generation;
    s.inFlight.set(page, g);
    let asked: Promise<PageReply<R> | null | undefined>;
    try {
      asked = Promise.resolve(opts.current.load(page, g));
    } catch (err) {
      asked = Promise.reject(err);
    }
    asked
      .then(
        (reply) => {
          if (g !== f.current.generation || reply?.generation !== g) return;
          const rows = Array.isArray(reply.page?.rows) ? reply.page.rows : [];
          s.total = typeof reply.page?.total === "number" ? reply.page.total : rows.length;
          s.pages.set(page, rows);
          s.error = null;
        },
        (err) => {
          if (g === f.current.generation) s.error = errorMessage(err, opts.current.failure);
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
  const shown = useRef<{ pages: Map<number, R[]>; range: { first: number; last: number } } | null>(null);
  const before = useRef<PagedRows<R>["before"]>(null);
  useLayoutEffect(() => {
    if (fetchedKey.current === o.requestKey) return;
    fetchedKey.current = o.requestKey;
    const s = f.current;
    const last = shown.current;
    before.current = last
      ? { range: last.range, rowAt: (i) => last.pages.get(Math.floor(i / PAGE_SIZE))?.[i % PAGE_SIZE] ?? null }
      : null;
    f.current = { generation: s.generation + 1, pages: new Map(), inFlight: new Map(), total: null, error: null };
    if (body.current) body.current.scrollTop = 0;
    setView((v) => ({ ...v, top: 0 }));
    redraw();
    fetchPage(0);
  }, [o.requestKey, fetchPage]);

  const firstRefresh = useRef(o.refresh);
  useEffect(() => {
    if (firstRefresh.current === o.refresh) return;
    firstRefresh.current = o.refresh;
    const s = f.current;
    s.generation += 1;
    s.inFlight = new Map();
    const loaded = [...s.pages.keys()].sort((a, b) => a - b);
    for (const page of loaded.length ? loaded : [0]) fetchPage(page);
  }, [o.refresh, fetchPage]);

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
  if (range) shown.current = { pages: s.pages, range };
  else if (total === 0) shown.current = null;

  // Fetch what comes into view, before the frame that shows its placeholders.
  const first = range?.first ?? -1;
  const last = range?.last ?? -1;
  useLayoutEffect(() => {
    if (first < 0) return;
    const cur = f.current;
    for (const page of pagesToFetch(first, last, (x) => cur.pages.has(x), (x) => cur.inFlight.has(x))) fetchPage(page);
  }, [first, last, fetchPage, s.generation]);

  const loaded = [...s.pages.entries()]
    .sort((a, b) => a[0] - b[0])
    .flatMap(([page, rows]) => rows.map((row, i) => ({ row, index: page * PAGE_SIZE + i })));

  return {
    total,
    before: total === null ? before.current : null,
    error: s.error,
    generation: s.generation,
    range,
    rowAt: (i) => s.pages.get(Math.floor(i / PAGE_SIZE))?.[i % PAGE_SIZE] ?? null,
    loaded,
    scrollToIndex(i) {
      const el = body.current;
      if (!el) return;
      const top = i * ROW_HEIGHT;
      const rowsHeight = el.clientHeight - headHeight;
      if (top < el.scrollTop) el.scrollTop = top;
      else if (top + ROW_HEIGHT > el.scrollTop + rowsHeight) el.scrollTop = top + ROW_HEIGHT - rowsHeight;
    },
    body,
    head,
    // The rows of a scroll are rendered (and their pages asked for) within the
    // scroll event, so the frame that scrolls shows them rather than a gap.
    onScroll: (el) => {
      const next = { top: el.scrollTop, height: el.clientHeight };
      flushSync(() => setView(next));
    },
  };
}

export interface VirtualGridProps<R> {
  rows: PagedRows<R>;
  /** The grid's accessible name. */
  label: string;
  template: string;
  minWidth: number;
  /** The heading cells. */
  headings: ReactNode;
  /** The body loader's text until the total is known. */
  loading: string;
  empty: string;
  /**
   * One drawn row at index i; `style` places it. With `keepRowsWhileSearching`, a row
   * may be drawn `hidden`: kept out of sight (and out of the row queries: no uid, no
   * row index) while a new request runs, so that its elements serve the new rows.
   */
  renderRow(row: R, index: number, style: { transform: string; gridTemplateColumns: string }, hidden?: boolean): ReactNode;
  /** Keeps the drawn rows' elements, hidden, while a new request's first page is asked for. */
  keepRowsWhileSearching?: boolean;
  onKeyDown?(e: KeyboardEvent<HTMLDivElement>): void;
}

export function VirtualGrid<R>(p: VirtualGridProps<R>) {
  const { rows: r } = p;
  const drawn: ReactNode[] = [];
  const hidden = p.keepRowsWhileSearching && r.total === null ? r.before : null;
  if (hidden) {
    for (let i = hidden.range.first; i <= hidden.range.last; i++) {
      const row = hidden.rowAt(i);
      if (row) drawn.push(p.renderRow(row, i, { transform: `translateY(${i * ROW_HEIGHT}px)`, gridTemplateColumns: p.template }, true));
    }
  }
  if (r.range) {
    for (let i = r.range.first; i <= r.range.last; i++) {
      const row = r.rowAt(i);
      const style = { transform: `translateY(${i * ROW_HEIGHT}px)`, gridTemplateColumns: p.template };
      drawn.push(
        row ? (
          p.renderRow(row, i, style)
        ) : (
          <div key={`loading-${i}`} className="grid-row loading" role="row" aria-rowindex={i + 2} style={style}>
            <span className="grid-cell value-muted" role="gridcell">
              Loading…
            </span>
          </div>
        ),
      );
    }
  }
  return (
    <div className="results-scroll">
      {/* One scroller for both directions, so that both scroll bars stay at the window's edges. */}
      <div ref={r.body} className="grid-body" tabIndex={0} onKeyDown={p.onKeyDown} onScroll={(e) => r.onScroll(e.currentTarget)}>
        <div className="results-grid" role="grid" aria-label={p.label} aria-rowcount={r.total === null ? -1 : r.total + 1} style={{ minWidth: p.minWidth }}>
          <div ref={r.head} className="grid-head" role="row" aria-rowindex={1} style={{ gridTemplateColumns: p.template }}>
            {p.headings}
          </div>
          {r.total === null ? <ListLoader label={p.loading} /> : r.total === 0 ? <p className="results-empty">{p.empty}</p> : null}
          {r.total ? (
            <div className="grid-box" style={{ height: r.total * ROW_HEIGHT }}>
              {drawn}
            </div>
          ) : hidden ? (
            // No height: the box clips the kept rows out of sight until the new ones arrive.
            <div className="grid-box" aria-hidden="true" style={{ height: 0 }}>
              {drawn}
            </div>
          ) : null}
        </div>
      </div>
    </div>
  );
}
