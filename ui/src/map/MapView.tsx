import * as maplibregl from "maplibre-gl";
import "maplibre-gl/dist/maplibre-gl.css";
import { useEffect, useLayoutEffect, useMemo, useRef, useState } from "react";
import type { GeoJSONSource, MapGeoJSONFeature, MapMouseEvent, VectorTileSource } from "maplibre-gl";
import { browserMockMode } from "../bridge/shell";
import { formatPpm } from "../lib/format";
import type { MapApiRef } from "../lib/mapApi";
import type { Levels, Selection, SurveyAnalysis } from "../lib/types";
import { DotsLayer } from "./dotsLayer";
import { buildFeatures, selectionFeatures } from "./features";
import { HeatLayer } from "./heatLayer";
import { detailInView, hasDetailAt, tileUrl, viewBounds, type Bounds, type RegionalMaps } from "./geo";
import { buildReadings, mercatorX, mercatorY, pickReading, readingsNear, type ReadingHit, type Readings } from "./readings";
import { FRAMING, hasReadStyle, newMap, takeSpareMap } from "./warmMap";
import { DETAIL_ATTRIBUTION, FLIGHT_FILTERED, OVERVIEW_ATTRIBUTION, flightFilter, placedReadingLayers, trackPaint } from "./style";

export type MapMode = "points" | "heat";

export interface MapViewProps {
  analysis: SurveyAnalysis;
  levels: Levels;
  selected: Selection | null;
  onSelect(s: Selection): void;
  mode: MapMode;
  showInvalid: boolean;
  showPhotos: boolean;
  flight: number | null;
  onHotspot(n: number): void;
  onPhoto(name: string): void;
  apiRef: MapApiRef;
  onLeave(snapshot: string | null): void;
  // The installed regional maps (null until known), and the way to the dialog that adds them.
  regional: RegionalMaps | null;
  onOpenMaps(): void;
}

// What the readings' layers draw around a point of the map's canvas, for the browser tests.
export interface ReadingsHandle {
  at(x: number, y: number, radius: number): { layer: string; f: number; i: number; v: number; sl: number }[];
  drawnAt(): number | null;
}

declare global {
  interface Window {
    __map?: maplibregl.Map;
    __readings?: ReadingsHandle;
  }
}

const HINT = "Для этого места нет подробной карты — видна только обзорная.";
// The map's own layers drawn above the readings, asked first for the hover text.
const HOVER_LAYERS = ["hotspots", "photos", "spikes"];
const boundsKey = (b: Bounds | null) => (b ? b.join(",") : null);

function snapshotOf(map: maplibregl.Map): string | null {
  try {
    const url = map.getCanvas().toDataURL("image/jpeg", 0.9);
    return url.startsWith("data:image/jpeg") ? url : null;
  } catch {
    return null;
  }
}

function hoverText(f: MapGeoJSONFeature): string {
  const p = f.properties as Record<string, number | string>;
  switch (f.layer.id) {
    case "hotspots":
      return `Очаг № ${p.n}: пик ${formatPpm(Number(p.v))}`;
    case "spikes":
      return `Одиночный выброс: ${formatPpm(Number(p.v))}`;
    default:
      return `Снимок ${p.name}`;
  }
}

function readingText(r: Readings, h: ReadingHit): string {
  const v = formatPpm(r.v[h.k]!);
  if (h.layer === "invalid") return `Недостоверно: ${v}`;
  return r.sl[h.k] === 1 ? `${v} · наклонный луч: газ не здесь` : v;
}

// The drawn readings within `extra` pixels of their dots around a point of the canvas.
function readingHits(map: maplibregl.Map, r: Readings, p: MapViewProps, x: number, y: number, extra: number): ReadingHit[] {
  const at = map.unproject([x, y]);
  const zoom = map.getZoom();
  const drawn = { flight: p.flight, valid: p.mode === "points", invalid: p.mode === "points" && p.showInvalid };
  return readingsNear(r, drawn, zoom, 512 * 2 ** zoom, mercatorX(at.lng) - r.ox, mercatorY(at.lat) - r.oy, extra);
}

