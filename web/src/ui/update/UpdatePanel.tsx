// The update panel: floats above the status bar at the update control, shows
// the version, its notes and how far the update has come; a see-through layer
// behind it and Escape close it.
import { useEffect, useLayoutEffect, useRef, useState } from "react";
import { downloadShown, panelLeft, updateAnnounced, type UpdateState } from "../../lib/update";
import type { UpdateController } from "../../lib/update";
import { useFrame } from "../frame/api";
import { useUpdates } from "./updates";

function controlLeft(): number | null {
  const control = document.querySelector(".update-control");
  return control ? control.getBoundingClientRect().left : null;
}

export function UpdatePanel() {
  const f = useFrame();
  const [updates, s] = useUpdates(f.client);
  const [left, setLeft] = useState(() => panelLeft(controlLeft(), window.innerWidth));
  const panel = useRef<HTMLDivElement>(null);

  useLayoutEffect(() => {
    const place = () => setLeft(panelLeft(controlLeft(), window.innerWidth));
    place();
    window.addEventListener("resize", place);
    return () => window.removeEventListener("resize", place);
  }, []);

  useEffect(() => {
    const key = (e: KeyboardEvent) => {
      if (e.key !== "Escape") return;
      e.preventDefault();
      updates.closePanel();
    };
    document.addEventListener("keydown", key);
    panel.current?.focus();
    return () => document.removeEventListener("keydown", key);
  }, [updates]);

  return (
    <>
      <div className="update-layer" onClick={() => updates.closePanel()} />
      <div
        ref={panel}
        className="update-panel"
        role="dialog"
        aria-label="Quorvane update"
        tabIndex={-1}
        style={{ left }}
      >
        <PanelBody s={s} updates={updates} importing={f.importing} />
      </div>
    </>
  );
}

function PanelBody({ s, updates, importing }: { s: UpdateState; updates: UpdateController; importing: boolean }) {
  const r = s.reply;
  const latest = r?.latest ?? "";
  if (s.phase === "downloading") {
    const shown = downloadShown(s.progress);
    return (
      <>
        <h2 className="update-heading">Quorvane {latest}</h2>
        <p className="update-line">{shown.text}</p>
        <div
          className="bar update-bar"
          role="progressbar"
          aria-label="Download"
          aria-valuemin={0}
          aria-valuemax={100}
          aria-valuenow={Math.round(shown.fill * 100)}
        >
          <div className="bar-fill" style={{ width: `${shown.fill * 100}%` }} />
        </div>
        <p className="update-note">Keep scouting meanwhile. Nothing changes until Quorvane restarts.</p>
      </>
    );
  }
  if (s.phase === "ready" || s.phase === "installing") {
    return (
      <>
        <h2 className="update-heading">Ready to install</h2>
        <p className="update-line">
          {importing
            ? "Quorvane restarts once the save that’s loading now has finished."
            : "Quorvane is restarting with the new version…"}
        </p>
        <div className="update-actions">
          <button type="button" className="btn btn-primary" disabled>
            {importing ? "Restart after the load" : "Restarting…"}
          </button>
        </div>
      </>
    );
  }
  if (s.phase === "error") {
    return (
      <>
        <h2 className="update-heading">The update didn’t finish</h2>
        {s.error ? <p className="update-line update-error">{s.error}</p> : null}
        <p className="update-note">Quorvane is unchanged. Try again, or download the new version from the website.</p>
        <div className="update-actions">
          {r?.url ? (
            <button type="button" className="btn" onClick={() => updates.openDownload()}>
              Download
            </button>
          ) : null}
          {r?.canInstall ? (
            <button type="button" className="btn btn-primary" onClick={() => void updates.startUpdate()}>
              Try again
            </button>
          ) : null}
        </div>
      </>
    );
  }
  if (r && updateAnnounced(s)) {
    return (
      <>
        <div className="update-title">
          <h2 className="update-heading">Quorvane {latest}</h2>
          <span className="update-current">You have {r.current}</span>
        </div>
        {r.notes ? <p className="update-notes">{r.notes}</p> : null}
        <p className="update-note">Lists and notes stay as they are.</p>
        <div className="update-actions">
          <button type="button" className="btn" onClick={() => updates.closePanel()}>
            Later
          </button>
          {r.canInstall ? (
            <button type="button" className="btn btn-primary" onClick={() => void updates.startUpdate()}>
              Update and restart
            </button>
          ) : r.url ? (
            <button type="button" className="btn btn-primary" onClick={() => updates.openDownload()}>
              Download
            </button>
          ) : null}
        </div>
      </>
    );
  }
  return (
    <>
      <h2 className="update-heading">{r ? `Quorvane ${r.current}` : ""}</h2>
      <p className="update-line">You have the newest version.</p>
    </>
  );
}
