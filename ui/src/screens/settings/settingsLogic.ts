import { SettingLabels } from "../../lib/settingLabels";
import type { AnalysisSettings } from "../../lib/types";

// The offsets that the rest of the program accepts: less than a day either way.
export const MAX_OFFSET_MINUTES = 1439;

// Minutes for typed hours (halves upward), or null when out of range.
export function displayOffsetFromHours(hours: number | null): number | null {
  const m = Math.round((hours ?? 0) * 60);
  return Math.abs(m) <= MAX_OFFSET_MINUTES ? m : null;
}

export function clockLabel(offsetMinutes: number): string {
  return `часы UTC${offsetMinutes >= 0 ? "+" : ""}${offsetMinutes / 60}`;
}

export function removeProfileQuestion(name: string): string {
  return `Удалить прибор «${name}»? Уже загруженные полёты останутся читаемыми.`;
}

export type SettingsField = "elevated" | "high" | "min_satellites" | "join_distance_m" | "min_points" | "spike_ratio";

const POSITIVE = "Нужно число больше нуля.";
const ZERO_OR_MORE = "Нужно 0 или больше.";

// What keeps analysis settings from being applied, by field: levels that do not rise, and the
// thresholds whose zero or negative value means nothing. Zero is a setting of its own where
// the form says so ("0 — не искать выбросы"), an empty quality threshold switches its test off.
export function settingsProblems(s: AnalysisSettings): Partial<Record<SettingsField, string>> {
  const out: Partial<Record<SettingsField, string>> = {};
  const { elevated, high } = s.levels;
  if (!(elevated > 0)) out.elevated = POSITIVE;
  if (!(high > 0)) out.high = POSITIVE;
  else if (elevated > 0 && !(elevated < high)) out.high = `Нужно больше, чем «${SettingLabels.elevated}».`;
  if (s.quality.min_satellites !== null && !(s.quality.min_satellites >= 0)) out.min_satellites = ZERO_OR_MORE;
  if (!(s.hotspots.join_distance_m > 0)) out.join_distance_m = POSITIVE;
  if (!(s.hotspots.min_points >= 1)) out.min_points = "Нужно не меньше 1.";
  if (!(s.hotspots.spike_ratio >= 0)) out.spike_ratio = ZERO_OR_MORE;
  return out;
}

export const settingsRefused = (s: AnalysisSettings) => Object.keys(settingsProblems(s)).length > 0;

export const REFUSED_NOTE = "Исправьте отмеченные поля.";
export const REFUSED_DEFAULTS_NOTE = "Исправьте пороги на вкладке «Пороги по умолчанию».";
