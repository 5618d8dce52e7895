import type { AnswerReader, FileFilter } from "../../bridge/shell";
import { skimReader } from "../../lib/skim";
import type { CrsChoice, DatumName, Track, TrackOptions } from "../../lib/types";

const lower = ["kml", "kmz", "geojson", "json", "shp", "dxf"];

export const ROUTE_FILTERS: FileFilter[] = [{ name: "Схемы трасс", extensions: [...lower, ...lower.map((e) => e.toUpperCase())] }];

export const AUTO_OPTIONS: TrackOptions = { crs: { kind: "auto" }, swap_axes: false };

export type CrsKind = "gauss_kruger" | "proj" | "wgs84";

export interface CrsForm {
  kind: CrsKind;
  datum: DatumName;
  zone: number | null;
  definition: string;
  swapAxes: boolean;
}

export const initialCrsForm: CrsForm = { kind: "gauss_kruger", datum: "sk42", zone: null, definition: "", swapAxes: false };

export function crsReady(f: CrsForm): boolean {
  return f.kind !== "proj" || f.definition.trim() !== "";
}

export function crsOptions(f: CrsForm): TrackOptions {
  let crs: CrsChoice;
  if (f.kind === "gauss_kruger") crs = { kind: "gauss_kruger", datum: f.datum, zone: f.zone === null ? null : Math.round(f.zone) };
  else if (f.kind === "proj") crs = { kind: "proj", definition: f.definition };
  else crs = { kind: "wgs84" };
  return { crs, swap_axes: f.swapAxes };
}

// What the route strip keeps of a track: never its lines and points, which a route exported
// from a GIS holds by the million.
export type TrackBrief = Pick<Track, "id" | "name" | "source">;
export type TrackImportBrief = { kind: "added"; track: TrackBrief } | { kind: "need_crs"; message: string };

// The answers of `tracks_list` and `track_import`, read without the tracks' lines and points.
const briefs = <T>(): AnswerReader<T> => {
  const r = skimReader<T>({ lines: null, points: null }, 2);
  return { piece: (text) => r.piece(text), end: () => r.end().value };
};
export const trackListReader = (): AnswerReader<TrackBrief[]> => briefs<TrackBrief[]>();
export const trackImportReader = (): AnswerReader<TrackImportBrief> => briefs<TrackImportBrief>();
