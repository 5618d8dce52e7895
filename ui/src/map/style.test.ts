import { describe, expect, it, vi } from "vitest";

vi.stubGlobal("location", { origin: "http://page.localhost" });
vi.stubGlobal("window", { __gasShell: { schemeUrl: (s: string, p: string) => `http://${s}.localhost/${p}` } });

const styleRules = await import("@maplibre/maplibre-gl-style-spec");
const { buildMapStyle, overlayLayers, placedReadingLayers, flightFilter, trackPaint } = await import("./style");
const { circlePolygon, viewBounds } = await import("./geo");
const { heatPick } = await import("./MapView");
const { thinLine } = await import("../lib/routeLines");
type MapLayer = import("./mapTypes").MapLayer;

const custom = (id: string) => ({ id, type: "custom" as const, render() {} });
const readingLayers = { valid: custom("valid"), invalid: custom("invalid"), heat: custom("heat") };
const styleLayers = () => overlayLayers(readingLayers).filter((l): l is MapLayer => l.type !== "custom");

describe("map style", () => {
  it("validates with the overlays, drops country borders and prefixes the detail layers", () => {
    const style = buildMapStyle();
    expect(styleRules.validateStyleMin(style)).toEqual([]);
    // The readings' layers go in where the map is made, before the overlays named here.
    expect(placedReadingLayers(readingLayers).map(([l, before]) => [l.id, before])).toEqual([
      ["invalid", "spikes"],
      ["heat", "spikes"],
      ["valid", "spikes"],
    ]);
    const ids = [...style.layers.map((l) => l.id).slice(0, -12), ...overlayLayers(readingLayers).map((l) => l.id)];
    expect(style.layers.slice(-12)).toEqual(styleLayers());
    expect(ids.some((i) => i.endsWith("boundaries_country"))).toBe(false);
    expect(ids.filter((i) => i === "background")).toHaveLength(1);
    expect(style.layers.find((l) => l.id === "background")).toMatchObject({ paint: { "background-color": "#e2dfda" } });
    expect(style.layers.find((l) => l.id === "places_locality")?.maxzoom).toBe(9);
    expect(style.layers.find((l) => l.id === "detail_places_locality")?.maxzoom).toBeUndefined();
    expect(style.layers.find((l) => l.id === "detail_boundaries")).toMatchObject({
      filter: ["all", [">", ["get", "kind_detail"], 2], ["!=", ["get", "disputed"], true]],
    });
    expect(style.sources.overview).toMatchObject({ tiles: ["http://pmt.localhost/overview/{z}/{x}/{y}"], maxzoom: 7 });
    expect(style.sources.detail).toMatchObject({ tiles: ["http://pmt.localhost/detail/{z}/{x}/{y}"], minzoom: 8, maxzoom: 14 });
    expect(style.glyphs).toBe("http://page.localhost/map/fonts/{fontstack}/{range}.pbf");
    expect(ids.slice(-15)).toEqual([
      "pipes",
      "pipes-points",
      "zones",
      "zones-line",
      "rings",
      "selected-ring",
      "track",
      "invalid",
      "heat",
      "valid",
      "spikes",
      "photos",
      "hotspots",
      "hotspots-label",
      "selected",
    ]);
  });

  // The renderer's own evaluator judges the expressions.
  const evaluate = (expr: unknown, props: Record<string, unknown>, zoom = 14) => {
    const e = styleRules.expression.createExpression(expr, "layers[0].paint.circle-color");
    if (e.result !== "success") throw new Error(JSON.stringify(e.value));
    return e.value.evaluate({ zoom }, { type: "Point", properties: props } as never);
  };
  const hex = (c: unknown) => String(c).toUpperCase();

  it("flight filter and track look", () => {
    expect(flightFilter(null)).toBeNull();
    expect(flightFilter(2)).toEqual(["==", ["get", "f"], 2]);
    expect(trackPaint(null, 1)).toEqual({ color: "#1884B4", opacity: 0.45, width: 1.2 });
    const many = trackPaint(null, 7);
    expect(many.opacity).toBe(0.8);
    expect(hex(evaluate(many.color, { f: 6 }))).toBe("#1884B4");
    expect(hex(evaluate(many.color, { f: 1 }))).toBe("#7B4FB8");
  });
});

describe("geometry", () => {
  it("circlePolygon closes its ring and spans the radius", () => {
    const ring = circlePolygon(60, 30, 111195, 4);
    expect(ring).toHaveLength(5);
    expect(ring[0]![0]).toBeCloseTo(32, 9);
    expect(ring[1]![1]).toBeCloseTo(61, 9);
    expect(ring[4]![0]).toBeCloseTo(ring[0]![0], 9);
  });

  it("viewBounds: all flights, one flight, an empty or missing flight", () => {
    const p = (lon: number, lat: number) => ({ lon, lat });
    const a = { bounds: [0, 0, 10, 10], flights: [{ points: [p(1, 2), p(3, 1)] }, { points: [] }] } as never;
    expect(viewBounds(a, null)).toEqual([0, 0, 10, 10]);
    expect(viewBounds(a, 0)).toEqual([1, 1, 3, 2]);
    expect(viewBounds(a, 1)).toEqual([0, 0, 10, 10]);
    expect(viewBounds(a, 5)).toEqual([0, 0, 10, 10]);
    expect(viewBounds({ bounds: null, flights: [] } as never, null)).toBeNull();
  });

  it("thinLine keeps what can be seen of a flight line", () => {
    const m = 1 / 111195; // a metre of latitude in degrees
    // Northward, a metre a vertex, f(i) metres east.
    const line = (f: (i: number) => number, n = 10) => Array.from({ length: n }, (_, i) => [f(i) * m, i * m]);
    expect(thinLine(line(() => 0, 100)).length).toBe(3); // straight: its ends and a cut after 64 vertices
    expect(thinLine(line((i) => (i % 2) * 0.01))).toHaveLength(2); // centimetre wobble
    expect(thinLine(line((i) => (i % 2) * 0.2))).toHaveLength(10); // a zigzag of 20 cm
    const back = [
      [0, 0],
      [0, 5 * m],
      [0, 10 * m],
      [0, 5 * m],
    ];
    expect(thinLine(back)).toEqual([
      [0, 0],
      [0, 10 * m],
      [0, 5 * m],
    ]); // a turn back stays
    expect(thinLine([[1, 2]])).toEqual([[1, 2]]);
  });

  it("heat pick: under 20 px only, ties to the higher value, then the earlier", () => {
    const pt = (x: number, v: number, q = "ok") => ({ lon: x, lat: 0, v, q });
    const a = { flights: [{ points: [pt(10, 5), pt(-10, 9), pt(0, 99, "weak_signal")] }, { points: [pt(10, 9)] }] } as never;
    const project = (lon: number) => ({ x: lon, y: 0 });
    expect(heatPick(a, null, project, 0, 0)).toEqual({ flight: 0, index: 1 });
    expect(heatPick(a, 0, project, 0, 0)).toEqual({ flight: 0, index: 1 });
    expect(heatPick(a, null, project, 30, 0)).toBeNull(); // exactly 20 px from the nearest
    expect(heatPick(a, 1, project, 5, 0)).toEqual({ flight: 1, index: 0 });
  });
});
