import type { Feature, FeatureCollection, Geometry } from "geojson";
import { thinLine } from "../lib/routeLines";
import type { Selection, SurveyAnalysis } from "../lib/types";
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

// The overlay data of one analysis; built once per analysis object. The readings' dots and
// their heat map are drawn from typed arrays (readings.ts).
export function buildFeatures(a: SurveyAnalysis): Record<Exclude<OverlaySource, "selected" | "selected-ring">, Collection> {
  const track: Collection["features"] = [];
  a.flights.forEach((fl, f) => {
    if (fl.points.length > 0)
      track.push({
        type: "Feature",
        geometry: { type: "LineString", coordinates: thinLine(fl.points.map((p) => [p.lon, p.lat])) },
        properties: { f },
      });
  });
  // The routes' lines come thinned as they were read (lib/routeLines.ts).
  const pipes: Collection["features"] = [];
  for (const t of a.tracks) {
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
      s.rings.map((r) => polygon(circlePolygon(r.lat, r.lon, r.radius_m, 96), { f: r.flight, v: r.peak_ppm_m, r: r.radius_m })),
    ),
    spikes: collection(s.spikes.map((sp) => point(sp.lon, sp.lat, { v: sp.ppm_m, f: sp.flight }))),
    photos: collection(a.photos.map((p) => point(p.lon, p.lat, { name: p.file_name, f: p.flight }))),
    hotspots: collection(s.hotspots.map((h) => point(h.lon, h.lat, { n: h.number, v: h.peak_ppm_m, f: h.peak_flight }))),
  };
}

export function selectionFeatures(a: SurveyAnalysis | null, sel: Selection | null): { selected: Collection; ring: Collection } {
  const p = sel && a ? a.flights[sel.flight]?.points[sel.index] : undefined;
  if (!p) return { selected: EMPTY, ring: EMPTY };
  return {
    selected: collection([point(p.lon, p.lat, {})]),
    ring: p.o !== undefined ? collection([polygon(circlePolygon(p.lat, p.lon, p.o, 96), {})]) : EMPTY,
  };
}
