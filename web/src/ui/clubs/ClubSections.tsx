// The club page below the best XI: before next season, against the league, the
// youth intake, the health check and the squad table. Every name opens the card.
import { formationLabel, type ClubDetail, type DepthMeasure, type PlanPlayer } from "../../lib/clubPage";
import {
  capped, COVER_NOTES, coverState, coverTooltip, healthNote, healthPlayers, measureMoves, measureTooltip, planOrder, rankStyle,
  squadCounts, squadOrder, youthIntake,
} from "../../lib/clubSections";
import { gameDate, ordinal } from "../../lib/dates";
import { display } from "../../lib/display";
import { money, WAGE_PERIODS } from "../../lib/money";
import { scrubReason } from "../../lib/scouting";
import { halfStars, starSymbols } from "../../lib/stars";
import { CaValue, PaValue } from "../shared/values";
import { PlayerButton } from "./PlayerButton";

interface Props {
  detail: ClubDetail;
  onOpen(uid: string): void;
}

const switches = () => ({ hideAbility: display.hideAbility, hideHidden: display.hideHidden });

export function ClubSections({ detail, onOpen }: Props) {
  const label = formationLabel(detail);
  return (
    <>
      <NextSeason detail={detail} label={label} onOpen={onOpen} />
      <AgainstLeague detail={detail} label={label} />
      <YouthIntake detail={detail} onOpen={onOpen} />
      <HealthCheck detail={detail} onOpen={onOpen} />
      <SquadTable detail={detail} onOpen={onOpen} />
    </>
  );
}

function More({ count, tail = "" }: { count: number; tail?: string }) {
  return count > 0 ? <li className="club-more">{`and ${count} more${tail}`}</li> : null;
}

function NextSeason({ detail, label, onOpen }: Props & { label: string }) {
  const plan = detail.plan;
  if (!plan || (plan.leaving.length === 0 && plan.arriving.length === 0)) return null;
  return (
    <section className="club-card" aria-label="Before next season">
      <h2>
        Before next season{" "}
        <span className="club-muted">
          Changes due by {gameDate(plan.seasonEnd)}, and the cover they leave for {label}
        </span>
      </h2>
      <ul className="club-cover" aria-label="Players accomplished at each position, now and after these changes">
        {plan.cover.map((c, i) => {
          const state = coverState(c.next, c.slots);
          return (
            <li key={`${c.position}:${i}`} className={`club-cover-${state}`} title={coverTooltip(c.now, c.next, c.slots)}>
              <span className="club-cover-pos">{c.position}</span> {c.now} → <b>{c.next}</b> <span className="club-cover-note">{COVER_NOTES[state]}</span>
            </li>
          );
        })}
      </ul>
      <div className="club-plan-cards">
        <PlanCard title="Leaving" players={plan.leaving} onOpen={onOpen} />
        <PlanCard title="Arriving" players={plan.arriving} onOpen={onOpen} />
      </div>
      <p className="club-hint">Accomplished means 15+ familiarity at the position. Players with a renewal offered still count as leaving until they sign.</p>
    </section>
  );
}

function PlanCard({ title, players, onOpen }: { title: string; players: PlanPlayer[]; onOpen(uid: string): void }) {
  if (players.length === 0) return null;
  const sw = switches();
  const { shown, more } = capped(planOrder(players, sw.hideAbility), 12);
  return (
    <div className="club-plan-card">
      <h3>
        {title} <span className="club-muted">{players.length}</span>
      </h3>
      <ul className="club-people">
        {shown.map((p, i) => {
          const ca = p.ca === null ? null : sw.hideAbility ? starSymbols(halfStars(p.ca)) : String(p.ca);
          const facts = [p.positions, ca].filter((x): x is string => !!x).join(", ");
          const detail = scrubReason(p.detail, sw);
          return (
            <li key={`${p.uid}:${i}`}>
              <PlayerButton player={p} onOpen={onOpen} />{" "}
              <span className="club-muted">
                {facts}
                {facts && detail ? ": " : ""}
                {detail}
              </span>
            </li>
          );
        })}
        <More count={more} />
      </ul>
    </div>
  );
}

const COLUMNS = [
  { key: "players", name: "Accomplished players", shown: "Accomplished players", hiddenName: "Accomplished players" },
  { key: "best", name: "Best CA", shown: "Best CA", hiddenName: "Best" },
  { key: "cover", name: "Cover CA", shown: "Cover CA", hiddenName: "Cover" },
] as const;

function AgainstLeague({ detail, label }: { detail: ClubDetail; label: string }) {
  const depth = detail.leagueDepth;
  if (!depth) return null;
  const hidden = display.hideAbility;
  const anyNext = depth.lines.some((l) => l.players.nextRank !== null || l.best.nextRank !== null || l.cover.nextRank !== null);
  const league = depth.league ?? "";
  return (
    <section className="club-card" aria-label="Against the league">
      <h2>
        Against the league{" "}
        <span className="club-muted">
          {league}, {depth.clubs} clubs, for {label}
        </span>
      </h2>
      <table className="club-table club-league">
        <thead>
          <tr>
            <th>Position</th>
            {COLUMNS.map((c) => (
              <th key={c.key}>{hidden ? c.hiddenName : c.shown}</th>
            ))}
          </tr>
        </thead>
        <tbody>
          {depth.lines.map((line, i) => (
            <tr key={`${line.position}:${i}`}>
              <td>{line.position}</td>
              {COLUMNS.map((c) => (
                <MeasureCell key={c.key} column={c.name} m={line[c.key]} clubs={depth.clubs} anyNext={anyNext} stars={hidden && c.key !== "players"} />
              ))}
            </tr>
          ))}
        </tbody>
      </table>
      <p className="club-hint">
        Each club ranked against the rest of {league} as squads stand now, 1st being the best. Accomplished means 15+ familiarity at the position, and cover
        is the second-best player there.
        {anyNext ? " After the arrow: your club once the departures and arrivals above go through, against rivals as they are now." : ""}
      </p>
    </section>
  );
}

