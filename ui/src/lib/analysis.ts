// The analysis answer as the map, the chart and the analysis screen read it.
import type { FlightView, Track } from "./types";

export interface MapPoint {
  seq: number;
  t: number;
  lat: number;
  lon: number;
  h: number | null;
  v: number;
  s: number | null;
  r: number | null;
  q: string;
  sc: boolean | null;
  o?: number;
}

export interface Hotspot {
  number: number;
  lat: number;
  lon: number;
  peak_ppm_m: number;
  peak_time: string;
  peak_flight: number;
  peak_seq: number;
  mean_ppm_m: number;
  points: number;
  first_time: string;
  last_time: string;
  extent_m: number;
  uncertainty_m: number | null;
  level: string;
  track_distance_m: number | null;
  located: "nadir" | "beams";
  slant_points: number;
  views: number;
}

export interface Spike {
  flight: number;
  seq: number;
  ppm_m: number;
  lat: number;
  lon: number;
  time: string;
}

export interface BeamRing {
  flight: number;
  seq: number;
  time: string;
  lat: number;
  lon: number;
  radius_m: number;
  peak_ppm_m: number;
  points: number;
  level: string;
}

export interface PlacedPhoto {
  file_name: string;
  path: string;
  time: string;
  flight: number;
  seq: number;
  lat: number;
  lon: number;
}

export interface HotspotSearch {
  hotspots: Hotspot[];
  spikes: Spike[];
  rings?: BeamRing[];
}

export type MapFlight = Omit<FlightView, "points"> & { points: MapPoint[] };

export interface FullAnalysis {
  flights: MapFlight[];
  search: HotspotSearch;
  photos: PlacedPhoto[];
  photos_unplaced: number;
  tracks: Track[];
  bounds: [number, number, number, number] | null;
}

export function asFull(a: unknown): FullAnalysis {
  return a as FullAnalysis;
}
