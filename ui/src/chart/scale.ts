import type { Levels } from "../lib/types";

export const CHART_HEIGHT = 190;
export const MARGIN = { left: 52, right: 12, top: 10, bottom: 22 } as const;
export const MIN_WINDOW = 20_000;
export const TICKS = [0, 10, 100, 1000, 10000, 100000] as const;

export type ChartWindow = [number, number] | null;

export interface ChartPoint {
  t: number;
  v: number;
  q: string;
}

export function span(points: readonly ChartPoint[]): [number, number] {
  return points.length ? [points[0]!.t, points[points.length - 1]!.t] : [0, 1];
}

// Keeps a proposed window inside the flight and at least MIN_WINDOW wide; null = whole flight.
export function clampWindow(a: number, b: number, T0: number, T1: number): ChartWindow {
  let w = Math.max(MIN_WINDOW, b - a);
  if (w >= T1 - T0) return null;
  let s = a < T0 ? T0 : a;
  if (s + w > T1) s = T1 - w;
  w = Math.min(w, T1 - s);
  return [s, s + w];
}

export function zoomWindow(t0: number, t1: number, k: number, p = (t0 + t1) / 2): [number, number] {
  const f = (p - t0) / Math.max(1, t1 - t0);
  const w = (t1 - t0) * k;
  return [p - w * f, p - w * f + w];
}

// The reading nearest in time; at equal distance the earlier.
export function nearestIndex(points: readonly ChartPoint[], time: number): number | null {
  const n = points.length;
  if (n === 0) return null;
  let lo = 0,
    hi = n - 1;
  while (hi - lo > 1) {
    const mid = Math.floor((lo + hi) / 2);
    if (points[mid]!.t < time) lo = mid;
    else hi = mid;
  }
  return Math.abs(points[lo]!.t - time) <= Math.abs(points[hi]!.t - time) ? lo : hi;
}

export interface Scale {
  t0: number;
  t1: number;
  P: number;
  H: number;
  L: number;
  ticks: number[];
  x(t: number): number;
  y(v: number): number;
}

// The largest valid value of each list of readings, kept while the list lives: zoom steps and
// drags need the scale again, the readings not.
const topValues = new WeakMap<readonly ChartPoint[], number>();

export function makeScale(points: readonly ChartPoint[], levels: Levels, width: number, win: ChartWindow): Scale {
  const [T0, T1] = span(points);
  const [t0, t1] = win ?? [T0, T1];
  let top = topValues.get(points);
  if (top === undefined) {
    top = -Infinity;
    for (const p of points) if (p.q === "ok" && p.v > top) top = p.v;
    topValues.set(points, top);
  }
  const M = Math.max(2 * levels.high, top);
  // Levels at or below zero would give no scale at all; keep one decade at least.
  const L = Math.max(Math.log10(1 + Math.max(0, M)), 1);
  const P = Math.max(100, width - 64);
  const H = CHART_HEIGHT - MARGIN.top - MARGIN.bottom;
  const x = (t: number) => MARGIN.left + ((t - t0) / Math.max(1, t1 - t0)) * P;
  const y = (v: number) => MARGIN.top + H - (Math.log10(1 + Math.max(0, v)) / L) * H;
  return { t0, t1, P, H, L, ticks: TICKS.filter((k) => Math.log10(1 + k) <= L + 0.01), x, y };
}

export function tickLabel(k: number): string {
  return k >= 1000 ? `${k / 1000}к` : String(k);
}

// The dots of the window merged by pixel: within each pixel column, readings that fall on the
// same pixel row with the same paint draw as one dot. Every distinct dot stays, so each column's
// lowest and highest reading (its peaks) always does, while a long window costs at most one dot
// per pixel and paint. Positions come out at pixel centres of the given resolution.
export interface Dots {
  n: number;
  x: Uint16Array;
  y: Uint16Array;
  kind: Uint8Array;
  // Dots grouped by paint, each group in reading order: those of paint k are [start[k], start[k + 1]).
  start: Uint32Array;
}

