// What the start screen lists: the saves loaded before (one per source name,
// the newest) and the saves in the folder not loaded yet, with their lines.
import type { SaveFile, SnapshotInfo } from "../client/types";
import { gameDate } from "./dates";

export const FOLDER_SAVES_SHOWN = 8;

const present = (v: unknown): v is string => typeof v === "string" && v.trim() !== "";

/** "Career.fm" reads "Career". */
export function saveTitle(name: string | null | undefined): string {
  const text = name ?? "";
  return text.toLowerCase().endsWith(".fm") ? text.slice(0, -3) : text;
}

/** Newest first by import time stamp (text order), the first snapshot of each source name. */
export function savesLoadedBefore(snapshots: readonly SnapshotInfo[] | null | undefined): SnapshotInfo[] {
  const sorted = [...(snapshots ?? [])]
    .filter((s) => s && present(s.id))
    .sort((a, b) => {
      const x = a.importedAt ?? "";
      const y = b.importedAt ?? "";
      return x < y ? 1 : x > y ? -1 : 0;
    });
  const seen = new Set<string>();
  return sorted.filter((s) => {
    const key = s.sourceName ?? "";
    if (seen.has(key)) return false;
    seen.add(key);
    return true;
  });
}

export function savesNotLoaded(saves: readonly SaveFile[] | null | undefined): SaveFile[] {
  return (saves ?? []).filter((s) => s && present(s.name) && s.loaded !== true);
}

const thousands = (n: number) => n.toLocaleString("en-GB");

/** The club, game date and player count that are present, joined by " · ". */
export function snapshotLine(s: SnapshotInfo): string {
  const parts: string[] = [];
  if (present(s.manager?.club_name)) parts.push(s.manager!.club_name!);
  if (present(s.gameDate)) parts.push(gameDate(s.gameDate));
  if (typeof s.players === "number" && Number.isFinite(s.players)) parts.push(`${thousands(s.players)} players`);
  return parts.join(" · ") + (s.stale === true ? " · needs loading again" : "");
}

export function megabytes(bytes: number | null | undefined): number {
  return typeof bytes === "number" && Number.isFinite(bytes) ? Math.round(bytes / 1_000_000) : 0;
}

/** The modified time's UTC calendar date as "YYYY-MM-DD", or null. */
export function modifiedDate(seconds: number | null | undefined): string | null {
  if (typeof seconds !== "number" || !Number.isFinite(seconds)) return null;
  const d = new Date(seconds * 1000);
  if (Number.isNaN(d.getTime())) return null;
  return d.toISOString().slice(0, 10);
}

/** "Saved 14 May 2027, 412 MB", and " · Steam Cloud" for a cloud save. */
export function folderSaveLine(save: SaveFile): string {
  return `Saved ${gameDate(modifiedDate(save.modified))}, ${megabytes(save.bytes)} MB${save.cloud === true ? " · Steam Cloud" : ""}`;
}

/** "And 3 more. Load saved game shows them all.", or null when all are shown. */
export function moreSavesHint(count: number): string | null {
  const left = count - FOLDER_SAVES_SHOWN;
  return left > 0 ? `And ${left} more. Load saved game shows them all.` : null;
}
