// Profile: who plays by age (minutes against age, dot size by ability, name
// labels that never overlap) and the wage ladder, which outlines the players
// in the top half of the wage bill who barely play.
import { display } from "../../lib/display";
import { money, WAGE_PERIODS } from "../../lib/money";
import type { SquadAnalysisView } from "../../lib/squad/depth";
import { shortName } from "../../lib/squad/names";
import { ageX, CHART, dotRadius, dotStyle, placeLabels, shareY, wageLadder } from "../../lib/squad/profile";
import { halfStars, starText } from "../../lib/stars";
import { openPlayer } from "../players/store";
import { CaValue } from "../shared/values";
import { Hint } from "./controls";

const percent = (share: number) => Math.round(share * 100);
const wageAmount = (weekly: number | null) =>
  weekly === null ? "—" : money(Math.round(weekly * WAGE_PERIODS[display.wagePeriod].factor));

export function ProfileView({ reply }: { reply: SquadAnalysisView }) {
  const hidden = display.hideAbility;
  const dots = reply.profile.map((p) => ({
    p,
    uid: p.uid,
    name: p.name,
    x: ageX(p.age),
    y: shareY(p.share),
    r: dotRadius(p.ca, hidden),
  }));
  const labels = placeLabels(dots);
  const midX = ageX(26);
  const midY = shareY(0.5);
  const ladder = wageLadder(reply.profile);
  return (
    <div className="squad-profile">
      <section className="squad-card">
        <h2>Who plays, by age</h2>
        <Hint>
          This season's minutes against age, as a share of the squad's most-used player. Bigger dots are{" "}
          {hidden ? "more stars" : "higher CA"}.
        </Hint>
        <svg className="profile-chart" viewBox={`0 0 ${CHART.width} ${CHART.height}`} role="img" aria-label="Share of minutes against age">
          <rect className="quad quad-young" x={CHART.left} y={CHART.top} width={midX - CHART.left} height={midY - CHART.top} />
          <rect className="quad quad-core" x={midX} y={CHART.top} width={CHART.right - midX} height={midY - CHART.top} />
          <rect className="quad quad-waiting" x={CHART.left} y={midY} width={midX - CHART.left} height={CHART.bottom - midY} />
          <rect className="quad quad-older" x={midX} y={midY} width={CHART.right - midX} height={CHART.bottom - midY} />
          <text className="quad-label" x={52} y={27}>Young and playing</text>
          <text className="quad-label" x={540} y={27} textAnchor="end">Experienced core</text>
          <text className="quad-label" x={52} y={382}>Waiting their turn</text>
          <text className="quad-label warn" x={540} y={382} textAnchor="end">Older, barely playing</text>
          <line className="axis" x1={CHART.left} y1={CHART.bottom} x2={CHART.right} y2={CHART.bottom} />
          <line className="axis" x1={CHART.left} y1={CHART.top} x2={CHART.left} y2={CHART.bottom} />
          {[16, 21, 26, 31, 36].map((a) => (
            <text key={a} className="tick" x={ageX(a)} y={406} textAnchor="middle">
              {a}
            </text>
          ))}
          <text className="axis-title" x={296} y={424} textAnchor="middle">Age</text>
          {[0, 0.5, 1].map((s) => (
            <text key={s} className="tick" x={40} y={shareY(s) + 4} textAnchor="end">
              {percent(s)}%
            </text>
          ))}
          {dots.map(({ p, x, y, r }) => (
            <circle key={p.uid} className={`dot dot-${dotStyle(p.age, p.share)}`} cx={x} cy={y} r={r} onClick={() => p.uid && openPlayer(p.uid)}>
              <title>
                {`${p.name ?? "?"}: ${p.age ?? "?"}, ${percent(p.share)}% of minutes, ${hidden ? starText(halfStars(p.ca)) : `CA ${p.ca ?? "–"}`}`}
              </title>
            </circle>
          ))}
          {labels.map((l) => (
            <text key={l.uid} className="dot-label" x={l.x} y={l.y} textAnchor={l.anchor}>
              {l.text}
            </text>
          ))}
        </svg>
      </section>
      <section className="squad-card">
        <h2>Wage ladder</h2>
        <Hint>
          Weekly wage, highest first. The bar's shade is the share of minutes played; {hidden ? "ability" : "CA"} on the right.
        </Hint>
        <div className="ladder">
          {ladder.map((row) => (
            <div
              key={row.player.uid}
              className={row.overpaid ? "ladder-row overpaid" : "ladder-row"}
              title={`${wageAmount(row.player.wage)}, ${percent(row.player.share)}% of minutes`}
            >
              <button type="button" className="link ladder-name" onClick={() => row.player.uid && openPlayer(row.player.uid)}>
                {shortName(row.player.name)}
              </button>
              <span className="ladder-track">
                <span className={`ladder-bar shade-${row.shade}`} style={{ width: `${row.width}%` }} />
              </span>
              <span className="ladder-ca">
                <CaValue ca={row.player.ca} />
              </span>
            </div>
          ))}
        </div>
        <p className="squad-hint">
          <b>Gold outline:</b> in the top half of the wage bill but under a quarter of the minutes.
        </p>
        <div className="ladder-legend">
          <span><span className="ladder-swatch shade-most" /> Most minutes</span>
          <span><span className="ladder-swatch shade-some" /> Some</span>
          <span><span className="ladder-swatch shade-few" /> Few</span>
        </div>
      </section>
    </div>
  );
}
