import { browserMockMode, schemeUrl } from "../bridge/shell";
import type { SurveyAnalysis } from "../lib/types";

export const FlightColors = ["#1884B4", "#7B4FB8", "#0E8A7E", "#B8578E", "#5A6FD1", "#8A6D3B"] as const;

export function flightColor(i: number): string {
  return FlightColors[((i % 6) + 6) % 6] ?? FlightColors[0];
}

const METRES_PER_DEGREE = 111195;

// A closed ring of n + 1 [lon, lat] pairs; the first and last coincide.
export function circlePolygon(lat: number, lon: number, radius: number, n = 48): [number, number][] {
  const dLat = radius / METRES_PER_DEGREE;
  // Near the poles the longitude span would grow without bound; surveys never get there.
  const cos = Math.max(Math.cos((lat * Math.PI) / 180), 1e-6);
  const dLon = radius / (METRES_PER_DEGREE * cos);
  const ring: [number, number][] = [];
  for (let k = 0; k <= n; k++) {
    const a = (k / n) * 2 * Math.PI;
    ring.push([lon + dLon * Math.cos(a), lat + dLat * Math.sin(a)]);
  }
  return ring;
}

export type Bounds = [number, number, number, number];

// The installed regional maps as the map view reads them: each one's [west, south, east, north].
export interface RegionalMaps {
  installed: readonly { bounds: Bounds }[];
}

export function hasDetailAt(maps: RegionalMaps | null, lon: number, lat: number): boolean {
  if (!maps) return false;
  return maps.installed.some(({ bounds: [w, s, e, n] }) => w <= lon && lon <= e && s <= lat && lat <= n);
}

// Whether a regional map overlaps the view, edges included.
export function detailInView(maps: RegionalMaps, [west, south, east, north]: Bounds): boolean {
  return maps.installed.some(({ bounds: [w, s, e, n] }) => w <= east && e >= west && s <= north && n >= south);
}

export function viewBounds(a: SurveyAnalysis | null, flight: number | null): Bounds | null {
  if (!a) return null;
  if (flight === null) return a.bounds ?? null;
  const pts = a.flights[flight]?.points ?? [];
  if (pts.length === 0) return a.bounds ?? null;
  let w = Infinity,
    s = Infinity,
    e = -Infinity,
    n = -Infinity;
  for (const p of pts) {
    if (p.lon < w) w = p.lon;
    if (p.lon > e) e = p.lon;
    if (p.lat < s) s = p.lat;
    if (p.lat > n) n = p.lat;
  }
  return [w, s, e, n];
}

export function tileUrl(src: "overview" | "detail"): string {
  if (browserMockMode()) return `${location.origin}/__pmt/${src}/{z}/{x}/{y}`;
  return `${schemeUrl("pmt", src)}/{z}/{x}/{y}`;
}

export function photoUrl(site: string, survey: string, file: string): string {
  if (browserMockMode()) return `/__photo/${encodeURIComponent(file)}`;
  return schemeUrl("photo", `${site}/${survey}/${file}`);
}
