// The squad list: the results table over the club's own players (and those
// on loan there, or out on loan), with who to show, the team picker, the
// Columns menu and Export CSV. Stars, the row menu and the card work as in Players.
import { useEffect, useState } from "react";
import { errorMessage } from "../../client";
import type { PlayerFilters, PlayerRow } from "../../client/types";
import { defaultFilters } from "../../lib/filters";
import { wholeSearchQuery } from "../../lib/requests";
import { useFrame } from "../frame/api";
import { ColumnChooser } from "../players/ColumnChooser";
import { ResultsTable } from "../players/ResultsTable";
import { openPlayer, openRowMenu } from "../players/store";
import { keepTeamIn, selectInSquad, setSquadSort, setSquadTotal, setWho, TEAM_SORT, useSquad, type WhoToShow } from "./store";

export function squadFilters(clubUid: string, who: WhoToShow): PlayerFilters {
  return {
    ...defaultFilters(),
    gender: "All",
    squad: { clubUid, own: who.own, loanedIn: who.loanedIn, loanedOut: who.loanedOut, team: who.team },
  };
}

const SWITCHES: { key: "own" | "loanedIn" | "loanedOut"; label: string }[] = [
  { key: "own", label: "Own players" },
  { key: "loanedIn", label: "On loan here" },
  { key: "loanedOut", label: "Loaned out" },
];

export function SquadList() {
  const api = useFrame();
  const { client, active, myClub, refresh, settings, teams } = api;
  const state = useSquad();
  const [exporting, setExporting] = useState(false);

  useEffect(() => keepTeamIn(teams), [teams]);
  if (!myClub) return null;
  const filters = squadFilters(myClub.uid, state.who);

  async function toggleFavourite(row: PlayerRow) {
    try {
      await client.toggleFavourite(row.uid);
    } catch (err) {
      api.toast({ bad: true, text: errorMessage(err, "Favourites could not be changed") });
      return;
    }
    api.raiseRefresh();
  }

  async function exportCsv() {
    const query = wholeSearchQuery(filters, state.sort, 500, {
      attributeColumns: settings.attributeColumns ?? [],
      statColumns: settings.statColumns ?? [],
    });
    setExporting(true);
    try {
      const n = await client.exportCsv(query);
      if (typeof n === "number") api.toast({ text: `Exported ${n.toLocaleString("en-GB")} players` });
    } catch (err) {
      api.toast({ bad: true, text: errorMessage(err, "The players could not be exported") });
    } finally {
      setExporting(false);
    }
  }

  return (
    <div className="players squad-list">
      <div className="squad-who" role="group" aria-label="Who to show">
        {SWITCHES.map((s) => (
          <button
            key={s.key}
            type="button"
            className="btn btn-small"
            aria-pressed={state.who[s.key]}
            onClick={() => setWho({ [s.key]: !state.who[s.key] })}
          >
            {s.label}
          </button>
        ))}
        {teams.length > 1 ? (
          <select aria-label="Team" value={state.who.team ?? ""} onChange={(e) => setWho({ team: e.target.value || null })}>
            <option value="">All teams</option>
            {teams.map((t) => (
              <option key={t} value={t}>
                {t}
              </option>
            ))}
          </select>
        ) : null}
        <span className="lists-gap" />
        <ColumnChooser sort={state.sort} onSort={setSquadSort} fallbackSort={TEAM_SORT} />
        <button
          type="button"
          className="btn btn-small"
          disabled={exporting || !state.total}
          onClick={() => void exportCsv()}
        >
          {exporting ? "Exporting…" : "Export CSV"}
        </button>
      </div>
      <ResultsTable
        key={active?.id ?? "none"}
        client={client}
        filters={filters}
        sort={state.sort}
        onSort={setSquadSort}
        columns={{
          hiddenColumns: settings.hiddenColumns ?? [],
          attributeColumns: settings.attributeColumns ?? [],
          statColumns: settings.statColumns ?? [],
        }}
        refresh={refresh}
        selected={state.selected}
        onSelect={selectInSquad}
        onOpen={openPlayer}
        onRowMenu={(uid, x, y) => openRowMenu({ uid, x, y })}
        onFavourite={(row) => void toggleFavourite(row)}
        onTotal={setSquadTotal}
        squad
      />
    </div>
  );
}
