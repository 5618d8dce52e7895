// Every command of the program with its arguments and its answer: the one list of the
// commands on this side of the bridge (a test of the core compares its keys with the
// program's command table both ways). The records are the generated wire types.
import type {
  CsvMapping,
  CsvPreview,
  DeviceProfile,
  EulaState,
  ExportAnswer,
  ImportAnswer,
  ImportRequest,
  LegalNotices,
  LogSample,
  MapsState,
  ObjectEntry,
  Preferences,
  ReportDocument,
  ReportFormat,
  ReportOptions,
  SiteObject,
  Survey,
  SurveyAnalysis,
  SurveyEdit,
  Track,
  TrackImport,
  TrackOptions,
} from "../lib/wire";

type None = Record<string, never>;
interface SurveyKey {
  objectId: string;
  surveyId: string;
}

export interface Commands {
  prefs_get: { args: None; answer: Preferences };
  prefs_save: { args: { prefs: Preferences }; answer: null };
  profiles_list: { args: None; answer: DeviceProfile[] };
  store_location: { args: None; answer: string };
  objects_list: { args: None; answer: ObjectEntry[] };
  object_create: { args: { name: string }; answer: SiteObject };
  object_save: { args: { object: SiteObject }; answer: null };
  object_delete: { args: { id: string }; answer: null };
  survey_create: { args: { objectId: string; date: string; title: string }; answer: Survey };
  survey_get: { args: SurveyKey; answer: Survey };
  survey_update: { args: SurveyKey & { edit: SurveyEdit }; answer: Survey };
  survey_delete: { args: SurveyKey; answer: null };
  survey_remove_flight: { args: SurveyKey & { stored: string }; answer: Survey };
  survey_import: { args: { request: ImportRequest }; answer: ImportAnswer };
  survey_analyze: { args: SurveyKey; answer: SurveyAnalysis };
  csv_preview: { args: { path: string }; answer: CsvPreview };
  csv_try_mapping: { args: { path: string; mapping: CsvMapping; utcOffsetMinutes: number }; answer: LogSample };
  tracks_list: { args: { objectId: string }; answer: Track[] };
  track_import: { args: { objectId: string; path: string; options: TrackOptions }; answer: TrackImport };
  track_delete: { args: { objectId: string; trackId: string }; answer: null };
  report_preview: { args: SurveyKey & { options: ReportOptions; withMap: boolean }; answer: ReportDocument };
  report_export: {
    args: SurveyKey & { options: ReportOptions; mapJpegB64?: string | null; format: ReportFormat; path: string };
    answer: ExportAnswer;
  };
  legal_notices: { args: None; answer: LegalNotices };
  eula_state: { args: None; answer: EulaState };
  eula_accept: { args: None; answer: null };
  maps_state: { args: None; answer: MapsState };
  maps_refresh_catalog: { args: None; answer: MapsState };
  maps_download: { args: { id: string }; answer: MapsState };
  maps_cancel: { args: { id: string }; answer: null };
  maps_import: { args: { paths: string[] }; answer: MapsState };
  maps_remove: { args: { id: string }; answer: MapsState };
}

export type Command = keyof Commands;
export type Args<K extends Command> = Commands[K]["args"];
export type AnswerOf<K extends Command> = Commands[K]["answer"];
