export function cellsCrossingEdges(): string[];
export function shownTooltip(): {
  text: string;
  box: { left: number; top: number; right: number; bottom: number };
  inside: boolean;
} | null;
export function gridScroll(): {
  sideways: boolean;
  verticalBar: number;
  horizontalBar: number;
  lastWhole: boolean;
  lastWholeAtEnd: boolean;
  lastKey: string | null;
} | null;
