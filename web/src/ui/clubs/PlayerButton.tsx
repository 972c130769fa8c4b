// The player button of the club page: the name, and the slot score when one is
// given (stars while CA and PA are hidden). A click opens the player's card.
import { display } from "../../lib/display";
import { roleHalfStars } from "../../lib/stars";
import { roleBand, Stars } from "../shared/values";

/** A name that opens the card, with the slot score when one is given. */
export function PlayerButton({ player, score, onOpen }: { player: { uid: string; name: string | null }; score?: number | null; onOpen(uid: string): void }) {
  const hidden = display.hideAbility;
  const scored = typeof score === "number" && Number.isFinite(score);
  return (
    <button type="button" className="link club-player" onClick={() => onOpen(player.uid)}>
      <span className="club-player-name">{player.name || "Unnamed"}</span>
      {scored ? (
        hidden ? (
          <Stars halfStars={roleHalfStars(score)} label="Slot" />
        ) : (
          <span className={`value-tile role-score band-${roleBand(Math.round(score))}`} title="Slot score">
            {Math.round(score)}
          </span>
        )
      ) : null}
    </button>
  );
}
