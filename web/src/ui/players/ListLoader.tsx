// The list loader used across the page: a pitch circle with its centre spot and
// a ball orbiting it, with a label announced politely; a compact variant for
// tight places.
export function ListLoader({ label, compact }: { label: string; compact?: boolean }) {
  const size = compact ? 16 : 28;
  return (
    <div className={compact ? "list-loader-mark compact" : "list-loader-mark"} role="status" aria-live="polite">
      <svg width={size} height={size} viewBox="0 0 28 28" aria-hidden="true">
        <circle cx="14" cy="14" r="10" fill="none" stroke="currentColor" strokeWidth="1.6" opacity="0.45" />
        <circle cx="14" cy="14" r="1.8" fill="currentColor" opacity="0.6" />
        <g className="loader-orbit">
          <circle cx="14" cy="4" r="3" className="loader-ball" />
        </g>
      </svg>
      <span>{label}</span>
    </div>
  );
}
