// The section bodies and the later slots of the frame. Each entry is a component
// that reads the frame with useFrame(); an absent entry leaves its place empty.
import type { FrameSlots } from "./frame/api";

export const FRAME_SLOTS: FrameSlots = {};
