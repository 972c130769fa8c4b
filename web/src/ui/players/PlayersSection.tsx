// The Players section's body: the lists bar with the Columns menu, then the
// results table over the applied search. It keeps the career's lists, fetched
// again for each career and after every change the refresh counter announces.
import { useEffect } from "react";
import { errorMessage } from "../../client";
import type { PlayerRow } from "../../client/types";
import { display } from "../../lib/display";
import { contextHolds, effectiveSort, scopedFilters, sortOf } from "../../lib/search";
import { useFrame } from "../frame/api";
import { FilterBar } from "../filters/FilterBar";
import { PlayersSearchBanner } from "../filters/SearchBanner";
import { VfmChart } from "../filters/VfmChart";
import { WholeSearchActions } from "../filters/WholeSearchActions";
import { ColumnChooser } from "./ColumnChooser";
import { ListsBar } from "./ListsBar";
import { ResultsTable } from "./ResultsTable";
import { offerUndo } from "../card/undo";
import { useSearchRules } from "./rules";
import {
  openPlayer,
  openRowMenu,
  select,
  setLists,
  setLoadedUids,
  updateFilters,
  setScope,
  setSort,
  setTotal,
  usePlayers,
} from "./store";
import "./players.css";

export function PlayersSection() {
  const api = useFrame();
  const { client, active, refresh, settings } = api;
  const state = usePlayers();
  useSearchRules();

  // A load the user started has finished: the selection goes.
  const { manualImportReady } = api;
  useEffect(() => {
    if (manualImportReady > 0) select(null);
  }, [manualImportReady]);

  const careerId = active?.careerId ?? null;
  useEffect(() => {
    if (!careerId) {
      setLists(null);
      return;
    }
    let current = true;
    client.listShortlists().then(
      (lists) => current && setLists(Array.isArray(lists) ? lists : null),
      () => current && setLists(null),
    );
    return () => {
      current = false;
    };
  }, [client, careerId, refresh]);

  async function toggleFavourite(row: PlayerRow) {
    // The career's Favourites list as known before the change: unknown lists give no undo.
    const favourites = state.lists?.find((l) => l.kind === "favourites") ?? null;
    let now: boolean;
    try {
      now = await client.toggleFavourite(row.uid);
    } catch (err) {
      api.toast({ bad: true, text: errorMessage(err, "Favourites could not be changed") });
      return;
    }
    if (now === false && favourites) {
      offerUndo(api, { listId: favourites.id, listName: favourites.name, uid: row.uid, name: row.name, priority: 0 });
    }
    api.raiseRefresh();
  }

  const defaultSort = sortOf(display.defaultSort);
  const filters = scopedFilters(state.filters, state.scope);
  const sort = effectiveSort(state.sort, state.filters, display.defaultSort);
  const columnSettings = { attributeColumns: settings.attributeColumns ?? [], statColumns: settings.statColumns ?? [] };
  return (
    <div className="players" data-context={contextHolds(state.context, state.filters)?.kind}>
      <FilterBar />
      <PlayersSearchBanner />
      {state.filters.valueForMoney ? (
        <VfmChart
          key={`vfm-${active?.id ?? "none"}`}
          client={client}
          filters={filters}
          sort={sort}
          total={state.total}
          onBasis={(basis) => updateFilters((f) => ({ ...f, valueForMoney: { basis } }))}
          onOpen={openPlayer}
        />
      ) : null}
      <ListsBar
        lists={state.lists}
        scope={state.scope}
        onScope={setScope}
        actions={
          <WholeSearchActions
            client={client}
            filters={filters}
            sort={sort}
            total={state.total}
            lists={state.lists}
            scope={state.scope}
            onScope={setScope}
            columns={columnSettings}
          />
        }
        columns={<ColumnChooser sort={state.sort} onSort={setSort} fallbackSort={defaultSort} />}
      />
      <ResultsTable
        key={active?.id ?? "none"}
        client={client}
        filters={filters}
        sort={sort}
        onSort={setSort}
        columns={{
          hiddenColumns: settings.hiddenColumns ?? [],
          attributeColumns: settings.attributeColumns ?? [],
          statColumns: settings.statColumns ?? [],
        }}
        refresh={refresh}
        selected={state.selected}
        onSelect={select}
        onOpen={openPlayer}
        onRowMenu={(uid, x, y, row) => openRowMenu({ uid, x, y, name: row?.name ?? null, favourite: row?.favourite ?? null })}
        onFavourite={(row) => void toggleFavourite(row)}
        onTotal={setTotal}
        onLoaded={setLoadedUids}
      />
    </div>
  );
}
