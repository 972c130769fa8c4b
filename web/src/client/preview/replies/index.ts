import type { PreviewWorld } from "../world";
/** The reply to `command`, or undefined when this module does not answer it. */
export function replyFor(world: PreviewWorld, command: string, args: Record<string, unknown>): unknown | undefined { return undefined; }
