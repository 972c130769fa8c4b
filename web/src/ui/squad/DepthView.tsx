// Depth: who covers each position group now and at the start of each of the
// next seasons, against the level of the XI's weakest starter there. A
// warning searches Players for that position.
import { display } from "../../lib/display";
import { cellEmpty, chipsShown, gapSearch, type DepthChip, type DepthRow, type SquadAnalysisView } from "../../lib/squad/depth";
import { shortName } from "../../lib/squad/names";
import { halfStars, starSymbols } from "../../lib/stars";
import { useFrame } from "../frame/api";
import { FormationButtons, Hint } from "./controls";
import { openPlayer } from "../players/store";

const TIER_TITLES = {
  starter: "Starter level",
  prospect: "Prospect: 21 or under, potential at starter level",
  squad: "Squad player",
} as const;

const ability = (ca: number | null, hidden: boolean) => (hidden ? starSymbols(halfStars(ca)) : ca === null ? "–" : String(ca));

export function DepthView({ reply, formation, onFormation }: { reply: SquadAnalysisView; formation: string | null; onFormation(f: string): void }) {
  const api = useFrame();
  const hidden = display.hideAbility;
  const club = api.myClub;
  return (
    <div className="squad-depth">
      <Hint>
        Who covers each position at the start of each season, best first. Players leave a column when their contract ends,
        and ages move on a year. It shows what you have, not how players will develop.
      </Hint>
      <FormationButtons options={reply.formations} chosen={formation} replied={reply.formation} onChoose={onFormation} />
      <div className="depth-legend">
        <span className="depth-legend-entry">
          <span className="depth-swatch tier-starter" /> Starter level
        </span>
        <span className="depth-legend-entry">
          <span className="depth-swatch tier-squad" /> Squad
        </span>
        <span className="depth-legend-entry">
          <span className="depth-swatch tier-prospect" /> Prospect
        </span>
      </div>
      <div className="depth-scroll">
        <table className="depth-grid" aria-label="Squad depth by position and season">
          <thead>
            <tr>
              <th />
              {reply.seasons.map((s, i) => (
                <th key={i} scope="col">
                  {i === 0 ? `Now, ${s}` : s}
                </th>
              ))}
            </tr>
          </thead>
          <tbody>
            {reply.depth.map((row, r) => (
              <tr key={r}>
                <th scope="row" className="depth-group">
                  {row.group}
                  <small className="depth-sub">
                    {row.slots} in the XI
                    {row.starterLevel !== null ? `, level ${ability(row.starterLevel, hidden)}` : ""}
                  </small>
                </th>
                {row.cells.map((cell, c) => (
                  <td key={c} className={cellEmpty(cell) ? "depth-cell empty" : "depth-cell"}>
                    {chipsShown(cell.players, hidden).map((p) => (
                      <Chip key={p.uid} chip={p} hidden={hidden} />
                    ))}
                    {cell.warning ? (
                      <button
                        type="button"
                        className="depth-warning"
                        title="Search Players for this position at starter level"
                        onClick={() => club && api.handToPlayers(gapSearch(row as DepthRow, club.uid))}
                      >
                        {cell.warning}
                      </button>
                    ) : null}
                  </td>
                ))}
              </tr>
            ))}
          </tbody>
        </table>
      </div>
      <Hint>
        Starter level: {hidden ? "close to the XI's weakest starter" : "within 5 CA of the XI's weakest starter"} in that
        position group. Prospect: 21 or under with potential at starter level. A warning searches Players for that position,
        recruiting for your club.
      </Hint>
    </div>
  );
}

function Chip({ chip, hidden }: { chip: DepthChip; hidden: boolean }) {
  return (
    <button type="button" className={`depth-chip tier-${chip.tier}`} title={TIER_TITLES[chip.tier]} onClick={() => chip.uid && openPlayer(chip.uid)}>
      {shortName(chip.name)} {chip.age ?? "?"} · {ability(chip.ca, hidden)}
    </button>
  );
}
