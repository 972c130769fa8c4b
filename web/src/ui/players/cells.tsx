// One cell of the players list for each column kind. Row fields may be missing
// or null and then read as no value; host text is only ever rendered as text.
import type { PlayerRow } from "../../client/types";
import type { Column } from "../../lib/columns";
import { gameDate, ordinal } from "../../lib/dates";
import { display } from "../../lib/display";
import { signingGrade } from "../../lib/grades";
import { clubText, money, transferValue, WAGE_PERIODS } from "../../lib/money";
import { approachStatus, footInfo, percentileBand, signed, vfmWord } from "../../lib/rows";
import { statusNote } from "../../lib/status";
import { developmentWord, interestLabel } from "../../lib/words";
import { AttributeValue, CaValue, GradeDisc, Nation, PaValue, RoleScore } from "../shared/values";

export interface CellContext {
  targetClubUid: string | null;
  /** True when the table is sorted by PA without the original potential. */
  reachablePa: boolean;
  onFavourite(row: PlayerRow): void;
}

const num = (v: unknown): v is number => typeof v === "number" && Number.isFinite(v);
const text = (v: unknown): string | null => (typeof v === "string" && v !== "" ? v : null);

function Dash({ title }: { title?: string }) {
  return (
    <span className="value-muted" title={title}>
      —
    </span>
  );
}

const DEVELOPMENT_TONES: Record<string, string> = {
  "Could improve a lot": "good",
  "Could improve significantly": "good",
  "Could improve slightly": "fair",
  "Close to full potential": "flat",
  "Unlikely to improve": "flat",
  Declining: "bad",
};

function Development({ row }: { row: PlayerRow }) {
  const word = developmentWord({
    ca: num(row.ca) ? row.ca : null,
    reachablePa: num(row.reachablePa) ? row.reachablePa : null,
    pa: num(row.pa) && row.pa > 0 ? row.pa : null,
    growthStopped: row.growthStopped === true,
    peakCa: num(row.peakCa) ? row.peakCa : null,
  });
  if (!word) return <Dash />;
  const title =
    word === "Declining"
      ? display.hideAbility
        ? "Below their peak this save"
        : `Below their peak this save (${row.peakCa})`
      : "FM's scout-report wording, from age and potential against ability";
  return (
    <span className={`development tone-${DEVELOPMENT_TONES[word] ?? "flat"}`} title={title}>
      {word}
    </span>
  );
}

function Foot({ row }: { row: PlayerRow }) {
  const info = footInfo(row.leftFoot, row.rightFoot);
  if (!info) return <Dash />;
  return (
    <span className="foot" title={info.tooltip}>
      <span className="foot-word">{info.foot}</span>
      <span className="foot-bars" aria-hidden="true">
        {[1, 2, 3, 4, 5, 6].map((i) => (
          <span key={i} className={i <= info.level ? "foot-bar on" : "foot-bar"} />
        ))}
      </span>
    </span>
  );
}

function Stat({ row, k }: { row: PlayerRow; k: string }) {
  const stats = row.stats && typeof row.stats === "object" ? (row.stats as Record<string, { display?: unknown; percentile?: unknown } | null>) : {};
  const cell = stats[k];
  if (!cell || text(cell.display) === null) return <Dash />;
  return (
    <span className="stat-cell">
      <span>{String(cell.display)}</span>
      {num(cell.percentile) ? (
        <span className={`pct-chip pct-${percentileBand(cell.percentile)}`} title={`${ordinal(cell.percentile)} percentile`}>
          {cell.percentile}
        </span>
      ) : null}
    </span>
  );
}

function Interest({ level }: { level: unknown }) {
  const l = text(level);
  if (!l) return null;
  return <span className={`chip chip-${l}`}>{interestLabel(l)}</span>;
}

function Name({ row }: { row: PlayerRow }) {
  const name = text(row.name);
  return (
    <span className="name-cell">
      {name ? <span className="player-name">{name}</span> : <em className="value-muted">Unnamed</em>}
      {row.shortlisted === true ? <span className="mark-dot mark-list" title="On one of your lists" /> : null}
      {row.hasNote === true ? <span className="mark-dot mark-note" title="You have a note on this player" /> : null}
      {row.inFmShortlist === true ? (
        <span className="chip chip-fm" title="On your in-game FM shortlist in this save">
          FM
        </span>
      ) : null}
    </span>
  );
}

