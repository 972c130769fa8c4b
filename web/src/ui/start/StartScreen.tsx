// The start screen, while no snapshot is active: the three ways to load a save.
import type { Overview, SaveFile, SavesFolder, SnapshotInfo } from "../../client/types";
import {
  FOLDER_SAVES_SHOWN,
  folderSaveLine,
  moreSavesHint,
  saveTitle,
  savesLoadedBefore,
  savesNotLoaded,
  snapshotLine,
} from "../../lib/saves";
import { EmptyCard } from "./EmptyCard";

interface Props {
  overview: Overview;
  savesFolder: SavesFolder | null;
  importing: boolean;
  onLoad(): void;
  onOpenSnapshot(s: SnapshotInfo): void;
  onLoadFolderSave(s: SaveFile): void;
}

export function StartScreen({ overview, savesFolder, importing, onLoad, onOpenSnapshot, onLoadFolderSave }: Props) {
  const before = savesLoadedBefore(overview.snapshots);
  const unloaded = savesNotLoaded(savesFolder?.saves);
  const hint = moreSavesHint(unloaded.length);
  return (
    <div className="start-screen">
      <EmptyCard title="Scout your save">
        <p className="start-intro">
          Quorvane reads a copy of a Football Manager 27 save on this computer. It never changes your save or the game,
          and nothing leaves your computer.
        </p>
        <ol className="start-steps">
          <li>In Football Manager, save your game.</li>
          <li>Choose the save here. Saves live in Football Manager 27 › games.</li>
          <li>Search every player. Quorvane then updates itself each time you save in FM.</li>
        </ol>
        <button type="button" className="btn btn-primary btn-large" disabled={importing} onClick={onLoad}>
          Load saved game
        </button>
        {before.length ? (
          <section className="save-group" aria-labelledby="saves-before">
            <h2 id="saves-before">Saves you've loaded before</h2>
            {before.map((s) => (
              <button key={s.id} type="button" className="save-entry" disabled={importing} onClick={() => onOpenSnapshot(s)}>
                <span className="save-name">{saveTitle(s.sourceName)}</span>
                <span className="save-line">{snapshotLine(s)}</span>
              </button>
            ))}
          </section>
        ) : null}
        {unloaded.length ? (
          <section className="save-group" aria-labelledby="saves-folder">
            <h2 id="saves-folder">Saves in your folder you haven't loaded</h2>
            {unloaded.slice(0, FOLDER_SAVES_SHOWN).map((s) => (
              <button
                key={`${s.cloud ? "cloud" : "local"}:${s.name}`}
                type="button"
                className="save-entry"
                disabled={importing}
                onClick={() => onLoadFolderSave(s)}
              >
                <span className="save-name">{saveTitle(s.name)}</span>
                <span className="save-line">{folderSaveLine(s)}</span>
              </button>
            ))}
            {hint ? <p className="save-hint">{hint}</p> : null}
          </section>
        ) : null}
      </EmptyCard>
    </div>
  );
}
