// Fixtures of the map tests: a two-flight analysis with nadir and slant hotspots, a beam ring,
// a spike, a photo and a route; and vector tiles in the basemap's schema cut from a few shapes.
import { GeoJSONVT } from "@maplibre/geojson-vt";
import { fromGeojsonVt } from "@maplibre/vt-pbf";
import type { SurveyAnalysis } from "../../src/lib/types";

export const LAT = 55.75;
export const LON = 37.6;

type Pt = { seq: number; t: number; lat: number; lon: number; v: number; q: string; [k: string]: unknown };

function readings(flight: number, n: number, dLon: number, peakAt: number, peak: number): Pt[] {
  const out: Pt[] = [];
  for (let i = 0; i < n; i++) {
    const dist = Math.abs(i - peakAt);
    const v = dist < 4 ? peak / (1 + dist) : 20 + ((i * 7) % 30);
    const p: Pt = {
      seq: i + 1,
      t: Date.UTC(2024, 2, 7, 7 + flight, 2, 0) + i * 1000,
      lat: LAT + (i - n / 2) * 0.00003,
      lon: LON + dLon,
      h: 30,
      v,
      s: 800,
      r: 30,
      q: i % 17 === 5 ? "weak_signal" : "ok",
      sc: true,
    };
    if (flight === 1 && i === 10) p.o = 32.5;
    out.push(p);
  }
  return out;
}

export function mapAnalysis(n = 60): SurveyAnalysis {
  const f0 = readings(0, n, 0, 20, 2400);
  const f1 = readings(1, n, 0.0006, 40, 600);
  const flights = [f0, f1].map((points, k) => ({
    stored: `flight-${k + 1}.csv`,
    summary: {
      file_name: `flight-${k + 1}.csv`,
      started: new Date(points[0]!.t as number).toISOString(),
      ended: new Date(points.at(-1)!.t as number).toISOString(),
      records: points.length,
      valid: points.filter((p) => p.q === "ok").length,
      max_ppm_m: points.reduce((m, p) => Math.max(m, p.v), 0),
      track_m: 200,
    },
    warnings: [],
    points,
  }));
  const at = (f: Pt[], i: number) => f[i]!;
  const hotspot = (number: number, flight: number, p: Pt, located: "nadir" | "beams", uncertainty: number | null) => ({
    number,
    lat: p.lat,
    lon: p.lon,
    peak_ppm_m: p.v,
    peak_time: new Date(p.t as number).toISOString(),
    peak_flight: flight,
    peak_seq: p.seq,
    mean_ppm_m: (p.v as number) / 2,
    points: 5,
    first_time: new Date(p.t as number).toISOString(),
    last_time: new Date(p.t as number).toISOString(),
    extent_m: 8,
    uncertainty_m: uncertainty,
    level: (p.v as number) >= 1000 ? "high" : "elevated",
    track_distance_m: 12,
    located,
    slant_points: located === "beams" ? 3 : 0,
    views: located === "beams" ? 3 : 0,
  });
  const ring = at(f1, 10);
  const all = [...f0, ...f1];
  return {
    flights,
    search: {
      hotspots: [hotspot(1, 0, at(f0, 20), "nadir", 1.5), hotspot(2, 1, at(f1, 40), "beams", 6)],
      spikes: [
        { flight: 0, seq: 51, ppm_m: 900, lat: at(f0, 50).lat, lon: at(f0, 50).lon, time: new Date(at(f0, 50).t as number).toISOString() },
      ],
      rings: [
        {
          flight: 1,
          seq: ring.seq,
          time: new Date(ring.t as number).toISOString(),
          lat: ring.lat,
          lon: ring.lon,
          radius_m: 32.5,
          peak_ppm_m: 350,
          points: 2,
          level: "elevated",
        },
      ],
    },
    photos: [
      {
        file_name: "DJI_0001.JPG",
        path: "/p/DJI_0001.JPG",
        time: new Date(at(f0, 30).t as number).toISOString(),
        flight: 0,
        seq: 31,
        lat: at(f0, 30).lat,
        lon: at(f0, 30).lon - 0.0002,
      },
    ],
    photos_unplaced: 0,
    tracks: [
      {
        id: "t1",
        name: "Газопровод",
        source: "gazoprovod.kml",
        lines: [
          [
            [LON - 0.0008, LAT - 0.001],
            [LON + 0.0012, LAT + 0.001],
          ],
        ],
        points: [],
      },
    ],
    bounds: [
      all.reduce((m, p) => Math.min(m, p.lon), Infinity),
      all.reduce((m, p) => Math.min(m, p.lat), Infinity),
      all.reduce((m, p) => Math.max(m, p.lon), -Infinity),
      all.reduce((m, p) => Math.max(m, p.lat), -Infinity),
    ],
  } as unknown as SurveyAnalysis;
}

