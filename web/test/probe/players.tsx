// The players probe: the page's own slots, with the frame's services reachable
// as window.qvFrame so browser tests can change settings as the settings
// dialog would; the Players workspace reads as window.qvPlayers().
import { StrictMode } from "react";
import { createRoot } from "react-dom/client";
import { applyStoredTheme } from "../../src/lib/theme";
import { useFrame, type FrameApi } from "../../src/ui/frame/api";
import { Frame } from "../../src/ui/frame/Frame";
import { playersState, type PlayersState } from "../../src/ui/players/store";
import { FRAME_SLOTS } from "../../src/ui/sections";
import "../../styles/index.css";

declare global {
  interface Window {
    qvFrame: FrameApi;
    qvPlayers(): PlayersState;
  }
}

function Capture() {
  window.qvFrame = useFrame();
  return null;
}

window.qvPlayers = playersState;
applyStoredTheme();
createRoot(document.getElementById("root")!).render(
  <StrictMode>
    <Frame slots={{ ...FRAME_SLOTS, welcome: Capture }} />
  </StrictMode>,
);
