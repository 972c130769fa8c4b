// The page draws its own tooltips, so that they stay inside the window: the
// web view's own ones are drawn by the window system beside the pointer and
// run past the window's edge. An element's `title` is taken while the pointer
// is over it (which keeps the web view's tooltip away) and given back after.
// A text that its box cuts short gets its full text as the tooltip's first line.
import { useEffect, useLayoutEffect, useRef, useState } from "react";
import { placeTip, tipLines, type Box } from "../../lib/tooltip";

export const TIP_DELAY_MS = 500;
/** How far up from the hovered element a cut-short text is looked for. */
const CLIP_DEPTH = 4;
const TAKEN = "data-qv-tip";

interface Shown {
  lines: string[];
  anchor: Box;
  pointerX: number;
}

function boxOf(el: Element): Box {
  const r = el.getBoundingClientRect();
  return { left: r.left, top: r.top, width: r.width, height: r.height };
}

/**
 * The box at or near `from` that cuts its text short, and the text cut: the
 * box's own, or the titled element's when that runs past the box's edge.
 */
function cutShort(from: Element, titled: HTMLElement | null): { el: HTMLElement; text: string | null } | null {
  let el: Element | null = from;
  for (let i = 0; el && el !== document.body && i < CLIP_DEPTH; i++, el = el.parentElement) {
    if (!(el instanceof HTMLElement) || el instanceof HTMLInputElement || el instanceof HTMLSelectElement) continue;
    if (el.scrollWidth <= el.clientWidth + 1 || getComputedStyle(el).overflowX === "visible") continue;
    if (!titled || titled === el || !el.contains(titled)) return { el, text: el.textContent };
    const runsPast = titled.getBoundingClientRect().right > el.getBoundingClientRect().right + 0.5;
    return runsPast ? { el: titled, text: titled.textContent } : null;
  }
  return null;
}

export function Tooltips() {
  const [shown, setShown] = useState<Shown | null>(null);
  const box = useRef<HTMLDivElement>(null);
  const [place, setPlace] = useState<{ left: number; top: number } | null>(null);

  useEffect(() => {
    let anchor: HTMLElement | null = null;
    let titled: HTMLElement | null = null;
    let cut: string | null = null;
    let observer: MutationObserver | null = null;
    let timer = 0;
    let pointerX = 0;

    const titleOf = (el: HTMLElement | null) => el?.getAttribute(TAKEN) ?? null;
    // Moves the title aside; called again when the page sets a new one.
    const take = (el: HTMLElement) => {
      const title = el.getAttribute("title");
      if (title === null) return;
      el.setAttribute(TAKEN, title);
      el.removeAttribute("title");
    };
    const giveBack = (el: HTMLElement) => {
      const title = el.getAttribute(TAKEN);
      el.removeAttribute(TAKEN);
      if (title !== null && !el.hasAttribute("title")) el.setAttribute("title", title);
    };
    const lines = () => tipLines(titleOf(titled), cut);

    const release = () => {
      window.clearTimeout(timer);
      observer?.disconnect();
      observer = null;
      if (titled) giveBack(titled);
      anchor = titled = null;
      cut = null;
      setShown(null);
    };
    const show = () => {
      if (!anchor || !anchor.isConnected) return release();
      const text = lines();
      setShown(text.length ? { lines: text, anchor: boxOf(anchor), pointerX } : null);
    };

    const over = (e: PointerEvent) => {
      const target = e.target instanceof Element ? e.target : null;
      if (!target || target.closest(".qv-tooltip")) return;
      const nextTitled = target.closest<HTMLElement>(`[title], [${TAKEN}]`);
      const nextCut = cutShort(target, nextTitled);
      const nextAnchor = nextTitled ?? nextCut?.el ?? null;
      pointerX = e.clientX;
      if (nextAnchor === anchor) return;
      release();
      if (!nextAnchor) return;
      anchor = nextAnchor;
      titled = nextTitled;
      cut = nextCut?.text ?? null;
      if (titled) {
        take(titled);
        const el = titled;
        observer = new MutationObserver(() => {
          if (!el.hasAttribute("title")) return;
          take(el);
          setShown((s) => (s ? { ...s, lines: lines() } : s));
        });
        observer.observe(el, { attributes: true, attributeFilter: ["title"] });
      }
      timer = window.setTimeout(show, TIP_DELAY_MS);
    };
    const out = (e: PointerEvent) => {
      if (!e.relatedTarget) release();
    };
    const move = (e: PointerEvent) => {
      pointerX = e.clientX;
    };
    const hide = () => {
      window.clearTimeout(timer);
      setShown(null);
    };

    document.addEventListener("pointerover", over, true);
    document.addEventListener("pointerout", out, true);
    document.addEventListener("pointermove", move, true);
    document.addEventListener("pointerdown", hide, true);
    document.addEventListener("keydown", hide, true);
    document.addEventListener("wheel", hide, { capture: true, passive: true });
    document.addEventListener("scroll", hide, true);
    window.addEventListener("blur", release);
    return () => {
      release();
      document.removeEventListener("pointerover", over, true);
      document.removeEventListener("pointerout", out, true);
      document.removeEventListener("pointermove", move, true);
      document.removeEventListener("pointerdown", hide, true);
      document.removeEventListener("keydown", hide, true);
      document.removeEventListener("wheel", hide, true);
      document.removeEventListener("scroll", hide, true);
      window.removeEventListener("blur", release);
    };
  }, []);

  // Measured once drawn, then placed inside the window.
  useLayoutEffect(() => {
    const el = box.current;
    if (!shown || !el) return setPlace(null);
    const r = el.getBoundingClientRect();
    setPlace(
      placeTip(shown.anchor, shown.pointerX, { width: r.width, height: r.height }, { width: window.innerWidth, height: window.innerHeight }),
    );
  }, [shown]);

  if (!shown) return null;
  return (
    <div
      ref={box}
      className="qv-tooltip"
      role="tooltip"
      style={place ? { left: place.left, top: place.top } : { left: 0, top: 0, visibility: "hidden" }}
    >
      {shown.lines.map((line, i) => (
        <p key={i} className={i === 0 && shown.lines.length > 1 ? "qv-tooltip-lead" : undefined}>
          {line}
        </p>
      ))}
    </div>
  );
}
