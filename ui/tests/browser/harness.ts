// Browser test set-up: Debian's chromium through playwright-core against the BUILT bundle
// (ui/dist), served from 127.0.0.1 with the shell's content-security policy, and a fake page
// interface whose core lives in the test (recorded calls, held answers, queued dialog answers,
// pushed events).
import { existsSync, mkdirSync, readFileSync, statSync } from "node:fs";
import { createServer, type Server } from "node:http";
import { delimiter, extname, join, normalize } from "node:path";
import { fileURLToPath } from "node:url";

import { chromium, type Browser, type BrowserContext, type Page } from "playwright-core";
import { afterAll, afterEach, beforeAll, beforeEach } from "vitest";

export const UI_DIR = fileURLToPath(new URL("../..", import.meta.url));
export const DIST = join(UI_DIR, "dist");
export const ARTIFACTS = join(UI_DIR, "..", "build", "artifacts", "ui");

export const CSP =
  "default-src 'self'; script-src 'self'; style-src 'self'; img-src 'self' data: blob: http://photo.localhost http://pmt.localhost; " +
  "connect-src 'self' http://pmt.localhost http://photo.localhost; worker-src 'self' blob:; object-src 'none'; base-uri 'none'";

const mime: Record<string, string> = {
  ".html": "text/html; charset=utf-8",
  ".js": "text/javascript",
  ".mjs": "text/javascript",
  ".css": "text/css",
  ".svg": "image/svg+xml",
  ".png": "image/png",
  ".json": "application/json",
  ".pbf": "application/x-protobuf",
};

export type ExtraRoute = (path: string, res: import("node:http").ServerResponse) => boolean;

export async function serveDist(root = DIST, extra?: ExtraRoute): Promise<{ url: string; close: () => Promise<void> }> {
  if (!existsSync(join(root, "index.html"))) throw new Error(`${root} is not built: run scripts/build-ui.sh first`);
  const server: Server = createServer((req, res) => {
    let path = decodeURIComponent(new URL(req.url ?? "/", "http://x").pathname);
    if (extra?.(path, res)) return;
    if (path === "/") path = "/index.html";
    const file = normalize(join(root, path));
    if (!file.startsWith(root) || !existsSync(file) || !statSync(file).isFile()) {
      res.writeHead(404).end();
      return;
    }
    res.writeHead(200, { "Content-Type": mime[extname(file)] ?? "application/octet-stream", "Content-Security-Policy": CSP });
    res.end(readFileSync(file));
  });
  await new Promise<void>((r) => server.listen(0, "127.0.0.1", r));
  const port = (server.address() as { port: number }).port;
  return { url: `http://127.0.0.1:${port}/`, close: () => new Promise((r) => server.close(() => r())) };
}

// Chromium from the setting GAS_CHROMIUM, else the first one on PATH.
function chromiumPath(): string {
  if (process.env.GAS_CHROMIUM) return process.env.GAS_CHROMIUM;
  for (const dir of (process.env.PATH ?? "").split(delimiter)) {
    const p = join(dir, "chromium");
    if (dir && existsSync(p)) return p;
  }
  throw new Error("chromium is not on PATH (Debian: apt-get install chromium), nor set in GAS_CHROMIUM");
}

export async function launch(): Promise<Browser> {
  return chromium.launch({
    executablePath: chromiumPath(),
    args: ["--disable-gpu", "--no-first-run", "--disable-background-networking", "--disable-component-update", "--disable-sync"],
  });
}

export async function newContext(browser: Browser): Promise<BrowserContext> {
  return browser.newContext({ viewport: { width: 1440, height: 900 }, timezoneId: "Europe/Moscow", locale: "ru-RU" });
}

export async function screenshot(page: Page, name: string) {
  mkdirSync(ARTIFACTS, { recursive: true });
  await page.screenshot({ path: join(ARTIFACTS, `${name}.png`) });
}

// Console errors and CSP refusals show up here; a test expects none.
export function collectPageErrors(page: Page): string[] {
  const errors: string[] = [];
  page.on("pageerror", (e) => errors.push(String(e)));
  page.on("console", (m) => {
    if (m.type() === "error") errors.push(m.text());
  });
  return errors;
}

export class Deferred<T = unknown> {
  promise: Promise<T>;
  resolve!: (v: T) => void;
  reject!: (e: unknown) => void;
  constructor() {
    this.promise = new Promise<T>((res, rej) => {
      this.resolve = res;
      this.reject = rej;
    });
  }
}

