// My squad: the header with the club's tabs, the request each analysis view
// makes, and the body of the chosen view. The view, formation, needs mode and
// contracts scope last while the section is shown; the squad list's own state
// lives in ./store.ts for the page's whole run.
import { useEffect, useRef, useState } from "react";
import { errorMessage } from "../../client";
import type { NeedMode } from "../../client/types";
import { display } from "../../lib/display";
import { changesCount, readChanges } from "../../lib/squad/changes";
import { readContracts, type ContractsView as ContractsReply } from "../../lib/squad/contracts";
import { readAnalysis, type SquadAnalysisView } from "../../lib/squad/depth";
import { readNeeds, type NeedsView as NeedsReply } from "../../lib/squad/needs";
import { useFrame } from "../frame/api";
import { ChangesView } from "./ChangesView";
import { ContractsView } from "./ContractsView";
import { DepthView } from "./DepthView";
import { HomeGrownView } from "./HomeGrownView";
import { NeedsView } from "./NeedsView";
import { ProfileView } from "./ProfileView";
import { SquadList } from "./SquadList";
import { takeRequest } from "./store";
import "./squad.css";

export type SquadView = "squad" | "depth" | "profile" | "homegrown" | "needs" | "contracts" | "changes";

const TABS: { id: SquadView; label: string }[] = [
  { id: "squad", label: "Squad" },
  { id: "depth", label: "Depth" },
  { id: "profile", label: "Profile" },
  { id: "homegrown", label: "Home-grown" },
  { id: "needs", label: "Needs" },
  { id: "contracts", label: "Contracts" },
  { id: "changes", label: "Changes" },
];

const isView = (v: unknown): v is SquadView => TABS.some((t) => t.id === v);

/** What the frame may ask of the section: a view to open. */
export interface SquadRequest {
  view: SquadView;
}

const ANALYSIS: readonly SquadView[] = ["depth", "profile", "homegrown"];

export function SquadSection() {
  const api = useFrame();
  const { client, myClub, refresh, squadRequest } = api;
  const [view, setView] = useState<SquadView>("squad");
  const [formation, setFormation] = useState<string | null>(null);
  const [mode, setMode] = useState<NeedMode>("affordable");
  const [everyone, setEveryone] = useState(false);
  const [analysis, setAnalysis] = useState<SquadAnalysisView | null>(null);
  const [needs, setNeeds] = useState<NeedsReply | null>(null);
  const [contracts, setContracts] = useState<ContractsReply | null>(null);
  const [error, setError] = useState<string | null>(null);

  // The frame's request to open a view (the changes banner's "See them").
  useEffect(() => {
    if (!squadRequest || !takeRequest(squadRequest.counter)) return;
    const asked = (squadRequest.value as { view?: unknown } | null)?.view;
    if (isView(asked)) setView(asked);
  }, [squadRequest]);

  // One request per change of the view or its inputs; a reply for inputs that
  // have changed since is dropped. The key also keeps strict mode's second run
  // of the effect from asking twice.
  // A newly loaded snapshot of the same club asks again too.
  const clubUid = myClub?.uid ?? null;
  const snapshotId = api.active?.id ?? null;
  const seq = useRef(0);
  const lastKey = useRef<string | null>(null);
  const keyOf = (f: string | null) => JSON.stringify([view, clubUid, snapshotId, f, mode, everyone, refresh]);
  useEffect(() => {
    const key = keyOf(formation);
    if (key === lastKey.current) return;
    lastKey.current = key;
    const mine = ++seq.current;
    if (!clubUid || view === "squad" || view === "changes") return;
    const current = () => mine === seq.current;
    // A first reply's formation becomes the chosen one, without asking again.
    const adopt = (f: string | null) => {
      if (formation !== null || f === null) return;
      lastKey.current = keyOf(f);
      setFormation(f);
    };
    const fail = (err: unknown) => current() && setError(errorMessage(err, String(err)));
    setError(null);
    if (ANALYSIS.includes(view)) {
      client.squadAnalysis(formation === null ? { uid: clubUid } : { uid: clubUid, formation }).then((r) => {
        if (!current()) return;
        const read = readAnalysis(r);
        setAnalysis(read);
        adopt(read.formation);
      }, fail);
    } else if (view === "needs") {
      setNeeds(null);
      client.squadNeeds(clubUid, formation, mode).then((r) => {
        if (!current()) return;
        const read = readNeeds(r);
        setNeeds(read);
        adopt(read.formation);
      }, fail);
    } else if (view === "contracts") {
      client.squadContracts(clubUid, formation, everyone).then((r) => current() && setContracts(readContracts(r)), fail);
    }
  });

  if (!myClub) return null;
  const changes = api.changes ? readChanges(api.changes) : null;
  const badge = changesCount(changes, display.hideAbility);

  let body;
  if (view === "squad") body = <SquadList />;
  else if (view === "changes")
    body = changes ? <ChangesView changes={changes} /> : <p className="squad-loading">Comparing with your last load…</p>;
  else if (error) body = <p className="squad-hint squad-error">{error}</p>;
  else if (view === "needs")
    body = needs ? (
      <NeedsView reply={needs} mode={mode} onMode={setMode} formation={formation} onFormation={setFormation} />
    ) : (
      <p className="squad-loading">Searching for players who'd beat your XI…</p>
    );
  else if (view === "contracts")
    body = contracts ? (
      <ContractsView reply={contracts} everyone={everyone} onEveryone={setEveryone} />
    ) : (
      <p className="squad-loading">Reading contracts…</p>
    );
  else if (!analysis) body = <p className="squad-loading">Working out the squad…</p>;
  else if (view === "depth") body = <DepthView reply={analysis} formation={formation} onFormation={setFormation} />;
  else if (view === "profile") body = <ProfileView reply={analysis} />;
  else body = <HomeGrownView reply={analysis} />;

  return (
    <div className="squad" data-view={view}>
      <header className="squad-header">
        <h1 className="squad-title">{myClub.name}'s squad</h1>
        <nav className="squad-tabs" aria-label="Squad views">
          {TABS.map((t) => (
            <button
              key={t.id}
              type="button"
              className="squad-tab"
              aria-current={view === t.id ? "page" : undefined}
              onClick={() => setView(t.id)}
            >
              {t.label}
              {t.id === "changes" && badge > 0 ? (
                <span className="squad-badge" aria-label={`${badge} changes`}>
                  {badge}
                </span>
              ) : null}
            </button>
          ))}
        </nav>
      </header>
      <div className="squad-body">{body}</div>
    </div>
  );
}
