// The page's shared formatters: every number, time and date the user sees goes through these.

import type { Level, Levels } from "./types";

// Instant as Unix milliseconds or RFC 3339 text; the answer's UTC fields read as display time.
export function shiftTime(instant: number | string, offsetMinutes: number): Date {
  const ms = typeof instant === "number" ? instant : Date.parse(instant);
  return new Date(ms + offsetMinutes * 60_000);
}

const two = (n: number) => String(n).padStart(2, "0");

export function formatTime(instant: number | string, offsetMinutes: number): string {
  const d = shiftTime(instant, offsetMinutes);
  return `${two(d.getUTCHours())}:${two(d.getUTCMinutes())}:${two(d.getUTCSeconds())}`;
}

export function formatDate(date: string): string {
  return date.split("-").reverse().join(".");
}

export function zoneLabel(offsetMinutes: number): string {
  if (offsetMinutes === 180) return "МСК";
  const sign = offsetMinutes < 0 ? "\u2212" : "+";
  const abs = Math.abs(offsetMinutes);
  const hours = Math.floor(abs / 60);
  const minutes = abs % 60;
  return `UTC${sign}${hours}${minutes ? `:${two(minutes)}` : ""}`;
}

const numberFormats = new Map<number, Intl.NumberFormat>();

export function formatNumber(value: number, decimals = 0): string {
  let f = numberFormats.get(decimals);
  if (!f) {
    // "negative": a value that rounds to zero is never printed as "-0".
    f = new Intl.NumberFormat("ru-RU", {
      minimumFractionDigits: decimals,
      maximumFractionDigits: decimals,
      signDisplay: "negative",
    });
    numberFormats.set(decimals, f);
  }
  return f.format(value);
}

// The formats the analysis screen uses, made ahead of it: the first of them takes tens of
// milliseconds to make.
export function prepareNumberFormats(): void {
  formatNumber(0);
  formatNumber(0, 1);
}

export function formatPpm(value: number | null | undefined): string {
  return value === null || value === undefined ? "—" : `${formatNumber(value, 0)} ppm·m`;
}

export function formatCoord(degrees: number): string {
  return degrees.toFixed(6);
}

export function formatDistance(metres: number): string {
  return metres >= 1000 ? `${formatNumber(metres / 1000, 2)} км` : `${formatNumber(metres, 0)} м`;
}

export function pluralRu(n: number, one: string, few: string, many: string): string {
  const r = Math.abs(n) % 100;
  const d = r % 10;
  if (r > 10 && r < 20) return many;
  if (d > 1 && d < 5) return few;
  if (d === 1) return one;
  return many;
}

export type { Level };

export const LevelColors = {
  background: "#2E9E6A",
  elevated: "#E8A33A",
  high: "#D64545",
  extreme: "#8E1B2B",
  invalid: "#B3CBD0",
  track: "#1884B4",
  pipe: "#6B3FA0",
} as const;

export const LevelLabels: Record<Level, string> = {
  background: "фон",
  elevated: "повышенная",
  high: "высокая",
};

export const QualityReasons = {
  ok: "достоверно",
  no_reflection: "нет отражения луча",
  weak_signal: "слабый отражённый сигнал",
  too_far: "цель дальше рабочей дальности",
  poor_fix: "мало спутников",
  on_ground: "дрон на земле",
} as const;

export function levelOf(value: number, levels: Levels): Level {
  if (value >= levels.high) return "high";
  if (value >= levels.elevated) return "elevated";
  return "background";
}

export function levelColor(value: number, levels: Levels): string {
  if (value >= 5 * levels.high) return LevelColors.extreme;
  return LevelColors[levelOf(value, levels)];
}

// The base name of a path as the user knows it: the part after the last "/" or "\".
export function baseName(path: string): string {
  const i = Math.max(path.lastIndexOf("/"), path.lastIndexOf("\\"));
  return path.slice(i + 1);
}
