// The modal dialog service: one dialog at a time, drawn by the frame; screens
// call it as functions that return promises (name prompt, list choice, confirm).
import { useEffect, useRef, useState, type FormEvent, type KeyboardEvent } from "react";
import { useOverlayLayer } from "../shared/overlays";

export interface PromptOptions {
  title: string;
  message?: string;
  confirmLabel?: string;
  label: string;
  initial?: string;
  maxLength?: number;
}

export interface ChooseListOptions {
  title: string;
  message?: string;
  lists: readonly { id: string; name: string }[];
  initialName?: string;
}

export interface ConfirmOptions {
  title: string;
  message?: string;
  confirmLabel?: string;
  danger?: boolean;
}

export type ListChoice = { listId: string } | { name: string };

export interface DialogService {
  /** The trimmed name, or null when cancelled or blank. */
  prompt(o: PromptOptions): Promise<string | null>;
  /** An existing list, a new list's name, or null. */
  chooseList(o: ChooseListOptions): Promise<ListChoice | null>;
  /** True only when confirmed. */
  confirm(o: ConfirmOptions): Promise<boolean>;
}

export type DialogRequest =
  | { kind: "prompt"; options: PromptOptions; done(v: string | null): void }
  | { kind: "list"; options: ChooseListOptions; done(v: ListChoice | null): void }
  | { kind: "confirm"; options: ConfirmOptions; done(v: boolean): void };

/** The service over the frame's one dialog slot; a new request cancels the one showing. */
export function dialogService(show: (r: DialogRequest | null) => void, current: () => DialogRequest | null): DialogService {
  const open = <T,>(make: (done: (v: T) => void) => DialogRequest, cancelled: T) =>
    new Promise<T>((resolve) => {
      cancelPending(current());
      const request = make((v: T) => {
        show(null);
        resolve(v);
      });
      show(request);
    });
  function cancelPending(r: DialogRequest | null) {
    if (!r) return;
    if (r.kind === "confirm") r.done(false);
    else r.done(null);
  }
  return {
    prompt: (options) => open<string | null>((done) => ({ kind: "prompt", options, done }), null),
    chooseList: (options) => open<ListChoice | null>((done) => ({ kind: "list", options, done }), null),
    confirm: (options) => open<boolean>((done) => ({ kind: "confirm", options, done }), false),
  };
}

const NEW_LIST = "";

export function DialogHost({ request }: { request: DialogRequest }) {
  // On top of the card and the row menu: it takes Escape first.
  useOverlayLayer();
  const [text, setText] = useState(() =>
    request.kind === "prompt" ? request.options.initial ?? "" : request.kind === "list" ? request.options.initialName ?? "" : "",
  );
  const [listId, setListId] = useState(NEW_LIST);
  const input = useRef<HTMLInputElement>(null);
  const confirmButton = useRef<HTMLButtonElement>(null);
  const needsText = request.kind === "prompt" || (request.kind === "list" && listId === NEW_LIST);

  useEffect(() => {
    if (input.current) {
      input.current.focus();
      input.current.select();
    } else confirmButton.current?.focus();
  }, [needsText]);

  const blank = needsText && text.trim() === "";
  function cancel() {
    if (request.kind === "confirm") request.done(false);
    else request.done(null);
  }
  function submit(e: FormEvent) {
    e.preventDefault();
    if (blank) return;
    if (request.kind === "prompt") request.done(text.trim() || null);
    else if (request.kind === "list") request.done(listId === NEW_LIST ? { name: text.trim() } : { listId });
    else request.done(true);
  }
  function key(e: KeyboardEvent) {
    if (e.key === "Escape") {
      e.preventDefault();
      e.stopPropagation();
      cancel();
    }
  }
  const o = request.options;
  const confirmLabel =
    request.kind === "prompt" ? request.options.confirmLabel ?? "Save" : request.kind === "list" ? "Save" : request.options.confirmLabel ?? "OK";
  const danger = request.kind === "confirm" && request.options.danger === true;
  return (
    <div className="overlay" onKeyDown={key}>
      <form className="dialog" role="dialog" aria-modal="true" aria-labelledby="dialog-service-title" onSubmit={submit}>
        <h2 id="dialog-service-title">{o.title}</h2>
        {o.message ? <p className="dialog-message">{o.message}</p> : null}
        {request.kind === "list" ? (
          <label className="field">
            <span>Save to</span>
            <select value={listId} onChange={(e) => setListId(e.target.value)}>
              <option value={NEW_LIST}>A new list</option>
              {request.options.lists.map((l) => (
                <option key={l.id} value={l.id}>
                  {l.name}
                </option>
              ))}
            </select>
          </label>
        ) : null}
        {needsText ? (
          <label className="field">
            <span>{request.kind === "prompt" ? request.options.label : "New list name"}</span>
            <input
              ref={input}
              value={text}
              maxLength={request.kind === "prompt" ? request.options.maxLength ?? 80 : 80}
              onChange={(e) => setText(e.target.value)}
            />
          </label>
        ) : null}
        <div className="dialog-footer">
          <button type="button" className="btn" onClick={cancel}>
            Cancel
          </button>
          <button ref={confirmButton} type="submit" className={danger ? "btn btn-danger" : "btn btn-primary"} disabled={blank}>
            {confirmLabel}
          </button>
        </div>
      </form>
    </div>
  );
}
