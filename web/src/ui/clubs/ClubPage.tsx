// The selected club's page: the band with finances and facilities, the best XI
// with its role choices, Similar and Better, then the squad sections. One
// club_detail reply draws it all; a reply for another club never shows.
import { useEffect, useRef, useState } from "react";
import { errorMessage } from "../../client";
import type { Gender } from "../../client/types";
import {
  betterSearch, betterTooltip, changeRole, detailQuery, financeNote, hasOutOfPossession, isSavedTactic, readClubDetail,
  roomUnder, similarTooltip, spotTooltip, type ClubDetail, type RoleChoices, type XiPick, type XiSlot,
} from "../../lib/clubPage";
import { ordinal } from "../../lib/dates";
import { display } from "../../lib/display";
import { money, wage } from "../../lib/money";
import { roleHalfStars, starSymbols } from "../../lib/stars";
import { keyWords } from "../../lib/words";
import { closePlayersLike, openPlayersLike } from "../card/PlayersLike";
import { useFrame } from "../frame/api";
import { ListLoader } from "../players/ListLoader";
import { closePlayer, openPlayer } from "../players/store";
import { Pitch, PitchKey, PitchSpot, SlotLines, TwoLineName } from "../shared/pitch";
import { ClubSections } from "./ClubSections";
import { PlayerButton } from "./PlayerButton";

const thousands = (n: number) => Math.round(n).toLocaleString("en-GB");

export function ClubPage({ uid, gender }: { uid: string; gender: Gender }) {
  const api = useFrame();
  const [picked, setPicked] = useState<string | null>(null);
  const [choices, setChoices] = useState<RoleChoices>({});
  const [leaveOutInjured, setLeaveOutInjured] = useState(true);
  const [atPotential, setAtPotential] = useState(false);
  const [reply, setReply] = useState<ClubDetail | null>(null);
  const [error, setError] = useState<string | null>(null);

  // Another club starts its page afresh; the two check boxes stay as they are.
  const [shownUid, setShownUid] = useState(uid);
  if (shownUid !== uid) {
    setShownUid(uid);
    setPicked(null);
    setChoices({});
    setError(null);
  }
  const firstUid = useRef(uid);
  useEffect(() => {
    if (uid === firstUid.current) return;
    firstUid.current = uid;
    closePlayer();
    closePlayersLike();
  }, [uid]);

  const hidden = display.hideAbility;
  const query = detailQuery({ uid, picked, choices, leaveOutInjured, atPotential }, hidden);
  const queryKey = JSON.stringify(query);
  const asked = useRef(0);
  useEffect(() => {
    const n = ++asked.current;
    api.client.clubDetail(JSON.parse(queryKey)).then(
      (d) => {
        if (n !== asked.current) return;
        setReply(readClubDetail(d));
        setError(null);
      },
      (err: unknown) => {
        if (n !== asked.current) return;
        setError(errorMessage(err, "This club could not be read"));
      },
    );
  }, [api.client, queryKey]);

  if (error) {
    return (
      <p className="clubs-error" role="alert">
        {error}
      </p>
    );
  }
  // A reply still standing from the previously selected club does not count.
  if (!reply || reply.uid !== uid) return <ListLoader label="Loading club…" />;

  const squadUids = reply.squad.map((p) => p.uid).filter(Boolean);
  const open = (playerUid: string) => playerUid && openPlayer(playerUid, squadUids);
  const setRole = (slot: XiSlot, roleId: string) => {
    const formation = reply.formation ?? "";
    const next = changeRole(choices, formation, slot.index, roleId, reply.xi.length);
    setPicked(next.picked);
    setChoices(next.choices);
  };

  return (
    <div className="club-page">
      <ClubBand detail={reply} />
      <section className="club-card club-xi">
        <div className="club-xi-head">
          <h2>Best XI</h2>
          {reply.formations.length ? (
            <div className="clubs-radios" role="radiogroup" aria-label="Formation">
              {reply.formations.map((f) => (
                <button key={f.id} type="button" role="radio" className="btn btn-small" aria-checked={f.id === reply.formation} onClick={() => setPicked(f.id)}>
                  {f.label}
                </button>
              ))}
            </div>
          ) : null}
          <label className="clubs-check">
            <input type="checkbox" checked={leaveOutInjured} onChange={(e) => setLeaveOutInjured(e.currentTarget.checked)} /> Leave out injured
          </label>
          {!hidden ? (
            <label className="clubs-check">
              <input type="checkbox" checked={atPotential} onChange={(e) => setAtPotential(e.currentTarget.checked)} /> At potential
            </label>
          ) : null}
          {reply.xiScore !== null ? (
            <span className="club-xi-score" title="Average slot score of the XI">
              Average role rating {hidden ? starSymbols(roleHalfStars(reply.xiScore)) : Math.round(reply.xiScore)}
            </span>
          ) : null}
        </div>
        <div className="club-xi-body">
          <div className="club-pitch">
            <PitchKey />
            <Pitch label={`${reply.formation ?? ""} best XI`}>
              {reply.xi.map((slot) => (
                <PitchSpot key={slot.index} x={slot.x} y={slot.y}>
                  <button
                    type="button"
                    className="pitch-player club-spot"
                    disabled={!slot.starter}
                    title={spotTooltip(slot, hidden)}
                    onClick={() => slot.starter && open(slot.starter.uid)}
                  >
                    <TwoLineName name={slot.starter ? slot.starter.name || "Unnamed" : null} />
                    <SlotLines ca={slot.starter?.ca} score={slot.starter?.score} />
                    <span className="pitch-player-role">{slot.role}</span>
                  </button>
                </PitchSpot>
              ))}
            </Pitch>
          </div>
          <SlotTable
            detail={reply}
            hidden={hidden}
            onOpen={open}
            onRole={setRole}
            onSimilar={(slot) => slot.starter && openPlayersLike(slot.starter.uid, slot.roleId || null)}
            onBetter={(slot) => api.handToPlayers(betterSearch({ uid: reply.uid || uid, name: reply.name }, slot, gender))}
          />
        </div>
        {isSavedTactic(reply.formation) ? (
          <p className="club-hint">
            Your tactic as saved in FM: its in-possession shape and roles pick the XI, with each slot's out-of-possession role alongside. Use Better to
            search for an upgrade in that role.
          </p>
        ) : null}
        <p className="club-hint">
          The XI with the highest total slot score, not the best player per slot. A slot score is the role's attribute fit times the player's familiarity
          with that position. A Quorvane estimate, not FM's own team selection.
        </p>
      </section>
      <ClubSections detail={reply} onOpen={open} />
    </div>
  );
}

