// The one toast at the bottom right: gone after 6 seconds, 9 with an action;
// a newer toast replaces it; "✕" dismisses it at once.
import { useEffect } from "react";

export interface ToastRequest {
  text: string;
  bad?: boolean;
  action?: { label: string; run(): void };
}

export interface ShownToast extends ToastRequest {
  id: number;
}

export const TOAST_MS = 6000;
export const TOAST_ACTION_MS = 9000;

export function Toast({ toast, onDone }: { toast: ShownToast; onDone(id: number): void }) {
  useEffect(() => {
    const timer = window.setTimeout(() => onDone(toast.id), toast.action ? TOAST_ACTION_MS : TOAST_MS);
    return () => window.clearTimeout(timer);
  }, [toast.id]);
  return (
    <div className={toast.bad ? "toast toast-bad" : "toast"} role="status">
      <span className="toast-text">{toast.text}</span>
      {toast.action ? (
        <button
          type="button"
          className="btn btn-small"
          onClick={() => {
            toast.action!.run();
            onDone(toast.id);
          }}
        >
          {toast.action.label}
        </button>
      ) : null}
      <button type="button" className="btn btn-ghost btn-small" aria-label="Dismiss" onClick={() => onDone(toast.id)}>
        ✕
      </button>
    </div>
  );
}