// The page side of the fake interface; talks to the test through two exposed functions.
const shim = `(() => {
  const listeners = new Map();
  window.__emit = (name, payload) => { for (const h of [...(listeners.get(name) || [])]) h(payload); };
  window.__listenerCount = (name) => (listeners.get(name) || new Set()).size;
  const unwrap = (text) => { const v = JSON.parse(text); if ('err' in v) throw new Error(v.err); return v.ok; };
  const shell = (op, arg) => window.__fakeShell(op, JSON.stringify(arg === undefined ? null : arg)).then(unwrap);
  window.__gasShell = Object.freeze({
    invoke: (cmd, args) => window.__fakeInvoke(cmd, JSON.stringify(args === undefined ? null : args)).then(unwrap),
    listen: async (name, h) => {
      await shell('listen', name);
      if (!listeners.has(name)) listeners.set(name, new Set());
      const set = listeners.get(name);
      const own = (p) => h(p);
      set.add(own);
      return () => { set.delete(own); };
    },
    schemeUrl: (scheme, path) => 'http://' + scheme + '.localhost/' + path,
    dialog: Object.freeze({
      open: (o) => shell('open', o),
      save: (o) => shell('save', o),
      ask: (message, o) => shell('ask', { message, ...(o || {}) }),
    }),
    process: Object.freeze({ exit: (code) => shell('exit', code ?? 0), restart: () => shell('restart') }),
    updater: Object.freeze({
      check: () => shell('check'),
      downloadAndInstall: async (onEvent) => {
        const r = await shell('install');
        for (const e of r.events) onEvent(e);
        if (r.error) throw new Error(r.error);
        return r.result;
      },
    }),
  });
})();`;

export interface CallRecord {
  cmd: string;
  args: Record<string, unknown> | null;
}

type Handler = (args: Record<string, unknown>, core: FakeCore) => unknown;

export class CoreError extends Error {}

export interface UpdateOffer {
  version: string;
  currentVersion: string;
  body?: string;
}

// The fake program: a small in-memory store answering the commands the page uses.
export class FakeCore {
  calls: CallRecord[] = [];
  shellCalls: { op: string; arg: unknown }[] = [];
  dialogAnswers: unknown[] = [];
  handlers = new Map<string, Handler>();
  held = new Map<string, Deferred<unknown>[]>();

  eula = { accepted: false, text: "Соглашение.\nКороткий текст." };
  prefs: Record<string, unknown> = defaultPrefs();
  objects: { object: Record<string, unknown>; surveys: Record<string, unknown>[] }[] = [];
  surveys = new Map<string, Record<string, unknown>>();
  private bySite = new Map<string, Set<string>>();
  tracks = new Map<string, Record<string, unknown>[]>();
  update: { check: () => unknown; install: () => unknown } = {
    check: () => null,
    install: () => ({ events: [{ event: "Finished" }], result: {} }),
  };
  private ids = 0;

  on(cmd: string, handler: Handler) {
    this.handlers.set(cmd, handler);
    return this;
  }

  // The next call of `cmd` waits until the test settles the returned promise's answer.
  hold(cmd: string): Deferred<unknown> {
    const d = new Deferred<unknown>();
    const list = this.held.get(cmd) ?? [];
    list.push(d);
    this.held.set(cmd, list);
    return d;
  }

  callsOf(cmd: string) {
    return this.calls.filter((c) => c.cmd === cmd);
  }

  nextId(prefix: string) {
    return `${prefix}${String(++this.ids).padStart(4, "0")}`;
  }

  addSite(name: string, extra: Partial<Record<string, unknown>> = {}, surveys: Record<string, unknown>[] = []) {
    const object = { id: this.nextId("o"), name, location: "", owner: "", notes: "", created: "2024-03-01T10:00:00Z", ...extra };
    const entry = { object, surveys: [] as Record<string, unknown>[] };
    this.objects.push(entry);
    for (const s of surveys) this.addSurvey(object.id as string, s);
    return object;
  }