function ClubBand({ detail: d }: { detail: ClubDetail }) {
  const meta = [
    d.league,
    d.nation,
    d.leaguePosition !== null ? `Last league finish: ${ordinal(d.leaguePosition)}` : null,
    d.reputation !== null ? `Reputation ${thousands(d.reputation)}` : null,
  ].filter((p): p is string => !!p);
  const room = roomUnder(d.wageBudget, d.wagePayroll);
  const f = d.facilities;
  const twenty = (v: number | null) => (v === null ? "—" : `${v}/20`);
  return (
    <section className="club-band" aria-label="Club">
      <h1 className="club-name">{d.name || "Unknown club"}</h1>
      {meta.length ? <p className="club-meta">{meta.join(" · ")}</p> : null}
      <dl className="club-figures">
        <Figure label="Balance" value={money(d.balance)} negative={d.balance !== null && d.balance < 0} />
        <Figure label="Transfer budget" value={money(d.transferBudget)} />
        <Figure label="Wage budget" value={wage(d.wageBudget)} />
        <Figure label="Room under it" value={room === null ? "—" : wage(room)} negative={room !== null && room < 0} />
        <Figure label="Corporate facilities" value={d.corporateFacilities ? keyWords(d.corporateFacilities) : "—"} />
      </dl>
      {f ? (
        <dl className="club-figures club-facilities" title="FM shows these as words; the save keeps them as 1-20">
          <Figure label="Training" value={twenty(f.training)} />
          <Figure label="Youth facilities" value={twenty(f.youthFacilities)} />
          <Figure label="Youth coaching" value={twenty(f.youthCoaching)} />
          <Figure label="Youth recruitment" value={twenty(f.youthRecruitment)} />
        </dl>
      ) : null}
      <p className="club-hint">{financeNote(d.financeMonth)}</p>
    </section>
  );
}

