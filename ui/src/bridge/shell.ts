// The page's one way to the program: commands, events, custom-scheme URLs, native dialogs,
// process control and the self-updater, over the interface that the desktop shell injects.
// No other module reads `window.__gasShell`.
import type { AnswerOf, Args, Command } from "./commands";

export interface FileFilter {
  name: string;
  extensions: string[];
}

export type UpdateEvent = { event: "Started"; contentLength?: number } | { event: "Progress"; chunkLength: number } | { event: "Finished" };

export interface OfferedUpdate {
  version: string;
  currentVersion: string;
  date?: string;
  body?: string;
}

// Reads an answer's JSON text as it arrives, piece by piece, into what the caller keeps of it,
// instead of the whole text being parsed at once.
export interface AnswerReader<T> {
  piece(text: string): void;
  end(): T;
}

interface GasShell {
  invoke(cmd: string, args?: object): Promise<unknown>;
  invokeRead?(cmd: string, args: object, reader: AnswerReader<unknown>): Promise<unknown>;
  listen(event: string, handler: (payload: unknown) => void): Promise<() => void>;
  schemeUrl(scheme: "photo" | "pmt", path: string): string;
  dialog: {
    open(o: { title?: string; multiple?: boolean; directory?: boolean; filters?: FileFilter[] }): Promise<string[] | null>;
    save(o: { title?: string; defaultPath?: string; filters?: FileFilter[] }): Promise<string | null>;
    ask(
      message: string,
      o?: { title?: string; kind?: "info" | "warning" | "error"; okLabel?: string; cancelLabel?: string },
    ): Promise<boolean>;
  };
  process: { exit(code?: number): Promise<void>; restart(): Promise<void> };
  updater: {
    check(): Promise<OfferedUpdate | null>;
    downloadAndInstall(onEvent: (e: UpdateEvent) => void): Promise<{ path?: string }>;
  };
}

declare global {
  interface Window {
    __gasShell?: GasShell;
  }
}

const NO_SHELL = "Страница открыта вне программы: связи с ядром нет.";

function shell(): GasShell | undefined {
  return window.__gasShell;
}

function requireShell(): GasShell {
  const s = shell();
  if (!s) throw new Error(NO_SHELL);
  return s;
}

// A failure of any kind becomes its text, unchanged.
export function messageOf(e: unknown): string {
  if (e instanceof Error) return e.message;
  if (typeof e === "string") return e;
  try {
    return JSON.stringify(e);
  } catch {
    return String(e);
  }
}

export type Result<T> = { ok: true; value: T } | { ok: false; error: string };

// The arguments of a command: none may be left out for a command that takes none.
export type CallArgs<K extends Command> = Record<string, never> extends Args<K> ? [args?: Args<K>] : [args: Args<K>];

// Calls one program command (see `Commands` for what each takes and answers). The answer is
// never thrown: a failure comes back as the core's message text, which the caller shows as it
// is.
export async function call<K extends Command>(cmd: K, ...[args]: CallArgs<K>): Promise<Result<AnswerOf<K>>> {
  try {
    const s = requireShell();
    const value = (await (args === undefined ? s.invoke(cmd) : s.invoke(cmd, args))) as AnswerOf<K>;
    return { ok: true, value };
  } catch (e) {
    return { ok: false, error: messageOf(e) };
  }
}

// `call` with the answer read by `reader`. A shell that cannot hand over the text as it comes
// hands over the value, whose text the reader then reads.
// The reader decides what is kept of the answer, so its type is the reader's, not the command's.
export async function callRead<K extends Command, T>(cmd: K, args: Args<K>, reader: AnswerReader<T>): Promise<Result<T>> {
  try {
    const s = requireShell();
    if (s.invokeRead) return { ok: true, value: (await s.invokeRead(cmd, args, reader)) as T };
    reader.piece(JSON.stringify(await s.invoke(cmd, args)) ?? "null");
    return { ok: true, value: reader.end() };
  } catch (e) {
    return { ok: false, error: messageOf(e) };
  }
}

export async function listen(event: string, handler: (payload: unknown) => void): Promise<() => void> {
  return requireShell().listen(event, handler);
}

export function schemeUrl(scheme: "photo" | "pmt", path: string): string {
  return requireShell().schemeUrl(scheme, path);
}

// The chosen paths, or null when the dialog was cancelled or answered nothing usable.
function chosenPaths(r: unknown): string[] | null {
  const list = typeof r === "string" ? [r] : r;
  if (!Array.isArray(list)) return null;
  const paths = list.filter((p): p is string => typeof p === "string" && p !== "");
  return paths.length > 0 ? paths : null;
}

export const dialogs = {
  async openFiles(title: string, filters: FileFilter[], multiple: boolean): Promise<string[] | null> {
    return chosenPaths(await requireShell().dialog.open({ title, multiple, filters }));
  },
  async openFolder(title: string): Promise<string | null> {
    return chosenPaths(await requireShell().dialog.open({ title, directory: true, multiple: false }))?.[0] ?? null;
  },
  async save(title: string, defaultPath: string, filters: FileFilter[]): Promise<string | null> {
    return requireShell().dialog.save({ title, defaultPath, filters });
  },
  // Throws when the shell has no question dialog, so the caller can fall back.
  async ask(message: string, okLabel: string, cancelLabel: string): Promise<boolean> {
    return requireShell().dialog.ask(message, { title: "Calvetrum Gas", kind: "warning", okLabel, cancelLabel });
  },
};

export const processControl = {
  exit: async (code = 0) => requireShell().process.exit(code),
  restart: async () => requireShell().process.restart(),
};

export const updater = {
  check: async () => requireShell().updater.check(),
  downloadAndInstall: async (onEvent: (e: UpdateEvent) => void) => requireShell().updater.downloadAndInstall(onEvent),
};

// The browser development mode: outside the shell, a harness serves tiles and photos under
// the page's own origin. Release builds never look at it; the map tests' own build ("maptest")
// keeps it so that they can reach the map object.
export function browserMockMode(): boolean {
  return (import.meta.env.DEV || import.meta.env.MODE === "maptest") && "__CALVETRUM_BROWSER_MOCK__" in window;
}
