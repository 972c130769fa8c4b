// Safe readers for the squad replies: a missing, null or mistyped field reads
// as no value, so that a reply of the wrong shape never breaks a screen.

export type Rec = Record<string, unknown>;

export const num = (v: unknown): number | null => (typeof v === "number" && Number.isFinite(v) ? v : null);
export const text = (v: unknown): string | null => (typeof v === "string" ? v : null);
export const rec = (v: unknown): Rec | null => (v && typeof v === "object" && !Array.isArray(v) ? (v as Rec) : null);
export const list = (v: unknown): Rec[] => (Array.isArray(v) ? v.map(rec).filter((r): r is Rec => r !== null) : []);
export const texts = (v: unknown): string[] => (Array.isArray(v) ? v.filter((x): x is string => typeof x === "string") : []);

export interface FormationOption {
  id: string;
  label: string;
}

export function formations(v: unknown): FormationOption[] {
  return list(v)
    .map((f) => ({ id: text(f.id) ?? "", label: text(f.label) ?? text(f.id) ?? "" }))
    .filter((f) => f.id !== "");
}
