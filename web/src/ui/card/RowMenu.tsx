// The row menu of a player row (the results and the squad list): the star, the
// career's lists, a new list, the card, and Compare when compare exists. It
// stays 8 px inside the window and moves the focus with the arrow keys.
import { useEffect, useLayoutEffect, useRef, useState, type KeyboardEvent } from "react";
import { errorMessage } from "../../client";
import type { PlayerUserData } from "../../client/types";
import type { FrameApi } from "../frame/api";
import { useOverlayLayer } from "../shared/overlays";
import { offerUndo } from "./undo";

export const MENU_MARGIN = 8;

export interface RowMenuProps {
  api: Pick<FrameApi, "client" | "toast" | "raiseRefresh" | "dialogs">;
  uid: string;
  name: string | null | undefined;
  favourite: boolean | null | undefined;
  x: number;
  y: number;
  onClose(): void;
  onOpen(uid: string): void;
  /** Given once compare exists. */
  onCompare?(uid: string): void;
}

/** Where a box of `size` opened at `at` goes: moved to stay `margin` inside `room`. */
export function keepInside(at: number, size: number, room: number, margin = MENU_MARGIN): number {
  return Math.max(margin, Math.min(at, room - size - margin));
}

type Lists = PlayerUserData["lists"] | null | "loading";

export function RowMenu(p: RowMenuProps) {
  const { client } = p.api;
  const menu = useRef<HTMLDivElement>(null);
  const isTop = useOverlayLayer();
  const [place, setPlace] = useState<{ left: number; top: number } | null>(null);
  const [lists, setLists] = useState<Lists>("loading");
  const shownName = p.name || "Player";

  useEffect(() => {
    let current = true;
    client.playerUserData(p.uid).then(
      (d) => current && setLists(Array.isArray(d?.lists) ? d.lists : []),
      () => current && setLists(null),
    );
    return () => {
      current = false;
    };
  }, [client, p.uid]);

  useLayoutEffect(() => {
    const el = menu.current;
    if (!el) return;
    const r = el.getBoundingClientRect();
    setPlace({ left: keepInside(p.x, r.width, window.innerWidth), top: keepInside(p.y, r.height, window.innerHeight) });
  }, [p.x, p.y, lists]);

  // The first button takes the focus once the menu is placed (a hidden element cannot take it).
  const placed = place !== null;
  useEffect(() => {
    if (placed) menu.current?.querySelector<HTMLElement>("[role^=menuitem]")?.focus();
  }, [placed]);

  useEffect(() => {
    function outside(e: MouseEvent) {
      if (isTop() && menu.current && !menu.current.contains(e.target as Node)) p.onClose();
    }
    function escape(e: globalThis.KeyboardEvent) {
      if (isTop() && e.key === "Escape") {
        e.preventDefault();
        p.onClose();
      }
    }
    window.addEventListener("mousedown", outside, true);
    window.addEventListener("keydown", escape);
    return () => {
      window.removeEventListener("mousedown", outside, true);
      window.removeEventListener("keydown", escape);
    };
  }, [isTop, p.onClose]);

  function keys(e: KeyboardEvent<HTMLDivElement>) {
    if (e.key !== "ArrowDown" && e.key !== "ArrowUp") return;
    e.preventDefault();
    const items = [...(menu.current?.querySelectorAll<HTMLElement>("[role^=menuitem]") ?? [])];
    if (!items.length) return;
    const at = items.indexOf(document.activeElement as HTMLElement);
    const next = at < 0 ? 0 : (at + (e.key === "ArrowDown" ? 1 : items.length - 1)) % items.length;
    items[next]!.focus();
  }

  /** Closes the menu, then runs; a success raises the refresh counter, a refusal shows the host's message. */
  function run(action: () => Promise<unknown>, fallback: string) {
    p.onClose();
    action().then(
      () => p.api.raiseRefresh(),
      (err) => p.api.toast({ bad: true, text: errorMessage(err, fallback) }),
    );
  }

  function toggleList(l: PlayerUserData["lists"][number]) {
    run(async () => {
      const previous = await client.setShortlistMember(l.id, p.uid, !l.member, l.priority ?? 0);
      if (l.member) offerUndo(p.api, { listId: l.id, listName: l.name, uid: p.uid, name: p.name, priority: previous });
    }, "The list could not be changed");
  }

  async function newList() {
    p.onClose();
    const listName = await p.api.dialogs.prompt({
      title: "New list",
      label: "List name",
      message: `Create a list and add ${p.name || "this player"}.`,
      confirmLabel: "Create",
    });
    if (!listName) return;
    try {
      const id = await client.createShortlist(listName);
      await client.setShortlistMember(id, p.uid, true, 0);
    } catch (err) {
      p.api.toast({ bad: true, text: errorMessage(err, "The list could not be created") });
      return;
    }
    p.api.raiseRefresh();
  }

  const plain = lists === "loading" || lists === null ? [] : lists.filter((l) => l.kind !== "favourites");
  return (
    <div
      ref={menu}
      className="row-menu"
      role="menu"
      aria-label={`Actions for ${shownName}`}
      style={place ? { left: place.left, top: place.top } : { left: p.x, top: p.y, visibility: "hidden" }}
      onKeyDown={keys}
    >
      <div className="row-menu-title" role="presentation">
        {shownName}
      </div>
      <button type="button" role="menuitem" onClick={() => run(() => client.toggleFavourite(p.uid), "Favourites could not be changed")}>
        {p.favourite ? "★ Remove from Favourites" : "☆ Add to Favourites"}
      </button>
      <div className="row-menu-separator" role="separator" />
      <div className="row-menu-heading" role="presentation">
        Add to list
      </div>
      {lists === "loading" ? (
        <div className="row-menu-note" role="presentation">
          Loading…
        </div>
      ) : (
        plain.map((l) => (
          <button key={l.id} type="button" role="menuitemcheckbox" aria-checked={l.member === true} onClick={() => toggleList(l)}>
            <span className="row-menu-check" aria-hidden="true">
              {l.member ? "✓" : ""}
            </span>
            {l.name}
          </button>
        ))
      )}
      <button type="button" role="menuitem" onClick={() => void newList()}>
        + New list…
      </button>
      <div className="row-menu-separator" role="separator" />
      <button
        type="button"
        role="menuitem"
        onClick={() => {
          p.onClose();
          p.onOpen(p.uid);
        }}
      >
        Open details
      </button>
      {p.onCompare ? (
        <button
          type="button"
          role="menuitem"
          onClick={() => {
            p.onClose();
            p.onCompare!(p.uid);
          }}
        >
          Compare…
        </button>
      ) : null}
    </div>
  );
}
