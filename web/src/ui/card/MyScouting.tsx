// "My scouting" on the card: the career's lists with the player's membership
// and priority, and the private note, saved 600 ms after the last edit and at
// once when the card closes or moves to another player.
import { useEffect, useRef, useState } from "react";
import { errorMessage, type CommandClient } from "../../client";
import type { PlayerUserData } from "../../client/types";
import type { Removal } from "./undo";

export const NOTE_SAVE_MS = 600;
export const NOTE_LIMIT = 20_000;
export const PRIORITIES = ["Normal", "Watch", "Target", "Top target"] as const;

type SaveStatus = "" | "saving" | "saved" | { failed: string };

export function MyScouting(p: {
  client: CommandClient;
  uid: string;
  name: string | null;
  refresh: number;
  onChanged(): void;
  onRemoved(r: Removal): void;
  onFailure(text: string): void;
}) {
  const [data, setData] = useState<PlayerUserData | null>(null);
  const [failed, setFailed] = useState(false);
  const [note, setNote] = useState("");
  const [status, setStatus] = useState<SaveStatus>("");
  const [reload, setReload] = useState(0);
  const loadedFor = useRef<string | null>(null);
  // The note waiting for its save: sent when the timer fires, the player changes or the card closes.
  const pending = useRef<{ uid: string; text: string } | null>(null);
  const timer = useRef<number | null>(null);
  const live = useRef(true);
  const callbacks = useRef(p);
  callbacks.current = p;

  useEffect(() => {
    live.current = true;
    return () => {
      live.current = false;
    };
  }, []);

  function save() {
    if (timer.current !== null) window.clearTimeout(timer.current);
    timer.current = null;
    const next = pending.current;
    pending.current = null;
    if (!next) return;
    const { client, onChanged } = callbacks.current;
    client.setPlayerNote(next.uid, next.text).then(
      () => {
        if (live.current && loadedFor.current === next.uid && pending.current === null) setStatus("saved");
        onChanged();
      },
      (err) => {
        if (live.current && loadedFor.current === next.uid) setStatus({ failed: errorMessage(err, "The note could not be saved") });
      },
    );
  }

  // A new player: the pending note of the one before is sent, the block starts afresh.
  useEffect(() => {
    setStatus("");
    setData(null);
    setFailed(false);
    setNote("");
    return () => save();
  }, [p.uid]);

  useEffect(() => {
    let current = true;
    p.client.playerUserData(p.uid).then(
      (reply) => {
        if (!current) return;
        setData(reply && Array.isArray(reply.lists) ? reply : { lists: [], note: null, noteUpdated: null });
        setFailed(false);
        // The note on screen is kept as typed when only the refresh counter moved.
        if (loadedFor.current !== p.uid) {
          loadedFor.current = p.uid;
          setNote(typeof reply?.note === "string" ? reply.note : "");
        }
      },
      () => {
        if (!current) return;
        setFailed(true);
      },
    );
    return () => {
      current = false;
    };
  }, [p.client, p.uid, p.refresh, reload]);

  function edit(text: string) {
    setNote(text);
    setStatus("saving");
    pending.current = { uid: p.uid, text };
    if (timer.current !== null) window.clearTimeout(timer.current);
    timer.current = window.setTimeout(save, NOTE_SAVE_MS);
  }

  async function setMember(list: PlayerUserData["lists"][number], member: boolean, priority: number) {
    let previous: number | null;
    try {
      previous = await p.client.setShortlistMember(list.id, p.uid, member, priority);
    } catch (err) {
      p.onFailure(errorMessage(err, "The list could not be changed"));
      return;
    }
    if (!member) p.onRemoved({ listId: list.id, listName: list.name, uid: p.uid, name: p.name, priority: previous });
    setReload((n) => n + 1);
    p.onChanged();
  }

  if (failed || (!data && loadedFor.current !== p.uid)) return failed ? null : <section className="card-block" aria-busy="true" />;
  const lists = data?.lists ?? [];
  const statusText =
    status === "saving" ? "Saving…" : status === "saved" ? "Saved" : status === "" ? "" : `Not saved: ${status.failed}`;
  return (
    <section className="card-block my-scouting" aria-labelledby="card-scouting">
      <h3 id="card-scouting">My scouting</h3>
      {lists.length === 0 ? (
        <p className="value-muted">Create a list with “+ New list” above the results, then add players here or with the star.</p>
      ) : (
        <ul className="scouting-lists">
          {lists.map((l) => (
            <li key={l.id}>
              <label className="check">
                <input
                  type="checkbox"
                  checked={l.member === true}
                  onChange={(e) => void setMember(l, e.target.checked, e.target.checked ? l.priority ?? 0 : 0)}
                />
                {l.name}
              </label>
              {l.member ? (
                <select
                  aria-label={`Priority on ${l.name}`}
                  value={String(l.priority ?? 0)}
                  onChange={(e) => void setMember(l, true, Number(e.target.value))}
                >
                  {PRIORITIES.map((label, i) => (
                    <option key={label} value={String(i)}>
                      {label}
                    </option>
                  ))}
                </select>
              ) : null}
            </li>
          ))}
        </ul>
      )}
      <label className="field note-field">
        <span>Notes</span>
        <textarea
          rows={4}
          maxLength={NOTE_LIMIT}
          placeholder="Only you see this. Saved automatically."
          value={note}
          onChange={(e) => edit(e.target.value)}
        />
      </label>
      <p className={typeof status === "object" ? "note-status bad" : "note-status"} role="status" aria-live="polite">
        {statusText}
      </p>
    </section>
  );
}
