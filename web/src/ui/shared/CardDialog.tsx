// The modal frame a card sits in: a backdrop that closes it when pressed and
// the focusable dialog itself. The card draws everything inside.
import type { ReactNode, RefObject } from "react";

export function CardDialog(p: {
  dialogRef: RefObject<HTMLDivElement | null>;
  className: string;
  label: string;
  onClose(): void;
  children: ReactNode;
}) {
  return (
    <div
      className="overlay card-overlay"
      onMouseDown={(e) => {
        if (e.target === e.currentTarget) p.onClose();
      }}
    >
      <div ref={p.dialogRef} className={p.className} role="dialog" aria-modal="true" aria-label={p.label} tabIndex={-1}>
        {p.children}
      </div>
    </div>
  );
}
