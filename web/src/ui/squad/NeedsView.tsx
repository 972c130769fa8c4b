// Needs: the XI on a pitch with the best signing who would beat each starter,
// and the table of the biggest gains, whose More starts a "Better" search.
import type { NeedMode } from "../../client/types";
import { display } from "../../lib/display";
import { money, wage } from "../../lib/money";
import { shortName } from "../../lib/squad/names";
import { costText, gainRows, moreSearch, moreTooltip, noMoney, scoreWords, slotGrade, type NeedSlot, type NeedsView as NeedsReply } from "../../lib/squad/needs";
import { halfStars, paText, roleHalfStars, starSymbols, starText } from "../../lib/stars";
import { useFrame } from "../frame/api";
import { openPlayer } from "../players/store";
import { Pitch, PitchKey, PitchSpot, SlotLines } from "../shared/pitch";
import { GradeDisc } from "../shared/values";
import { FormationButtons, Hint, PlayerName, RadioButtons, type RadioOption } from "./controls";

const MODES: readonly RadioOption<NeedMode>[] = [
  { id: "affordable", label: "Affordable", title: "Would or might join, the fee fits your transfer budget and his wage now fits the wage budget left" },
  { id: "wouldJoin", label: "Would join", title: "Likely to join, whatever he'd cost; where no one is, players who might" },
  { id: "any", label: "Any player", title: "Anyone who would beat the starter, interested or not" },
];

interface Props {
  reply: NeedsReply;
  mode: NeedMode;
  onMode(m: NeedMode): void;
  formation: string | null;
  onFormation(f: string): void;
}

const roleStars = (score: number | null) => starSymbols(roleHalfStars(score));

export function NeedsView({ reply, mode, onMode, formation, onFormation }: Props) {
  const api = useFrame();
  const hidden = display.hideAbility;
  const rows = gainRows(reply, hidden);
  const broke = noMoney(mode, reply);
  const club = api.myClub;
  const more = (slot: NeedSlot) => {
    if (club) api.handToPlayers(moreSearch(slot, mode, { uid: club.uid, name: club.name }, reply.transferBudget));
  };
  return (
    <div className="squad-needs">
      <Hint>
        {mode === "affordable" ? (
          <>
            Players who would join (or might, where no one would), cost no more than your <b>{money(reply.transferBudget ?? 0)}</b>{" "}
            transfer budget and earn no more now than the <b>{wage(Math.max(0, reply.wageRoom ?? 0))}</b> left in your wage budget.
          </>
        ) : mode === "wouldJoin" ? (
          "Players who would likely join, whatever they would cost. Where no one would, the best who might, marked Might join."
        ) : (
          "Anyone who would beat your starter, interested or not."
        )}{" "}
        {hidden
          ? "The grade weighs how much he'd improve the place, what he's likely to become, his age and his cost."
          : "Gain is how much higher he scores in the slot's role."}
      </Hint>
      <div className="squad-controls">
        <RadioButtons label="Who counts" options={MODES} value={mode} onChange={onMode} />
        <FormationButtons options={reply.formations} chosen={formation} replied={reply.formation} onChoose={onFormation} />
      </div>
      <div className="needs-layout">
        <div className="needs-pitch">
          <PitchKey extra="Best signing" />
          <Pitch label={`${reply.formation ?? formation ?? ""}: your XI with the best signing for each slot`}>
            {reply.slots.map((slot) => (
              <PitchSpot key={slot.index} x={slot.x} y={slot.y}>
                <Spot slot={slot} mode={mode} hidden={hidden} budget={reply.transferBudget} />
              </PitchSpot>
            ))}
          </Pitch>
        </div>
        <section className="squad-card">
          <h2>{hidden ? "Best signings, by grade" : "Biggest gains you can make"}</h2>
          {broke ? (
            <p className="squad-hint">
              You have no transfer budget and the wage bill is over budget, so nobody is affordable. Try Would join to see who'd come.
            </p>
          ) : rows.length === 0 ? (
            <p className="squad-empty">
              No one {mode === "any" ? "" : "within these limits "}would score 3 or more above any of your starters.
            </p>
          ) : (
            <table className="squad-table needs-table">
              <thead>
                <tr>
                  <th>Slot</th>
                  <th>Your starter</th>
                  <th>Best {mode === "any" ? "" : "realistic "}signing</th>
                  <th>{hidden ? "Grade" : "Gain"}</th>
                  <th>Cost</th>
                  <th />
                </tr>
              </thead>
              <tbody>
                {rows.map((slot) => (
                  <GainRow key={slot.index} slot={slot} mode={mode} hidden={hidden} budget={reply.transferBudget} onMore={() => more(slot)} />
                ))}
              </tbody>
            </table>
          )}
          <p className="squad-hint">
            Each signing is judged on his own: two of them may not both fit the budget, and a player fills one slot at most.{" "}
            {mode === "any"
              ? "A slot marked Strong has no one in the game scoring 3 or more above its starter."
              : "An outlined name might join: no one likely to join beats that starter. None found: no one within these limits scores 3 or more above him."}{" "}
            More opens that slot's Better search.
          </p>
        </section>
      </div>
    </div>
  );
}

