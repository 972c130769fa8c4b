// Where the page's own tooltip goes: under the pointer's element, or over it
// when there is no room below, and always inside the window with a margin.

export interface Box {
  left: number;
  top: number;
  width: number;
  height: number;
}

export interface Size {
  width: number;
  height: number;
}

/** The gap between the element and the tooltip, and the window edge's margin. */
export const TIP_GAP = 6;
export const TIP_MARGIN = 8;

/**
 * The tooltip's top-left corner for an element `anchor` hovered at `pointerX`,
 * a tooltip of `tip` size and a window of `view` size (all in window pixels).
 */
export function placeTip(anchor: Box, pointerX: number, tip: Size, view: Size): { left: number; top: number } {
  const maxLeft = view.width - TIP_MARGIN - tip.width;
  const left = Math.max(TIP_MARGIN, Math.min(pointerX - 12, maxLeft));
  const below = anchor.top + anchor.height + TIP_GAP;
  const above = anchor.top - TIP_GAP - tip.height;
  let top = below;
  if (below + tip.height > view.height - TIP_MARGIN) top = above >= TIP_MARGIN ? above : view.height - TIP_MARGIN - tip.height;
  return { left, top: Math.max(TIP_MARGIN, top) };
}

/**
 * The text a cell's tooltip adds when the cell cuts its text short: the full
 * text, unless the element's own tooltip already says it.
 */
export function tipLines(title: string | null, fullText: string | null): string[] {
  const lines: string[] = [];
  const full = fullText?.replace(/\s+/g, " ").trim() ?? "";
  const own = title?.trim() ?? "";
  if (full && !own.includes(full)) lines.push(full);
  if (own) lines.push(own);
  return lines;
}
