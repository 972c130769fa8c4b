// The ability ruler of the cards: a bar to CA/200, a marker at the PA (a range
// code at its middle) when above 0, eleven ticks labelled 0, 100 and 200, and
// the two numbers under it; "—" for a missing value.
import { ladderValue, paRange, paText } from "../../lib/stars";

export function AbilityRuler({ ca, pa }: { ca: number | null; pa: number | null }) {
  const range = pa !== null ? paRange(pa) : null;
  const marker = pa !== null ? ladderValue(pa) : null;
  const label = `Current ability ${ca ?? "unknown"}, potential ability ${pa !== null ? paText(pa) : "unknown"}, out of 200`;
  return (
    <div className="card-ability">
      <div className="ruler" role="img" aria-label={label}>
        <div className="ruler-track">
          {ca !== null ? <div className="ruler-bar" style={{ width: `${(Math.max(0, Math.min(200, ca)) / 200) * 100}%` }} /> : null}
          {marker !== null && marker > 0 ? (
            <div className="ruler-marker" data-at={marker} style={{ left: `${(Math.min(200, marker) / 200) * 100}%` }} />
          ) : null}
        </div>
        <div className="ruler-ticks" aria-hidden="true">
          {Array.from({ length: 11 }, (_, i) => (
            <span key={i} className="ruler-tick" style={{ left: `${i * 10}%` }}>
              {i === 0 ? "0" : i === 5 ? "100" : i === 10 ? "200" : ""}
            </span>
          ))}
        </div>
      </div>
      <p className="ruler-text">
        <span>
          <b>{ca ?? "—"}</b> current
        </span>
        <span>
          <b>{pa !== null ? paText(pa) : "—"}</b> potential
          {range ? <span className="value-muted"> (FM stores a range)</span> : null}
        </span>
      </p>
    </div>
  );
}
