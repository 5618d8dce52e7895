// The core's records as they cross the command bridge (snake_case keys, as the core writes them).

export type View = "objects" | "data" | "analysis" | "report";

export interface SiteObject {
  id: string;
  name: string;
  location: string;
  owner: string;
  notes: string;
  created: string;
}

export interface SurveyBrief {
  id: string;
  date: string;
  title: string;
  flights: number;
  photos: number;
}

export interface ObjectEntry {
  object: SiteObject;
  surveys: SurveyBrief[];
}

export interface Levels {
  elevated: number;
  high: number;
}

export interface QualitySettings {
  min_signal: number | null;
  min_satellites: number | null;
  max_range: number | null;
  min_height: number | null;
}

export interface HotspotSettings {
  join_distance_m: number;
  min_points: number;
  spike_ratio: number;
  slant_offset_m: number;
}

export interface AnalysisSettings {
  quality: QualitySettings;
  levels: Levels;
  hotspots: HotspotSettings;
}

export type Unit = "PpmM" | "LelM";

export interface CsvMapping {
  delimiter: string;
  skip_rows: number;
  time: number;
  time_format: string;
  lat: number;
  lon: number;
  value: number;
  unit: Unit;
  height: number | null;
  signal: number | null;
  range: number | null;
  satellites: number | null;
  scanning: number | null;
}

export type Format = { kind: "blv" } | ({ kind: "csv" } & CsvMapping);

export interface DeviceProfile {
  id: string;
  name: string;
  format: Format;
  utc_offset_minutes: number;
}

export interface FlightFile {
  stored: string;
  original: string;
  profile: DeviceProfile;
}

export interface SurveyDetails {
  customer: string;
  basis: string;
  carrier: string;
  device_serial: string;
  conditions: string;
  team: string;
  conclusion: string;
}

export interface Survey {
  id: string;
  object_id: string;
  date: string;
  title: string;
  created: string;
  flights: FlightFile[];
  photos: string[];
  settings: AnalysisSettings;
  details: SurveyDetails;
}

export interface Requisites {
  organization: string;
  department: string;
  address: string;
  contacts: string;
  executor_name: string;
  executor_position: string;
  approver_name: string;
  approver_position: string;
}

export interface Preferences {
  requisites: Requisites;
  display_utc_offset_minutes: number;
  default_settings: AnalysisSettings;
  profiles: DeviceProfile[];
}

export interface FlightSummary {
  file_name: string;
  started: string | null;
  ended: string | null;
  records: number;
  valid: number;
  // The readings of each class that is not valid.
  weak_signal: number;
  no_reflection: number;
  too_far: number;
  poor_fix: number;
  on_ground: number;
  max_ppm_m: number | null;
  track_m: number;
}

export interface FlightView {
  stored: string;
  summary: FlightSummary;
  warnings: string[];
  points: unknown[];
}

// Only the parts this side of the page reads; the analysis screen owns the rest.
export interface SurveyAnalysis {
  flights: FlightView[];
  [key: string]: unknown;
}

export interface Selection {
  flight: number;
  index: number;
}

export interface ImportReport {
  flights: [string, number][];
  failed: [string, string][];
  unknown: string[];
  photos_added: number;
  photos_outside: number;
  photos_duplicate: number;
  warnings: string[];
  already_loaded: string[];
}

export interface ImportResult {
  survey: Survey;
  report: ImportReport;
}

export interface ImportProgress {
  done: number;
  total: number;
  current: string;
}

export interface CsvPreview {
  delimiter: string;
  rows: string[][];
}

export interface Track {
  id: string;
  name: string;
  source: string;
  lines: [number, number][][];
  points: [number, number][];
}

export type DatumName = "sk42" | "sk95" | "gsk2011";

export type CrsChoice =
  | { kind: "auto" }
  | { kind: "wgs84" }
  | { kind: "gauss_kruger"; datum: DatumName; zone: number | null }
  | { kind: "proj"; definition: string };

export interface TrackOptions {
  crs: CrsChoice;
  swap_axes: boolean;
}

export type TrackImport = { kind: "added"; track: Track } | { kind: "need_crs"; message: string };

export interface EulaState {
  accepted: boolean;
  text: string;
}

export interface LegalNotices {
  version: string;
  third_party: string;
  eula: string;
}
