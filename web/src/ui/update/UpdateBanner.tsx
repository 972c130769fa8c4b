// The update banner under the top bar (the frame's updateBanner place). It is
// always drawn, so it also hands the frame's facts to the update controller
// (the setting, the active save's build, the import) and draws the update
// panel while it is open.
import { useEffect } from "react";
import { bannerShown } from "../../lib/update";
import { useFrame } from "../frame/api";
import { UpdateMark } from "./marks";
import { UpdatePanel } from "./UpdatePanel";
import { useUpdates } from "./updates";
import "./update.css";

export function UpdateBanner() {
  const f = useFrame();
  const [updates, s] = useUpdates(f.client);
  const allowed = f.settingsReceived && f.settings.checkForUpdates === true;
  const build = f.active ? (typeof f.active.build === "string" ? f.active.build : "") : null;
  const knownBuild = f.active ? f.active.knownBuild === true : null;
  useEffect(() => {
    updates.setConditions({ allowed, importing: f.importing, build, knownBuild });
  }, [updates, allowed, f.importing, build, knownBuild]);

  const r = s.reply;
  return (
    <>
      {r && bannerShown(s) ? (
        <div className="banner update-banner">
          <p className="update-banner-text">
            <UpdateMark />
            <span>
              Quorvane <strong>{r.latest}</strong> is out{r.canInstall ? " and ready to install." : "."}
            </span>
          </p>
          <div className="banner-actions">
            {r.notes ? (
              <button type="button" className="btn btn-small" onClick={() => updates.openPanel()}>
                What’s new
              </button>
            ) : null}
            {r.canInstall ? (
              <button
                type="button"
                className="btn btn-small btn-primary"
                onClick={() => {
                  updates.openPanel();
                  void updates.startUpdate();
                }}
              >
                Update and restart
              </button>
            ) : r.url ? (
              <button type="button" className="btn btn-small btn-primary" onClick={() => updates.openDownload()}>
                Download
              </button>
            ) : null}
            <button
              type="button"
              className="btn btn-ghost btn-small update-hide"
              aria-label="Hide until Quorvane next starts"
              title="Hide until Quorvane next starts"
              onClick={() => updates.hideBanner()}
            >
              ×
            </button>
          </div>
        </div>
      ) : null}
      {s.panelOpen ? <UpdatePanel /> : null}
    </>
  );
}