function Figure({ label, value, negative }: { label: string; value: string; negative?: boolean }) {
  return (
    <div className="club-figure">
      <dt>{label}</dt>
      <dd className={negative ? "negative" : undefined}>{value}</dd>
    </div>
  );
}

interface SlotTableProps {
  detail: ClubDetail;
  hidden: boolean;
  onOpen(uid: string): void;
  onRole(slot: XiSlot, roleId: string): void;
  onSimilar(slot: XiSlot): void;
  onBetter(slot: XiSlot): void;
}

function SlotTable({ detail, hidden, onOpen, onRole, onSimilar, onBetter }: SlotTableProps) {
  const twoPhases = hasOutOfPossession(detail.xi);
  const pickCell = (p: XiPick | null) => (p ? <PlayerButton player={p} score={p.score} onOpen={onOpen} /> : "—");
  return (
    <table className="club-table club-slots" aria-label="Best XI slots">
      <thead>
        <tr>
          <th>Slot</th>
          <th>Role</th>
          <th>Starter</th>
          <th>Backup</th>
          <th>Replace</th>
        </tr>
      </thead>
      <tbody>
        {detail.xi.map((slot) => (
          <tr key={slot.index}>
            <td className="club-slot-label">{slot.label}</td>
            <td>
              <div className="club-role-line">
                {twoPhases ? (
                  <span className="club-phase" title="In possession">
                    IP
                  </span>
                ) : null}
                <select aria-label={`${slot.label} role`} value={slot.roleId} onChange={(e) => onRole(slot, e.currentTarget.value)}>
                  {slot.roleOptions.some(([id]) => id === slot.roleId) ? null : <option value={slot.roleId}>{slot.role}</option>}
                  {slot.roleOptions.map(([id, name]) => (
                    <option key={id} value={id}>
                      {name}
                    </option>
                  ))}
                </select>
              </div>
              {twoPhases ? (
                <div className="club-role-line club-op">
                  <span className="club-phase" title="Out of possession">
                    OP
                  </span>
                  <span>{slot.outOfPossessionRole ?? "—"}</span>
                </div>
              ) : null}
            </td>
            <td>{pickCell(slot.starter)}</td>
            <td>{pickCell(slot.backup)}</td>
            <td className="club-replace">
              {slot.starter ? (
                <>
                  <button type="button" className="btn btn-small" aria-label="Similar" title={similarTooltip(slot)} onClick={() => onSimilar(slot)}>
                    <PeopleIcon /> Similar
                  </button>
                  <button type="button" className="btn btn-small" aria-label="Better" title={betterTooltip(slot, hidden)} onClick={() => onBetter(slot)}>
                    <RisingIcon /> Better
                  </button>
                </>
              ) : null}
            </td>
          </tr>
        ))}
      </tbody>
    </table>
  );
}

function PeopleIcon() {
  return (
    <svg width="14" height="14" viewBox="0 0 16 16" aria-hidden="true" fill="currentColor">
      <circle cx="5.5" cy="5" r="2.5" />
      <circle cx="11" cy="5.5" r="2" />
      <path d="M1 13c0-2.5 2-4 4.5-4S10 10.5 10 13z" />
      <path d="M10.5 9.2c2.3 0 4.5 1.3 4.5 3.8h-4c0-1.4-.2-2.6-.5-3.8z" />
    </svg>
  );
}

function RisingIcon() {
  return (
    <svg width="14" height="14" viewBox="0 0 16 16" aria-hidden="true" fill="none" stroke="currentColor" strokeWidth="1.8" strokeLinecap="round" strokeLinejoin="round">
      <path d="M2 12l4-4 3 3 5-6" />
      <path d="M10 5h4v4" />
    </svg>
  );
}