function Spot({ slot, mode, hidden, budget }: { slot: NeedSlot; mode: NeedMode; hidden: boolean; budget: number | null }) {
  const s = slot.starter;
  const b = slot.best;
  const starterTitle = s ? `${s.name || "Unnamed"}: ${slot.role}, ${scoreWords(s.score, hidden)}` : `${slot.label}: nobody fits`;
  const uncertain = b?.interest === "uncertain";
  return (
    <>
      <button type="button" className="pitch-player spot-starter" disabled={!s} title={starterTitle} onClick={() => s?.uid && openPlayer(s.uid)}>
        <span className="spot-name">{s ? shortName(s.name) : "Nobody"}</span>
        {s ? <SlotLines ca={s.ca} score={s.score} /> : null}
      </button>
      {b ? (
        <button
          type="button"
          className={uncertain ? "spot-best uncertain" : "spot-best"}
          title={`${b.name || "Unnamed"}${hidden ? ` is ${starText(roleHalfStars(b.score))}` : ` scores ${b.score === null ? "–" : Math.round(b.score)}`} as ${slot.role}${uncertain ? ". He might join: no one likely to join beats your starter here" : ""}`}
          onClick={() => b.uid && openPlayer(b.uid)}
        >
          {hidden ? <GradeDisc grade={slotGrade(slot, budget)} /> : `+${slot.gain ?? 0}`} {shortName(b.name)}
        </button>
      ) : (
        <span
          className="spot-none"
          title={mode === "any" ? "No one scores 3 or more above him" : "No one within these limits scores 3 or more above him"}
        >
          {!s ? "No one" : mode === "any" ? "Strong" : "None found"}
        </span>
      )}
    </>
  );
}

function GainRow({ slot, mode, hidden, budget, onMore }: { slot: NeedSlot; mode: NeedMode; hidden: boolean; budget: number | null; onMore(): void }) {
  const s = slot.starter;
  const b = slot.best!;
  const cost = costText(b);
  const showPa = b.pa !== null && (b.age ?? 99) <= 23;
  const signingLine = [
    hidden ? `Ability ${starSymbols(halfStars(b.ca))}` : `CA ${b.ca ?? "–"}`,
    showPa ? (hidden ? `, potential ${starSymbols(halfStars(b.pa))}` : ` · PA ${paText(b.pa)}`) : "",
    ` · Role ${hidden ? roleStars(b.score) : b.score === null ? "–" : Math.round(b.score)}`,
    mode === "any" ? "" : b.interest === "likely" ? " · Would join" : b.interest === "uncertain" ? " · Might join" : "",
  ].join("");
  return (
    <tr>
      <td>
        <b>{slot.label}</b>
        <span className="squad-sub">{slot.role}</span>
      </td>
      <td>
        {s ? (
          <>
            <PlayerName uid={s.uid}>{s.name || "Unnamed"}</PlayerName>
            {s.age !== null ? `, ${s.age}` : ""}
            <span className="squad-sub">
              {hidden
                ? `Ability ${starSymbols(halfStars(s.ca))} · Role ${roleStars(s.score)}`
                : `CA ${s.ca ?? "–"} · Role ${s.score === null ? "–" : Math.round(s.score)}`}
            </span>
          </>
        ) : (
          "—"
        )}
      </td>
      <td>
        <PlayerName uid={b.uid} bold>
          {b.name || "Unnamed"}
        </PlayerName>
        {b.age !== null ? `, ${b.age}` : ""} · {b.club ?? "Free agent"}
        <span className="squad-sub">{signingLine}</span>
      </td>
      <td>{hidden ? <GradeDisc grade={slotGrade(slot, budget)} withWord /> : <b className="gain">+{slot.gain ?? 0}</b>}</td>
      <td>
        {cost.cost}
        {cost.wage ? <span className="squad-sub">{cost.wage}</span> : null}
      </td>
      <td>
        <button type="button" className="btn btn-small" title={moreTooltip(slot, mode, hidden)} onClick={onMore}>
          More
        </button>
      </td>
    </tr>
  );
}