// The nearest "ok" reading to a click in heat mode, within 20 px (squared distance below 400);
// ties go to the higher value, then to the earlier in flight and point order.
export function heatPick(
  a: SurveyAnalysis,
  flight: number | null,
  project: (lon: number, lat: number) => { x: number; y: number },
  x: number,
  y: number,
): Selection | null {
  let best: { d: number; v: number; s: Selection } | null = null;
  a.flights.forEach((fl, f) => {
    if (flight !== null && f !== flight) return;
    fl.points.forEach((p, i) => {
      if (p.q !== "ok") return;
      const q = project(p.lon, p.lat);
      const d = (q.x - x) ** 2 + (q.y - y) ** 2;
      if (d >= 400) return;
      if (!best || d < best.d || (d === best.d && p.v > best.v)) best = { d, v: p.v, s: { flight: f, index: i } };
    });
  });
  return (best as { s: Selection } | null)?.s ?? null;
}

// The map's attribution, shown in full at the bottom right: the overview's sources always,
// OpenStreetMap while the detail source can draw, that is from its first zoom on where an
// installed regional map overlaps the view.
class AttributionLine implements maplibregl.IControl {
  private box = document.createElement("div");
  private detail: boolean | null = null;
  constructor() {
    this.box.className = "maplibregl-ctrl maplibregl-ctrl-attrib";
    this.box.dataset.testid = "map-attribution";
    this.set(false);
  }
  onAdd() {
    return this.box;
  }
  onRemove() {
    this.box.remove();
  }
  set(detail: boolean) {
    if (detail === this.detail) return;
    this.detail = detail;
    const inner = document.createElement("div");
    inner.className = "maplibregl-ctrl-attrib-inner";
    inner.textContent = detail ? `${OVERVIEW_ATTRIBUTION} | ${DETAIL_ATTRIBUTION}` : OVERVIEW_ATTRIBUTION;
    this.box.replaceChildren(inner);
  }
}

type Dots = Record<"valid" | "invalid", DotsLayer> & { heat: HeatLayer };

// What the filters, paint and visibility of the map's layers are made from.
interface Look {
  flight: number | null;
  flights: number;
  levels: Levels;
  mode: MapMode;
  showInvalid: boolean;
  showPhotos: boolean;
}

const lookOf = (p: MapViewProps): Look => ({
  flight: p.flight,
  flights: p.analysis.flights.length,
  levels: p.levels,
  mode: p.mode,
  showInvalid: p.showInvalid,
  showPhotos: p.showPhotos,
});

// The hint shows where the view's centre has no regional map, from zoom 9 on; the attribution
// names OpenStreetMap while a regional map overlaps the view.
function detailState(map: maplibregl.Map, regional: RegionalMaps | null) {
  const c = map.getCenter();
  const zoom = map.getZoom();
  const view = (): Bounds => {
    const b = map.getBounds();
    return [b.getWest(), b.getSouth(), b.getEast(), b.getNorth()];
  };
  return {
    hint: zoom >= 9 && !hasDetailAt(regional, c.lng, c.lat),
    detail: zoom >= 8 && regional !== null && detailInView(regional, view()),
  };
}

// The inputs that only change filters, paint, layout and the dots' uniforms. The values are our
// own, judged by the style rules in the tests; the renderer's own check of a change would copy
// the whole style of two hundred layers first.
const QUIET = { validate: false };
function applyLook(map: maplibregl.Map, dots: Dots, p: Look) {
  for (const id of FLIGHT_FILTERED) map.setFilter(id, flightFilter(p.flight), QUIET);
  const t = trackPaint(p.flight, p.flights);
  map.setPaintProperty("track", "line-color", t.color, QUIET);
  map.setPaintProperty("track", "line-opacity", t.opacity, QUIET);
  map.setPaintProperty("track", "line-width", t.width, QUIET);
  dots.valid.setLook({ levels: p.levels, flight: p.flight, visible: p.mode === "points" });
  dots.invalid.setLook({ levels: p.levels, flight: p.flight, visible: p.mode === "points" && p.showInvalid });
  dots.heat.setLook({ levels: p.levels, flight: p.flight, visible: p.mode === "heat" });
  map.setLayoutProperty("photos", "visibility", p.showPhotos ? "visible" : "none", QUIET);
}

