// The card shown for an active snapshot read by an older version.
import type { SnapshotInfo } from "../../client/types";
import { EmptyCard } from "./EmptyCard";

interface Props {
  active: SnapshotInfo;
  updating: boolean;
  importing: boolean;
  onReload(): void;
}

export function StaleCard({ active, updating, importing, onReload }: Props) {
  return (
    <div className="start-screen">
      <EmptyCard title="Load this save again">
        <p className="start-intro">
          {active.sourceName ?? ""} was read by an older version of Quorvane. Loading it again adds the new data. Your
          original save is not changed.{updating ? " Quorvane is updating it automatically now." : ""}
        </p>
        <button type="button" className="btn btn-primary btn-large" disabled={importing} onClick={onReload}>
          Load it again
        </button>
      </EmptyCard>
    </div>
  );
}