function groupByKind(n: number, x: Uint16Array, y: Uint16Array, kind: Uint8Array, kinds: number): Dots {
  const start = new Uint32Array(kinds + 1);
  for (let i = 0; i < n; i++) start[kind[i]! + 1]!++;
  for (let k = 0; k < kinds; k++) start[k + 1]! += start[k]!;
  const at = start.slice(0, kinds);
  const out: Dots = { n, x: new Uint16Array(n), y: new Uint16Array(n), kind: new Uint8Array(n), start };
  for (let i = 0; i < n; i++) {
    const k = kind[i]!;
    const j = at[k]!++;
    out.x[j] = x[i]!;
    out.y[j] = y[i]!;
    out.kind[j] = k;
  }
  return out;
}

// What the dots need of the readings, worked out once per flight and levels rather than on
// every zoom step: time, the logarithm of the value, and the paint.
export interface DotSource {
  t: Float64Array;
  lv: Float32Array;
  kind: Uint8Array;
}

export function dotSource(points: readonly ChartPoint[], kindOf: (p: ChartPoint) => number): DotSource {
  const n = points.length;
  const src: DotSource = { t: new Float64Array(n), lv: new Float32Array(n), kind: new Uint8Array(n) };
  for (let i = 0; i < n; i++) {
    const p = points[i]!;
    src.t[i] = p.t;
    src.lv[i] = Math.log10(1 + Math.max(0, p.v));
    src.kind[i] = kindOf(p);
  }
  return src;
}

// The readings of a time-ordered list that fall in [t0, t1], as the index range [from, to):
// each edge found by halving, so a narrow window of a long flight costs no pass over it.
export function windowRange(t: ArrayLike<number>, t0: number, t1: number): [number, number] {
  let lo = 0,
    hi = t.length;
  while (lo < hi) {
    const mid = (lo + hi) >> 1;
    if (t[mid]! < t0) lo = mid + 1;
    else hi = mid;
  }
  const from = lo;
  hi = t.length;
  while (lo < hi) {
    const mid = (lo + hi) >> 1;
    if (t[mid]! <= t1) lo = mid + 1;
    else hi = mid;
  }
  return [from, lo];
}

// The pixel row and paint of every reading as one cell number (row × paints + paint), or NO_CELL
// off the plot's rows. Zoom steps change the time axis only, so this is worked out once per
// vertical scale.
const NO_CELL = 0xffffffff;
const cellMemo = new WeakMap<DotSource, { ky: number; y0: number; kinds: number; rows: number; cell: Uint32Array }>();

function cellsOf(src: DotSource, ky: number, y0: number, kinds: number, rows: number): Uint32Array {
  const had = cellMemo.get(src);
  if (had && had.ky === ky && had.y0 === y0 && had.kinds === kinds && had.rows === rows) return had.cell;
  const { lv, kind } = src;
  const cell = new Uint32Array(lv.length);
  for (let i = 0; i < lv.length; i++) {
    const row = Math.round(y0 - lv[i]! * ky);
    cell[i] = row < 0 || row >= rows ? NO_CELL : row * kinds + kind[i]!;
  }
  cellMemo.set(src, { ky, y0, kinds, rows, cell });
  return cell;
}

// Working memory of the merge, kept between zoom steps.
let seen = new Uint32Array(0);
let generation = 0;
let scratchX = new Uint16Array(0);
let scratchY = new Uint16Array(0);
let scratchK = new Uint8Array(0);

