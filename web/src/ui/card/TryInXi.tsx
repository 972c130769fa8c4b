// Try in XI: where a player would start in a club's best XI, who drops out and
// how the XI's average moves, or his best slot and how far he falls short.
// Opened from the card's "Try in XI"; it sits over the card and takes Escape
// before it. Its opener gives the handlers that open a player, compare and
// start the "Better" search.
import { useEffect, useRef, useState, useSyncExternalStore, type KeyboardEvent } from "react";
import { errorMessage, type CommandClient } from "../../client";
import { display } from "../../lib/display";
import type { PlayersHandOff } from "../../lib/search";
import {
  compareLabel, elsewhere, findMoreLabel, findMoreSearch, gradeFacts, hintText, readTryInXi, spotTitle, verdict,
  type GradeFacts, type TriedPlayer, type TryReply,
} from "../../lib/tryInXi";
import { useFrame } from "../frame/api";
import { closePlayer, openPlayer } from "../players/store";
import { useOverlayLayer } from "../shared/overlays";
import { Pitch, PitchKey, PitchSpot, SlotLines, TwoLineName } from "../shared/pitch";
import { GradeDisc } from "../shared/values";
import { FormationButtons } from "../squad/controls";

// Which player is being tried at which club, if any.
let current: { player: TriedPlayer; clubUid: string } | null = null;
const listeners = new Set<() => void>();
function setCurrent(next: typeof current) {
  current = next;
  for (const l of listeners) l();
}
export const openTryInXi = (player: TriedPlayer, clubUid: string) => setCurrent({ player, clubUid });
export function closeTryInXi() {
  if (current) setCurrent(null);
}
const subscribe = (l: () => void) => {
  listeners.add(l);
  return () => void listeners.delete(l);
};

/** The dialog while it is open: drawn by the player overlays' slot, over the card. */
export function TryInXiLayer() {
  const api = useFrame();
  const open = useSyncExternalStore(subscribe, () => current);
  useEffect(() => {
    if (!api.active) closeTryInXi();
  }, [api.active]);
  if (!open || !api.active) return null;
  return (
    <TryInXi
      key={`${open.player.uid}:${open.clubUid}`}
      client={api.client}
      player={open.player}
      clubUid={open.clubUid}
      onClose={closeTryInXi}
      onOpen={(uid) => {
        closeTryInXi();
        openPlayer(uid);
      }}
      onCompare={(uids) => {
        closeTryInXi();
        api.setCompare(uids);
      }}
      onFindMore={(search) => {
        closeTryInXi();
        closePlayer();
        api.handToPlayers(search);
      }}
    />
  );
}

export interface TryInXiProps {
  client: CommandClient;
  player: TriedPlayer;
  clubUid: string;
  onClose(): void;
  onOpen(uid: string): void;
  onCompare?(uids: string[]): void;
  onFindMore(search: PlayersHandOff): void;
}

export function TryInXi(p: TryInXiProps) {
  useOverlayLayer();
  const box = useRef<HTMLDivElement>(null);
  const [formation, setFormation] = useState<string | null>(null);
  const [reply, setReply] = useState<TryReply | null>(null);
  const [error, setError] = useState<string | null>(null);
  const [facts, setFacts] = useState<GradeFacts | null>(null);
  const asked = useRef(0);
  const hidden = display.hideAbility;

  // The focus moves in and goes back where it was when the dialog closes.
  useEffect(() => {
    const before = document.activeElement as HTMLElement | null;
    box.current?.focus();
    return () => {
      if (before && before.isConnected && before !== document.body) before.focus();
    };
  }, []);

  useEffect(() => {
    const n = ++asked.current;
    p.client.tryInXi(p.clubUid, p.player.uid, formation).then(
      (r) => {
        if (n !== asked.current) return;
        setReply(readTryInXi(r));
        setError(null);
      },
      (err: unknown) => n === asked.current && setError(errorMessage(err, "The XI could not be picked")),
    );
  }, [p.client, p.clubUid, p.player.uid, formation]);

  // The grade's age and potential, only needed while CA and PA are hidden.
  useEffect(() => {
    if (!hidden) return;
    let live = true;
    p.client.getPlayer(p.player.uid).then(
      (d) => live && setFacts(gradeFacts(d)),
      () => undefined,
    );
    return () => void (live = false);
  }, [p.client, p.player.uid, hidden]);

  const key = (e: KeyboardEvent) => {
    if (e.key !== "Escape") return;
    e.preventDefault();
    e.stopPropagation();
    p.onClose();
  };
  const who = p.player.name || "this player";

  return (
    <div className="overlay try-xi-overlay" onMouseDown={(e) => e.target === e.currentTarget && p.onClose()} onKeyDown={key}>
      <div
        ref={box}
        className="dialog try-xi"
        role="dialog"
        aria-modal="true"
        aria-labelledby="try-xi-title"
        tabIndex={-1}
      >
        <div className="try-xi-head">
          <h2 id="try-xi-title">{`Try ${who} in your XI`}</h2>
          {reply ? <FormationButtons options={reply.formations} chosen={null} replied={reply.formation} onChoose={setFormation} /> : null}
          <button type="button" className="btn btn-ghost btn-small try-xi-close" aria-label="Close Try in XI" title="Close (Esc)" onClick={p.onClose}>
            ✕
          </button>
        </div>
        {error !== null ? (
          <p className="try-xi-error" role="alert">
            {error}
          </p>
        ) : !reply ? (
          <p className="try-xi-loading">Picking the XI…</p>
        ) : (
          <Body {...p} reply={reply} facts={facts} hidden={hidden} who={who} />
        )}
      </div>
    </div>
  );
}

