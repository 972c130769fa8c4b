// The search rules that follow the frame: settings arriving or changing, the
// career and the recruiting target of each newly active snapshot, and searches
// handed over from other sections. Both the top bar and the section body run
// them, so they hold whichever of the two is drawn.
import { useEffect } from "react";
import { isHandOff } from "../../lib/search";
import { useFrame } from "../frame/api";
import { applyDefaults, applySnapshot, takeHandOff } from "./store";

export function useSearchRules(): void {
  const api = useFrame();
  const { settings, active, myClub, playersRequest } = api;
  useEffect(() => {
    applyDefaults();
  }, [settings]);
  const snapshotId = active?.id ?? null;
  const careerId = active ? active.careerId ?? null : null;
  const clubUid = myClub?.uid ?? null;
  const recruit = settings.recruitForMyClub === true;
  useEffect(() => {
    if (!snapshotId) return;
    applySnapshot({ careerId, snapshotId, myClubUid: clubUid, recruitForMyClub: recruit });
  }, [snapshotId, careerId, clubUid, recruit]);
  useEffect(() => {
    if (playersRequest && isHandOff(playersRequest.value)) takeHandOff(playersRequest.counter, playersRequest.value);
  }, [playersRequest]);
}
