// The preview's two seeded number generators. Both are tiny and exact in
// double arithmetic, so the same seed gives the same world in every browser.

const TWO_32 = 4294967296;

/** The world generator: a linear congruential generator with draws in [0, 1). */
export class Lcg {
  private state: number;

  constructor(seed: number) {
    this.state = (Math.trunc(seed) % TWO_32 + TWO_32) % TWO_32;
  }

  /** The next draw: state × 1664525 + 1013904223 mod 2^32, over 2^32. */
  next(): number {
    // state < 2^32 and the factor < 2^21, so the product stays exact in a double.
    this.state = (this.state * 1664525 + 1013904223) % TWO_32;
    return this.state / TWO_32;
  }

  /** A whole number from `min` to `max`, both included. */
  int(min: number, max: number): number {
    return min + Math.floor(this.next() * (max - min + 1));
  }

  /** True with probability `p`. */
  chance(p: number): boolean {
    return this.next() < p;
  }

  /** One item of a non-empty list. */
  pick<T>(items: readonly T[]): T {
    return items[Math.floor(this.next() * items.length)]!;
  }
}

const SMALL_MODULUS = 233280;

/** The seed of the statistics generator for a uid: each code folded in as seed × 31 + code. */
export function textSeed(text: string): number {
  let seed = 0;
  for (let i = 0; i < text.length; i += 1) seed = (seed * 31 + text.charCodeAt(i)) % SMALL_MODULUS;
  return seed;
}

/** The generator of statistics cells and charts: state × 9301 + 49297 mod 233280. */
export class SmallRandom {
  private state: number;

  constructor(seed: number) {
    this.state = (Math.trunc(seed) % SMALL_MODULUS + SMALL_MODULUS) % SMALL_MODULUS;
  }

  /** Seeded from a uid's text, as every statistics cell of one player is. */
  static forUid(uid: string): SmallRandom {
    return new SmallRandom(textSeed(uid));
  }

  next(): number {
    this.state = (this.state * 9301 + 49297) % SMALL_MODULUS;
    return this.state / SMALL_MODULUS;
  }

  int(min: number, max: number): number {
    return min + Math.floor(this.next() * (max - min + 1));
  }
}
