// The two application marks, drawn from their geometry on a 64 by 64 view box
// in the current text colour.
const GOLD = "#f2b632";

export function GemMark({ size = 28 }: { size?: number }) {
  return (
    <svg className="app-mark" width={size} height={size} viewBox="0 0 64 64" aria-hidden="true">
      <polygon
        points="32,4 56.2,18 56.2,46 32,60 7.8,46 7.8,18"
        fill="none"
        stroke="currentColor"
        strokeWidth={4}
        strokeLinejoin="round"
      />
      <polygon points="32,9 47,32 32,55 17,32" fill={GOLD} />
    </svg>
  );
}

export function LensMark({ size = 28 }: { size?: number }) {
  return (
    <svg className="app-mark" width={size} height={size} viewBox="0 0 64 64" aria-hidden="true">
      <circle cx={27} cy={27} r={19} fill="none" stroke="currentColor" strokeWidth={4.5} />
      <line x1={10} y1={27} x2={44} y2={27} stroke="currentColor" strokeWidth={3} />
      <circle cx={27} cy={27} r={8.5} fill="none" stroke="currentColor" strokeWidth={3} />
      <circle cx={27} cy={27} r={3.2} fill={GOLD} />
      <line x1={41} y1={41} x2={56} y2={56} stroke="currentColor" strokeWidth={7} strokeLinecap="round" />
    </svg>
  );
}

export function AppMark({ icon, size }: { icon: string | null | undefined; size?: number }) {
  return icon === "lens" ? <LensMark size={size} /> : <GemMark size={size} />;
}
