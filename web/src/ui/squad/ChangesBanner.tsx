// The banner under the top bar that announces, once per load, what changed
// since the last load; "See them" opens the Changes view of My squad.
import { display } from "../../lib/display";
import { gameDate } from "../../lib/dates";
import { bannerSummary, readChanges, worthShowing } from "../../lib/squad/changes";
import { useFrame } from "../frame/api";
import type { SquadRequest } from "./SquadSection";

export function ChangesBanner() {
  const api = useFrame();
  const { active, changes, changesHiddenFor } = api;
  if (!active || !changes || !api.myClub || changesHiddenFor === active.id) return null;
  const view = readChanges(changes);
  if (!view.previousDate) return null;
  const items = worthShowing(view.items, display.hideAbility);
  if (items.length === 0) return null;
  const request: SquadRequest = { view: "changes" };
  return (
    <div className="changes-banner" role="status">
      <span className="changes-mark" aria-hidden="true">◆</span>
      <span>
        <b>
          {items.length} {items.length === 1 ? "change" : "changes"}
        </b>{" "}
        since your last load on {gameDate(view.previousDate)}: {bannerSummary(items)}.
      </span>
      <span className="changes-banner-gap" />
      <button
        type="button"
        className="btn btn-small btn-primary"
        onClick={() => {
          api.hideChanges();
          api.handToSquad(request);
        }}
      >
        See them
      </button>
      <button type="button" className="btn btn-ghost btn-small" aria-label="Hide until the next load" title="Hide until the next load" onClick={api.hideChanges}>
        ×
      </button>
    </div>
  );
}
