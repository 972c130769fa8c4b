// How the squad views shorten names: the short name of chips, ladder rows and
// pitch spots, the last name of lists and labels, and the two-line name of a spot.

/** "Jon Marsh" → "J. Marsh"; "Ana de la Cruz" → "A. de la Cruz"; one word stays whole; none gives "?". */
export function shortName(name: string | null | undefined): string {
  const words = (name ?? "").split(" ").filter((w) => w !== "");
  if (words.length === 0) return "?";
  if (words.length === 1) return words[0]!;
  return `${Array.from(words[0]!)[0]}. ${words.slice(1).join(" ")}`;
}

/** The last word of a name, "?" for none. */
export function lastName(name: string | null | undefined): string {
  const words = (name ?? "").split(" ").filter((w) => w !== "");
  return words.length ? words[words.length - 1]! : "?";
}

/** One line under 17 characters or without a space, else broken at the first space. */
export function twoLineName(name: string | null | undefined): [string] | [string, string] {
  const n = name || "Nobody";
  const at = n.indexOf(" ");
  if (Array.from(n).length < 17 || at < 0) return [n];
  return [n.slice(0, at), n.slice(at + 1)];
}
