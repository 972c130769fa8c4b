// Shell module: images. The bridge carries picture bytes as plain arrays of
// byte values; this is the one conversion the page uses for them.

/** PNG bytes as the plain JSON array of numbers 0 to 255 that commands take. */
export function imageBytes(png: Uint8Array | ArrayBuffer | readonly number[]): number[] {
  if (Array.isArray(png)) return png.map((b) => Number(b) & 0xff);
  const view = png instanceof Uint8Array ? png : new Uint8Array(png as ArrayBuffer);
  return Array.from(view);
}
