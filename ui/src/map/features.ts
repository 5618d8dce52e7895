import type { Feature, FeatureCollection, Geometry } from "geojson";
import type { FullAnalysis } from "../lib/analysis";
import type { Selection } from "../lib/types";
import { circlePolygon } from "./geo";
import type { OverlaySource } from "./style";

type Collection = FeatureCollection<Geometry, Record<string, unknown>>;

const collection = (features: Feature<Geometry, Record<string, unknown>>[]): Collection => ({
  type: "FeatureCollection",
  features,
});
const point = (lon: number, lat: number, properties: Record<string, unknown>): Feature<Geometry, Record<string, unknown>> => ({
  type: "Feature",
  geometry: { type: "Point", coordinates: [lon, lat] },
  properties,
});
const polygon = (ring: [number, number][], properties: Record<string, unknown>): Feature<Geometry, Record<string, unknown>> => ({
  type: "Feature",
  geometry: { type: "Polygon", coordinates: [ring] },
  properties,
});

export const EMPTY: Collection = collection([]);

const METRES_PER_DEGREE = 111195;

// The line as it can be seen: a vertex is left out while every vertex left out since the last
// kept one lies within `tolerance` metres of the straight line from that one to the next.
// Runs are cut at 64 vertices so that a long straight flight costs linear time.
export function thinLine(line: number[][], tolerance = 0.05): number[][] {
  if (line.length <= 2) return line;
  const xy = new Float64Array(2 * line.length);
  line.forEach(([lon = 0, lat = 0], i) => {
    xy[2 * i] = lon;
    xy[2 * i + 1] = lat;
  });
  return thinPairs(xy, line.length, tolerance);
}

// `thinLine` of the first `n` pairs of longitude and latitude in `xy`, one after the other.
export function thinPairs(xy: Float64Array, n: number, tolerance = 0.05): [number, number][] {
  const pair = (i: number): [number, number] => [xy[2 * i]!, xy[2 * i + 1]!];
  if (n <= 2) return Array.from({ length: n }, (_, i) => pair(i));
  const k = Math.cos((xy[1]! * Math.PI) / 180) * METRES_PER_DEGREE;
  const tol2 = tolerance * tolerance;
  const out = [pair(0)];
  let anchor = 0;
  // Squared distances: no root per vertex, and a place that is no number never fits.
  const fits = (to: number) => {
    const ax = xy[2 * anchor]! * k, ay = xy[2 * anchor + 1]! * METRES_PER_DEGREE;
    const dx = xy[2 * to]! * k - ax, dy = xy[2 * to + 1]! * METRES_PER_DEGREE - ay, len2 = dx * dx + dy * dy;
    for (let j = anchor + 1; j < to; j++) {
      const px = xy[2 * j]! * k - ax, py = xy[2 * j + 1]! * METRES_PER_DEGREE - ay;
      const t = len2 > 0 ? Math.max(0, Math.min(1, (px * dx + py * dy) / len2)) : 0;
      const ex = px - t * dx, ey = py - t * dy;
      if (!(ex * ex + ey * ey <= tol2)) return false;
    }
    return true;
  };
  for (let i = 1; i < n - 1; i++) {
    if (i - anchor < 64 && fits(i + 1)) continue;
    out.push(pair(i));
    anchor = i;
  }
  out.push(pair(n - 1));
  return out;
}

// The overlay data of one analysis; built once per analysis object. The readings' dots and
// their heat map are drawn from typed arrays (readings.ts).
export function buildFeatures(a: FullAnalysis): Record<Exclude<OverlaySource, "selected" | "selected-ring">, Collection> {
  const track: Collection["features"] = [];
  a.flights.forEach((fl, f) => {
    if (fl.points.length > 0)
      track.push({
        type: "Feature",
        geometry: { type: "LineString", coordinates: thinLine(fl.points.map((p) => [p.lon, p.lat])) },
        properties: { f },
      });
  });
  // The routes' lines come thinned as they were read (routeLines.ts).
  const pipes: Collection["features"] = [];
  for (const t of a.tracks ?? []) {
    for (const line of t.lines) {
      pipes.push({
        type: "Feature",
        geometry: { type: "LineString", coordinates: line },
        properties: { name: t.source },
      });
    }
    for (const [lon, lat] of t.points) pipes.push(point(lon, lat, { name: t.source }));
  }
  const s = a.search;
  return {
    pipes: collection(pipes),
    track: collection(track),
    zones: collection(
      s.hotspots
        .filter((h) => (h.uncertainty_m ?? 0) > 1)
        .map((h) => polygon(circlePolygon(h.lat, h.lon, h.uncertainty_m ?? 0, 48), { n: h.number, f: h.peak_flight })),
    ),
    rings: collection(
      (s.rings ?? []).map((r) =>
        polygon(circlePolygon(r.lat, r.lon, r.radius_m, 96), { f: r.flight, v: r.peak_ppm_m, r: r.radius_m }),
      ),
    ),
    spikes: collection(s.spikes.map((sp) => point(sp.lon, sp.lat, { v: sp.ppm_m, f: sp.flight }))),
    photos: collection(a.photos.map((p) => point(p.lon, p.lat, { name: p.file_name, f: p.flight }))),
    hotspots: collection(s.hotspots.map((h) => point(h.lon, h.lat, { n: h.number, v: h.peak_ppm_m, f: h.peak_flight }))),
  };
}

export function selectionFeatures(a: FullAnalysis | null, sel: Selection | null): { selected: Collection; ring: Collection } {
  const p = sel && a ? a.flights[sel.flight]?.points[sel.index] : undefined;
  if (!p) return { selected: EMPTY, ring: EMPTY };
  return {
    selected: collection([point(p.lon, p.lat, {})]),
    ring: p.o !== undefined ? collection([polygon(circlePolygon(p.lat, p.lon, p.o, 96), {})]) : EMPTY,
  };
}
