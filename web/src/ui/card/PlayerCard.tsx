// The player card: a modal over the current section with the player's header,
// tags and ability, and the tabs Details, Outlook or Development, and Stats.
// It fetches its blocks on its own; its opener decides what previous and next
// mean and which actions (Share, Find similar players, Compare, Try in XI) the
// header offers, and may give the Stats tab its body.
import { useEffect, useLayoutEffect, useRef, useState, type KeyboardEvent, type ReactNode } from "react";
import { errorMessage, type CommandClient } from "../../client";
import type { HistoryPoint, InterestExplanation, Outlook, PlayerRoles, RoleWeights, SquadBenchmarks } from "../../client/types";
import { display } from "../../lib/display";
import { textAt, type Detail } from "../../lib/playerCard";
import { ListLoader } from "../players/ListLoader";
import { CardDialog } from "../shared/CardDialog";
import { useOverlayLayer } from "../shared/overlays";
import { AttributesColumn } from "./AttributesColumn";
import { CardHeader } from "./CardHeader";
import { Deal, InterestedClubs, InterestEstimate } from "./DealColumn";
import { MyScouting } from "./MyScouting";
import { OutlookTab } from "./OutlookTab";
import { BestRoles, Pitch } from "./RolesColumn";
import type { Removal } from "./undo";
import "./card.css";

export type CardTab = "details" | "second" | "stats";

/** The header's actions; each shows only when given. */
export interface CardActions {
  share?(): void;
  findSimilar?(): void;
  compare?(): void;
  /** Shown only with a target club or the user's club. */
  tryInXi?(player: { uid: string; name: string; gender: "Female" | "Male" }, clubUid: string): void;
}

export interface PlayerCardProps {
  client: CommandClient;
  uid: string;
  /** The Players search's target club, or null. */
  targetClubUid: string | null;
  myClubUid: string | null;
  refresh: number;
  onClose(): void;
  onStep(delta: 1 | -1): void;
  /** After any change of the user's lists or note (raise the refresh counter). */
  onUserDataChanged(): void;
  /** A player left a list: offer to undo it. */
  onRemovedFromList(r: Removal): void;
  onFailure(text: string): void;
  actions?: CardActions;
  /** The Stats tab's body. */
  stats?(uid: string): ReactNode;
}

const isNumber = (v: unknown): v is number => typeof v === "number" && Number.isFinite(v);
const isRange = (r: unknown) => {
  const o = r as { low?: unknown; mid?: unknown; high?: unknown } | null;
  return !!o && typeof o === "object" && isNumber(o.low) && isNumber(o.mid) && isNumber(o.high);
};

/** An outlook the tab can draw: its numbers all there; anything else counts as none. */
function usableOutlook(o: Outlook | null | undefined): o is Outlook {
  return !!o && typeof o === "object" && isNumber(o.ca) && isNumber(o.pa) && isNumber(o.peakAge) && isRange(o.nextYear) && isRange(o.atPeakAge);
}

/** Replies that belong to the uid they were asked for; a reply for another uid reads as none. */
function useFetch<T>(uid: string, deps: unknown[], run: () => Promise<T> | null): [T | null, string | null, boolean] {
  const [state, setState] = useState<{ uid: string; value: T | null; error: string | null } | null>(null);
  useEffect(() => {
    let current = true;
    const promise = run();
    if (!promise) {
      setState({ uid, value: null, error: null });
      return;
    }
    promise.then(
      (value) => current && setState({ uid, value: value ?? null, error: null }),
      (err) => current && setState({ uid, value: null, error: errorMessage(err, "That player could not be loaded") }),
    );
    return () => {
      current = false;
    };
  }, deps);
  if (!state || state.uid !== uid) return [null, null, false];
  return [state.value, state.error, true];
}

