// The analysis screen's own state: which flight the map and the chart show, the hotspot stepped
// to, the photo chosen for the selected reading, the open viewer and dialog, the map's mode and
// switches. It starts anew each time the screen is shown; the selected reading itself lives in
// the app store, which keeps it while the user looks at the report.
import { createContext, useContext } from "react";
import { createStore, useStore, type StoreApi } from "zustand";

import type { MapApiRef } from "../../lib/mapApi";
import type { Selection, BeamRing, SurveyAnalysis, PlacedPhoto } from "../../lib/types";
import type { MapMode } from "../../map/MapView";
import { useAppStore, type AppStore } from "../../store/appStore";
import { pointBySeq, shownHotspots } from "./shown";

export type Tab = "hotspots" | "point";

export interface ScreenState {
  // The flight on the map, null for all of them.
  flight: number | null;
  // The flight in the chart and the photo strip.
  chartFlight: number;
  // The number of the hotspot being stepped through.
  current: number | null;
  // The file name of a photo the user chose for the reading.
  pinned: string | null;
  // The file name of the photo open in the viewer.
  viewer: string | null;
  tab: Tab;
  mode: MapMode;
  showInvalid: boolean;
  showPhotos: boolean;
  settingsOpen: boolean;
  // The survey whose analysis the screen has shown, to tell a new one.
  openedSurvey: string | null;
}

export interface ScreenActions {
  pick(s: Selection): void;
  goHotspot(n: number): void;
  goRing(r: BeamRing): void;
  goPhoto(ph: PlacedPhoto, move: boolean): void;
  chooseMapFlight(f: number | null): void;
  chooseChartFlight(f: number): void;
  setTab(tab: Tab): void;
  setMode(mode: MapMode): void;
  setShowInvalid(on: boolean): void;
  setShowPhotos(on: boolean): void;
  setViewer(name: string | null): void;
  setSettingsOpen(open: boolean): void;
  // Follows the app store from now on, for a new survey's analysis; returns the unsubscription.
  watchSurvey(): () => void;
}

export type AnalysisScreen = ScreenState & ScreenActions;
export type AnalysisStore = StoreApi<AnalysisScreen>;

type Watched = Pick<ScreenState, "flight" | "chartFlight" | "tab"> & { selected: Selection | null };

// The rules by which the chart and the side panel follow the rest, applied after a change from
// `before` to `next` as often as they change what they watch: a selection on another flight
// than the chart's, made or met by a change of the chart flight, takes the chart there; a flight
// chosen on the map takes the chart there (it wins over the first rule in the same change); a
// new selection shows the point tab.
export function follow(before: Watched, next: Watched): Pick<ScreenState, "chartFlight" | "tab"> {
  const tab = next.selected !== before.selected && next.selected !== null ? "point" : next.tab;
  let chart = next.chartFlight;
  let selectionMoved = next.selected !== before.selected;
  let chartMoved = next.chartFlight !== before.chartFlight;
  let flightMoved = next.flight !== before.flight;
  for (;;) {
    let to = chart;
    if ((selectionMoved || chartMoved) && next.selected && next.selected.flight !== chart) to = next.selected.flight;
    if (flightMoved && next.flight !== null) to = next.flight;
    if (to === chart) return { chartFlight: chart, tab };
    chart = to;
    [selectionMoved, chartMoved, flightMoved] = [false, true, false];
  }
}

// A new survey's analysis: several flights open on the first one, a single one on all. The
// choice is made as the analysis arrives, before the map is made, so that the map is made
// framing that flight rather than flying to it once it is there.
function opened(app: Pick<AppStore, "survey" | "analysis">, state: ScreenState): Partial<ScreenState> | null {
  if (!app.analysis || !app.survey || state.openedSurvey === app.survey.id) return null;
  return {
    openedSurvey: app.survey.id,
    flight: app.analysis.flights.length > 1 ? 0 : null,
    current: null,
    pinned: null,
  };
}

export function createAnalysisStore(mapApi: MapApiRef): AnalysisStore {
  return createStore<AnalysisScreen>()((set, get) => {
    const app = () => useAppStore.getState();
    const analysis = (): SurveyAnalysis | null => app().analysis;
    // One change of the screen's state, with the selection when it changes too, and what
    // follows from them.
    const change = (patch: Partial<ScreenState>, selection?: Selection | null) => {
      const before = { ...get(), selected: app().selected };
      if (selection !== undefined) app().select(selection);
      const next = { ...before, ...patch, selected: selection !== undefined ? selection : before.selected };
      set({ ...patch, ...follow(before, next) });
    };
    const start: ScreenState = {
      flight: null,
      chartFlight: app().selected?.flight ?? 0,
      current: null,
      pinned: null,
      viewer: null,
      tab: app().selected ? "point" : "hotspots",
      mode: "points",
      showInvalid: false,
      showPhotos: false,
      settingsOpen: false,
      openedSurvey: null,
    };
    const first = opened(app(), start);
    const selected = app().selected;
    const initial = first ? { ...start, ...first, ...follow({ ...start, selected }, { ...start, ...first, selected }) } : start;

    return {
      ...initial,

      pick: (s) => change({ current: null, pinned: null, tab: "point" }, s),

      goHotspot(n) {
        const a = analysis();
        const h = a ? shownHotspots(a, get().flight).find((x) => x.number === n) : undefined;
        if (!a || !h) return;
        // A reading that is not found leaves the selection as it is.
        const s = pointBySeq(a, h.peak_flight, h.peak_seq) ?? undefined;
        mapApi.current?.flyTo(h.lat, h.lon, 18);
        change({ current: n, pinned: null, tab: "point" }, s);
      },

      goRing(r) {
        const a = analysis();
        if (!a) return;
        const s = pointBySeq(a, r.flight, r.seq) ?? undefined;
        mapApi.current?.flyTo(r.lat, r.lon, 16);
        change({ current: null, pinned: null, tab: "point" }, s);
      },

      goPhoto(ph, move) {
        const a = analysis();
        if (!a) return;
        const s = pointBySeq(a, ph.flight, ph.seq) ?? undefined;
        if (move) mapApi.current?.flyTo(ph.lat, ph.lon, 18);
        change({ pinned: ph.file_name, tab: "point" }, s);
      },

      chooseMapFlight(f) {
        const s = app().selected;
        change({ flight: f, current: null }, f !== null && s && s.flight !== f ? null : undefined);
      },

      chooseChartFlight(f) {
        change(get().flight !== null ? { chartFlight: f, flight: f } : { chartFlight: f });
      },

      setTab: (tab) => set({ tab }),
      setMode: (mode) => set({ mode }),
      setShowInvalid: (showInvalid) => set({ showInvalid }),
      setShowPhotos: (showPhotos) => set({ showPhotos }),
      setViewer: (viewer) => set({ viewer }),
      setSettingsOpen: (settingsOpen) => set({ settingsOpen }),

      watchSurvey() {
        const check = () => {
          const o = opened(app(), get());
          if (o) change(o);
        };
        check();
        return useAppStore.subscribe(check);
      },
    };
  });
}

export const AnalysisStoreContext = createContext<AnalysisStore | null>(null);

// The screen's state, or the part of it a component reads.
export function useAnalysis<T>(pick: (s: AnalysisScreen) => T): T {
  const store = useContext(AnalysisStoreContext);
  if (!store) throw new Error("useAnalysis outside the analysis screen");
  return useStore(store, pick);
}
