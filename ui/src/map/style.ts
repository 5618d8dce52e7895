import { layers, namedFlavor } from "@protomaps/basemaps";
import type { CustomLayerInterface } from "maplibre-gl";
import { LevelColors } from "../lib/format";
import { FlightColors, tileUrl } from "./geo";
import type { MapExpression, MapFilter, MapLayer, MapStyle } from "./mapTypes";

const OVERVIEW_LABEL_PREFIXES = [
  "places_",
  "roads_",
  "pois",
  "water_label",
  "water_waterway_label",
  "earth_label",
  "address_label",
  "landuse_",
];

function baseLayers(source: string): MapLayer[] {
  const flavor = namedFlavor("light");
  const out: MapLayer[] = [];
  for (const layer of layers(source, flavor, { lang: "ru" }) as MapLayer[]) {
    if (layer.id.endsWith("boundaries_country")) continue;
    if (layer.type === "line" && layer.id.endsWith("boundaries")) {
      out.push({ ...layer, filter: ["all", [">", ["get", "kind_detail"], 2], ["!=", ["get", "disputed"], true]] });
    } else {
      out.push(layer);
    }
  }
  return out;
}

// Whose data a drawn map holds. The built-in overview is made from GSHHG (coasts, lakes, rivers,
// borders) and DCW (countries and regions) as shipped with GMT; the regional maps of the map
// server are cut from OpenStreetMap.
export const OVERVIEW_ATTRIBUTION = "GSHHG, DCW (GMT)";
export const DETAIL_ATTRIBUTION = "© участники OpenStreetMap";

export function buildMapStyle(): MapStyle {
  const earth = namedFlavor("light").earth;
  const overview = baseLayers("overview").map((l): MapLayer => {
    if (l.type === "background") return { ...l, paint: { ...l.paint, "background-color": earth } };
    if (OVERVIEW_LABEL_PREFIXES.some((p) => l.id.startsWith(p))) return { ...l, maxzoom: 9 };
    return l;
  });
  const detail = baseLayers("detail")
    .filter((l) => l.type !== "background")
    .map((l) => ({ ...l, id: `detail_${l.id}` }));
  return {
    version: 8,
    glyphs: `${location.origin}/map/fonts/{fontstack}/{range}.pbf`,
    sprite: `${location.origin}/map/sprites/light`,
    sources: {
      overview: {
        type: "vector",
        tiles: [tileUrl("overview")],
        maxzoom: 7,
        attribution: OVERVIEW_ATTRIBUTION,
      },
      detail: { type: "vector", tiles: [tileUrl("detail")], minzoom: 8, maxzoom: 14 },
      // The overlays' sources start empty: each analysis sets their data.
      ...Object.fromEntries(OVERLAY_SOURCES.map((id) => [id, { type: "geojson", data: { type: "FeatureCollection", features: [] } }])),
    },
    layers: [...overview, ...detail, ...overlayLayers(PLACES).filter((l): l is MapLayer => l.type !== "custom")],
  };
}

export const OVERLAY_SOURCES = ["pipes", "track", "zones", "rings", "spikes", "photos", "hotspots", "selected", "selected-ring"] as const;
export type OverlaySource = (typeof OVERLAY_SOURCES)[number];

// Layers that take the chosen flight as a filter. The readings' own layers, the heat map's
// too, take it as a uniform of their drawing.
export const FLIGHT_FILTERED = ["track", "spikes", "photos", "hotspots", "hotspots-label", "zones", "zones-line", "rings"] as const;

const zoomLinear = (...stops: number[]): MapExpression => ["interpolate", ["linear"], ["zoom"], ...stops] as unknown as MapExpression;

// The readings are drawn by layers of our own, `invalid`, `heat` and `valid`, in their places here.
export type ReadingLayers = Record<"valid" | "invalid" | "heat", CustomLayerInterface>;
const placeholder = (id: string): CustomLayerInterface => ({ id, type: "custom", render() {} });
const PLACES: ReadingLayers = { valid: placeholder("valid"), invalid: placeholder("invalid"), heat: placeholder("heat") };

