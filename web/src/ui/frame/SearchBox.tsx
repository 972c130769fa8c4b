// The top search box: typing shows at once and reports after 300 ms of quiet;
// submitting reports at once; Escape in a non-empty field clears and reports at
// once without closing anything else. Blank text is reported as no text.
import { useEffect, useRef, useState, type FormEvent, type KeyboardEvent } from "react";

export const SEARCH_QUIET_MS = 300;

interface Props {
  label: string;
  placeholder: string;
  value: string | null;
  onSearch(text: string | null): void;
}

const asReported = (text: string) => (text.trim() ? text.trim() : null);

export function SearchBox({ label, placeholder, value, onSearch }: Props) {
  const [text, setText] = useState(value ?? "");
  const timer = useRef<number | null>(null);
  const report = useRef(onSearch);
  report.current = onSearch;

  useEffect(() => setText(value ?? ""), [value]);
  useEffect(() => () => stop(), []);

  function stop() {
    if (timer.current !== null) window.clearTimeout(timer.current);
    timer.current = null;
  }
  function now(t: string) {
    stop();
    report.current(asReported(t));
  }
  function typed(t: string) {
    setText(t);
    stop();
    timer.current = window.setTimeout(() => now(t), SEARCH_QUIET_MS);
  }
  function submit(e: FormEvent) {
    e.preventDefault();
    now(text);
  }
  function key(e: KeyboardEvent<HTMLInputElement>) {
    if (e.key === "Escape" && text !== "") {
      e.preventDefault();
      e.stopPropagation();
      setText("");
      now("");
    }
  }
  return (
    <form className="top-search" role="search" onSubmit={submit}>
      <input
        type="search"
        aria-label={label}
        placeholder={placeholder}
        value={text}
        onChange={(e) => typed(e.target.value)}
        onKeyDown={key}
      />
    </form>
  );
}
