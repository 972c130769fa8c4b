// The undo toast after a player leaves a list: "Undo" puts him back at his
// former priority. The card, the row menu and the star column all offer it.
import { errorMessage } from "../../client";
import type { FrameApi } from "../frame/api";

export interface Removal {
  listId: string;
  listName: string;
  uid: string;
  name: string | null | undefined;
  /** The priority he had on the list, as the host returned it. */
  priority: number | null | undefined;
}

export function offerUndo(api: Pick<FrameApi, "client" | "toast" | "raiseRefresh">, r: Removal): void {
  api.toast({
    text: `Removed ${r.name || "player"} from ${r.listName}`,
    action: {
      label: "Undo",
      run: () => {
        api.client.setShortlistMember(r.listId, r.uid, true, r.priority ?? 0).then(
          () => api.raiseRefresh(),
          (err) => api.toast({ bad: true, text: errorMessage(err, "The player could not be put back") }),
        );
      },
    },
  });
}
