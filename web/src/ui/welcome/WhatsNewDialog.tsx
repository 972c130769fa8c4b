// What is new since the version the user last saw: one entry per item of the
// releases in between, newest first. "Got it" (focused) or Escape closes it.
import { useEffect, useRef } from "react";
import { minorVersion, type ReleaseItem } from "../../lib/releaseNotes";
import { useEscape } from "./useEscape";

export function WhatsNewDialog({ version, items, onClose }: { version: string; items: ReleaseItem[]; onClose(): void }) {
  const gotIt = useRef<HTMLButtonElement>(null);
  useEffect(() => gotIt.current?.focus(), []);
  useEscape(onClose);
  return (
    <div className="overlay greeting-overlay">
      <div className="dialog greeting-dialog whats-new" role="dialog" aria-modal="true" aria-labelledby="whats-new-title">
        <div className="greeting-band">
          <span className="greeting-band-circle" aria-hidden="true" />
          <h2 id="whats-new-title">New in Quorvane {minorVersion(version)}</h2>
        </div>
        <div className="greeting-body">
          <ul className="whats-new-items">
            {items.map((item) => (
              <li key={item.title} className="whats-new-item">
                <h3>{item.title}</h3>
                <p>{item.body}</p>
              </li>
            ))}
          </ul>
        </div>
        <div className="greeting-footer">
          <span />
          <button ref={gotIt} type="button" className="btn btn-large greeting-go" onClick={onClose}>
            Got it
          </button>
        </div>
      </div>
    </div>
  );
}