function MeasureCell({ column, m, clubs, anyNext, stars }: { column: string; m: DepthMeasure; clubs: number; anyNext: boolean; stars: boolean }) {
  const value = (v: number | null) => (v === null ? "—" : stars ? starSymbols(halfStars(v)) : String(Math.round(v * 10) / 10));
  const rank = (r: number | null) => (r === null ? null : <span className={`club-rank rank-${rankStyle(r, clubs)}`}>{ordinal(r)}</span>);
  return (
    <td title={measureTooltip(column, m, clubs)}>
      {value(m.value)} {rank(m.rank)}
      {measureMoves(m, anyNext) ? (
        <span className="club-next">
          {" "}
          → {value(m.next)} {rank(m.nextRank)}
        </span>
      ) : null}
    </td>
  );
}

function YouthIntake({ detail, onOpen }: Props) {
  const young = youthIntake(detail.squad, display.hideAbility);
  if (young.length === 0) return null;
  const { shown, more } = capped(young, 12);
  return (
    <section className="club-card" aria-label="Youth intake">
      <h2>
        Youth intake{" "}
        <span className="club-muted">
          {young.length} {young.length === 1 ? "newgen" : "newgens"} aged 16 and under, best potential first
        </span>
      </h2>
      <ul className="club-people club-youth">
        {shown.map((p) => (
          <li key={p.uid}>
            <PlayerButton player={p} onOpen={onOpen} />{" "}
            <span className="club-muted">{[p.positions, p.age === null ? null : String(p.age)].filter(Boolean).join(", ")}</span>{" "}
            <CaValue ca={p.ca} /> <PaValue pa={p.pa} />
          </li>
        ))}
        <More count={more} tail=" in the squad list" />
      </ul>
    </section>
  );
}

function HealthCheck({ detail, onOpen }: Props) {
  if (detail.health.length === 0) return null;
  const sw = switches();
  return (
    <section className="club-card" aria-label="Health check">
      <h2>
        Health check{" "}
        <span className="club-muted">
          Things worth a look in this squad
          {sw.hideHidden ? ", from what a scout would tell you and contracts" : ", from the save's hidden values and contracts"}
        </span>
      </h2>
      <div className="club-health">
        {detail.health.map((check, i) => {
          const { shown, more } = capped(healthPlayers(check, sw.hideAbility), 6);
          return (
            <div key={`${check.key}:${i}`} className="club-health-card">
              <h3>
                {check.title ?? check.key} <span className="club-muted">{check.players.length}</span>
              </h3>
              <p className="club-hint">{healthNote(check, sw)}</p>
              <ul className="club-people">
                {shown.map((p, j) => (
                  <li key={`${p.uid}:${j}`}>
                    <PlayerButton player={p} onOpen={onOpen} /> <span className="club-muted">{scrubReason(p.detail, sw)}</span>
                  </li>
                ))}
                <More count={more} />
              </ul>
            </div>
          );
        })}
      </div>
    </section>
  );
}

function SquadTable({ detail, onOpen }: Props) {
  const hidden = display.hideAbility;
  const { registered, loanedOut } = squadCounts(detail.squad);
  const factor = WAGE_PERIODS[display.wagePeriod].factor;
  return (
    <section className="club-card" aria-label="Squad">
      <h2>
        Squad{" "}
        <span className="club-muted">
          {registered} registered, {loanedOut} out on loan
        </span>
      </h2>
      <table className="club-table club-squad" aria-label="Squad players">
        <thead>
          <tr>
            <th>Name</th>
            <th>Pos</th>
            <th className="num">Age</th>
            <th className="num">{hidden ? "Ability" : "CA"}</th>
            <th className="num">{hidden ? "Potential" : "PA"}</th>
            <th className="num">Value</th>
            <th className="num">Wage/{WAGE_PERIODS[display.wagePeriod].suffix}</th>
            <th>Expires</th>
            <th>Status</th>
          </tr>
        </thead>
        <tbody>
          {squadOrder(detail.squad, hidden).map((p, i) => (
            <tr
              key={`${p.uid}:${i}`}
              className={p.loanedOutTo !== null ? "loaned-out" : p.onLoanIn ? "loaned-in" : undefined}
              data-uid={p.uid}
              onClick={() => onOpen(p.uid)}
            >
              <td>
                <button type="button" className="link club-player" onClick={(e) => (e.stopPropagation(), onOpen(p.uid))}>
                  {p.name || "Unnamed"}
                </button>
              </td>
              <td>{p.positions ?? ""}</td>
              <td className="num">{p.age ?? "—"}</td>
              <td className="num">
                <CaValue ca={p.ca} />
              </td>
              <td className="num">
                <PaValue pa={p.pa} />
              </td>
              <td className="num">{p.value ? money(p.value) : "—"}</td>
              <td className="num">{p.wage === null ? "—" : money(Math.round(p.wage * factor))}</td>
              <td>{gameDate(p.contractEnd)}</td>
              <td>
                {p.injuredUntil ? (
                  <span className="club-injured">Injured until {gameDate(p.injuredUntil)}</span>
                ) : p.loanedOutTo !== null ? (
                  `On loan at ${p.loanedOutTo}`
                ) : p.onLoanIn ? (
                  "On loan here"
                ) : null}
              </td>
            </tr>
          ))}
        </tbody>
      </table>
    </section>
  );
}
