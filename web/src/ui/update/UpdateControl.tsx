// The status bar's update control (the frame's updateFooter place): absent
// while nothing newer is known and nothing is under way; it opens and closes
// the update panel.
import { controlText } from "../../lib/update";
import { useFrame } from "../frame/api";
import { UpdateMark } from "./marks";
import { useUpdates } from "./updates";
import "./update.css";

export function UpdateControl() {
  const f = useFrame();
  const [updates, s] = useUpdates(f.client);
  const label = controlText(s);
  if (label === null) return null;
  return (
    <button
      type="button"
      className={s.phase === "error" ? "link update-control update-control-bad" : "link update-control"}
      aria-expanded={s.panelOpen}
      aria-haspopup="dialog"
      onClick={() => updates.togglePanel()}
    >
      <UpdateMark size={9} />
      {label}
    </button>
  );
}
