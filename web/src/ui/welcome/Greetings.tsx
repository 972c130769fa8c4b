// The frame's welcome place: once per page load, at the first moment a save is
// open, no import runs and the host's settings are in, it asks the shell for
// the running version, stores it as seen, and shows what is new since the
// version the user last saw, then the welcome tour when the user wants it.
import { useEffect, useRef, useState } from "react";
import { greeting, type ReleaseItem } from "../../lib/releaseNotes";
import { useFrame } from "../frame/api";
import { WelcomeDialog } from "./WelcomeDialog";
import { WhatsNewDialog } from "./WhatsNewDialog";
import "./welcome.css";

type Shown = { kind: "whatsNew"; version: string; items: ReleaseItem[]; welcomeAfter: boolean } | { kind: "welcome" };

export function Greetings() {
  const f = useFrame();
  const [shown, setShown] = useState<Shown | null>(null);
  const decided = useRef(false);
  const settingsRef = useRef(f.settings);
  settingsRef.current = f.settings;

  // The overview's own word on a running import counts until the first import
  // event of this page arrives: a load the host started before the page did.
  const eventSeen = useRef(false);
  if (f.lastImport) eventSeen.current = true;
  const loading = f.importing || (!eventSeen.current && f.overview?.importing === true);
  const ready = f.active !== null && !loading && f.settingsReceived;

  const { client, changeSettings } = f;
  useEffect(() => {
    if (!ready || decided.current) return;
    decided.current = true;
    const atDecision = settingsRef.current;
    client.appVersion().then(
      (v) => decide(typeof v === "string" && v ? v : null),
      () => decide(null),
    );
    function decide(version: string | null) {
      const g = greeting(version, atDecision);
      if (g.storeSeen !== null) void changeSettings({ ...settingsRef.current, whatsNewSeen: g.storeSeen });
      if (g.whatsNew.length > 0 && version !== null) {
        setShown({ kind: "whatsNew", version, items: g.whatsNew, welcomeAfter: g.welcome });
      } else if (g.welcome) {
        setShown({ kind: "welcome" });
      }
    }
  }, [ready, client, changeSettings]);

  if (!shown) return null;
  if (shown.kind === "whatsNew") {
    return (
      <WhatsNewDialog
        version={shown.version}
        items={shown.items}
        onClose={() => setShown(shown.welcomeAfter ? { kind: "welcome" } : null)}
      />
    );
  }
  return (
    <WelcomeDialog
      clubName={f.active?.manager?.club_name ?? null}
      showOnStart={f.settings.showWelcome === true}
      onShowOnStart={(on) => void changeSettings({ ...settingsRef.current, showWelcome: on })}
      onClose={() => setShown(null)}
    />
  );
}