export function pixelDots(src: DotSource, s: Scale, kinds: number, width: number, ratio = 1): Dots {
  const cols = Math.ceil(width * ratio) + 1;
  const rows = Math.ceil(CHART_HEIGHT * ratio) + 1;
  const t = src.t;
  const [lo, end] = windowRange(t, s.t0, s.t1);
  const kx = (s.P / Math.max(1, s.t1 - s.t0)) * ratio;
  const x0 = MARGIN.left * ratio - s.t0 * kx;
  const cell = cellsOf(src, (s.H / s.L) * ratio, (MARGIN.top + s.H) * ratio, kinds, rows);
  // Readings come in time order, so a column's readings come together: the pixels taken are
  // remembered for the current column only, marked with that column's generation.
  const cells = rows * kinds;
  if (seen.length < cells) seen = new Uint32Array(cells);
  const cap = Math.min(end - lo, cols * cells);
  if (scratchX.length < cap) {
    scratchX = new Uint16Array(cap);
    scratchY = new Uint16Array(cap);
    scratchK = new Uint8Array(cap);
  }
  const taken = seen,
    xs = scratchX,
    ys = scratchY,
    ks = scratchK;
  let gen = generation;
  let n = 0;
  let i = lo;
  while (i < end) {
    const col = Math.round(x0 + t[i]! * kx);
    // The column's last reading: a gallop, then halving.
    let step = 1,
      a = i,
      b = i + 1;
    while (b < end && Math.round(x0 + t[b]! * kx) === col) {
      a = b;
      step *= 2;
      b = Math.min(end, b + step);
    }
    while (b - a > 1) {
      const mid = (a + b) >> 1;
      if (Math.round(x0 + t[mid]! * kx) === col) a = mid;
      else b = mid;
    }
    const next = a + 1;
    if (col >= 0 && col < cols) {
      if (++gen === 0xffffffff) {
        taken.fill(0);
        gen = 1;
      }
      for (let j = i; j < next; j++) {
        const c = cell[j]!;
        if (c === NO_CELL || taken[c] === gen) continue;
        taken[c] = gen;
        xs[n] = col;
        ys[n] = (c / kinds) | 0;
        ks[n] = c - ys[n]! * kinds;
        n++;
      }
    }
    i = next;
  }
  generation = gen;
  return groupByKind(n, xs, ys, ks, kinds);
}

export interface DotPaint {
  rgb: [number, number, number];
  r: number;
  alpha: number;
}

// Antialiased disc coverage (0–255) around a pixel centre, as a square of side 2R + 1.
function discMask(r: number): { R: number; m: Uint8Array } {
  // The widest offset that the disc still touches.
  const R = Math.max(0, Math.ceil(r + 0.5) - 1);
  const side = 2 * R + 1;
  const m = new Uint8Array(side * side);
  for (let dy = -R; dy <= R; dy++)
    for (let dx = -R; dx <= R; dx++) m[(dy + R) * side + dx + R] = Math.round(255 * Math.min(1, Math.max(0, r + 0.5 - Math.hypot(dx, dy))));
  return { R, m };
}

const masks = new Map<number, { R: number; m: Uint8Array }>();
function discMaskOf(r: number) {
  let d = masks.get(r);
  if (!d) masks.set(r, (d = discMask(r)));
  return d;
}

let cover = new Uint8Array(0);
let rowsOn = new Uint8Array(0);
let touched = new Uint32Array(0);
const littleEndian = new Uint8Array(Uint32Array.of(1).buffer)[0] === 1;