// The style holds every overlay but the readings' own layers, which a map takes by `addLayer`,
// each before the style's overlay that follows it.
export function placedReadingLayers(readings: ReadingLayers): [CustomLayerInterface, string | undefined][] {
  const order = overlayLayers(readings);
  const out: [CustomLayerInterface, string | undefined][] = [];
  order.forEach((l, i) => {
    if (l.type === "custom") out.push([l as CustomLayerInterface, order.slice(i + 1).find((n) => n.type !== "custom")?.id]);
  });
  return out;
}

export function overlayLayers(readings: ReadingLayers): (MapLayer | CustomLayerInterface)[] {
  const C = LevelColors;
  return [
    {
      id: "pipes",
      type: "line",
      source: "pipes",
      filter: ["==", ["geometry-type"], "LineString"],
      paint: { "line-color": C.pipe, "line-width": zoomLinear(12, 2, 18, 4), "line-opacity": 0.85 },
      layout: { "line-cap": "round", "line-join": "round" },
    },
    {
      id: "pipes-points",
      type: "circle",
      source: "pipes",
      filter: ["==", ["geometry-type"], "Point"],
      paint: { "circle-radius": 4, "circle-color": "#FFFFFF", "circle-stroke-color": C.pipe, "circle-stroke-width": 2 },
    },
    { id: "zones", type: "fill", source: "zones", paint: { "fill-color": C.high, "fill-opacity": 0.025 } },
    {
      id: "zones-line",
      type: "line",
      source: "zones",
      paint: { "line-color": C.high, "line-width": 1, "line-dasharray": [3, 2], "line-opacity": 0.6 },
    },
    {
      id: "rings",
      type: "line",
      source: "rings",
      paint: { "line-color": C.high, "line-width": 1.5, "line-dasharray": [1, 2], "line-opacity": 0.8 },
    },
    {
      id: "selected-ring",
      type: "line",
      source: "selected-ring",
      paint: { "line-color": "#0C425A", "line-width": 1.5, "line-dasharray": [2, 2] },
    },
    { id: "track", type: "line", source: "track", paint: { "line-color": C.track, "line-opacity": 0.45, "line-width": 1.2 } },
    readings.invalid,
    readings.heat,
    readings.valid,
    {
      id: "spikes",
      type: "circle",
      source: "spikes",
      paint: { "circle-radius": 4, "circle-color": "#FFFFFF", "circle-stroke-color": C.extreme, "circle-stroke-width": 1.5 },
    },
    {
      id: "photos",
      type: "circle",
      source: "photos",
      layout: { visibility: "none" },
      paint: {
        "circle-radius": zoomLinear(14, 3, 18, 5),
        "circle-color": "#31454E",
        "circle-stroke-color": "#FFFFFF",
        "circle-stroke-width": 1,
      },
    },
    {
      id: "hotspots",
      type: "circle",
      source: "hotspots",
      paint: { "circle-radius": 11, "circle-color": "#FFFFFF", "circle-stroke-color": C.high, "circle-stroke-width": 2 },
    },
    {
      id: "hotspots-label",
      type: "symbol",
      source: "hotspots",
      layout: {
        "text-field": ["to-string", ["get", "n"]],
        "text-font": ["Noto Sans Medium"],
        "text-size": 11,
        "text-allow-overlap": true,
        "icon-allow-overlap": true,
      },
      paint: { "text-color": C.high },
    },
    {
      id: "selected",
      type: "circle",
      source: "selected",
      paint: { "circle-radius": 8, "circle-color": "rgba(0,0,0,0)", "circle-stroke-color": "#0C425A", "circle-stroke-width": 2.5 },
    },
  ];
}

export function flightFilter(flight: number | null): MapFilter | null {
  return flight === null ? null : ["==", ["get", "f"], flight];
}

export interface TrackPaint {
  color: string | MapExpression;
  opacity: number;
  width: number;
}

export function trackPaint(flight: number | null, flights: number): TrackPaint {
  if (flight === null && flights > 1) {
    const match = ["match", ["get", "f"]] as unknown[];
    for (let i = 0; i < flights; i++) match.push(i, FlightColors[i % 6]);
    match.push(LevelColors.track);
    return { color: match as MapExpression, opacity: 0.8, width: 2 };
  }
  return { color: LevelColors.track, opacity: 0.45, width: 1.2 };
}