function Star({ row, ctx }: { row: PlayerRow; ctx: CellContext }) {
  const on = row.favourite === true;
  const who = text(row.name) ?? "Unnamed";
  return (
    <button
      type="button"
      className={on ? "star-button on" : "star-button"}
      aria-pressed={on}
      aria-label={on ? `Remove ${who} from Favourites` : `Add ${who} to Favourites`}
      title={on ? "In Favourites" : "Add to Favourites"}
      onClick={(e) => {
        e.stopPropagation();
        ctx.onFavourite(row);
      }}
    >
      {on ? "★" : "☆"}
    </button>
  );
}

function Status({ row, ctx }: { row: PlayerRow; ctx: CellContext }) {
  const approach = approachStatus(row.contractType, row.contractEnd);
  if (approach) return <span className="status-note">{approach}</span>;
  const note = statusNote(row as never, ctx.targetClubUid);
  if (!note.text) return null;
  return (
    <span className={`status-note status-${note.kind}`} title={note.text}>
      {note.text}
    </span>
  );
}

export function Cell({ column, row, ctx }: { column: Column; row: PlayerRow; ctx: CellContext }) {
  const k = column.key;
  if (k.startsWith("attr:")) {
    const attrs = row.attributes && typeof row.attributes === "object" ? (row.attributes as Record<string, unknown>) : {};
    const v = attrs[column.attribute!];
    return <AttributeValue value={num(v) ? Math.round(v) : null} />;
  }
  if (k.startsWith("stat:")) return <Stat row={row} k={column.attribute!} />;
  switch (k) {
    case "star":
      return <Star row={row} ctx={ctx} />;
    case "name":
      return <Name row={row} />;
    case "age":
    case "team": {
      const v = k === "age" ? row.age : row.team;
      return v === null || v === undefined || v === "" ? <Dash /> : <>{String(v)}</>;
    }
    case "positions":
      return text(row.positions) ? <>{row.positions}</> : <Dash />;
    case "club":
      return <span className={row.clubState === "resolved" ? undefined : "value-muted"}>{clubText(row)}</span>;
    case "nation":
      return <Nation name={text(row.nation)} />;
    case "foot":
      return <Foot row={row} />;
    case "ca":
      return <CaValue ca={num(row.ca) ? row.ca : null} />;
    case "pa":
      return (
        <PaValue
          pa={num(row.pa) ? row.pa : null}
          reachablePa={num(row.reachablePa) ? row.reachablePa : null}
          growthStopped={row.growthStopped === true}
          showReachable={ctx.reachablePa}
        />
      );
    case "development":
      return <Development row={row} />;
    case "outlook":
      return num(row.outlookCa24) ? <>{row.outlookCa24}</> : <Dash />;
    case "value": {
      const v = transferValue(row);
      return v.estimated ? (
        <span className="value-muted" title="Quorvane estimate: FM stores no value for this player">
          {v.text}
        </span>
      ) : (
        <>{v.text}</>
      );
    }
    case "release":
      return num(row.releaseFee) ? <>{money(row.releaseFee)}</> : <Dash />;
    case "wage":
      return num(row.wage) ? <>{money(Math.round(row.wage * WAGE_PERIODS[display.wagePeriod].factor))}</> : <Dash />;
    case "contractEnd":
      return row.clubState === "no_registration" || !text(row.contractEnd) ? <Dash /> : <>{gameDate(row.contractEnd)}</>;
    case "caChange":
      return num(row.caChange) ? (
        <span className={row.caChange > 0 ? "change-up" : row.caChange < 0 ? "change-down" : undefined}>{signed(row.caChange)}</span>
      ) : (
        <Dash title="No recorded CA from that long ago" />
      );
    case "roleScore":
      return num(row.roleScore) ? <RoleScore score={row.roleScore} /> : <Dash />;
    case "vfm": {
      const word = vfmWord(row.roleScore);
      return word ? <span className={`chip chip-vfm-${word.toLowerCase()}`}>{word}</span> : <Dash />;
    }
    case "xiGain":
      if (!num(row.roleScore)) return <Dash />;
      if (display.hideAbility) {
        return <GradeDisc grade={signingGrade({ gain: row.roleScore, age: num(row.age) ? row.age : null })} withWord />;
      }
      return <>{`${row.roleScore >= 0 ? "+" : ""}${row.roleScore.toFixed(1)}`}</>;
    case "fmInterest":
      return row.fmInterested === true ? (
        <span className="chip chip-likely" title="Recorded in the save">
          FM ✓
        </span>
      ) : null;
    case "transferInterest":
      return <Interest level={row.transferInterest} />;
    case "loanInterest":
      return <Interest level={row.loanInterest} />;
    case "status":
      return <Status row={row} ctx={ctx} />;
    default:
      return null;
  }
}
