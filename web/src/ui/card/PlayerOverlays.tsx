// The player overlays over every section: the card answers the Players store's
// open request and the row menu its row-menu request. A load the user started
// closes the card. The card's Share opens the picture dialog over it, which
// closes with the card; its Try in XI opens that dialog over it.
import { useEffect, useRef, useState, type ComponentType, type ReactNode } from "react";
import { useFrame, type FrameApi } from "../frame/api";
import { closePlayer, openPlayer, openRowMenu, stepPlayer, usePlayers } from "../players/store";
import { PlayerCard, type CardActions } from "./PlayerCard";
import { RowMenu } from "./RowMenu";
import { ShareImage } from "./ShareImage";
import { closeTryInXi, openTryInXi, TryInXiLayer } from "./TryInXi";
import { offerUndo } from "./undo";

export interface PlayerOverlaysOptions {
  /** The card's header actions (Find similar players, Compare); Share and Try in XI are given here. */
  actions?(uid: string, api: FrameApi): CardActions;
  /** The Stats tab's body. */
  stats?(uid: string): ReactNode;
  /** The row menu's "Compare…". */
  compare?(uid: string, api: FrameApi): void;
  /** Overlays opened from the card that draw themselves over it. */
  layers?: ComponentType;
}

const noop = () => undefined;

/** The slot component; later overlays pass their handlers through `options`. */
export function playerOverlays(options: PlayerOverlaysOptions = {}) {
  return function PlayerOverlays() {
    const api = useFrame();
    const state = usePlayers();

    const seenReady = useRef(api.manualImportReady);
    useEffect(() => {
      if (api.manualImportReady === seenReady.current) return;
      seenReady.current = api.manualImportReady;
      closePlayer();
      closeTryInXi();
      openRowMenu(null);
    }, [api.manualImportReady]);

    // A card needs a snapshot to read.
    useEffect(() => {
      if (!api.active) {
        closePlayer();
        openRowMenu(null);
      }
    }, [api.active]);

    const open = state.open;
    const menu = state.rowMenu;
    // Over a club page a change of the user's lists or notes asks nothing more.
    const quiet = api.section === "clubs";
    // The player the share dialog is open for; it belongs to the open card.
    const [sharing, setSharing] = useState<string | null>(null);
    const shareShown = sharing !== null && open?.uid === sharing && api.active;
    useEffect(() => {
      if (sharing !== null && (!open || open.uid !== sharing || !api.active)) setSharing(null);
    }, [sharing, open, api.active]);
    return (
      <>
        {open && api.active ? (
          <PlayerCard
            client={api.client}
            uid={open.uid}
            targetClubUid={state.filters.targetClubUid ?? null}
            myClubUid={api.myClub?.uid ?? null}
            refresh={api.refresh}
            onClose={closePlayer}
            onStep={stepPlayer}
            onUserDataChanged={quiet ? noop : api.raiseRefresh}
            onRemovedFromList={quiet ? noop : (r) => offerUndo(api, r)}
            onFailure={(text) => api.toast({ bad: true, text })}
            actions={{ ...options.actions?.(open.uid, api), share: () => setSharing(open.uid), tryInXi: openTryInXi }}
            stats={options.stats}
          />
        ) : null}
        {shareShown ? <ShareImage key={sharing} client={api.client} uid={sharing} onClose={() => setSharing(null)} /> : null}
        {menu && api.active ? (
          <RowMenu
            key={`${menu.uid}:${menu.x}:${menu.y}`}
            api={api}
            uid={menu.uid}
            name={menu.name}
            favourite={menu.favourite}
            x={menu.x}
            y={menu.y}
            onClose={() => openRowMenu(null)}
            onOpen={(uid) => openPlayer(uid)}
            onCompare={options.compare ? (uid) => options.compare!(uid, api) : undefined}
          />
        ) : null}
        <TryInXiLayer />
        {options.layers ? <options.layers /> : null}
      </>
    );
  };
}
