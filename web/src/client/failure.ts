// One reading of a failed call for every screen: the error object's message,
// the text of the shell's plain-string rejection, else the screen's own text.

export interface Failure {
  message: string;
  code: string | null;
}

function isErrorObject(err: unknown): err is { code?: unknown; message?: unknown } {
  return typeof err === "object" && err !== null;
}

export function errorMessage(err: unknown, fallback: string): string {
  if (typeof err === "string") return err.trim() ? err : fallback;
  if (isErrorObject(err) && typeof err.message === "string" && err.message.trim()) return err.message;
  return fallback;
}

export function errorCode(err: unknown): string | null {
  if (isErrorObject(err) && typeof err.code === "string" && err.code) return err.code;
  return null;
}

export function failure(err: unknown, fallback: string): Failure {
  return { message: errorMessage(err, fallback), code: errorCode(err) };
}
