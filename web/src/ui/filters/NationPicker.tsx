// The nation picker of the filter dialog: the chosen nations as removable
// chips and a combo box that offers up to 12 of the others, matched without
// accents or case. Its owner fetches the nations.
import { useId, useState, type KeyboardEvent } from "react";
import type { NationCount, PlayerFilters } from "../../client/types";
import { nationMatches } from "../../lib/filterbar";
import { NationFlag } from "../shared/values";


export function NationPicker({ nations, filters, onChange }: { nations: readonly NationCount[]; filters: PlayerFilters; onChange(f: PlayerFilters): void }) {
  const [text, setText] = useState("");
  const [listOpen, setListOpen] = useState(false);
  const [at, setAt] = useState(0);
  const id = useId();

  const chosen = filters.nations ?? [];
  const options = nationMatches(nations, chosen, text);
  const shown = listOpen && options.length > 0;

  function setChosen(list: string[]) {
    const out = { ...filters };
    if (list.length) out.nations = list;
    else delete out.nations;
    onChange(out);
  }
  function pick(n: NationCount) {
    setChosen([...chosen, n.name]);
    setText("");
    setAt(0);
  }
  function key(e: KeyboardEvent<HTMLInputElement>) {
    if (e.key === "ArrowDown" || e.key === "ArrowUp") {
      e.preventDefault();
      setListOpen(true);
      if (options.length) setAt((i) => (i + (e.key === "ArrowDown" ? 1 : options.length - 1)) % options.length);
    } else if (e.key === "Enter") {
      e.preventDefault();
      e.stopPropagation();
      if (shown && options[at]) pick(options[at]!);
    } else if (e.key === "Escape") {
      // Only the list closes; the dialog stays.
      e.preventDefault();
      e.stopPropagation();
      setListOpen(false);
    }
  }

  return (
    <div className="nation-picker">
      <label htmlFor={id} className="control-label">
        Nationality
      </label>
      {chosen.length ? (
        <div className="nation-chips">
          {chosen.map((n) => (
            <span className="chip nation-chip" key={n}>
              <NationFlag name={n} />
              <span>{n}</span>
              <button type="button" className="chip-remove" aria-label={`Remove ${n}`} onClick={() => setChosen(chosen.filter((x) => x !== n))}>
                ×
              </button>
            </span>
          ))}
        </div>
      ) : null}
      <input
        id={id}
        type="text"
        role="combobox"
        aria-expanded={shown}
        aria-controls={`${id}-list`}
        aria-autocomplete="list"
        placeholder={chosen.length ? "Add another nation" : "Any nation"}
        value={text}
        onChange={(e) => {
          setText(e.target.value);
          setListOpen(true);
          setAt(0);
        }}
        onFocus={() => setListOpen(true)}
        onBlur={() => setListOpen(false)}
        onKeyDown={key}
      />
      {shown ? (
        <ul className="club-hits nation-options" id={`${id}-list`} role="listbox" aria-label="Nations">
          {options.map((n, i) => (
            <li
              key={n.name}
              role="option"
              aria-selected={i === at}
              className={i === at ? "club-hit active" : "club-hit"}
              onMouseDown={(e) => {
                e.preventDefault();
                pick(n);
              }}
            >
              <NationFlag name={n.name} />
              <span>{n.name}</span>
              <span className="value-muted">{typeof n.players === "number" ? n.players.toLocaleString("en-GB") : ""}</span>
            </li>
          ))}
        </ul>
      ) : null}
    </div>
  );
}