export function MapView(props: MapViewProps) {
  const box = useRef<HTMLDivElement>(null);
  const mapRef = useRef<maplibregl.Map | null>(null);
  // The props of the last commit, for the map's own event handlers.
  const latest = useRef(props);
  useLayoutEffect(() => {
    latest.current = props;
  });
  const [ready, setReady] = useState(false);
  const [tip, setTip] = useState<{ x: number; y: number; text: string } | null>(null);
  const [hint, setHint] = useState(false);
  // The framing the map was made with or last moved to.
  const framed = useRef<string | null>(null);
  const features = useMemo(() => buildFeatures(props.analysis), [props.analysis]);
  const readings = useMemo(() => buildReadings(props.analysis), [props.analysis]);
  const drawnReadings = useRef<Readings>(readings);
  const [dots] = useState<Dots>(() => ({ valid: new DotsLayer("valid"), invalid: new DotsLayer("invalid"), heat: new HeatLayer() }));
  const [attribution] = useState(() => new AttributionLine());

  // Creation, once per mount, and the data: before the screen is first painted, so that the
  // map's workers cut the survey's tiles while the page paints and draws its chart.
  useLayoutEffect(() => {
    const bounds = viewBounds(latest.current.analysis, latest.current.flight);
    framed.current = boundsKey(bounds);
    const start = bounds as maplibregl.LngLatBoundsLike | null;
    const spare = takeSpareMap(box.current!);
    const map = spare ?? newMap(box.current!, start ?? undefined);
    if (spare && start) map.fitBounds(start, { ...FRAMING, animate: false });
    map.addControl(new maplibregl.NavigationControl({ showCompass: false }), "top-right");
    map.addControl(attribution, "bottom-right");
    map.addControl(new maplibregl.ScaleControl({ unit: "metric" }), "bottom-right");
    mapRef.current = map;
    if (browserMockMode()) {
      window.__map = map;
      window.__readings = {
        at: (x, y, radius) => {
          const r = drawnReadings.current;
          return readingHits(map, r, latest.current, x, y, radius).map((h) => ({
            layer: h.layer,
            f: r.f[h.k]!,
            i: r.i[h.k]!,
            v: r.v[h.k]!,
            sl: r.sl[h.k]!,
          }));
        },
        drawnAt: () => dots.valid.drawnAt,
      };
    }
    const api = latest.current.apiRef;
    api.current = {
      snapshot: () => snapshotOf(map),
      flyTo: (lat, lon, zoom = 18) => map.flyTo({ center: [lon, lat], zoom, duration: 600 }),
    };
    // The readings' layers go in as soon as the style is read, while the base map's tiles still
    // load; the other overlays come with the style.
    const addOverlays = () => {
      for (const [layer, before] of placedReadingLayers(dots)) map.addLayer(layer, before);
      // Filters, colours and visibility are in place before the data arrives: each change of
      // them later makes the renderer cut the sources' tiles again.
      applyLook(map, dots, lookOf(latest.current));
      setReady(true);
    };
    if (hasReadStyle(map)) addOverlays();
    else map.once("style.load", addOverlays);
    map.on("mousemove", (e: MapMouseEvent) => {
      const layers = HOVER_LAYERS.filter((l) => map.getLayer(l));
      const f = layers.length ? map.queryRenderedFeatures(e.point, { layers })[0] : undefined;
      const r = drawnReadings.current;
      const h = f ? null : pickReading(readingHits(map, r, latest.current, e.point.x, e.point.y, 0));
      const text = f ? hoverText(f) : h ? readingText(r, h) : null;
      map.getCanvas().style.cursor = text || latest.current.mode === "heat" ? "pointer" : "";
      setTip(text ? { x: e.point.x + 12, y: e.point.y + 12, text } : null);
    });
    map.on("mouseout", () => setTip(null));
    map.on("click", (e: MapMouseEvent) => {
      const p = latest.current;
      if (!map.getLayer("hotspots")) return;
      const hot = map.queryRenderedFeatures(e.point, { layers: ["hotspots"] })[0];
      if (hot) return p.onHotspot(Number(hot.properties.n));
      if (map.getLayoutProperty("photos", "visibility") !== "none") {
        const photos = map.queryRenderedFeatures(e.point, { layers: ["photos"] });
        if (photos.length) {
          let bestName = "",
            bestD = Infinity;
          for (const ph of photos) {
            const [lon = 0, lat = 0] = (ph.geometry as GeoJSON.Point).coordinates;
            const q = map.project([lon, lat]);
            const d = (q.x - e.point.x) ** 2 + (q.y - e.point.y) ** 2;
            if (d < bestD) [bestD, bestName] = [d, String(ph.properties.name)];
          }
          return p.onPhoto(bestName);
        }
      }
      const r = drawnReadings.current;
      const dot = pickReading(readingHits(map, r, p, e.point.x, e.point.y, 0));
      if (dot) return p.onSelect({ flight: r.f[dot.k]!, index: r.i[dot.k]! });
      if (p.mode === "heat") {
        const s = heatPick(p.analysis, p.flight, (lon, lat) => map.project([lon, lat]), e.point.x, e.point.y);
        if (s) p.onSelect(s);
      }
    });
    const evalHint = () => {
      const d = detailState(map, latest.current.regional);
      setHint(d.hint);
      attribution.set(d.detail);
    };
    map.on("moveend", evalHint);
    return () => {
      api.current = null;
      const shot = map.isStyleLoaded() && map.areTilesLoaded() ? snapshotOf(map) : null;
      latest.current.onLeave(shot);
      if (browserMockMode() && window.__map === map) {
        delete window.__map;
        delete window.__readings;
      }
      map.remove();
      mapRef.current = null;
    };
  }, [attribution, dots]);

  // Data, once per analysis object.
  const sent = useRef<unknown>(null);
  useLayoutEffect(() => {
    const map = mapRef.current;
    if (!ready || !map || sent.current === features) return;
    sent.current = features;
    for (const id of ["track", "hotspots", "zones", "spikes", "photos", "pipes", "rings"] as const)
      (map.getSource(id) as GeoJSONSource).setData(features[id]);
  }, [ready, features]);
  useLayoutEffect(() => {
    if (!ready) return;
    drawnReadings.current = readings;
    dots.valid.setData(readings);
    dots.invalid.setData(readings);
    dots.heat.setData(readings);
  }, [ready, readings, dots]);

  // Flight filter, colours, mode and switches; the renderer skips what has not changed.
  const { flight, mode, showInvalid, showPhotos } = props;
  const flights = props.analysis.flights.length;
  const { elevated, high } = props.levels;
  useLayoutEffect(() => {
    const map = mapRef.current;
    if (!ready || !map) return;
    applyLook(map, dots, { flight, flights, levels: { elevated, high }, mode, showInvalid, showPhotos });
  }, [ready, dots, flight, flights, elevated, high, mode, showInvalid, showPhotos]);

  // Selection: mark it, and bring it into view only when it lies outside.
  useEffect(() => {
    const map = mapRef.current;
    if (!ready || !map) return;
    const { selected, ring } = selectionFeatures(props.analysis, props.selected);
    (map.getSource("selected") as GeoJSONSource).setData(selected);
    (map.getSource("selected-ring") as GeoJSONSource).setData(ring);
    const p = props.selected ? props.analysis.flights[props.selected.flight]?.points[props.selected.index] : undefined;
    if (p && !map.getBounds().contains([p.lon, p.lat])) map.easeTo({ center: [p.lon, p.lat], duration: 300 });
  }, [ready, props.selected, props.analysis]);

  // Framing follows the analysis and the chosen flight; creation itself needs no second fit.
  useEffect(() => {
    const map = mapRef.current;
    const b = viewBounds(props.analysis, props.flight);
    const key = boundsKey(b);
    if (!map || !b || key === framed.current) return;
    framed.current = key;
    map.fitBounds(b as maplibregl.LngLatBoundsLike, { ...FRAMING, duration: 300 });
  }, [props.analysis, props.flight]);

  // The hint and the detail tiles follow the installed maps.
  const regional = props.regional;
  useEffect(() => {
    const map = mapRef.current;
    if (!ready || !map) return;
    (map.getSource("detail") as VectorTileSource | undefined)?.setTiles([tileUrl("detail")]);
    const d = detailState(map, regional);
    setHint(d.hint);
    attribution.set(d.detail);
  }, [ready, regional, attribution]);

  return (
    <div className="relative h-full w-full">
      <div ref={box} style={{ position: "absolute", inset: 0 }} data-testid="map" />
      {tip ? (
        <div
          className="pointer-events-none absolute z-10 rounded bg-white px-2 py-1 text-[12px] text-ink shadow"
          style={{ left: tip.x, top: tip.y }}
        >
          {tip.text}
        </div>
      ) : null}
      {hint ? (
        <div className="absolute top-12 right-14 left-2 z-10 rounded bg-white px-3 py-2 text-[12px] text-ink shadow">
          {HINT}{" "}
          <button type="button" className="text-brand underline" onClick={props.onOpenMaps}>
            Карты регионов…
          </button>
        </div>
      ) : null}
    </div>
  );
}
