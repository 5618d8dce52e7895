// The real core for browser tests: the test-only host (build/debug/app/gas_devhost) over a
// fresh data folder, a detector card whose analysis holds a nadir hotspot, a hotspot found by
// slant beams from three sides and one unresolved beam circle, a route, and a regional map
// archive of the area in the basemap's schema.
import { execFileSync, spawn, type ChildProcess } from "node:child_process";
import { existsSync, mkdirSync, readFileSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { createInterface } from "node:readline";

import { UI_DIR } from "./harness";
import { box, feature, layerTiles } from "./mapFixture";

export const DEVHOST = process.env.GAS_DEVHOST ?? join(UI_DIR, "..", "build", "debug", "app", "gas_devhost");
// The resources of the build: the overview map made from GSHHG and DCW lies in its "maps".
export const BUILT_RESOURCES = join(UI_DIR, "..", "build", "debug", "resources");
export const MAPTEST_PAGES = join(UI_DIR, "dist-maptest");

export interface Devhost {
  url: string;
  token: string;
  invoke<T = Record<string, unknown>>(cmd: string, args?: Record<string, unknown>): Promise<T>;
  get(path: string): Promise<Response>;
  queueDialogs(...answers: unknown[]): Promise<void>;
  stop(): Promise<void>;
}

export async function startDevhost(data: string, extra: string[] = []): Promise<Devhost> {
  if (!existsSync(DEVHOST)) throw new Error(`${DEVHOST} is not built`);
  const host: ChildProcess = spawn(DEVHOST, ["--data", data, ...extra], { stdio: ["ignore", "pipe", "inherit"] });
  const url = await new Promise<string>((resolve, reject) => {
    createInterface({ input: host.stdout! }).once("line", (l) => resolve(l.trim()));
    host.once("exit", (code) => reject(new Error(`gas_devhost ended with ${code}`)));
  });
  const token = new URL(url).searchParams.get("token")!;
  const headers = { "Content-Type": "application/json", "X-Gas-Token": token };
  const post = async (path: string, body: unknown) => {
    const r = await fetch(new URL(path, url), { method: "POST", headers, body: JSON.stringify(body) });
    if (r.status !== 200) throw new Error(`${path}: HTTP ${r.status}`);
    return r.json() as Promise<Record<string, unknown>>;
  };
  return {
    url,
    token,
    async invoke<T>(cmd: string, args: Record<string, unknown> = {}) {
      const r = await post("/__invoke", { cmd, args });
      if ("err" in r) throw new Error(`${cmd}: ${String(r.err)}`);
      return r.ok as T;
    },
    get: (path) => fetch(new URL(path, url), { headers: { "X-Gas-Token": token } }),
    async queueDialogs(...answers) {
      await post("/__shell/queue", answers);
    },
    async stop() {
      if (host.exitCode !== null) return;
      const ended = new Promise((r) => host.once("exit", r));
      host.kill("SIGTERM");
      await ended;
    },
  };
}

// The survey area: a pass over a leak beneath the aircraft (flight 1) and, 370 m away, a
// circle round a leak seen only sideways, from three sides (flight 2), then one more sideways
// view of something nobody looked at twice.
export const LAT0 = 55.7;
export const LON0 = 38.9;
const KX = 111195 * Math.cos((LAT0 * Math.PI) / 180);
const KY = 111195;
export const BEAM_SOURCE = { lat: LAT0 + 0.003, lon: LON0 + 0.004 };
const at = (east: number, north: number, from = BEAM_SOURCE) => ({ lon: from.lon + east / KX, lat: from.lat + north / KY });

const HEADER = "Num,Time,Longitude,Latitude,Height,Data,Light,Distance,GPS,Rotation";
type Row = { lon: number; lat: number; v: number; range: number };

function log(hour: number, rows: Row[]) {
  const lines = [HEADER];
  rows.forEach((r, i) => {
    const t = `2026-06-25 ${hour}:${String(Math.floor(i / 60)).padStart(2, "0")}:${String(i % 60).padStart(2, "0")}`;
    lines.push(`${i + 1},${t},${r.lon.toFixed(7)},${r.lat.toFixed(7)},30.0,${r.v},900,${r.range.toFixed(1)},12,1`);
  });
  return lines.join("\n") + "\n";
}

export function nadirFlight(): Row[] {
  const peak = [300, 900, 1500, 900, 300];
  return Array.from({ length: 60 }, (_, i) => ({
    lon: LON0,
    lat: LAT0 + i * 0.00002,
    v: i >= 28 && i <= 32 ? peak[i - 28]! : 5 + (i % 7),
    range: 30,
  }));
}

export function beamFlight(): Row[] {
  const rows: Row[] = [];
  // 40 m from the source on the ground at 30 m height: a range of 50 m.
  for (let k = 0; k < 36; k++) {
    const a = (k * 10 * Math.PI) / 180;
    const slant = k % 12 === 0;
    rows.push({ ...at(40 * Math.sin(a), 40 * Math.cos(a)), v: slant ? 500 : 8, range: slant ? 50 : 30 });
  }
  for (let k = 1; k <= 9; k++) rows.push({ ...at(40 + k * 20, 0), v: k === 8 ? 300 : 8, range: k === 8 ? 50 : 30 });
  return rows;
}

// A JPEG of w × h pixels made by cjpeg from a plain grey picture.
function jpeg(w: number, h: number): Buffer {
  const ppm = Buffer.concat([Buffer.from(`P6\n${w} ${h}\n255\n`), Buffer.alloc(w * h * 3, 0x80)]);
  return execFileSync("cjpeg", ["-quality", "80"], { input: ppm });
}

export function writeCard(root: string) {
  const data = join(root, "card", "data");
  const media = join(root, "card", "MediaPicture");
  mkdirSync(data, { recursive: true });
  mkdirSync(media, { recursive: true });
  writeFileSync(join(data, "FLIGHT_0001.CSV"), log(11, nadirFlight()));
  writeFileSync(join(data, "FLIGHT_0002.CSV"), log(12, beamFlight()));
  const photo = jpeg(64, 36);
  writeFileSync(join(media, "DJI_20260625110030_0001.JPG"), photo);
  writeFileSync(join(media, "DJI_20260625120020_0002.JPG"), photo);
  const route = {
    type: "FeatureCollection",
    features: [
      {
        type: "Feature",
        properties: { name: "отвод" },
        geometry: {
          type: "LineString",
          coordinates: [
            [LON0 - 0.0006, LAT0 - 0.0004],
            [LON0 + 0.0006, LAT0 + 0.0016],
          ],
        },
      },
    ],
  };
  writeFileSync(join(root, "трасса.geojson"), JSON.stringify(route));
}

// A site with one survey imported from the card and the route: ids and the core's analysis.
export async function storedSurvey(host: Devhost, root: string) {
  await host.invoke("eula_accept");
  const site = await host.invoke<{ id: string }>("object_create", { name: "Газопровод-отвод «Колпино»" });
  const survey = await host.invoke<{ id: string }>("survey_create", { objectId: site.id, date: "2026-06-25", title: "плановое" });
  await host.invoke("survey_import", {
    request: { object_id: site.id, survey_id: survey.id, folders: [join(root, "card")], files: [], profile_id: null },
  });
  await host.invoke("track_import", {
    objectId: site.id,
    path: join(root, "трасса.geojson"),
    options: { crs: { kind: "auto" }, swap_axes: false },
  });
  const analysis = await host.invoke<Analysis>("survey_analyze", { objectId: site.id, surveyId: survey.id });
  return { siteId: site.id, surveyId: survey.id, analysis };
}

export interface Analysis {
  flights: { stored: string; points: { seq: number; t: number; lat: number; lon: number; v: number; q: string; o?: number }[] }[];
  search: {
    hotspots: {
      number: number;
      lat: number;
      lon: number;
      peak_ppm_m: number;
      peak_flight: number;
      peak_seq: number;
      located: string;
      uncertainty_m: number | null;
    }[];
    rings: { lat: number; lon: number; radius_m: number; flight: number }[];
    spikes: unknown[];
  };
  photos: { file_name: string; lat: number; lon: number; flight: number }[];
  tracks: { source: string; lines: [number, number][][] }[];
  bounds: [number, number, number, number] | null;
}

// ---- The regional map archive ----

export const ROAD = { name: "Колпинское шоссе", lat: LAT0 + 0.0015 };
export const LAKE = box(LON0 + 0.006, LAT0 - 0.002, LON0 + 0.012, LAT0 + 0.001);
export const LAKE_MIDDLE = { lon: LON0 + 0.009, lat: LAT0 - 0.0005 };
export const REGION_BOUNDS: [number, number, number, number] = [LON0 - 0.02, LAT0 - 0.01, LON0 + 0.03, LAT0 + 0.02];

const REGION_LAYERS: Record<string, unknown[]> = {
  earth: [feature(box(...REGION_BOUNDS), { kind: "earth" })],
  water: [feature(LAKE, { kind: "lake" })],
  roads: [
    feature(
      {
        type: "LineString",
        coordinates: [
          [LON0 - 0.02, ROAD.lat],
          [LON0 + 0.03, ROAD.lat],
        ],
      },
      {
        kind: "major_road",
        kind_detail: "primary",
        name: ROAD.name,
        "name:ru": ROAD.name,
        script: "Cyrillic",
        min_zoom: 8,
      },
    ),
  ],
  places: [
    feature(
      { type: "Point", coordinates: [LON0 + 0.002, LAT0 + 0.006] },
      {
        kind: "locality",
        name: "Колпино",
        "name:ru": "Колпино",
        script: "Cyrillic",
        min_zoom: 8,
        population_rank: 12,
      },
    ),
  ],
};

export const regionTile = layerTiles(REGION_LAYERS, 14);

export function tileOf(z: number, lon: number, lat: number) {
  const n = 2 ** z;
  const r = (lat * Math.PI) / 180;
  return { x: Math.floor(((lon + 180) / 360) * n), y: Math.floor(((1 - Math.log(Math.tan(r) + 1 / Math.cos(r)) / Math.PI) / 2) * n) };
}

// The tile id of the archive format: tiles of lower zooms first, then the Hilbert curve.
function tileId(z: number, x: number, y: number): number {
  let acc = 0;
  for (let i = 0; i < z; i++) acc += 4 ** i;
  const n = 2 ** z;
  let tx = x;
  let ty = y;
  let d = 0;
  for (let s = n / 2; s >= 1; s /= 2) {
    const rx = (tx & s) > 0 ? 1 : 0;
    const ry = (ty & s) > 0 ? 1 : 0;
    d += s * s * ((3 * rx) ^ ry);
    if (ry === 0) {
      if (rx === 1) {
        tx = s - 1 - tx;
        ty = s - 1 - ty;
      }
      [tx, ty] = [ty, tx];
    }
  }
  return acc + d;
}

function varints(values: number[]): Buffer {
  const out: number[] = [];
  for (let v of values) {
    while (v >= 0x80) {
      out.push((v % 0x80) | 0x80);
      v = Math.floor(v / 0x80);
    }
    out.push(v);
  }
  return Buffer.from(out);
}

// A PMTiles version 3 archive, directories and tiles uncompressed, every tile in the root.
export function writeArchive(
  tiles: { z: number; x: number; y: number; data: Uint8Array }[],
  bounds: [number, number, number, number],
): Buffer {
  const sorted = tiles.map((t) => ({ ...t, id: tileId(t.z, t.x, t.y) })).sort((a, b) => a.id - b.id);
  let offset = 0;
  const entries = sorted.map((t) => {
    const e = { id: t.id, offset, length: t.data.length };
    offset += t.data.length;
    return e;
  });
  const dir = Buffer.concat([
    varints([entries.length]),
    varints(entries.map((e, i) => e.id - (i ? entries[i - 1]!.id : 0))),
    varints(entries.map(() => 1)),
    varints(entries.map((e) => e.length)),
    varints(entries.map((e, i) => (i > 0 ? 0 : e.offset + 1))),
  ]);
  const metadata = Buffer.from("{}");
  const data = Buffer.concat(sorted.map((t) => Buffer.from(t.data)));
  const h = Buffer.alloc(127);
  h.write("PMTiles", 0, "latin1");
  h[7] = 3;
  const u64 = (at: number, v: number) => h.writeBigUInt64LE(BigInt(v), at);
  u64(8, 127);
  u64(16, dir.length);
  u64(24, 127 + dir.length);
  u64(32, metadata.length);
  u64(40, 127 + dir.length + metadata.length);
  u64(48, 0);
  u64(56, 127 + dir.length + metadata.length);
  u64(64, data.length);
  u64(72, entries.length);
  u64(80, entries.length);
  u64(88, entries.length);
  h[96] = 1;
  h[97] = 1;
  h[98] = 1;
  h[99] = 1;
  h[100] = Math.min(...sorted.map((t) => t.z));
  h[101] = Math.max(...sorted.map((t) => t.z));
  const e7 = (v: number) => Math.round(v * 1e7);
  h.writeInt32LE(e7(bounds[0]), 102);
  h.writeInt32LE(e7(bounds[1]), 106);
  h.writeInt32LE(e7(bounds[2]), 110);
  h.writeInt32LE(e7(bounds[3]), 114);
  h[118] = 12;
  h.writeInt32LE(e7((bounds[0] + bounds[2]) / 2), 119);
  h.writeInt32LE(e7((bounds[1] + bounds[3]) / 2), 123);
  return Buffer.concat([h, dir, metadata, data]);
}

// Every tile of the region from zoom 8 to 14.
export function regionArchive(): Buffer {
  const tiles: { z: number; x: number; y: number; data: Uint8Array }[] = [];
  const [w, s, e, n] = REGION_BOUNDS;
  for (let z = 8; z <= 14; z++) {
    const a = tileOf(z, w, n);
    const b = tileOf(z, e, s);
    for (let x = a.x; x <= b.x; x++)
      for (let y = a.y; y <= b.y; y++) {
        const data = regionTile(z, x, y);
        if (data) tiles.push({ z, x, y, data });
      }
  }
  return writeArchive(tiles, REGION_BOUNDS);
}

export function readJpegSize(bytes: Buffer): { width: number; height: number } {
  // djpeg decodes the whole picture: a broken one fails here.
  const ppm = execFileSync("djpeg", ["-pnm"], { input: bytes, maxBuffer: 1 << 28 });
  const m = /^P6\s+(\d+)\s+(\d+)\s+255\s/.exec(ppm.subarray(0, 32).toString("latin1"));
  if (!m) throw new Error("djpeg gave no picture");
  return { width: Number(m[1]), height: Number(m[2]) };
}

export const readText = (p: string) => readFileSync(p, "utf8");
