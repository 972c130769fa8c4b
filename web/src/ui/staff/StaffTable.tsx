// The staff results: query_staff pages in the shared virtual grid, with the
// columns of the chosen role and club, heading sorts, the head's count, Show
// picker and error, and a click that opens the staff card.
import { useRef, type ReactNode } from "react";
import type { CommandClient } from "../../client";
import type { StaffReply } from "../../client/types";
import { gridTemplate, type Column } from "../../lib/columns";
import { gameDate } from "../../lib/dates";
import { display } from "../../lib/display";
import { money, WAGE_PERIODS } from "../../lib/money";
import { PAGE_SIZE } from "../../lib/rows";
import { staffColumns, staffHeadingClick, type StaffRole, type StaffSort } from "../../lib/staff";
import { roleHalfStars } from "../../lib/stars";
import { interestLabel, keyWords } from "../../lib/words";
import { AttributeValue, CaValue, Nation, Stars } from "../shared/values";
import { usePagedRows, VirtualGrid } from "../shared/VirtualGrid";

export type StaffRow = Record<string, unknown>;

export interface StaffQueryRecord {
  filters: Record<string, unknown>;
  sort: { field: string; direction: string; stars: boolean };
}

export interface StaffTableProps {
  client: CommandClient;
  request: StaffQueryRecord;
  /** The sort as chosen (the request's may differ while a column is missing). */
  sort: StaffSort;
  onSort(sort: StaffSort): void;
  role: StaffRole | null;
  withInterest: boolean;
  selected: string | null;
  onOpen(uid: string): void;
  /** Drawn in the head after the count. */
  picker: ReactNode;
  /** Drawn above the grid (the compare status line). */
  status?: ReactNode;
}

const num = (v: unknown): v is number => typeof v === "number" && Number.isFinite(v);
const text = (v: unknown): string | null => (typeof v === "string" && v ? v : null);

function Muted({ children = "—" }: { children?: ReactNode }) {
  return <span className="value-muted">{children}</span>;
}

function RoleFit({ score }: { score: unknown }) {
  if (!num(score)) return null;
  if (display.hideAbility) return <Stars halfStars={roleHalfStars(score)} label="Role fit" />;
  const rounded = Math.round(score);
  return (
    <span className="role-meter">
      <span className="role-bar" aria-hidden="true">
        <span className="role-fill" style={{ width: `${Math.max(0, Math.min(100, score))}%` }} />
      </span>
      <span className="role-number">{rounded}</span>
    </span>
  );
}

export function StaffCell({ column, row }: { column: Column; row: StaffRow }): ReactNode {
  const employed = row.employed === true;
  switch (column.key) {
    case "name":
      return text(row.name) ? <span className="name-text">{text(row.name)}</span> : <Muted>Unnamed</Muted>;
    case "age":
      return num(row.age) ? String(row.age) : "—";
    case "job":
      return employed ? text(row.job) ?? <Muted>Role not decoded</Muted> : <Muted />;
    case "club":
      return employed ? text(row.clubName) ?? "—" : "Free agent";
    case "nation":
      return <Nation name={text(row.nation)} />;
    case "ca":
      return <CaValue ca={num(row.ca) ? row.ca : null} />;
    case "interest": {
      const level = text(row.interest);
      return level ? <span className={`chip chip-${level}`}>{interestLabel(level)}</span> : <Muted />;
    }
    case "role":
      return <RoleFit score={row.roleScore} />;
    case "wage":
      return num(row.wage) ? money(Math.round(row.wage * WAGE_PERIODS[display.wagePeriod].factor)) : <Muted />;
    case "contract":
      return employed ? gameDate(text(row.contractEnd)) : "—";
    default: {
      const attrs = row.attributes && typeof row.attributes === "object" ? (row.attributes as Record<string, unknown>) : {};
      const value = column.attribute ? attrs[column.attribute] : undefined;
      return num(value) ? <AttributeValue value={value} /> : <Muted>?</Muted>;
    }
  }
}

export function StaffTable(p: StaffTableProps) {
  const columns = staffColumns({
    role: p.role,
    withInterest: p.withInterest,
    hideAbility: display.hideAbility,
    wageSuffix: WAGE_PERIODS[display.wagePeriod].suffix,
  });
  const { template, minWidth } = gridTemplate(columns);
  const requestRef = useRef(p.request);
  requestRef.current = p.request;
  const client = useRef(p.client);
  client.current = p.client;
  const grid = usePagedRows<StaffRow>({
    requestKey: JSON.stringify(p.request),
    load: (page, generation) =>
      client.current.queryStaff({ ...requestRef.current, offset: page * PAGE_SIZE, limit: PAGE_SIZE }, generation) as Promise<StaffReply>,
    failure: "The staff could not be loaded",
  });
  const total = grid.total;
  const sortField = p.request.sort.field;
  const direction = p.request.sort.direction;

  return (
    <div className="results">
      <div className="results-head">
        <span className="results-count" role="status" aria-live="polite">
          {total === null ? "Searching…" : (
            <>
              <b>{total.toLocaleString("en-GB")}</b> staff
            </>
          )}
        </span>
        {p.picker}
        {grid.error ? (
          <span className="results-error" role="alert">
            {grid.error}
          </span>
        ) : null}
      </div>
      {p.status}
      <VirtualGrid
        rows={grid}
        label="Staff"
        template={template}
        minWidth={minWidth}
        headings={columns.map((c) => {
          const active = c.sort !== null && c.sort === sortField;
          return (
            <span
              key={c.key}
              className={`grid-heading cell-${c.key.replace(":", "-")}`}
              role="columnheader"
              aria-sort={active ? (direction === "asc" ? "ascending" : "descending") : c.sort ? "none" : undefined}
              title={c.attribute ? keyWords(c.attribute) : undefined}
            >
              {c.sort ? (
                <button type="button" className={active ? "heading-button active" : "heading-button"} onClick={() => p.onSort(staffHeadingClick(p.sort, c.sort!))}>
                  {c.label}
                  {active ? <span aria-hidden="true">{direction === "asc" ? " ▲" : " ▼"}</span> : null}
                </button>
              ) : (
                c.label
              )}
            </span>
          );
        })}
        loading="Searching staff…"
        empty="No staff match these filters."
        renderRow={(row, i, style) => {
          const uid = String(row.uid ?? "");
          const selected = uid === p.selected;
          return (
            <div
              key={`${i}:${uid}`}
              className={selected ? "grid-row selected" : i % 2 ? "grid-row alt" : "grid-row"}
              role="row"
              aria-rowindex={i + 2}
              aria-selected={selected}
              data-uid={uid}
              style={style}
              onClick={(e) => {
                if (e.button === 0 && uid) p.onOpen(uid);
              }}
            >
              {columns.map((c) => (
                <span key={c.key} className={`grid-cell cell-${c.key.replace(":", "-")}`} role="gridcell">
                  <StaffCell column={c} row={row} />
                </span>
              ))}
            </div>
          );
        }}
      />
    </div>
  );
}
