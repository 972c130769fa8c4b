// Escape closes a greeting while it is the topmost overlay; a key another
// layer has already handled is left alone.
import { useEffect, useRef } from "react";
import { useOverlayLayer } from "../shared/overlays";

export function useEscape(onClose: () => void): void {
  const onTop = useOverlayLayer();
  const close = useRef(onClose);
  close.current = onClose;
  useEffect(() => {
    const key = (e: KeyboardEvent) => {
      if (e.key !== "Escape" || e.defaultPrevented || !onTop()) return;
      e.preventDefault();
      close.current();
    };
    document.addEventListener("keydown", key);
    return () => document.removeEventListener("keydown", key);
  }, [onTop]);
}
