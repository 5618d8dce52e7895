import type { Map } from "maplibre-gl";

// The shapes of a map style, its layers, filters and expressions and of a GeoJSON source,
// read off the map's own methods.
export type MapStyle = ReturnType<Map["getStyle"]>;
export type MapLayer = MapStyle["layers"][number];
export type MapFilter = Exclude<ReturnType<Map["getFilter"]>, void>;
type CirclePaint = NonNullable<Extract<MapLayer, { type: "circle" }>["paint"]>;
export type MapExpression = Extract<CirclePaint["circle-color"], readonly unknown[]>;
export type GeoJsonSourceOptions = Extract<MapStyle["sources"][string], { type: "geojson" }>;
