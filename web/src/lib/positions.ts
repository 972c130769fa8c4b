// The fourteen positions of the pitch: code, name and where each sits on a
// vertical pitch (per cent across from the left, per cent down from the
// attack). The position picker and the player card's pitch both draw from it.

export interface PitchPosition {
  code: string;
  name: string;
  across: number;
  down: number;
}

const p = (code: string, name: string, across: number, down: number): PitchPosition => ({ code, name, across, down });

export const PITCH_POSITIONS: readonly PitchPosition[] = Object.freeze([
  p("STC", "Striker", 50, 8),
  p("AML", "Attacking midfielder left", 13, 24),
  p("AMC", "Attacking midfielder centre", 50, 24),
  p("AMR", "Attacking midfielder right", 87, 24),
  p("ML", "Midfielder left", 13, 40),
  p("MC", "Centre midfielder", 50, 40),
  p("MR", "Midfielder right", 87, 40),
  p("WBL", "Wing-back left", 13, 56),
  p("DM", "Defensive midfielder", 50, 56),
  p("WBR", "Wing-back right", 87, 56),
  p("DL", "Defender left", 13, 72),
  p("DC", "Centre-back", 50, 72),
  p("DR", "Defender right", 87, 72),
  p("GK", "Goalkeeper", 50, 91),
]);

/** The minimum familiarity choices of the position picker, strongest first. */
export const FAMILIARITY_CHOICES: readonly { value: number; label: string }[] = Object.freeze([
  { value: 18, label: "Natural" },
  { value: 15, label: "Accomplished or better" },
  { value: 1, label: "Any rating" },
]);

export const DEFAULT_FAMILIARITY = 15;

/** The label of a familiarity minimum; an unset one reads as the default. */
export function familiarityLabel(rating: number | null | undefined): string {
  const v = typeof rating === "number" ? rating : DEFAULT_FAMILIARITY;
  return (FAMILIARITY_CHOICES.find((c) => c.value === v) ?? FAMILIARITY_CHOICES[1]!).label;
}

/** A position code as the user reads it: the striker's STC is ST. */
export function shownPosition(code: string): string {
  return code.toUpperCase() === "STC" ? "ST" : code.toUpperCase();
}