export const box = (w: number, s: number, e: number, n: number) => ({
  type: "Polygon",
  coordinates: [
    [
      [w, s],
      [e, s],
      [e, n],
      [w, n],
      [w, s],
    ],
  ],
});
export const feature = (geometry: unknown, properties: Record<string, unknown>) => ({ type: "Feature", geometry, properties });

// Each layer of the basemap's schema that the fixture fills, as GeoJSON.
const LAYERS: Record<string, unknown[]> = {
  earth: [feature(box(-179, -80, 179, 80), { kind: "earth" })],
  water: [feature(box(LON + 0.01, LAT - 0.02, LON + 0.05, LAT + 0.02), { kind: "lake" }), feature(box(20, 58, 30, 62), { kind: "lake" })],
  roads: [
    feature(
      {
        type: "LineString",
        coordinates: [
          [LON - 0.05, LAT - 0.003],
          [LON + 0.05, LAT - 0.003],
        ],
      },
      {
        kind: "major_road",
        name: "Тверская улица",
        "name:ru": "Тверская улица",
        script: "Cyrillic",
        min_zoom: 6,
      },
    ),
  ],
  places: [
    feature(
      { type: "Point", coordinates: [LON, LAT + 0.01] },
      {
        kind: "locality",
        name: "Москва",
        "name:ru": "Москва",
        script: "Cyrillic",
        min_zoom: 2,
        population_rank: 15,
        capital: "yes",
      },
    ),
    feature(
      { type: "Point", coordinates: [30.3, 59.94] },
      {
        kind: "locality",
        name: "Санкт-Петербург",
        "name:ru": "Санкт-Петербург",
        script: "Cyrillic",
        min_zoom: 2,
        population_rank: 14,
      },
    ),
  ],
};

// Tiles of GeoJSON layers: one MVT tile, or null where no layer has anything there.
export function layerTiles(layers: Record<string, unknown[]>, indexMaxZoom: number) {
  const indexes = Object.entries(layers).map(
    ([name, features]) =>
      [
        name,
        new GeoJSONVT({ type: "FeatureCollection", features } as never, { maxZoom: 14, indexMaxZoom, tolerance: 1, extent: 4096 }),
      ] as const,
  );
  return (z: number, x: number, y: number): Uint8Array | null => {
    const tiles: Record<string, unknown> = {};
    for (const [name, index] of indexes) {
      const t = (index as unknown as { getTile(z: number, x: number, y: number): unknown }).getTile(z, x, y);
      if (t) tiles[name] = t;
    }
    return Object.keys(tiles).length ? fromGeojsonVt(tiles as never, { version: 2, extent: 4096 }) : null;
  };
}

// One MVT tile of the fixture, or null where it has nothing.
export const fixtureTile = layerTiles(LAYERS, 5);

// One flight eastward along LAT at 5 m/s over 600 m, sampled `hz` times a second: a background
// of 10-25 ppm·m, a leak of 2 400 ppm·m at 200 m and a weaker one of 500 ppm·m at 420 m, each
// about 3 m wide. No hotspot is listed, so nothing is drawn over the heat map.
export const TRACK_M = 600;
export const LEAKS_M = [200, 420] as const;
const METRES_PER_DEGREE = 111195;
export const trackLon = (x: number) => LON + x / (METRES_PER_DEGREE * Math.cos((LAT * Math.PI) / 180));

export function concentrationAt(x: number): number {
  const bump = (at: number, peak: number) => peak * Math.exp(-((x - at) ** 2) / (2 * 3 ** 2));
  return 17.5 + 7.5 * Math.sin(x / 7) + bump(LEAKS_M[0], 2400) + bump(LEAKS_M[1], 500);
}

export function sampledFlight(hz: number): SurveyAnalysis {
  const n = Math.round((TRACK_M / 5) * hz) + 1;
  const t0 = Date.UTC(2024, 2, 7, 7, 0, 0);
  const points = Array.from({ length: n }, (_, i) => {
    const x = (i * 5) / hz;
    return {
      seq: i + 1,
      t: t0 + Math.round((i * 1000) / hz),
      lat: LAT,
      lon: trackLon(x),
      h: 30,
      v: concentrationAt(x),
      s: 800,
      r: 30,
      q: "ok",
      sc: true,
    };
  });
  const summary = {
    file_name: `flight-${hz}hz.csv`,
    started: new Date(t0).toISOString(),
    ended: new Date(points.at(-1)!.t).toISOString(),
    records: n,
    valid: n,
    weak_signal: 0,
    no_reflection: 0,
    too_far: 0,
    poor_fix: 0,
    on_ground: 0,
    max_ppm_m: Math.max(...points.map((p) => p.v)),
    track_m: TRACK_M,
  };
  return {
    flights: [{ stored: summary.file_name, summary, warnings: [], points }],
    search: { hotspots: [], spikes: [], rings: [] },
    photos: [],
    photos_unplaced: 0,
    tracks: [],
    bounds: [LON, LAT, trackLon(TRACK_M), LAT],
  } as unknown as SurveyAnalysis;
}
