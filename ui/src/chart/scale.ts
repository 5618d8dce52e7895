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
  let lo = 0, hi = n - 1;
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

export function makeScale(points: readonly ChartPoint[], levels: Levels, width: number, win: ChartWindow): Scale {
  const [T0, T1] = span(points);
  const [t0, t1] = win ?? [T0, T1];
  let M = 2 * levels.high;
  for (const p of points) if (p.q === "ok" && p.v > M) M = p.v;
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
}

export function pixelDots(
  points: readonly ChartPoint[],
  s: Scale,
  kindOf: (p: ChartPoint) => number,
  kinds: number,
  width: number,
  ratio = 1,
): Dots {
  const cols = Math.ceil(width * ratio) + 1;
  const rows = Math.ceil(CHART_HEIGHT * ratio) + 1;
  let lo = 0;
  if (points.length) {
    lo = nearestIndex(points, s.t0) ?? 0;
    while (lo > 0 && points[lo - 1]!.t >= s.t0) lo--;
  }
  let hi = lo;
  while (hi < points.length && points[hi]!.t <= s.t1) hi++;
  const cap = Math.min(hi - lo, cols * rows * kinds);
  const out: Dots = { n: 0, x: new Uint16Array(cap), y: new Uint16Array(cap), kind: new Uint8Array(cap) };
  const seen = new Uint8Array(cols * rows * kinds);
  const kx = (s.P / Math.max(1, s.t1 - s.t0)) * ratio;
  const x0 = MARGIN.left * ratio - s.t0 * kx;
  for (let i = lo; i < hi; i++) {
    const p = points[i]!;
    if (p.t < s.t0) continue;
    const col = Math.round(x0 + p.t * kx);
    const row = Math.round(s.y(p.v) * ratio);
    if (col < 0 || col >= cols || row < 0 || row >= rows) continue;
    const k = kindOf(p);
    const cell = (col * rows + row) * kinds + k;
    if (seen[cell]) continue;
    seen[cell] = 1;
    out.x[out.n] = col;
    out.y[out.n] = row;
    out.kind[out.n] = k;
    out.n++;
  }
  return out;
}

export interface DotPaint {
  rgb: [number, number, number];
  r: number;
  alpha: number;
}

// Antialiased disc coverage around a pixel centre, as a square of side 2R + 1.
function discMask(r: number): { R: number; m: Float32Array } {
  const R = Math.ceil(r + 0.5);
  const side = 2 * R + 1;
  const m = new Float32Array(side * side);
  for (let dy = -R; dy <= R; dy++)
    for (let dx = -R; dx <= R; dx++) m[(dy + R) * side + dx + R] = Math.min(1, Math.max(0, r + 0.5 - Math.hypot(dx, dy)));
  return { R, m };
}

// Paints the dots into an RGBA picture (not premultiplied), kind by kind in paint order and each
// kind in reading order, blending over what lies beneath; nothing is drawn outside [clipX0, clipX1).
export function stampDots(
  img: { data: Uint8ClampedArray; width: number; height: number },
  dots: Dots,
  paints: readonly DotPaint[],
  ratio: number,
  clipX0: number,
  clipX1: number,
) {
  const { data, width, height } = img;
  for (let k = 0; k < paints.length; k++) {
    const paint = paints[k]!;
    const { R, m } = discMask(paint.r * ratio);
    const side = 2 * R + 1;
    const [cr, cg, cb] = paint.rgb;
    for (let i = 0; i < dots.n; i++) {
      if (dots.kind[i] !== k) continue;
      const cx = dots.x[i]!, cy = dots.y[i]!;
      for (let dy = -R; dy <= R; dy++) {
        const py = cy + dy;
        if (py < 0 || py >= height) continue;
        for (let dx = -R; dx <= R; dx++) {
          const px = cx + dx;
          if (px < clipX0 || px >= clipX1 || px >= width) continue;
          const a = m[(dy + R) * side + dx + R]! * paint.alpha;
          if (a <= 0) continue;
          const o = (py * width + px) * 4;
          const da = data[o + 3]! / 255;
          const oa = a + da * (1 - a);
          const keep = (da * (1 - a)) / oa;
          data[o] = cr * (a / oa) + data[o]! * keep;
          data[o + 1] = cg * (a / oa) + data[o + 1]! * keep;
          data[o + 2] = cb * (a / oa) + data[o + 2]! * keep;
          data[o + 3] = oa * 255;
        }
      }
    }
  }
}
