import type { CsvMapping, CsvPreview, DeviceProfile } from "../../lib/types";

export type ColumnKey = "time" | "lat" | "lon" | "value" | "height" | "signal" | "range" | "satellites" | "scanning";

export const CsvMappingFields: { key: ColumnKey; label: string; required: boolean }[] = [
  { key: "time", label: "Время", required: true },
  { key: "lat", label: "Широта", required: true },
  { key: "lon", label: "Долгота", required: true },
  { key: "value", label: "Концентрация", required: true },
  { key: "height", label: "Высота", required: false },
  { key: "signal", label: "Сила сигнала", required: false },
  { key: "range", label: "Дальность", required: false },
  { key: "satellites", label: "Спутники", required: false },
  { key: "scanning", label: "Сканирование", required: false },
];

export const TimeFormatPresets: { pattern: string; example: string }[] = [
  { pattern: "%d.%m.%Y %H:%M:%S", example: "25.06.2026 11:03:16" },
  { pattern: "%Y-%m-%d %H:%M:%S", example: "2026-06-25 11:03:16" },
  { pattern: "%Y-%m-%dT%H:%M:%S", example: "2026-06-25T11:03:16" },
  { pattern: "%y-%m-%d %H:%M:%S", example: "26-06-25 11:03:16" },
  { pattern: "%d/%m/%Y %H:%M:%S", example: "25/06/2026 11:03:16" },
  { pattern: "%m/%d/%Y %H:%M:%S", example: "06/25/2026 11:03:16" },
];

const keywords: [ColumnKey, string[], number | null][] = [
  ["time", ["time", "время", "дата", "date"], 0],
  ["lat", ["lat", "шир"], 1],
  ["lon", ["lon", "lng", "долг"], 2],
  ["value", ["ch4", "ppm", "conc", "метан", "конц", "data", "value"], 3],
  ["height", ["height", "alt", "выс"], null],
  ["signal", ["light", "signal", "сигн", "intens"], null],
  ["range", ["dist", "range", "дальн"], null],
  ["satellites", ["sat", "gps", "спутн"], null],
  ["scanning", ["rot", "scan", "вращ"], null],
];

export type GuessedColumns = {
  time: number;
  lat: number;
  lon: number;
  value: number;
  height: number | null;
  signal: number | null;
  range: number | null;
  satellites: number | null;
  scanning: number | null;
};

export function guessColumns(cells: string[]): GuessedColumns {
  const lowered = cells.map((c) => c.toLowerCase());
  const out: Record<string, number | null> = {};
  for (const [key, words, fallback] of keywords) {
    const i = lowered.findIndex((c) => words.some((w) => c.includes(w)));
    out[key] = i >= 0 ? i : fallback;
  }
  return out as GuessedColumns;
}

export function startMapping(preview: CsvPreview): CsvMapping {
  const g = guessColumns(preview.rows[0] ?? []);
  return {
    delimiter: preview.delimiter,
    skip_rows: 1,
    time: g.time,
    time_format: TimeFormatPresets[0]!.pattern,
    lat: g.lat,
    lon: g.lon,
    value: g.value,
    unit: "PpmM",
    height: g.height,
    signal: g.signal,
    range: g.range,
    satellites: g.satellites,
    scanning: g.scanning,
  };
}

export function previewColumnCount(rows: string[][]): number {
  return rows.reduce((m, r) => Math.max(m, r.length), 0);
}

// "· label" of the first field, in table order, mapped to column i.
export function columnLabel(mapping: CsvMapping, i: number): string | null {
  const f = CsvMappingFields.find((f) => mapping[f.key] === i);
  return f ? f.label : null;
}

export function skipRowsFrom(v: number | null): number {
  return Math.max(0, Math.round(v ?? 0));
}

export function offsetMinutesFromHours(hours: number | null): number {
  return Math.round((hours ?? 0) * 60);
}

export function buildProfile(name: string, mapping: CsvMapping, offsetMinutes: number, now: number): DeviceProfile {
  return {
    id: `csv-${Math.floor(now)}`,
    name: name.trim(),
    format: { kind: "csv", ...mapping },
    utc_offset_minutes: offsetMinutes,
  };
}

// The saved profile that reads logs exactly as `p` would (the same device name, clock and
// column mapping), so that saving one mapping again adds no second copy of it.
export function savedTwin(profiles: DeviceProfile[], p: DeviceProfile): DeviceProfile | undefined {
  if (p.format.kind !== "csv") return undefined;
  const format = p.format;
  const mappingKeys: (keyof CsvMapping)[] = ["delimiter", "skip_rows", "time_format", "unit", ...CsvMappingFields.map((f) => f.key)];
  return profiles.find(
    (q) =>
      q.format.kind === "csv" &&
      q.name === p.name &&
      q.utc_offset_minutes === p.utc_offset_minutes &&
      mappingKeys.every((k) => (q.format as CsvMapping)[k] === format[k]),
  );
}