export function PlayerCard(p: PlayerCardProps) {
  const { client, uid } = p;
  const isTop = useOverlayLayer();
  const dialog = useRef<HTMLDivElement>(null);
  const [tab, setTab] = useState<CardTab>("details");
  const [atPotential, setAtPotential] = useState(false);

  const [detail, detailError] = useFetch<Detail>(uid, [client, uid], () => client.getPlayer(uid));
  const [roles] = useFetch<PlayerRoles>(uid, [client, uid], () => client.playerRoles(uid));
  const [interest] = useFetch<InterestExplanation>(uid, [client, uid, p.targetClubUid], () =>
    p.targetClubUid ? client.explainInterest(uid, p.targetClubUid) : null,
  );
  const benchClub = p.targetClubUid ?? p.myClubUid;
  const [benchmarks] = useFetch<SquadBenchmarks>(uid, [client, uid, benchClub, p.refresh], () =>
    benchClub ? client.squadBenchmarks(benchClub) : null,
  );
  const [second, , secondKnown] = useFetch<{ outlook: Outlook | null; history: HistoryPoint[] }>(uid, [client, uid, p.refresh], () =>
    Promise.all([
      client.playerOutlook(uid).catch(() => null),
      client.playerHistory(uid).catch(() => [] as HistoryPoint[]),
    ]).then(([outlook, history]) => ({
      outlook: usableOutlook(outlook) ? outlook : null,
      history: Array.isArray(history) ? history : [],
    })),
  );
  const [catalogue, setCatalogue] = useState<Map<string, RoleWeights>>(new Map());
  useEffect(() => {
    let current = true;
    client.roleCatalogue().then(
      (list) => current && Array.isArray(list) && setCatalogue(new Map(list.map((r) => [r.id, r]))),
      () => undefined,
    );
    return () => {
      current = false;
    };
  }, [client]);

  const secondTab = second?.outlook ? "Outlook" : second && second.history.length >= 2 ? "Development" : null;
  const tabs: { id: CardTab; label: string }[] = [
    { id: "details", label: "Details" },
    ...(secondTab ? [{ id: "second" as const, label: secondTab }] : []),
    { id: "stats", label: "Stats" },
  ];
  // Stepping keeps the tab; the second tab falls back to Details once it is known to be gone.
  useEffect(() => {
    if (tab === "second" && secondKnown && !secondTab) setTab("details");
  }, [tab, secondKnown, secondTab]);
  useEffect(() => setAtPotential(false), [uid]);
  // The blocks beside the deal come a frame after the header and the deal,
  // which then appear sooner. The observer reports at the layout of the frame
  // that holds the header; no timer or animation frame, so a test's paused
  // clock holds nothing back.
  const [restFor, setRestFor] = useState<string | null>(null);
  const restShown = detail !== null && restFor === uid;
  useLayoutEffect(() => {
    const el = dialog.current;
    if (!detail || restFor === uid || !el) return;
    // A task posted from the observer runs after that frame has been painted.
    const after = new MessageChannel();
    after.port1.onmessage = () => setRestFor(uid);
    const observer = new ResizeObserver(() => after.port2.postMessage(null));
    observer.observe(el);
    return () => {
      observer.disconnect();
      after.port1.close();
    };
  }, [detail, uid, restFor]);

  // The focus moves into the card, without scrolling so that a card taller
  // than the window opens at its top, and goes back where it was when the
  // card closes.
  useEffect(() => {
    const before = document.activeElement as HTMLElement | null;
    dialog.current?.focus({ preventScroll: true });
    return () => {
      if (before && before.isConnected && before !== document.body) before.focus();
    };
  }, []);

  const live = useRef(p);
  live.current = p;
  useEffect(() => {
    function onKey(e: globalThis.KeyboardEvent) {
      if (!isTop()) return;
      if (e.key === "Escape") {
        e.preventDefault();
        live.current.onClose();
        return;
      }
      const t = e.target as HTMLElement | null;
      if (t && (t.tagName === "INPUT" || t.tagName === "TEXTAREA" || t.tagName === "SELECT" || t.isContentEditable)) return;
      if (e.key === "]" || (e.ctrlKey && e.key === "ArrowDown")) {
        e.preventDefault();
        live.current.onStep(1);
      } else if (e.key === "[" || (e.ctrlKey && e.key === "ArrowUp")) {
        e.preventDefault();
        live.current.onStep(-1);
      }
    }
    window.addEventListener("keydown", onKey);
    return () => window.removeEventListener("keydown", onKey);
  }, [isTop]);

  function tabKey(e: KeyboardEvent<HTMLDivElement>) {
    if (e.key !== "ArrowLeft" && e.key !== "ArrowRight") return;
    e.preventDefault();
    const at = Math.max(0, tabs.findIndex((t) => t.id === tab));
    const next = tabs[(at + (e.key === "ArrowRight" ? 1 : tabs.length - 1)) % tabs.length]!;
    setTab(next.id);
    e.currentTarget.querySelector<HTMLElement>(`[data-tab="${next.id}"]`)?.focus();
  }

  const name = detail ? textAt(detail, "name") : null;
  const shownTab = tab === "second" && !secondTab ? "details" : tab;
  const a = p.actions ?? {};
  const tryClub = p.targetClubUid ?? p.myClubUid;
  const actions =
    detail && (a.findSimilar || a.compare || (a.tryInXi && tryClub)) ? (
      <>
        {a.findSimilar ? (
          <button type="button" className="btn btn-small" onClick={a.findSimilar}>
            Find similar players
          </button>
        ) : null}
        {a.compare ? (
          <button type="button" className="btn btn-small" onClick={a.compare}>
            Compare
          </button>
        ) : null}
        {a.tryInXi && tryClub ? (
          <button
            type="button"
            className="btn btn-small"
            title="Where he'd start in the club's best XI"
            onClick={() => a.tryInXi!({ uid, name: name ?? "", gender: detail.gender === "Female" ? "Female" : "Male" }, tryClub)}
          >
            Try in XI
          </button>
        ) : null}
      </>
    ) : null;

  return (
    <CardDialog
      dialogRef={dialog}
      className={display.hideAbility ? "player-card hide-ability" : "player-card"}
      label={name ? `${name}, player card` : "Player card"}
      onClose={p.onClose}
    >
        <div className="card-buttons">
          {detail && a.share ? (
            <button type="button" className="btn btn-small" title="Make a picture of this player to post or send" onClick={a.share}>
              Share
            </button>
          ) : null}
          <button type="button" className="btn btn-ghost btn-small" aria-label="Previous player" title="Previous ([)" onClick={() => p.onStep(-1)}>
            ‹
          </button>
          <button type="button" className="btn btn-ghost btn-small" aria-label="Next player" title="Next (])" onClick={() => p.onStep(1)}>
            ›
          </button>
          <button type="button" className="btn btn-ghost btn-small" aria-label="Close player card" title="Close (Esc)" onClick={p.onClose}>
            ✕
          </button>
        </div>
        {detailError ? (
          <p className="card-error" role="alert">
            {detailError}
          </p>
        ) : !detail ? (
          <ListLoader label="Loading player…" />
        ) : (
          <>
            <CardHeader detail={detail} actions={actions} />
            <div className="card-tabs" role="tablist" aria-label="Player card" onKeyDown={tabKey}>
              {tabs.map((t) => (
                <button
                  key={t.id}
                  type="button"
                  role="tab"
                  data-tab={t.id}
                  id={`card-tab-${t.id}`}
                  aria-selected={shownTab === t.id}
                  aria-controls="card-panel"
                  tabIndex={shownTab === t.id ? 0 : -1}
                  className={shownTab === t.id ? "card-tab selected" : "card-tab"}
                  onClick={() => setTab(t.id)}
                >
                  {t.label}
                </button>
              ))}
            </div>
            <div className="card-panel" id="card-panel" role="tabpanel" aria-labelledby={`card-tab-${shownTab}`}>
              {shownTab === "details" ? (
                <>
                  <div className="card-columns three">
                    <div className="card-column">
                      <Deal detail={detail} />
                      {restShown ? (
                        <>
                          <MyScouting
                            client={client}
                            uid={uid}
                            name={name}
                            refresh={p.refresh}
                            onChanged={p.onUserDataChanged}
                            onRemoved={p.onRemovedFromList}
                            onFailure={p.onFailure}
                          />
                          <InterestedClubs detail={detail} targetClubUid={p.targetClubUid} />
                          {p.targetClubUid && interest ? <InterestEstimate reply={interest} /> : null}
                        </>
                      ) : null}
                    </div>
                    <div className="card-column">
                      {restShown ? (
                        <AttributesColumn detail={detail} roles={roles} atPotentialShown={atPotential} onShowAtPotential={setAtPotential} />
                      ) : null}
                    </div>
                    <div className="card-column">
                      {restShown ? <Pitch detail={detail} /> : null}
                      {restShown && roles && Array.isArray(roles.roles) && roles.roles.length ? (
                        <BestRoles uid={uid} roles={roles} catalogue={catalogue} benchmarks={benchmarks} />
                      ) : null}
                    </div>
                  </div>
                  {restShown ? <DetailsFooter detail={detail} /> : null}
                </>
              ) : shownTab === "second" && second ? (
                <OutlookTab outlook={second.outlook} history={second.history} />
              ) : shownTab === "stats" ? (
                p.stats?.(uid) ?? null
              ) : null}
            </div>
          </>
        )}
    </CardDialog>
  );
}

function DetailsFooter({ detail }: { detail: Detail }) {
  const uniqueId = textAt(detail, "unique_id") ?? (typeof detail.unique_id === "number" ? String(detail.unique_id) : null);
  return (
    <footer className="card-footer">
      <p>{`Player UID ${String(detail.uid ?? "")}${uniqueId ? `, unique ID ${uniqueId}` : ""}.`}</p>
      {detail.person_inferred === 1 ? (
        <p className="card-note">
          Name, birth date and nation: the save holds several person records where this player's should be; Quorvane used the first,
          which is normally the player's own.
        </p>
      ) : null}
    </footer>
  );
}