  addSurvey(objectId: string, extra: Partial<Record<string, unknown>> = {}) {
    const s = {
      id: this.nextId("s"),
      object_id: objectId,
      date: "2024-03-07",
      title: "",
      created: "2024-03-07T10:00:00Z",
      flights: [],
      photos: [],
      settings: (this.prefs.default_settings as object) ?? {},
      details: { customer: "", basis: "", carrier: "", device_serial: "", conditions: "", team: "", conclusion: "" },
      ...extra,
    } as Record<string, unknown>;
    this.surveys.set(s.id as string, s);
    const own = this.bySite.get(objectId) ?? new Set<string>();
    own.add(s.id as string);
    this.bySite.set(objectId, own);
    return s;
  }

  briefs(objectId: string) {
    return [...(this.bySite.get(objectId) ?? [])]
      .map((id) => this.surveys.get(id))
      .filter((s): s is Record<string, unknown> => s !== undefined)
      .sort((a, b) => String(b.date).localeCompare(String(a.date)))
      .map((s) => ({
        id: s.id,
        date: s.date,
        title: s.title,
        flights: (s.flights as unknown[]).length,
        photos: (s.photos as unknown[]).length,
      }));
  }

  private builtin(cmd: string, a: Record<string, unknown>): unknown {
    switch (cmd) {
      case "eula_state":
        return { ...this.eula };
      case "eula_accept":
        this.eula.accepted = true;
        return null;
      case "legal_notices":
        return { version: "0.1.1", third_party: "# Компоненты\n\nReact — MIT", eula: this.eula.text };
      case "prefs_get":
        return structuredClone(this.prefs);
      case "prefs_save": {
        const p = structuredClone(a.prefs) as Record<string, unknown>;
        p.profiles = (p.profiles as { id: string }[]).filter((x) => x.id !== "blv-ch4-400");
        this.prefs = p;
        return null;
      }
      case "store_location":
        return "/home/user/.local/share/com.calvetrum.gas/store";
      case "objects_list":
        return [...this.objects]
          .sort((x, y) => String(x.object.name).toLowerCase().localeCompare(String(y.object.name).toLowerCase()))
          .map((e) => ({ object: { ...e.object }, surveys: this.briefs(e.object.id as string) }));
      case "object_create": {
        const name = String(a.name).trim();
        if (!name) throw new CoreError("Укажите название объекта.");
        return this.addSite(name);
      }
      case "object_save": {
        const o = a.object as Record<string, unknown>;
        if (String(o.name).trim() === "") throw new CoreError("Укажите название объекта.");
        const e = this.objects.find((x) => x.object.id === o.id);
        if (!e) throw new CoreError("Объект не найден — возможно, его удалили.");
        e.object = { ...o };
        return null;
      }
      case "object_delete":
        this.objects = this.objects.filter((e) => e.object.id !== a.id);
        return null;
      case "survey_create":
        return this.addSurvey(String(a.objectId), { date: a.date, title: String(a.title).trim() });
      case "survey_get": {
        const s = this.surveys.get(String(a.surveyId));
        if (!s) throw new CoreError("Обследование не найдено — возможно, его удалили.");
        return structuredClone(s);
      }
      case "survey_delete":
        this.surveys.delete(String(a.surveyId));
        return null;
      case "survey_remove_flight": {
        const s = this.surveys.get(String(a.surveyId))!;
        const flights = s.flights as { stored: string }[];
        if (!flights.some((f) => f.stored === a.stored)) throw new CoreError("Такого полёта в обследовании нет.");
        s.flights = flights.filter((f) => f.stored !== a.stored);
        return structuredClone(s);
      }
      case "survey_analyze": {
        const s = this.surveys.get(String(a.surveyId))!;
        return analysisFor(s);
      }
      case "tracks_list":
        return structuredClone(this.tracks.get(String(a.objectId)) ?? []);
      case "track_delete": {
        const list = this.tracks.get(String(a.objectId)) ?? [];
        this.tracks.set(
          String(a.objectId),
          list.filter((t) => t.id !== a.trackId),
        );
        return null;
      }
      default:
        throw new CoreError(`Command ${cmd} not found`);
    }
  }

  async invoke(cmd: string, args: Record<string, unknown> | null): Promise<unknown> {
    this.calls.push({ cmd, args });
    const held = this.held.get(cmd)?.shift();
    if (held) return held.promise;
    const h = this.handlers.get(cmd);
    return h ? h(args ?? {}, this) : this.builtin(cmd, args ?? {});
  }

