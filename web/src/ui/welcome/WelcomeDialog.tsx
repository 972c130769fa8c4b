// The welcome tour: a band naming the loaded club, a pitch with the six spot
// words as buttons, and beside it the chosen spot's title, body and a small
// sample. "Show on start up" changes the setting at once; "Start scouting"
// (focused) or Escape closes the dialog.
import { useEffect, useRef, useState, type CSSProperties } from "react";
import { interestLabel } from "../../lib/words";
import { FIRST_SPOT, nextSpot, spotOf, WELCOME_SPOTS, welcomeLine, type SpotId } from "../../lib/welcome";
import { Gems } from "../shared/Gems";
import { Pitch } from "../shared/pitch";
import { useEscape } from "./useEscape";
import "../card/card.css";

interface Props {
  clubName: string | null;
  showOnStart: boolean;
  onShowOnStart(on: boolean): void;
  onClose(): void;
}

export function WelcomeDialog({ clubName, showOnStart, onShowOnStart, onClose }: Props) {
  const [chosen, setChosen] = useState<SpotId>(FIRST_SPOT);
  const start = useRef<HTMLButtonElement>(null);
  useEffect(() => start.current?.focus(), []);
  useEscape(onClose);
  const spot = spotOf(chosen);
  const next = nextSpot(chosen);
  return (
    <div className="overlay greeting-overlay">
      <div className="dialog greeting-dialog welcome" role="dialog" aria-modal="true" aria-labelledby="welcome-title">
        <div className="greeting-band">
          <span className="greeting-band-circle" aria-hidden="true" />
          <h2 id="welcome-title">Welcome to Quorvane</h2>
          <p className="greeting-line">{welcomeLine(clubName)}</p>
        </div>
        <div className="greeting-body welcome-body">
          <div className="welcome-pitch">
            <Pitch label="Where to find things">
              {WELCOME_SPOTS.map((s) => (
              <button
                key={s.id}
                type="button"
                className="welcome-spot"
                aria-pressed={s.id === chosen}
                style={{ "--spot-across": `${s.across}%`, "--spot-down": `${s.down}%` } as CSSProperties}
                onClick={() => setChosen(s.id)}
              >
                {s.word}
              </button>
            ))}
            </Pitch>
          </div>
          <section className="welcome-detail" aria-labelledby="welcome-spot-title" aria-live="polite">
            <h3 id="welcome-spot-title">{spot.title}</h3>
            <p>{spot.body}</p>
            <div className="welcome-sample">
              <Sample id={spot.id} />
            </div>
            <button type="button" className="btn welcome-next" onClick={() => setChosen(next.id)}>
              Next: {next.word}
            </button>
          </section>
        </div>
        <div className="greeting-footer">
          <label className="welcome-again">
            <input type="checkbox" checked={showOnStart} onChange={(e) => onShowOnStart(e.target.checked)} />
            Show on start up
          </label>
          <button ref={start} type="button" className="btn btn-large greeting-go" onClick={onClose}>
            Start scouting
          </button>
        </div>
      </div>
    </div>
  );
}

const INTEREST_ROWS = [
  { who: "An example winger", level: "likely" },
  { who: "An example striker", level: "uncertain" },
  { who: "An example keeper", level: "unlikely" },
] as const;

const GEM_ROWS = [
  { gems: 5, meaning: "As good as your best player there" },
  { gems: 3, meaning: "Your squad's level" },
  { gems: 1, meaning: "Below what you already have" },
] as const;

const FIGURES = [
  { figure: "118", label: "now" },
  { figure: "151", label: "at 24 (est.)" },
  { figure: "165", label: "potential" },
] as const;

function Sample({ id }: { id: SpotId }) {
  switch (id) {
    case "search":
      return (
        <p className="welcome-sentence">
          Show me <b>left wingers</b> aged <b>under 23</b> at <b>any club</b> worth up to <b>€10m</b>
        </p>
      );
    case "recruit":
      return (
        <ul className="welcome-rows">
          {INTEREST_ROWS.map((r) => (
            <li key={r.level}>
              <span>{r.who}</span>
              <span className={`chip chip-${r.level}`}>{interestLabel(r.level)}</span>
            </li>
          ))}
        </ul>
      );
    case "gems":
      return (
        <ul className="welcome-rows">
          {GEM_ROWS.map((r) => (
            <li key={r.gems}>
              <Gems value={r.gems} />
              <span>{r.meaning}</span>
            </li>
          ))}
        </ul>
      );
    case "wonderkids":
      return (
        <div className="welcome-figures">
          {FIGURES.map((f) => (
            <span key={f.label} className="welcome-figure">
              <b>{f.figure} </b>
              <span>{f.label}</span>
            </span>
          ))}
        </div>
      );
    case "similar":
      return <p>Sort the matches by how close they are, their level, age or value.</p>;
    case "export":
      return <p>Then, in FM, use Import Shortlist on the Shortlist screen.</p>;
  }
}
