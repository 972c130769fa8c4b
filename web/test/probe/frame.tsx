// The frame probe: the page's frame with test slots. A settings stand-in offers
// the three Appearance choices and the frame's services are reachable as
// window.qvFrame, so browser tests drive toasts, dialogs and settings changes.
import { StrictMode } from "react";
import { createRoot } from "react-dom/client";
import { applyStoredTheme } from "../../src/lib/theme";
import { useFrame, type FrameApi } from "../../src/ui/frame/api";
import { Frame } from "../../src/ui/frame/Frame";
import "../../styles/index.css";

declare global {
  interface Window {
    qvFrame: FrameApi;
  }
}

function Capture() {
  window.qvFrame = useFrame();
  return null;
}

function Appearance() {
  const f = useFrame();
  return (
    <div className="overlay">
      <div className="dialog" role="dialog" aria-label="Settings">
        {(["system", "light", "dark"] as const).map((theme) => (
          <button key={theme} type="button" className="btn" onClick={() => void f.changeSettings({ ...f.settings, theme })}>
            {theme}
          </button>
        ))}
      </div>
    </div>
  );
}

function Body({ name }: { name: string }) {
  return <p className="probe-body">{name} body</p>;
}

applyStoredTheme();
createRoot(document.getElementById("root")!).render(
  <StrictMode>
    <Frame
      slots={{
        welcome: Capture,
        settingsDialog: Appearance,
        players: () => <Body name="Players" />,
        squad: () => <Body name="My squad" />,
        staff: () => <Body name="Staff" />,
        clubs: () => <Body name="Clubs" />,
      }}
    />
  </StrictMode>,
);