function Body({ reply, facts, hidden, who, player, clubUid, onOpen, onCompare, onFindMore }: TryInXiProps & { reply: TryReply; facts: GradeFacts | null; hidden: boolean; who: string }) {
  const v = verdict(reply, hidden, facts);
  const others = elsewhere(reply, hidden, facts);
  const compare = compareLabel(reply);
  const more = findMoreLabel(reply);
  const search = more ? findMoreSearch(reply, clubUid, player) : null;
  return (
    <div className="try-xi-body">
      <div className="try-xi-pitch">
        <PitchKey extra={player.name || null} />
        <Pitch label={`${reply.clubName ?? "Club"} best XI with ${who}`}>
          {reply.xi.map((spot, i) => {
            const s = spot.starter;
            const tried = i === reply.placed;
            return (
              <PitchSpot key={i} x={spot.x} y={spot.y} className={tried ? "try-spot-tried" : undefined}>
                <button
                  type="button"
                  className={tried ? "pitch-player try-spot tried" : "pitch-player try-spot"}
                  disabled={!s}
                  title={spotTitle(spot, hidden)}
                  aria-current={tried ? "true" : undefined}
                  onClick={() => s?.uid && s.uid !== player.uid && onOpen(s.uid)}
                >
                  <span className="spot-name">
                    <TwoLineName name={s ? s.name || "Unnamed" : null} />
                  </span>
                  {s ? <SlotLines ca={s.ca} score={s.score} /> : null}
                  <span className="pitch-player-role">{spot.role}</span>
                </button>
              </PitchSpot>
            );
          })}
        </Pitch>
      </div>
      <div className="try-xi-side">
        <div className={v.muted ? "try-verdict muted" : "try-verdict"}>
          {v.grade ? <GradeDisc grade={v.grade} /> : null}
          <div>
            <strong className="try-verdict-head">{v.head}</strong>
            {v.body ? <p className="try-verdict-body">{v.body}</p> : null}
          </div>
        </div>
        {others.length ? (
          <section className="try-elsewhere">
            <h3>Elsewhere in the XI</h3>
            <ul>
              {others.map((o, i) => (
                <li key={i}>
                  <span className="try-elsewhere-slot">{`${o.label}, ${o.role}`}</span>
                  <span className={o.trend ? `try-elsewhere-value ${o.trend}` : "try-elsewhere-value"}>{o.grade ? <GradeDisc grade={o.grade} /> : o.value}</span>
                  <span className="try-elsewhere-note">{o.note}</span>
                </li>
              ))}
            </ul>
          </section>
        ) : null}
        <p className="card-note try-xi-hint">{hintText(hidden)}</p>
        <div className="try-xi-buttons">
          {compare && onCompare && reply.replaced?.uid ? (
            <button type="button" className="btn" onClick={() => onCompare([player.uid, reply.replaced!.uid])}>
              {compare}
            </button>
          ) : null}
          {more && search ? (
            <button type="button" className="btn btn-primary" onClick={() => onFindMore(search)}>
              {more}
            </button>
          ) : null}
        </div>
      </div>
    </div>
  );
}