  async shell(op: string, arg: unknown): Promise<unknown> {
    this.shellCalls.push({ op, arg });
    switch (op) {
      case "listen":
        return null;
      case "open":
      case "save":
      case "ask": {
        if (this.dialogAnswers.length === 0) throw new CoreError(`no dialog answer queued for ${op}`);
        return this.dialogAnswers.shift();
      }
      case "exit":
      case "restart":
        return null;
      case "check":
        return this.update.check();
      case "install":
        return this.update.install();
      default:
        throw new CoreError(`shell operation ${op}`);
    }
  }

  dialogs(op: "open" | "save" | "ask") {
    return this.shellCalls.filter((c) => c.op === op).map((c) => c.arg as Record<string, unknown>);
  }

  async attach(page: Page) {
    await page.exposeFunction("__fakeInvoke", async (cmd: string, argsJson: string) => {
      try {
        return JSON.stringify({ ok: (await this.invoke(cmd, JSON.parse(argsJson))) ?? null });
      } catch (e) {
        return JSON.stringify({ err: e instanceof Error ? e.message : String(e) });
      }
    });
    await page.exposeFunction("__fakeShell", async (op: string, argJson: string) => {
      try {
        return JSON.stringify({ ok: (await this.shell(op, JSON.parse(argJson))) ?? null });
      } catch (e) {
        return JSON.stringify({ err: e instanceof Error ? e.message : String(e) });
      }
    });
    await page.addInitScript(shim);
  }
}

export function defaultSettings() {
  return {
    quality: { min_signal: 200, min_satellites: null, max_range: 300, min_height: 3 },
    levels: { elevated: 100, high: 1000 },
    hotspots: { join_distance_m: 15, min_points: 2, spike_ratio: 5, slant_offset_m: 25 },
  };
}

export function defaultPrefs() {
  return {
    requisites: {
      organization: "",
      department: "",
      address: "",
      contacts: "",
      executor_name: "",
      executor_position: "",
      approver_name: "",
      approver_position: "",
    },
    display_utc_offset_minutes: 180,
    default_settings: defaultSettings(),
    profiles: [] as unknown[],
  };
}

export function flightFile(stored: string, profileName = "BLV BL-CH4 400") {
  return {
    stored,
    original: `/card/data/${stored}`,
    profile: { id: "blv-ch4-400", name: profileName, format: { kind: "blv" }, utc_offset_minutes: 480 },
  };
}

function analysisFor(s: Record<string, unknown>) {
  return {
    flights: (s.flights as { stored: string }[]).map((f, i) => ({
      stored: f.stored,
      summary: {
        file_name: f.stored,
        started: `2024-03-07T0${7 + i}:02:00Z`,
        ended: `2024-03-07T0${7 + i}:17:30Z`,
        records: 9,
        valid: 7,
        max_ppm_m: 1234.4,
        track_m: 1500,
      },
      warnings: [],
      points: [],
    })),
    search: { hotspots: [], spikes: [], rings: [] },
    photos: [],
    photos_unplaced: 0,
    tracks: [],
    bounds: null,
  };
}

// Opens the page with the fake core; the agreement is accepted unless told otherwise.
export async function openPage(context: BrowserContext, url: string, core: FakeCore, o: { accepted?: boolean } = {}): Promise<Page> {
  if (o.accepted ?? true) core.eula.accepted = true;
  const page = await context.newPage();
  await core.attach(page);
  await page.goto(url);
  return page;
}

export async function until(check: () => boolean | Promise<boolean>, what = "condition", ms = 5000) {
  const end = Date.now() + ms;
  while (Date.now() < end) {
    if (await check()) return;
    await new Promise((r) => setTimeout(r, 20));
  }
  throw new Error(`timed out waiting for ${what}`);
}

// One browser and one page server per test file, a fresh context and fake core per test.
export function browserSuite() {
  const t = {} as { browser: Browser; url: string; context: BrowserContext; core: FakeCore };
  let site: Awaited<ReturnType<typeof serveDist>> | undefined;
  beforeAll(async () => {
    site = await serveDist();
    t.url = site.url;
    t.browser = await launch();
  });
  afterAll(async () => {
    await t.browser?.close();
    await site?.close();
  });
  beforeEach(async () => {
    t.context = await newContext(t.browser);
    // The analysis map asks the core for tiles; this fake has none.
    await t.context.route(/^http:\/\/pmt\.localhost\//, (r) => r.fulfill({ status: 204 }));
    t.core = new FakeCore();
  });
  afterEach(async () => {
    await t.context.close();
  });
  return t;
}
