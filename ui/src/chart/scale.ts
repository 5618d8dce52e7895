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

// The dots of the window, one per device pixel and colour: readings falling on the same pixel
// of the same colour draw as one, so every peak and every distinct dot stays while a long window
// costs at most one dot per pixel.
export interface Dot {
  x: number;
  y: number;
  kind: number; // index into the caller's paint list
}

export function windowDots(
  points: readonly ChartPoint[],
  s: Scale,
  kindOf: (p: ChartPoint) => number,
  kinds: number,
): Dot[] {
  let lo = 0;
  if (points.length) {
    lo = nearestIndex(points, s.t0) ?? 0;
    while (lo > 0 && points[lo - 1]!.t >= s.t0) lo--;
  }
  const seen = new Set<number>();
  const out: Dot[] = [];
  for (let i = lo; i < points.length; i++) {
    const p = points[i]!;
    if (p.t > s.t1) break;
    if (p.t < s.t0) continue;
    const x = s.x(p.t), y = s.y(p.v), kind = kindOf(p);
    const key = (Math.round(x) * 1024 + Math.round(y)) * kinds + kind;
    if (seen.has(key)) continue;
    seen.add(key);
    out.push({ x, y, kind });
  }
  return out;
}
