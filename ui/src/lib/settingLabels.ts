// The analysis settings as the page names them: the settings form labels its fields so, and a
// note that sends the user to a setting quotes the same words, so the two cannot drift apart.
export const SettingLabels = {
  elevated: "Повышенная — от",
  high: "Высокая — от",
  min_signal: "Сила сигнала — не меньше",
  max_range: "Дальность — не больше, м",
  min_satellites: "Спутников — не меньше",
  min_height: "Высота дрона — не меньше, м",
  join_distance_m: "Радиус очага, м",
  min_points: "Точек в очаге — не меньше",
  spike_ratio: "Выброс — выше соседей в, раз",
  slant_offset_m: "Наклонный луч — дальше, м",
} as const;

export type SettingKey = keyof typeof SettingLabels;

// The analysis screen's button that opens the survey's settings.
export const SURVEY_SETTINGS_BUTTON = "Пороги и фильтр";
