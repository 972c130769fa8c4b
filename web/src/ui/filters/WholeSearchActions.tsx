// The two whole-search buttons of the lists bar: "Save results as list…" puts
// every matching player on a list, "Export CSV" writes them all to a file the
// host asks for. Both send the search from its first row; the host does the rest.
import { useEffect, useRef, useState } from "react";
import { errorMessage, type CommandClient } from "../../client";
import type { ExportProgress, PlayerFilters, ShortlistSummary, Sort } from "../../client/types";
import { suggestedListName } from "../../lib/filterbar";
import { wholeSearchQuery, type WholeSearchColumns } from "../../lib/requests";
import type { Scope } from "../../lib/search";
import { useFrame } from "../frame/api";

export const WHOLE_SEARCH_LIMIT = 500;
export const LARGE_LIST = 1000;

const grouped = (n: number) => n.toLocaleString("en-GB");

export interface WholeSearchActionsProps {
  client: CommandClient;
  /** The effective filters, the scope included. */
  filters: PlayerFilters;
  sort: Sort;
  total: number | null;
  lists: readonly ShortlistSummary[] | null;
  scope: Scope;
  onScope(scope: Scope): void;
  columns: WholeSearchColumns;
}


export function WholeSearchActions(p: WholeSearchActionsProps) {
  const api = useFrame();
  const [exporting, setExporting] = useState(false);
  const [progress, setProgress] = useState<ExportProgress | null>(null);
  const alive = useRef(true);
  useEffect(() => {
    alive.current = true;
    return () => {
      alive.current = false;
    };
  }, []);

  async function saveAsList() {
    const count = p.total;
    if (typeof count !== "number" || count <= 0) return;
    const scoped = p.scope.kind === "list" ? p.scope.id : null;
    const lists = (p.lists ?? []).filter((l) => l.id !== scoped);
    const choice = await api.dialogs.chooseList({
      title: "Save results as a list",
      message: `Adds all ${grouped(count)} players in these results, across every page.`,
      lists,
      initialName: suggestedListName(p.filters),
    });
    if (!choice) return;
    if ("name" in choice && !choice.name.trim()) return;
    if (count > LARGE_LIST) {
      const ok = await api.dialogs.confirm({
        title: "Save a large list?",
        message: `That is ${grouped(count)} players. Lists work best with a focused search.`,
        confirmLabel: "Save anyway",
      });
      if (!ok) return;
    }
    const query = wholeSearchQuery(p.filters, p.sort, WHOLE_SEARCH_LIMIT, null);
    try {
      const target = "name" in choice ? { name: choice.name } : { listId: choice.listId };
      const reply = await p.client.saveResultsAsList(query, target);
      const name = "name" in choice ? choice.name : lists.find((l) => l.id === choice.listId)?.name ?? "";
      const onList = typeof reply?.count === "number" ? reply.count : 0;
      api.toast({ text: `${"name" in choice ? "Saved" : "Added to"} “${name}”: ${grouped(onList)} players on the list` });
      api.raiseRefresh();
      const listId = typeof reply?.listId === "string" && reply.listId ? reply.listId : "listId" in choice ? choice.listId : null;
      if (listId) p.onScope({ kind: "list", id: listId });
    } catch (err) {
      api.toast({ bad: true, text: errorMessage(err, "The players could not be saved as a list") });
    }
  }

  async function exportCsv() {
    if (exporting) return;
    setExporting(true);
    setProgress(null);
    let stop: (() => void) | null = null;
    try {
      stop = await p.client.onExportProgress((e) => {
        if (alive.current && e && typeof e.lines === "number" && typeof e.total === "number") setProgress({ lines: e.lines, total: e.total });
      });
    } catch {
      stop = null;
    }
    try {
      const written = await p.client.exportCsv(wholeSearchQuery(p.filters, p.sort, WHOLE_SEARCH_LIMIT, p.columns));
      if (typeof written === "number") api.toast({ text: `Exported ${grouped(written)} players` });
    } catch (err) {
      api.toast({ bad: true, text: errorMessage(err, "The players could not be exported") });
    } finally {
      stop?.();
      if (alive.current) {
        setExporting(false);
        setProgress(null);
      }
    }
  }

  const empty = typeof p.total !== "number" || p.total <= 0;
  return (
    <span className="whole-search">
      <button type="button" className="btn btn-small" title="Save every player in these results as a list" disabled={empty} onClick={() => void saveAsList()}>
        Save results as list…
      </button>
      <button type="button" className="btn btn-small" disabled={exporting} onClick={() => void exportCsv()}>
        {exporting ? "Exporting…" : "Export CSV"}
      </button>
      {exporting && progress ? (
        <span className="export-progress" role="status">{`${grouped(progress.lines)} of ${grouped(progress.total)}`}</span>
      ) : null}
    </span>
  );
}
