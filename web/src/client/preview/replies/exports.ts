// The export and picture replies. Nothing is written in the preview: a CSV
// export reports a fixed count of rows, a shortlist export the file name the
// desktop app would write, and the picture commands answer as if saved.
import type { Args } from "./common";
import { findList, PreviewError } from "../userData";
import type { PreviewWorld } from "../world";

/** The rows every preview CSV export reports. */
export const EXPORTED_ROWS = 42;

export function exportCsv(): number {
  return EXPORTED_ROWS;
}

/** The list's name made safe for a file name, with the game's shortlist extension. */
export function shortlistFileName(name: string): string {
  const safe = name.replace(/[\\/:*?"<>|\u0000-\u001f]/g, "_").trim() || "Shortlist";
  return `${safe}.fmf`;
}

export function exportFmShortlist(world: PreviewWorld, args: Args): string {
  const list = findList(world.user, args.listId);
  if (!list.name.trim()) throw new PreviewError("INVALID_LIST", "A shortlist needs a name");
  const inSave = [...list.players.keys()].filter((uid) => world.playerByUid.has(uid));
  if (inSave.length === 0) throw new PreviewError("INVALID_LIST", "This list has no players in the open save");
  return shortlistFileName(list.name);
}

export function saveImage(args: Args): boolean {
  if (!Array.isArray(args.png) || args.png.length === 0) throw new PreviewError("IMAGE", "That image couldn't be made");
  return true;
}

export function copyImage(args: Args): null {
  if (!Array.isArray(args.png) || args.png.length === 0) throw new PreviewError("IMAGE", "That image couldn't be made");
  return null;
}
