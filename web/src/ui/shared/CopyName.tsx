// The copy-name button beside a person's name: it puts the name on the
// clipboard for the game's search, then shows a tick and "Copied" for 1.6 s.
import { useEffect, useState } from "react";
import { copyText } from "./clipboard";

export const COPIED_MS = 1600;

export function CopyName({ name }: { name: string }) {
  const [copied, setCopied] = useState(0);
  useEffect(() => {
    if (!copied) return;
    const timer = window.setTimeout(() => setCopied(0), COPIED_MS);
    return () => window.clearTimeout(timer);
  }, [copied]);
  useEffect(() => setCopied(0), [name]);

  async function copy() {
    if (await copyText(name)) setCopied((n) => n + 1);
  }
  return (
    <button
      type="button"
      className={copied ? "btn btn-ghost btn-small copy-name copied" : "btn btn-ghost btn-small copy-name"}
      aria-label={copied ? `Copied ${name}` : `Copy ${name} to paste into FM's search`}
      title={copied ? "Copied" : "Copy the name for FM's search"}
      onClick={() => void copy()}
    >
      {copied ? (
        <>
          <span aria-hidden="true">✓</span> Copied
        </>
      ) : (
        <svg width="14" height="14" viewBox="0 0 16 16" aria-hidden="true">
          <rect x="5" y="5" width="9" height="9" rx="1.5" fill="none" stroke="currentColor" strokeWidth="1.5" />
          <path d="M3 10.5V3.5A1.5 1.5 0 0 1 4.5 2h6" fill="none" stroke="currentColor" strokeWidth="1.5" />
        </svg>
      )}
    </button>
  );
}
