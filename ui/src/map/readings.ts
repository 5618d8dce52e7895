// The readings as the map draws and picks them: typed arrays built once per analysis object.
// Positions are Web Mercator (the unit square of the map's world) relative to an origin near
// the survey, so that single-precision offsets stay exact at the deepest zoom.
import type { Levels, SurveyAnalysis } from "../lib/types";

export interface Readings {
  // Drawing order: the "ok" readings by ascending value (equal values in flight and point
  // order), then the rest in flight and point order.
  n: number;
  nValid: number;
  ox: number;
  oy: number;
  x: Float64Array;
  y: Float64Array;
  v: Float64Array;
  f: Uint32Array;
  i: Uint32Array;
  sl: Uint8Array;
  grid: Grid;
  // The readings' extent relative to the origin: least x and y, greatest x and y.
  box: [number, number, number, number];
}

interface Grid {
  x0: number;
  y0: number;
  cell: number;
  nx: number;
  ny: number;
  // Reading numbers by cell, cells in rows; a cell's readings run start[c] … start[c + 1].
  start: Uint32Array;
  items: Uint32Array;
}

const MAX_LAT = 85.051129;

export function mercatorX(lon: number): number {
  return (lon + 180) / 360;
}

export function mercatorY(lat: number): number {
  const l = Math.max(-MAX_LAT, Math.min(MAX_LAT, lat));
  return (180 - (180 / Math.PI) * Math.log(Math.tan(Math.PI / 4 + (l * Math.PI) / 360))) / 360;
}

const finite = (x: unknown): x is number => typeof x === "number" && Number.isFinite(x);

export function buildReadings(a: SurveyAnalysis): Readings {
  let total = 0;
  for (const fl of a.flights) total += fl.points.length;
  // One pass over the points: each placed reading's position, value, flight, point and beam,
  // the "ok" ones from the front and the rest from the back, both in flight and point order.
  const px = new Float64Array(total),
    py = new Float64Array(total),
    pv = new Float64Array(total);
  const pf = new Uint32Array(total),
    pi = new Uint32Array(total),
    ps = new Uint8Array(total);
  let nOk = 0,
    nRest = 0;
  let w = Infinity,
    e = -Infinity,
    s = Infinity,
    nn = -Infinity;
  for (let f = 0; f < a.flights.length; f++) {
    const points = a.flights[f]!.points;
    for (let i = 0; i < points.length; i++) {
      const p = points[i]!;
      if (!finite(p.lon) || !finite(p.lat)) continue;
      const slot = p.q === "ok" ? nOk++ : total - 1 - nRest++;
      const x = mercatorX(p.lon),
        y = mercatorY(p.lat);
      px[slot] = x;
      py[slot] = y;
      pv[slot] = finite(p.v) ? p.v : 0;
      pf[slot] = f;
      pi[slot] = i;
      ps[slot] = p.o !== undefined && p.o !== 0 ? 1 : 0;
      if (x < w) w = x;
      if (x > e) e = x;
      if (y < s) s = y;
      if (y > nn) nn = y;
    }
  }
  const n = nOk + nRest;
  const order = stableOrder(pv.subarray(0, nOk));
  const r: Readings = {
    n,
    nValid: nOk,
    ox: n > 0 ? (w + e) / 2 : 0,
    oy: n > 0 ? (s + nn) / 2 : 0,
    x: new Float64Array(n),
    y: new Float64Array(n),
    v: new Float64Array(n),
    f: new Uint32Array(n),
    i: new Uint32Array(n),
    sl: new Uint8Array(n),
    grid: { x0: 0, y0: 0, cell: 1, nx: 1, ny: 1, start: new Uint32Array(2), items: new Uint32Array(0) },
    box: [0, 0, 0, 0],
  };
  for (let k = 0; k < n; k++) {
    const from = k < nOk ? order[k]! : total - 1 - (k - nOk);
    r.x[k] = px[from]! - r.ox;
    r.y[k] = py[from]! - r.oy;
    r.v[k] = pv[from]!;
    r.f[k] = pf[from]!;
    r.i[k] = pi[from]!;
    r.sl[k] = ps[from]!;
  }
  if (n > 0) {
    r.box = [w - r.ox, s - r.oy, e - r.ox, nn - r.oy];
    r.grid = buildGrid(r.x, r.y, w - r.ox, s - r.oy, Math.max(e - w, nn - s));
  }
  return r;
}

