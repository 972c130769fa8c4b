// Five diamonds showing a gem rating of 0 to 5 in half gems.
import { gemShapes } from "../../lib/gems";

export function Gems({ value, title }: { value: number; title?: string }) {
  return (
    <span className="gems" role="img" aria-label={title ?? `${value} of 5 gems`} title={title}>
      {gemShapes(value).map((shape, i) => (
        <svg key={i} className={`gem gem-${shape}`} width="11" height="14" viewBox="0 0 10 14" aria-hidden="true">
          <polygon points="5,0.8 9.2,7 5,13.2 0.8,7" className="gem-outline" />
          {shape === "full" ? <polygon points="5,0.8 9.2,7 5,13.2 0.8,7" className="gem-fill" /> : null}
          {shape === "half" ? <polygon points="5,0.8 5,13.2 0.8,7" className="gem-fill" /> : null}
        </svg>
      ))}
    </span>
  );
}
