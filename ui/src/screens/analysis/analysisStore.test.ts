import { beforeEach, describe, expect, it } from "vitest";

import type { MapApi } from "../../lib/mapApi";
import type { Selection, Survey, SurveyAnalysis, Hotspot, Point, PlacedPhoto } from "../../lib/types";
import { useAppStore } from "../../store/appStore";
import { createAnalysisStore, follow } from "./analysisStore";

const T0 = Date.UTC(2024, 2, 7, 7, 0, 0);
const point = (seq: number): Point => ({
  seq,
  t: T0 + seq * 1000,
  lat: 55.75,
  lon: 37.6,
  h: 30,
  v: 50,
  s: 800,
  r: 30,
  q: "ok",
  sc: true,
});
const flight = (k: number) => ({
  stored: `flight-${k + 1}.csv`,
  summary: { file_name: `flight-${k + 1}.csv`, records: 5, valid: 5, started: null, ended: null },
  warnings: [],
  points: [1, 2, 3, 4, 5].map(point),
});
const hotspot = (number: number, f: number, seq: number) =>
  ({ number, lat: 55.75 + number / 1000, lon: 37.6, peak_flight: f, peak_seq: seq, level: "high" }) as Hotspot;
const photo: PlacedPhoto = {
  file_name: "DJI_0001.JPG",
  path: "",
  time: new Date(T0 + 3000).toISOString(),
  flight: 1,
  seq: 3,
  lat: 55.7,
  lon: 37.5,
};

function analysis(flights: number): SurveyAnalysis {
  return {
    flights: Array.from({ length: flights }, (_, k) => flight(k)) as unknown as SurveyAnalysis["flights"],
    search: { hotspots: [hotspot(1, 0, 2), hotspot(2, 1, 4)], spikes: [], rings: [] },
    photos: [photo],
    photos_unplaced: 0,
    tracks: [],
    bounds: null,
  };
}

// The app store as the screen finds it, and a map handle that notes where it was sent.
function open(flights: number | null, selected: Selection | null = null) {
  useAppStore.setState({
    survey: { id: "s1" } as Survey,
    objectId: "o1",
    analysis: flights === null ? null : analysis(flights),
    selected,
  });
  const flown: number[][] = [];
  const api: MapApi = { snapshot: () => null, flyTo: (lat, lon, zoom) => flown.push([lat, lon, zoom ?? 18]) };
  return { store: createAnalysisStore({ current: api }), flown };
}

const screen = (store: ReturnType<typeof open>["store"]) => {
  const { flight, chartFlight, current, pinned, tab } = store.getState();
  return { flight, chartFlight, current, pinned, tab, selected: useAppStore.getState().selected };
};

beforeEach(() => useAppStore.setState({ survey: null, objectId: null, analysis: null, selected: null }));

describe("analysis screen state", () => {
  it("opens a survey of several flights on its first one, a single flight on all of it", () => {
    expect(screen(open(3).store)).toMatchObject({ flight: 0, chartFlight: 0, tab: "hotspots", current: null, pinned: null });
    expect(screen(open(1).store)).toMatchObject({ flight: null, chartFlight: 0 });
  });

  it("shown again with a reading of the second flight selected: the point tab, the chart on that flight, the map on the first", () => {
    expect(screen(open(3, { flight: 1, index: 2 }).store)).toMatchObject({ flight: 0, chartFlight: 1, tab: "point" });
  });

  it("an analysis that arrives while the screen is shown opens on the first flight, and only once", () => {
    const { store } = open(null);
    const stop = store.getState().watchSurvey();
    expect(screen(store).flight).toBeNull();
    useAppStore.setState({ analysis: analysis(2) });
    expect(screen(store).flight).toBe(0);
    store.getState().chooseMapFlight(null);
    useAppStore.setState({ analysis: analysis(2) });
    expect(screen(store).flight).toBeNull();
    stop();
  });

  it("the chart follows the selection: with all flights on the map it snaps back to the selected reading's flight", () => {
    const { store } = open(2);
    const s = store.getState();
    s.chooseMapFlight(null);
    s.pick({ flight: 1, index: 0 });
    expect(screen(store)).toMatchObject({ chartFlight: 1, tab: "point" });
    s.chooseChartFlight(0);
    expect(screen(store)).toMatchObject({ chartFlight: 1, flight: null });
    // A flight chosen on the map clears a selection on another one and takes the chart along.
    s.chooseMapFlight(0);
    expect(screen(store)).toMatchObject({ flight: 0, chartFlight: 0, selected: null, current: null });
    // With a map flight chosen, the chart's choice takes the map along.
    s.chooseChartFlight(1);
    expect(screen(store)).toMatchObject({ flight: 1, chartFlight: 1 });
  });

  it("a hotspot selects its peak reading and flies there; a hotspot of a flight not shown does nothing", () => {
    const { store, flown } = open(2);
    const s = store.getState();
    s.goHotspot(2);
    expect(screen(store)).toMatchObject({ current: null, selected: null });
    s.goHotspot(1);
    expect(screen(store)).toMatchObject({ current: 1, tab: "point", selected: { flight: 0, index: 1 } });
    expect(flown).toEqual([[55.751, 37.6, 18]]);
  });

  it("a photo pins itself and selects its reading, moving the camera only when asked; a picked reading drops the pin", () => {
    const { store, flown } = open(2);
    const s = store.getState();
    s.goHotspot(1);
    s.goPhoto(photo, false);
    expect(screen(store)).toMatchObject({ pinned: "DJI_0001.JPG", current: 1, chartFlight: 1, selected: { flight: 1, index: 2 } });
    expect(flown.length).toBe(1);
    s.goPhoto(photo, true);
    expect(flown.at(-1)).toEqual([55.7, 37.5, 18]);
    s.pick({ flight: 0, index: 4 });
    expect(screen(store)).toMatchObject({ pinned: null, current: null, chartFlight: 0 });
  });

  it("follow: a map flight chosen in the same change as a chart flight wins", () => {
    const sel = { flight: 2, index: 0 };
    const before = { flight: 0, chartFlight: 0, tab: "hotspots" as const, selected: sel };
    expect(follow(before, { ...before, flight: 1, chartFlight: 1 })).toEqual({ chartFlight: 1, tab: "hotspots" });
    expect(follow(before, { ...before, flight: 1 })).toEqual({ chartFlight: 2, tab: "hotspots" });
    expect(follow(before, { ...before, flight: null })).toEqual({ chartFlight: 0, tab: "hotspots" });
  });
});