// The positions of `values` in ascending order, equal values in their own order: a counting
// sort by rank among the distinct values (zero and minus zero are one), in place of a sort
// that calls back for every comparison.
export function stableOrder(values: Float64Array): Uint32Array {
  const n = values.length;
  const distinct = new Float64Array(n);
  for (let j = 0; j < n; j++) distinct[j] = values[j]! + 0;
  distinct.sort();
  let m = 0;
  for (let j = 0; j < n; j++) if (j === 0 || distinct[j] !== distinct[m - 1]) distinct[m++] = distinct[j]!;
  const rank = new Uint32Array(n);
  const count = new Uint32Array(m + 1);
  for (let k = 0; k < n; k++) {
    const v = values[k]! + 0;
    let lo = 0,
      hi = m - 1;
    while (lo < hi) {
      const mid = (lo + hi) >> 1;
      if (distinct[mid]! < v) lo = mid + 1;
      else hi = mid;
    }
    rank[k] = lo;
    count[lo + 1] = count[lo + 1]! + 1;
  }
  for (let j = 0; j < m; j++) count[j + 1] = count[j + 1]! + count[j]!;
  const order = new Uint32Array(n);
  for (let k = 0; k < n; k++) {
    const at = rank[k]!;
    order[count[at]!] = k;
    count[at] = count[at]! + 1;
  }
  return order;
}

// At most 256 cells a side; a survey's readings lie along lines, so most cells stay empty.
function buildGrid(x: Float64Array, y: Float64Array, x0: number, y0: number, span: number): Grid {
  const cell = span > 0 ? span / 256 : 1;
  const nx = Math.min(256, Math.floor(span / cell) + 1),
    ny = nx;
  const cellOf = (k: number) => {
    const cx = Math.min(nx - 1, Math.max(0, Math.floor((x[k]! - x0) / cell)));
    const cy = Math.min(ny - 1, Math.max(0, Math.floor((y[k]! - y0) / cell)));
    return cy * nx + cx;
  };
  const start = new Uint32Array(nx * ny + 1);
  for (let k = 0; k < x.length; k++) {
    const c = cellOf(k) + 1;
    start[c] = start[c]! + 1;
  }
  for (let c = 0; c < nx * ny; c++) start[c + 1] = start[c + 1]! + start[c]!;
  const fill = start.slice(0, nx * ny);
  const items = new Uint32Array(x.length);
  for (let k = 0; k < x.length; k++) {
    const c = cellOf(k);
    items[fill[c]!] = k;
    fill[c] = fill[c]! + 1;
  }
  return { x0, y0, cell, nx, ny, start, items };
}

// The level class of a value, tested from the highest down so that any thresholds, equal or
// inverted, give one answer: 3 extreme, 2 high, 1 elevated, 0 background.
export function levelClass(v: number, levels: Levels): number {
  if (v >= 5 * levels.high) return 3;
  if (v >= levels.high) return 2;
  if (v >= levels.elevated) return 1;
  return 0;
}

// Each test "v >= t" holds on a tail of the readings sorted by value, so the classes of the
// drawn readings follow from three positions: where v reaches elevated, high and 5 × high.
export function classCuts(sorted: Float64Array, count: number, levels: Levels): [number, number, number] {
  const lower = (t: number) => {
    let lo = 0,
      hi = count;
    while (lo < hi) {
      const mid = (lo + hi) >> 1;
      if (sorted[mid]! >= t) hi = mid;
      else lo = mid + 1;
    }
    return lo;
  };
  return [lower(levels.elevated), lower(levels.high), lower(5 * levels.high)];
}

