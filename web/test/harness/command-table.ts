// The host's command table as testing/ipc/ holds it, and the dispatcher's
// decoding rules over it: a call with an unknown name or undecodable arguments
// is refused with the dispatcher's own plain texts.
import { readFileSync } from "node:fs";
import path from "node:path";
import { IPC_DIR } from "./paths";

export interface ArgSpec {
  key: string;
  type: "text" | "bool" | "uint" | "int" | "bytes" | "text_list" | "token" | "pairs" | "any" | "record";
  optional: boolean;
  tokens?: string[];
  record?: string;
  keys?: string[];
}

export interface CommandSpec {
  name: string;
  state: string[];
  inline: boolean;
  args: ArgSpec[];
}

export interface Example {
  args: Record<string, unknown>;
  reply: unknown;
  errors?: { code: string; message: string }[];
}

export const COMMANDS: readonly CommandSpec[] = (
  JSON.parse(readFileSync(path.join(IPC_DIR, "commands.json"), "utf8")) as { commands: CommandSpec[] }
).commands;

const BY_NAME = new Map(COMMANDS.map((c) => [c.name, c]));

export function commandSpec(name: string): CommandSpec | undefined {
  return BY_NAME.get(name);
}

const exampleCache = new Map<string, Example>();
export function example(name: string): Example {
  let e = exampleCache.get(name);
  if (!e) {
    e = JSON.parse(readFileSync(path.join(IPC_DIR, "examples", `${name}.json`), "utf8")) as Example;
    exampleCache.set(name, e);
  }
  return structuredClone(e);
}

export const notFound = (name: string) => `Command ${name} not found`;
export const invalidArgs = (key: string, command: string, inner: string) =>
  `invalid args \`${key}\` for command \`${command}\`: ${inner}`;
export const missingKey = (command: string, key: string) => `command ${command} missing required key ${key}`;

function describe(v: unknown): string {
  if (v === null) return "null";
  if (Array.isArray(v)) return "an array";
  if (typeof v === "number") return Number.isInteger(v) ? `the integer ${v}` : `the number ${v}`;
  if (typeof v === "string") return `the string ${JSON.stringify(v)}`;
  return typeof v === "object" ? "an object" : `a ${typeof v}`;
}

const isInt = (v: unknown) => typeof v === "number" && Number.isInteger(v);

/** Why a value does not decode as the argument's type, or null when it does. */
function mismatch(spec: ArgSpec, v: unknown): string | null {
  switch (spec.type) {
    case "text":
      return typeof v === "string" ? null : `expected a string, found ${describe(v)}`;
    case "bool":
      return typeof v === "boolean" ? null : `expected true or false, found ${describe(v)}`;
    case "uint":
      return isInt(v) && (v as number) >= 0 ? null : `expected a non-negative integer, found ${describe(v)}`;
    case "int":
      return isInt(v) ? null : `expected an integer, found ${describe(v)}`;
    case "bytes":
      return Array.isArray(v) && v.every((b) => isInt(b) && b >= 0 && b <= 255)
        ? null
        : `expected an array of byte values, found ${describe(v)}`;
    case "text_list":
      return Array.isArray(v) && v.every((s) => typeof s === "string") ? null : `expected an array of strings, found ${describe(v)}`;
    case "token":
      return typeof v === "string" && spec.tokens!.includes(v)
        ? null
        : `expected one of ${spec.tokens!.join(", ")}, found ${describe(v)}`;
    case "pairs":
      return Array.isArray(v) && v.every((p) => Array.isArray(p) && p.length === 2 && typeof p[0] === "string" && typeof p[1] === "number")
        ? null
        : `expected an array of [text, number] pairs, found ${describe(v)}`;
    case "any":
      return null;
    case "record": {
      if (typeof v !== "object" || v === null || Array.isArray(v)) return `expected a ${spec.record} object, found ${describe(v)}`;
      const unknown = Object.keys(v).find((k) => !spec.keys!.includes(k));
      return unknown ? `unknown key ${unknown} in ${spec.record}; its keys are ${spec.keys!.join(", ")}` : null;
    }
  }
}

/** The plain-text rejection the dispatcher gives this call, or null when it decodes. */
export function checkCall(name: string, args: unknown): string | null {
  const spec = BY_NAME.get(name);
  if (!spec) return notFound(name);
  const obj = typeof args === "object" && args !== null && !Array.isArray(args) ? (args as Record<string, unknown>) : {};
  for (const arg of spec.args) {
    const present = Object.prototype.hasOwnProperty.call(obj, arg.key);
    const value = obj[arg.key];
    if (!present || (value === null && arg.optional)) {
      if (arg.optional) continue;
      return invalidArgs(arg.key, name, missingKey(name, arg.key));
    }
    const why = mismatch(arg, value);
    if (why) return invalidArgs(arg.key, name, why);
  }
  return null;
}
