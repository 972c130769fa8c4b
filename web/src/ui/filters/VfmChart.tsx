// The value-for-money chart above the results while that filter is on: a
// spread of the search placed by cost (log scale) and season output, coloured
// by verdict, with how players are judged and the switch of basis. The points
// are asked again whenever the filters change, never for a sort alone.
import { useEffect, useRef, useState } from "react";
import type { CommandClient } from "../../client";
import type { PlayerFilters, Sort, VfmPoint } from "../../client/types";
import { display } from "../../lib/display";
import { wholeSearchQuery } from "../../lib/requests";
import {
  CHART,
  costScale,
  costText,
  costTicks,
  costTitle,
  costX,
  dotTip,
  drawablePoints,
  outputY,
  verdict,
  VERY_BROAD,
  type VfmBasis,
} from "../../lib/vfm";
import { Segmented } from "./controls";

export const VFM_LIMIT = 300;

export interface VfmChartProps {
  client: CommandClient;
  /** The effective filters, the scope included. */
  filters: PlayerFilters;
  sort: Sort;
  total: number | null;
  onBasis(basis: VfmBasis): void;
  onOpen(uid: string): void;
}

export function VfmChart(p: VfmChartProps) {
  const basis: VfmBasis = p.filters.valueForMoney?.basis === "value" ? "value" : "wage";
  const [points, setPoints] = useState<VfmPoint[] | null>(null);
  const sortRef = useRef(p.sort);
  sortRef.current = p.sort;
  const key = JSON.stringify(p.filters);
  useEffect(() => {
    let current = true;
    setPoints(null);
    p.client.vfmPoints(wholeSearchQuery(JSON.parse(key) as PlayerFilters, sortRef.current, VFM_LIMIT, null)).then(
      (r) => current && setPoints(drawablePoints(r)),
      () => current && setPoints([]),
    );
    return () => {
      current = false;
    };
  }, [p.client, key]);

  const ability = display.hideAbility ? "ability" : "CA";
  return (
    <section className="vfm" aria-label="Value for money">
      <div className="vfm-chart">
        {points === null ? (
          <p className="vfm-wait">Working out value for money…</p>
        ) : points.length === 0 ? (
          <p className="vfm-empty">{`No players in this search have enough minutes and a ${basis === "wage" ? "wage" : "known value"} to judge.`}</p>
        ) : (
          <Chart points={points} basis={basis} onOpen={p.onOpen} />
        )}
      </div>
      <div className="vfm-side">
        <p>
          <strong>How it's judged:</strong>
          {` against the other players in this search. Each player's ${basis} is compared with what players with his output (this season's stats percentile, the usual stats for his position) and ${ability} ${basis === "wage" ? "are paid" : "are valued at"} in his league. The chart shows an even spread of the search, coloured the same way.`}
        </p>
        <p>
          <strong>Bargain:</strong>
          {` about half the usual ${basis} or less for his output.`}
        </p>
        <p>
          <strong>Overpaid:</strong> about double or more.
        </p>
        <div className="field-row">
          <span className="control-label">Judge against</span>
          <Segmented
            label="Judge against"
            value={basis}
            choices={[
              { value: "wage", label: "Against wage" },
              { value: "value", label: "Against value" },
            ]}
            onChange={p.onBasis}
          />
        </div>
        <p className="vfm-hint">
          {"Left out: players under the minutes floor, as on the Stats tab, and anyone on under £500 a week (or valued under £50k), where the cost says little."}
          {typeof p.total === "number" && p.total > VERY_BROAD ? ` This search is very broad: a position, ${ability} or league narrows it to players worth comparing.` : null}
        </p>
      </div>
    </section>
  );
}

function Chart({ points, basis, onOpen }: { points: VfmPoint[]; basis: VfmBasis; onOpen(uid: string): void }) {
  const scale = costScale(points.map((pt) => pt.cost))!;
  const ticks = costTicks(scale);
  const anchors = ["start", "middle", "end"] as const;
  return (
    <svg className="vfm-svg" viewBox={`0 0 ${CHART.width} ${CHART.height}`} role="img" aria-label={`Season output against ${basis}`}>
      <line className="vfm-axis" x1={CHART.left} y1={CHART.bottom} x2={CHART.right} y2={CHART.bottom} />
      <line className="vfm-axis" x1={CHART.left} y1={CHART.top} x2={CHART.left} y2={CHART.bottom} />
      {ticks.map((t, i) => (
        <text key={i} className="vfm-tick" x={costX(t, scale)} y={276} textAnchor={anchors[i]}>
          {costText(t, basis)}
        </text>
      ))}
      {[0, 50, 100].map((o) => (
        <text key={o} className="vfm-tick" x={48} y={outputY(o) + 4} textAnchor="end">
          {o}
        </text>
      ))}
      <text className="vfm-title" x={58} y={22}>
        Output (stats percentile)
      </text>
      <text className="vfm-title" x={301} y={296} textAnchor="middle">
        {costTitle(basis)}
      </text>
      {points.map((pt) => {
        const v = verdict(pt.score);
        return (
          <circle
            key={pt.uid}
            className={`vfm-dot vfm-${v.toLowerCase()}`}
            data-uid={pt.uid}
            cx={costX(pt.cost, scale)}
            cy={outputY(pt.output)}
            r={v === "Fair" ? 3 : 4.5}
            onClick={() => onOpen(pt.uid)}
          >
            <title>{dotTip(pt, basis)}</title>
          </circle>
        );
      })}
    </svg>
  );
}
