// Signing grades: shown instead of numbers when CA and PA are hidden (Needs,
// Try in XI, Best for my XI). Computed from true values, the same for everyone.

export interface GradeInput {
  /** Role-score points over the slot's current starter. */
  gain: number | null | undefined;
  age?: number | null;
  /** Half-star counts of his reachable potential and of the starter. */
  reachHalfStars?: number | null;
  starterHalfStars?: number | null;
  fee?: number | null;
  budget?: number | null;
  interest?: string | null;
}

export interface Grade {
  score: number;
  letter: string;
  word: string;
}

export const GRADE_SCALE: readonly { letter: string; word: string; threshold: number }[] = [
  { letter: "A+", word: "Priority", threshold: 85 },
  { letter: "A", word: "Excellent", threshold: 78 },
  { letter: "A-", word: "Terrific", threshold: 71 },
  { letter: "B+", word: "Superb", threshold: 64 },
  { letter: "B", word: "Quality", threshold: 57 },
  { letter: "B-", word: "Very good", threshold: 50 },
  { letter: "C+", word: "Good", threshold: 43 },
  { letter: "C", word: "Useful", threshold: 36 },
  { letter: "C-", word: "Practical", threshold: 29 },
  { letter: "D", word: "Last resort", threshold: -Infinity },
];

const clamp = (v: number, lo: number, hi: number) => Math.min(hi, Math.max(lo, v));
const num = (v: unknown): v is number => typeof v === "number" && Number.isFinite(v);

export function gradeScore(g: GradeInput): number {
  let score = 50;
  if (num(g.gain)) score += g.gain > 0 ? 2.4 * Math.min(g.gain, 15) : 3 * Math.max(g.gain, -10);
  if (num(g.age) && g.age <= 23 && num(g.reachHalfStars) && num(g.starterHalfStars)) {
    score += clamp(3 * (g.reachHalfStars - g.starterHalfStars), -6, 12);
  }
  if (num(g.age)) score -= g.age >= 32 ? 10 : g.age >= 30 ? 5 : 0;
  if (num(g.fee) && num(g.budget) && g.budget > 0) {
    if (g.fee > g.budget) score -= 8;
    else if (g.fee <= g.budget / 4) score += 4;
  }
  if (g.interest === "likely") score += 3;
  else if (g.interest === "uncertain") score -= 6;
  return Math.round(clamp(score, 0, 100));
}

export function gradeOf(score: number): Grade {
  const row = GRADE_SCALE.find((r) => score >= r.threshold)!;
  return { score, letter: row.letter, word: row.word };
}

export function signingGrade(g: GradeInput): Grade {
  return gradeOf(gradeScore(g));
}

export function gradeTooltip(grade: Grade): string {
  return `${grade.letter}: ${grade.word}. Quorvane's grade from true values, the same for every viewer`;
}

/** The disc's colour class: its first letter. */
export function gradeBand(grade: Grade): "a" | "b" | "c" | "d" {
  return grade.letter.charAt(0).toLowerCase() as "a" | "b" | "c" | "d";
}