// Paints the dots into an RGBA picture (not premultiplied). Each paint, in order, is one shape,
// the union of its discs (as one filled path of circles would be), laid over what lies beneath;
// nothing is drawn outside the columns [clipX0, clipX1).
export function stampDots(
  img: { data: Uint8ClampedArray; width: number; height: number },
  dots: Dots,
  paints: readonly DotPaint[],
  ratio: number,
  clipX0: number,
  clipX1: number,
) {
  const { data, width, height } = img;
  const x1 = Math.min(clipX1, width);
  if (cover.length < width * height) {
    cover = new Uint8Array(width * height);
    touched = new Uint32Array(width * height);
  }
  if (rowsOn.length < height + 1) rowsOn = new Uint8Array(height + 1);
  const cov = cover,
    list = touched,
    on = rowsOn;
  const pixels = new Uint32Array(data.buffer, data.byteOffset, width * height);
  const dx = dots.x,
    dy = dots.y;
  for (let k = 0; k < paints.length; k++) {
    const paint = paints[k]!;
    const { R, m } = discMaskOf(paint.r * ratio);
    const side = 2 * R + 1;
    const [cr, cg, cb] = paint.rgb;
    const alpha = paint.alpha / 255;
    // Where an opaque paint covers a pixel whole, nothing beneath matters: the pixel is
    // written at once and never blended.
    const solid = 255 * alpha >= 1 ? 255 : 256;
    const packed = (littleEndian ? cr | (cg << 8) | (cb << 16) | (255 << 24) : (cr << 24) | (cg << 16) | (cb << 8) | 255) >>> 0;
    let count = 0;
    let top = height,
      bottom = -1,
      left = width,
      right = -1;
    const to = dots.start[k + 1] ?? 0;
    let i = dots.start[k] ?? 0;
    // A column's dots come together (readings are in time order); rows that touch form a run,
    // and a run of discs is stamped as one upright capsule.
    while (i < to) {
      const cx = dx[i]!;
      let lo = height,
        hi = -1;
      for (; i < to && dx[i] === cx; i++) {
        const cy = Math.min(dy[i]!, height);
        on[cy] = 1;
        if (cy < lo) lo = cy;
        if (cy > hi) hi = cy;
      }
      const xa = Math.max(clipX0, cx - R),
        xb = Math.min(x1 - 1, cx + R);
      if (xa > xb) {
        for (let y = lo; y <= hi; y++) on[y] = 0;
        continue;
      }
      if (xa < left) left = xa;
      if (xb > right) right = xb;
      let a = -1;
      for (let y = lo; y <= hi + 1; y++) {
        if (y <= hi && on[y] === 1) {
          on[y] = 0;
          if (a < 0) a = y;
          continue;
        }
        if (a < 0) continue;
        const b = y - 1;
        // Column by column of the capsule: its rounded ends from the disc's rows, its middle
        // all of one coverage.
        const ya = Math.max(0, a - R),
          yb = Math.min(height - 1, b + R);
        const ma = Math.max(ya, a),
          mb = Math.min(yb, b);
        if (ya < top) top = ya;
        if (yb > bottom) bottom = yb;
        for (let px = xa; px <= xb; px++) {
          const mc = px - cx + R;
          // The rounded ends, above and below the middle.
          for (let end = 0; end < 2; end++) {
            const from = end ? mb + 1 : ya,
              to = end ? yb : ma - 1,
              at = end ? b : a;
            for (let py = from, q = py * width + px; py <= to; py++, q += width) {
              const c = m[(py - at + R) * side + mc]!;
              const was = cov[q]!;
              if (c > was) {
                if (c === solid) pixels[q] = packed;
                else if (was === 0) list[count++] = q;
                cov[q] = c;
              }
            }
          }
          const c = m[R * side + mc]!;
          let q = ma * width + px;
          if (c === solid) {
            for (let py = ma; py <= mb; py++, q += width)
              if (cov[q] !== 255) {
                pixels[q] = packed;
                cov[q] = 255;
              }
          } else {
            for (let py = ma; py <= mb; py++, q += width) {
              const was = cov[q]!;
              if (c > was) {
                if (was === 0) list[count++] = q;
                cov[q] = c;
              }
            }
          }
        }
        a = -1;
      }
    }
    // The pixels only partly covered, or by a paint that lets through what lies beneath.
    for (let j = 0; j < count; j++) {
      const p = list[j]!;
      const cv = cov[p]!;
      // Covered whole later on, and written then.
      if (cv === solid) continue;
      const a = cv * alpha;
      const o = p * 4;
      if (a >= 1 || data[o + 3] === 0) {
        // Nothing beneath shows through.
        data[o] = cr;
        data[o + 1] = cg;
        data[o + 2] = cb;
        data[o + 3] = a >= 1 ? 255 : a * 255;
        continue;
      }
      const da = data[o + 3]! / 255;
      const oa = a + da * (1 - a);
      const keep = (da * (1 - a)) / oa;
      const put = a / oa;
      data[o] = cr * put + data[o]! * keep;
      data[o + 1] = cg * put + data[o + 1]! * keep;
      data[o + 2] = cb * put + data[o + 2]! * keep;
      data[o + 3] = oa * 255;
    }
    for (let y = top; y <= bottom; y++) cov.fill(0, y * width + left, y * width + right + 1);
  }
}
