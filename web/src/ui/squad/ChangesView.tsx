// Changes: what moved since the last load of this career, by topic, for the
// squad and (unless switched off) the players on the user's lists.
import { useState } from "react";
import { display } from "../../lib/display";
import { gameDate } from "../../lib/dates";
import { changeLine, TOPICS, worthShowing, type ChangesView as ChangesReply, type ChangeItem } from "../../lib/squad/changes";
import { Hint, PlayerName } from "./controls";

export function ChangesView({ changes }: { changes: ChangesReply }) {
  const hidden = display.hideAbility;
  const [topic, setTopic] = useState<string | null>(null);
  const [listed, setListed] = useState(true);
  if (!changes.previousDate) {
    return (
      <p className="squad-hint">
        This is the first load of this career that Quorvane still has, so there's nothing to compare yet. After your next save
        in FM, load it here to see what changed.
      </p>
    );
  }
  const shown = worthShowing(changes.items, hidden).filter((i) => listed || i.scope === "squad");
  const of = (kinds: readonly string[]) => shown.filter((i) => kinds.includes(i.kind));
  const cards = TOPICS.filter((t) => topic === null || t.id === topic)
    .map((t) => ({ t, items: of(t.kinds) }))
    .filter((c) => c.items.length > 0);
  return (
    <div className="squad-changes">
      <Hint>
        Compared with your last load, on {gameDate(changes.previousDate)}
        {changes.currentDate ? ` (now ${gameDate(changes.currentDate)})` : ""}.{" "}
        {hidden ? "Ability changes once they cross half a star" : "CA changes of 3 or more"}; shortlists include favourites and
        FM's own shortlist.
      </Hint>
      <div className="changes-layout">
        <nav className="changes-nav" aria-label="Show">
          <button type="button" className="changes-topic" aria-pressed={topic === null} onClick={() => setTopic(null)}>
            Everything <span className="changes-count">{shown.length}</span>
          </button>
          {TOPICS.map((t) => {
            const n = of(t.kinds).length;
            return (
              <button key={t.id} type="button" className="changes-topic" aria-pressed={topic === t.id} disabled={n === 0} onClick={() => setTopic(t.id)}>
                {t.label} <span className="changes-count">{n}</span>
              </button>
            );
          })}
          <label className="changes-listed">
            <input type="checkbox" checked={listed} onChange={(e) => setListed(e.target.checked)} /> Shortlisted players
          </label>
        </nav>
        <div className="changes-feed">
          {cards.length === 0 ? (
            <p className="squad-empty">Nothing worth a mention changed since then.</p>
          ) : (
            cards.map(({ t, items }) => (
              <section key={t.id} className="squad-card" aria-label={t.label}>
                <h2>{t.label}</h2>
                <ul className="changes-lines">
                  {items.map((item, i) => (
                    <Line key={`${item.uid}:${item.kind}:${i}`} item={item} hidden={hidden} />
                  ))}
                </ul>
              </section>
            ))
          )}
        </div>
      </div>
    </div>
  );
}

function Line({ item, hidden }: { item: ChangeItem; hidden: boolean }) {
  const line = changeLine(item, hidden);
  return (
    <li className="changes-line">
      <span className={`changes-tag tone-${line.tone}`}>{line.tag}</span>{" "}
      <PlayerName uid={item.uid} bold>
        {item.name || "Unnamed"}
      </PlayerName>{" "}
      <span className="changes-text">{line.text}</span>
    </li>
  );
}
