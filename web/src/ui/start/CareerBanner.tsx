// The banner that names the career found in the active save until it is confirmed.
import type { Career } from "../../client/types";

interface Props {
  career: Career;
  onRename(): void;
  onConfirm(): void;
}

export function CareerBanner({ career, onRename, onConfirm }: Props) {
  return (
    <div className="banner career-banner" role="region" aria-label="Career">
      <span>
        Quorvane found a career in this save: <b>{career.name ?? ""}</b>. Your lists and notes are kept per career, so
        other games never mix with this one.
      </span>
      <span className="banner-actions">
        <button type="button" className="btn btn-small" onClick={onRename}>
          Rename
        </button>
        <button type="button" className="btn btn-small btn-primary" onClick={onConfirm}>
          That's right
        </button>
      </span>
    </div>
  );
}
