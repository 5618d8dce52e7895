// What the analysis screen shows of the analysis for the flight chosen on the map, and the
// photos that go with the selected reading. Worked out on every render from the analysis and
// the screen's state; only the photos' grouping by flight is kept, once per analysis.
import { LevelColors } from "../../lib/format";
import type { Selection, SurveyAnalysis, Hotspot, PlacedPhoto } from "../../lib/types";
import { mainRejection, rejectionNote } from "../../lib/validity";
import { nearPhoto, photoNeighbours, photosByFlight } from "./navigation";

const onFlight = <T extends { f: number }>(list: T[], flight: number | null) =>
  flight === null ? list : list.filter((x) => x.f === flight);

// The hotspots of the map's flight (all with none chosen), in the analysis' order.
export function shownHotspots(a: SurveyAnalysis, flight: number | null) {
  return onFlight(
    a.search.hotspots.map((h) => ({ ...h, f: h.peak_flight })),
    flight,
  );
}

export function shownSpikes(a: SurveyAnalysis, flight: number | null) {
  return onFlight(
    a.search.spikes.map((s) => ({ ...s, f: s.flight })),
    flight,
  );
}

export function shownRings(a: SurveyAnalysis, flight: number | null) {
  return onFlight(
    a.search.rings.map((r) => ({ ...r, f: r.flight })),
    flight,
  );
}

// The totals of the flights on the map, and for each of them with under half its readings
// valid what rejected them.
export function flightTotals(a: SurveyAnalysis, flight: number | null) {
  const mapFlights = flight === null ? a.flights : a.flights.slice(flight, flight + 1);
  const records = mapFlights.reduce((n, f) => n + f.summary.records, 0);
  const valid = mapFlights.reduce((n, f) => n + f.summary.valid, 0);
  const share = records > 0 ? Math.round((valid / records) * 100) : 0;
  const rejections = mapFlights.flatMap((f, i) => {
    const r = mainRejection(f.summary);
    const k = (flight ?? 0) + i + 1;
    return r ? [a.flights.length > 1 ? `Полёт ${k}: ${rejectionNote(r)}` : rejectionNote(r)] : [];
  });
  return { records, valid, share, rejections };
}

// The colour of the hotspot count: high as soon as one is high, elevated with any at all.
export function hotspotTone(hotspots: readonly Hotspot[]): string | undefined {
  if (hotspots.some((h) => h.level === "high")) return LevelColors.high;
  return hotspots.length > 0 ? LevelColors.elevated : undefined;
}

// The reading of a flight with that record number.
export function pointBySeq(a: SurveyAnalysis, flight: number, seq: number): Selection | null {
  const i = a.flights[flight]?.points.findIndex((p) => p.seq === seq) ?? -1;
  return i >= 0 ? { flight, index: i } : null;
}

// The selected reading, its flight's photos in time order, the photo shown with it, that
// photo's place among them, and the photos the arrows lead to.
export function pointPhotos(a: SurveyAnalysis, selected: Selection | null, pinned: string | null) {
  const point = selected ? a.flights[selected.flight]?.points[selected.index] : undefined;
  const flightPhotos = point && selected ? (photosByFlight(a.photos).get(selected.flight) ?? []) : [];
  const photo = nearPhoto(flightPhotos, pinned, point ? point.t : null);
  const { prev, next } = photoNeighbours(flightPhotos, photo, point ? point.t : null);
  return { point, flightPhotos, photo, place: photo ? flightPhotos.indexOf(photo) : -1, prev, next };
}

// The photos the viewer pages through: all of them with every flight on the map, else the
// map flight's in time order.
export function viewerPhotos(a: SurveyAnalysis, flight: number | null): readonly PlacedPhoto[] {
  return flight === null ? a.photos : (photosByFlight(a.photos).get(flight) ?? []);
}

// The photos of the chart's flight, for the strip under it.
export function stripPhotos(a: SurveyAnalysis, chartFlight: number): readonly PlacedPhoto[] {
  return photosByFlight(a.photos).get(Math.min(chartFlight, a.flights.length - 1)) ?? [];
}