export function classAt(k: number, cuts: [number, number, number]): number {
  if (k >= cuts[2]) return 3;
  if (k >= cuts[1]) return 2;
  if (k >= cuts[0]) return 1;
  return 0;
}

// A size at a zoom: a up to z0, b from z1, linear between.
export const zoomLinear = (z: number, z0: number, a: number, z1: number, b: number) =>
  z <= z0 ? a : z >= z1 ? b : a + ((b - a) * (z - z0)) / (z1 - z0);

// Sizes in CSS pixels at a zoom: the dot's radius and its stroke, drawn outside the radius.
export function dotRadius(zoom: number, valid: boolean): number {
  return valid ? zoomLinear(zoom, 12, 2.5, 19, 6) : zoomLinear(zoom, 12, 1.5, 19, 3.5);
}

export function dotStroke(zoom: number, valid: boolean, slant: boolean): number {
  if (!valid) return 0;
  return slant ? zoomLinear(zoom, 12, 1.2, 16, 1.8) : zoomLinear(zoom, 12, 0, 16, 0.8);
}

export interface DrawnSet {
  flight: number | null;
  valid: boolean;
  invalid: boolean;
}

export interface ReadingHit {
  k: number;
  layer: "valid" | "invalid";
  d: number;
}

// The drawn readings whose dots come within `extra` CSS pixels of the mercator point (cx, cy)
// (relative to the origin), at `worldSize` pixels to the mercator unit; topmost first: the
// valid layer above the invalid one, later readings above earlier ones.
export function readingsNear(
  r: Readings,
  drawn: DrawnSet,
  zoom: number,
  worldSize: number,
  cx: number,
  cy: number,
  extra: number,
): ReadingHit[] {
  const out: ReadingHit[] = [];
  if (r.n === 0 || !(worldSize > 0) || !finite(cx) || !finite(cy)) return out;
  const reach = (Math.max(dotRadius(zoom, true) + dotStroke(zoom, true, true), dotRadius(zoom, false)) + Math.max(0, extra)) / worldSize;
  const g = r.grid;
  const cell = (t: number, lim: number) => Math.min(lim - 1, Math.max(0, Math.floor(t / g.cell)));
  const ax = cell(cx - reach - g.x0, g.nx),
    bx = cell(cx + reach - g.x0, g.nx);
  const ay = cell(cy - reach - g.y0, g.ny),
    by = cell(cy + reach - g.y0, g.ny);
  const rv = dotRadius(zoom, true),
    ri = dotRadius(zoom, false);
  for (let gy = ay; gy <= by; gy++)
    for (let gx = ax; gx <= bx; gx++) {
      const c = gy * g.nx + gx;
      for (let j = g.start[c]!; j < g.start[c + 1]!; j++) {
        const k = g.items[j]!;
        const valid = k < r.nValid;
        if (valid ? !drawn.valid : !drawn.invalid) continue;
        if (drawn.flight !== null && r.f[k] !== drawn.flight) continue;
        const d = Math.hypot(r.x[k]! - cx, r.y[k]! - cy) * worldSize;
        const radius = valid ? rv + dotStroke(zoom, true, r.sl[k] === 1) : ri;
        if (d <= radius + Math.max(0, extra)) out.push({ k, layer: valid ? "valid" : "invalid", d });
      }
    }
  return out.sort((p, q) => (p.layer === q.layer ? q.k - p.k : p.layer === "valid" ? -1 : 1));
}

// The reading under the pointer: the nearest of the valid layer's dots that covers it, else
// of the invalid layer's; of equally near ones the one drawn on top.
export function pickReading(hits: ReadingHit[]): ReadingHit | null {
  let best: ReadingHit | null = null;
  for (const h of hits) {
    if (best && best.layer !== h.layer) break;
    if (!best || h.d < best.d) best = h;
  }
  return best;
}
