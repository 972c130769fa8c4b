// Checks of the players list's layout that run inside the page, shared by the
// browser tests (Playwright) and the end-to-end test (WebDriver on the real
// window): each is a function without arguments that returns what is wrong.

/**
 * Cells of the grid whose content crosses the cell's edge: an element that
 * sticks out past the cell's content box, unless it is inline text that a box
 * inside the cell cuts with an ellipsis. Gives "column: text" lines.
 */
export function cellsCrossingEdges() {
  const bad = [];
  const style = (e) => getComputedStyle(e);
  for (const cell of document.querySelectorAll(".grid-cell, .grid-heading")) {
    const box = cell.getBoundingClientRect();
    if (box.width === 0) continue;
    const edge = box.right - parseFloat(style(cell).paddingRight) + 0.5;
    const cuts = (b) => {
      const s = style(b);
      return s.overflowX === "hidden" && s.textOverflow === "ellipsis" && (b === cell || b.getBoundingClientRect().right <= edge);
    };
    for (const d of cell.querySelectorAll("*")) {
      const r = d.getBoundingClientRect();
      if (r.width === 0 || r.right <= edge) continue;
      if (style(d).display === "inline") {
        let block = d.parentElement;
        while (block && block !== cell && style(block).display === "inline") block = block.parentElement;
        if (block && cuts(block)) continue;
      }
      const key = [...cell.classList].find((c) => c.startsWith("cell-")) ?? "?";
      bad.push(`${key}: ${(d.textContent ?? "").trim() || d.tagName} (${Math.round(r.right - edge)} px past)`);
    }
  }
  return bad;
}

/** The page's tooltip: its text and box, and whether it lies inside the window. */
export function shownTooltip() {
  const tip = document.querySelector(".qv-tooltip");
  if (!tip) return null;
  const r = tip.getBoundingClientRect();
  return {
    text: tip.textContent ?? "",
    box: { left: Math.round(r.left), top: Math.round(r.top), right: Math.round(r.right), bottom: Math.round(r.bottom) },
    inside: r.left >= 0 && r.top >= 0 && r.right <= window.innerWidth && r.bottom <= window.innerHeight,
  };
}

/**
 * The grid's scroller: whether it scrolls sideways, its scroll bars' sizes,
 * and whether the last heading (Status) lies whole inside it when scrolled
 * to the far right.
 */
export function gridScroll() {
  const body = document.querySelector(".grid-body");
  const heads = document.querySelectorAll(".grid-head [role=columnheader]");
  const last = heads[heads.length - 1];
  if (!body || !last) return null;
  const inView = () => {
    const b = body.getBoundingClientRect();
    const r = last.getBoundingClientRect();
    return r.left >= b.left - 0.5 && r.right <= b.left + body.clientWidth + 0.5;
  };
  const left = body.scrollLeft;
  const atStart = inView();
  body.scrollLeft = body.scrollWidth;
  const atEnd = inView();
  body.scrollLeft = left;
  return {
    sideways: body.scrollWidth > body.clientWidth,
    verticalBar: body.offsetWidth - body.clientWidth,
    horizontalBar: body.offsetHeight - body.clientHeight,
    lastWhole: atStart,
    lastWholeAtEnd: atEnd,
    lastKey: [...last.classList].find((c) => c.startsWith("cell-")) ?? null,
  };
}
