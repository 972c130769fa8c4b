// The section bodies and the later slots of the frame. Each entry is a
// component without props that reads the frame with useFrame() (./frame/api.ts);
// an absent entry leaves its place empty.
//
// - players, squad, staff, clubs: the main area's body while a snapshot is
//   active and not stale. Staff and Clubs are keyed by the snapshot id (created
//   afresh); Players and My squad are not, so a workspace kept in them survives a
//   snapshot switch, and their tables key themselves by `active.id`.
// - playersTopBar: the top bar's middle while Players shows.
// - updateBanner, changesBanner: under the top bar (the changes banner only
//   while a snapshot is active); updateFooter: in the status bar.
// - settingsDialog: drawn while `settingsOpen`; it closes with setSettingsOpen(false).
// - welcome, playerOverlays: always drawn; they decide themselves when to show.
import { playerOverlays } from "./card/PlayerOverlays";
import { CompareLayer } from "./card/ComparePlayers";
import { ClubsSection } from "./clubs/ClubsSection";
import { PlayersLikeLayer, openPlayersLike } from "./card/PlayersLike";
import { StatsTab } from "./card/StatsTab";
import type { FrameSlots } from "./frame/api";
import { PlayersSection } from "./players/PlayersSection";
import { PlayersTopBar } from "./players/PlayersTopBar";
import { SettingsDialog } from "./settings/SettingsDialog";
import { ChangesBanner } from "./squad/ChangesBanner";
import { SquadSection } from "./squad/SquadSection";
import { StaffSection } from "./staff/StaffSection";
import { UpdateBanner } from "./update/UpdateBanner";
import { UpdateControl } from "./update/UpdateControl";
import { Greetings } from "./welcome/Greetings";

export const FRAME_SLOTS: FrameSlots = {
  players: PlayersSection,
  playersTopBar: PlayersTopBar,
  updateBanner: UpdateBanner,
  updateFooter: UpdateControl,
  settingsDialog: SettingsDialog,
  playerOverlays: playerOverlays({
    stats: (uid) => <StatsTab uid={uid} />,
    actions: (uid, api) => ({ findSimilar: () => openPlayersLike(uid), compare: () => api.addToCompare([uid]) }),
    compare: (uid, api) => api.addToCompare([uid]),
    layers: OverlayLayers,
  }),
  squad: SquadSection,
  staff: StaffSection,
  changesBanner: ChangesBanner,
  clubs: ClubsSection,
  welcome: Greetings,
};

function OverlayLayers() {
  return (
    <>
      <PlayersLikeLayer />
      <CompareLayer />
    </>
  );
}
