// The empty-state card: a pitch band with its chalk line and half-circle on top.
import type { ReactNode } from "react";

export function EmptyCard({ title, children }: { title: string; children: ReactNode }) {
  return (
    <div className="empty-card">
      <div className="pitch-band" aria-hidden="true">
        <span className="pitch-arc" />
      </div>
      <div className="empty-card-body">
        <h1 className="empty-card-title">{title}</h1>
        {children}
      </div>
    </div>
  );
}
