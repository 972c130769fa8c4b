// Fakes for the player card: get_player over the example detail (named and
// aged like the generated rows), the role fits, benchmarks, outlook, history
// and the user's data with its list and note commands, all kept per uid.
import type { HistoryPoint, Outlook, PlayerUserData } from "../../src/client/types";
import { example } from "./command-table";
import type { FakeBridge } from "./fake-bridge";
import { generatedRow } from "./players-fixtures";

export type Detail = Record<string, unknown>;

export const EXAMPLE_DETAIL = () => example("get_player").reply as Detail;

/** The detail of generated row i: the example's fields under that row's uid, name, age and club. */
export function detailFor(i: number, over: Detail = {}): Detail {
  const row = generatedRow(i);
  return {
    ...EXAMPLE_DETAIL(),
    uid: row.uid,
    name: row.name,
    age: row.age,
    nation: row.nation,
    club_name: row.clubName,
    club_uid: row.clubUid,
    club_state: "resolved",
    ...over,
  };
}

export class CardFake {
  details = new Map<string, Detail>();
  outlooks = new Map<string, Outlook | null>();
  histories = new Map<string, HistoryPoint[]>();
  userData = new Map<string, PlayerUserData>();
  notes = new Map<string, string>();
  lists: { id: string; name: string; kind: "favourites" | "list" }[] = [
    { id: "fav-1", name: "Favourites", kind: "favourites" },
    { id: "l-1", name: "Targets", kind: "list" },
  ];
  members = new Map<string, Map<string, number>>();

  detail(uid: string): Detail {
    return this.details.get(uid) ?? detailFor(Number(uid) - 3_000_000);
  }

  install(bridge: FakeBridge): this {
    bridge.on("get_player", (a) => this.detail(String(a.uid)));
    bridge.on("player_outlook", (a) => (this.outlooks.has(String(a.uid)) ? this.outlooks.get(String(a.uid)) : example("player_outlook").reply));
    bridge.on("player_history", (a) => this.histories.get(String(a.uid)) ?? example("player_history").reply);
    bridge.on("player_user_data", (a) => this.userDataOf(String(a.uid)));
    bridge.on("set_player_note", (a) => {
      this.notes.set(String(a.uid), String(a.note));
      return null;
    });
    bridge.on("set_shortlist_member", (a) => {
      const list = this.members.get(String(a.listId)) ?? new Map<string, number>();
      this.members.set(String(a.listId), list);
      const before = list.get(String(a.uid));
      if (a.member) {
        const p = Math.max(0, Math.min(3, typeof a.priority === "number" ? a.priority : 0));
        list.set(String(a.uid), p);
        return p;
      }
      list.delete(String(a.uid));
      return before ?? null;
    });
    bridge.on("create_shortlist", (a) => {
      const id = `new-${this.lists.length}`;
      this.lists.push({ id, name: String(a.name).trim(), kind: "list" });
      return id;
    });
    return this;
  }

  userDataOf(uid: string): PlayerUserData {
    return (
      this.userData.get(uid) ?? {
        lists: this.lists.map((l) => {
          const p = this.members.get(l.id)?.get(uid);
          return { ...l, member: p !== undefined, priority: p ?? null };
        }),
        note: this.notes.get(uid) ?? null,
        noteUpdated: null,
      }
    );
  }
}
