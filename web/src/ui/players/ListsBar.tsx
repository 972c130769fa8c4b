// The lists bar above the results: the scope tabs, the inline form for a new
// list or a rename, delete with confirmation, "Export to FM", the Columns menu,
// and the notes under the bar (in-game shortlist, export, missing players).
import { useEffect, useRef, useState, type ReactNode } from "react";
import { errorMessage } from "../../client";
import type { MissingMember, ShortlistSummary } from "../../client/types";
import { ALL_PLAYERS, type Scope } from "../../lib/search";
import { useFrame } from "../frame/api";

interface Props {
  lists: ShortlistSummary[] | null;
  scope: Scope;
  onScope(scope: Scope): void;
  /** The Columns menu, drawn beside the tabs. */
  columns?: ReactNode;
  /** The whole-search buttons, drawn before the Columns menu. */
  actions?: ReactNode;
}

type Editing = { id?: string; value: string } | null;

const sameScope = (a: Scope, b: Scope) => a.kind === b.kind && (a.kind !== "list" || (b.kind === "list" && a.id === b.id));

export function ListsBar({ lists, scope, onScope, columns, actions }: Props) {
  const api = useFrame();
  const { client } = api;
  const [editing, setEditing] = useState<Editing>(null);
  const [missing, setMissing] = useState<MissingMember[]>([]);
  const [exportNote, setExportNote] = useState<{ ok: boolean; text: string } | null>(null);
  const chosen = scope.kind === "list" ? (lists ?? []).find((l) => l.id === scope.id) ?? null : null;
  const listId = scope.kind === "list" ? scope.id : null;

  // The missing players of the chosen list, asked again when the scope or the lists change.
  const seq = useRef(0);
  useEffect(() => {
    const n = ++seq.current;
    setMissing([]);
    setExportNote(null);
    if (!listId) return;
    client.shortlistMissing(listId).then(
      (m) => n === seq.current && setMissing(Array.isArray(m) ? m.filter((x) => x && typeof x.uid === "string") : []),
      () => undefined,
    );
  }, [client, listId, lists]);

  const saving = useRef(false);
  async function save() {
    const e = editing;
    if (!e || saving.current) return;
    saving.current = true;
    setEditing(null);
    try {
      if (!e.value.trim()) return;
      if (e.id) {
        await client.renameShortlist(e.id, e.value);
      } else {
        const id = await client.createShortlist(e.value);
        if (typeof id === "string" && id) onScope({ kind: "list", id });
      }
      api.raiseRefresh();
    } catch (err) {
      api.setTopError(errorMessage(err, "The list could not be saved"));
    } finally {
      saving.current = false;
    }
  }

  async function remove(list: ShortlistSummary) {
    const ok = await api.dialogs.confirm({
      title: `Delete “${list.name}”?`,
      message: `This removes the list and its ${list.count} entries. The players themselves stay in the database, and your notes are kept.`,
      confirmLabel: "Delete list",
      danger: true,
    });
    if (!ok) return;
    try {
      await client.deleteShortlist(list.id);
    } catch (err) {
      api.setTopError(errorMessage(err, "The list could not be deleted"));
      return;
    }
    onScope(ALL_PLAYERS);
    api.raiseRefresh();
  }

  async function exportToFm(list: ShortlistSummary) {
    try {
      const file = await client.exportFmShortlist(list.id);
      setExportNote({
        ok: true,
        text: `Saved to FM27's shortlists folder as "${String(file ?? "")}". In FM, use Import Shortlist on the Shortlist screen.`,
      });
    } catch (err) {
      setExportNote({ ok: false, text: errorMessage(err, "The shortlist could not be exported") });
    }
  }

  const tab = (key: string, target: Scope, label: ReactNode, count?: number) => (
    <button
      key={key}
      type="button"
      role="tab"
      className="list-tab"
      aria-selected={sameScope(scope, target)}
      onClick={() => onScope(target)}
    >
      {label}
      {count !== undefined ? <span className="list-count">{count}</span> : null}
    </button>
  );

  return (
    <div className="lists-bar-wrap">
      <div className="lists-bar">
        <div className="list-tabs" role="tablist" aria-label="Player lists">
          {tab("all", ALL_PLAYERS, "All players")}
          {tab("fm", { kind: "fm" }, "In FM shortlist")}
          {(lists ?? []).map((l) =>
            tab(l.id, { kind: "list", id: l.id }, l.kind === "favourites" ? `★ ${l.name}` : l.name, typeof l.count === "number" ? l.count : 0),
          )}
        </div>
        {editing ? null : (
          <button type="button" className="list-tab list-new" onClick={() => setEditing({ value: "" })}>
            + New list
          </button>
        )}
        {editing ? (
          <NameForm value={editing.value} onChange={(value) => setEditing({ ...editing, value })} onSave={() => void save()} onCancel={() => setEditing(null)} />
        ) : null}
        {chosen && !editing ? (
          <span className="list-actions">
            <button type="button" className="link" onClick={() => setEditing({ id: chosen.id, value: chosen.name })}>
              Rename
            </button>
            <button type="button" className="link link-danger" onClick={() => void remove(chosen)}>
              Delete list
            </button>
          </span>
        ) : null}
        <span className="lists-gap" />
        {actions}
        {columns}
        {chosen && chosen.count > 0 ? (
          <button
            type="button"
            className="btn btn-small"
            title="Write this list's players as an FM27 shortlist file you can import in game"
            onClick={() => void exportToFm(chosen)}
          >
            Export to FM
          </button>
        ) : null}
      </div>
      {scope.kind === "fm" ? (
        <p className="lists-note">
          Players on your in-game shortlist in this save. To capture who FM says is interested, filter by interest in FM, add the results
          to your shortlist and save.
        </p>
      ) : null}
      {exportNote ? (
        <p className={exportNote.ok ? "lists-note" : "lists-note lists-warn"} role="status">
          {exportNote.text}
        </p>
      ) : null}
      {missing.length > 0 ? (
        <p className="lists-note">
          Not in this save ({missing.length}): {missing.map((m) => (m.name ? m.name : `uid ${m.uid}`)).join(", ")}. They stay on the list in
          case they return.
        </p>
      ) : null}
    </div>
  );
}

function NameForm(p: { value: string; onChange(v: string): void; onSave(): void; onCancel(): void }) {
  const cancelled = useRef(false);
  return (
    <form
      className="list-form"
      onSubmit={(e) => {
        e.preventDefault();
        p.onSave();
      }}
    >
      <input
        type="text"
        aria-label="List name"
        maxLength={80}
        autoFocus
        value={p.value}
        onChange={(e) => p.onChange(e.target.value)}
        onKeyDown={(e) => {
          if (e.key === "Escape") {
            e.preventDefault();
            e.stopPropagation();
            cancelled.current = true;
            p.onCancel();
          }
        }}
        onBlur={() => {
          if (!cancelled.current) p.onSave();
        }}
      />
    </form>
  );
}
