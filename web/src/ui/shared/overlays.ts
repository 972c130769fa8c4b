// Which overlay is on top: every modal layer (the player card, the row menu,
// the dialog service and the dialogs opened over the card) registers while it
// is drawn, and only the topmost one answers Escape and its window-wide keys.
import { useCallback, useLayoutEffect, useRef } from "react";

const stack: number[] = [];
let nextId = 0;

export function overlayCount(): number {
  return stack.length;
}

/** Registers the calling component as an overlay while it is mounted; returns "am I on top?". */
export function useOverlayLayer(): () => boolean {
  const id = useRef(0);
  if (id.current === 0) id.current = ++nextId;
  useLayoutEffect(() => {
    const mine = id.current;
    stack.push(mine);
    return () => {
      const at = stack.lastIndexOf(mine);
      if (at >= 0) stack.splice(at, 1);
    };
  }, []);
  return useCallback(() => stack[stack.length - 1] === id.current, []);
}
