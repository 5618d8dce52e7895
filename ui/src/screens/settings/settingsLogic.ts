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
