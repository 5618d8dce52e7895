import type { FileFilter } from "../../bridge/shell";
import { pluralRu } from "../../lib/format";
import type { FlightSummary, ImportProgress, ImportReport } from "../../lib/types";

const kinds = ["csv", "txt", "jpg", "jpeg"];
export const IMPORT_FILTERS: FileFilter[] = [
  { name: "Записи прибора и снимки", extensions: [...kinds, ...kinds.map((k) => k.toUpperCase())] },
];

export function validShare(s: Pick<FlightSummary, "valid" | "records">): number {
  return s.records === 0 ? 0 : Math.round((s.valid / s.records) * 100);
}

export function progressPercent(p: ImportProgress): number {
  return p.total === 0 ? 0 : (p.done / p.total) * 100;
}

export function importedLine(r: ImportReport): string {
  const f = r.flights.length;
  const p = r.photos_added;
  return `Загружено: ${f} ${pluralRu(f, "полёт", "полёта", "полётов")}, ${p} ${pluralRu(p, "снимок", "снимка", "снимков")}.`;
}

// The lead of the list of logs the survey held already (the card was imported before).
export function alreadyLoadedLead(n: number): string {
  const rest = pluralRu(
    n,
    "запись уже была в обследовании — повторно не добавлена",
    "записи уже были в обследовании — повторно не добавлены",
    "записей уже были в обследовании — повторно не добавлены",
  );
  return `${n} ${rest}:`;
}

export function removeFlightQuestion(stored: string): string {
  return `Убрать полёт «${stored}» из обследования? Копия файла удалится, исходник на карте памяти не трогается.`;
}

// A progress payload as the core sends it; anything else is not shown.
export function asProgress(p: unknown): ImportProgress | null {
  if (!p || typeof p !== "object") return null;
  const o = p as Record<string, unknown>;
  if (typeof o.done !== "number" || typeof o.total !== "number" || typeof o.current !== "string") return null;
  return { done: o.done, total: o.total, current: o.current };
}

// The report of an import followed by a second one that continues it (the logs that waited for
// a mapping, tried again once it was saved): what each loaded, and what still waits.
export function joinReports(first: ImportReport, then: ImportReport): ImportReport {
  const seen = new Set(then.unknown);
  return {
    flights: [...first.flights, ...then.flights],
    failed: [...first.failed, ...then.failed],
    unknown: [...then.unknown, ...first.unknown.filter((p) => !seen.has(p) && (seen.add(p), true))],
    photos_added: first.photos_added + then.photos_added,
    photos_outside: first.photos_outside + then.photos_outside,
    photos_duplicate: first.photos_duplicate + then.photos_duplicate,
    warnings: [...first.warnings, ...then.warnings],
    already_loaded: [...first.already_loaded, ...then.already_loaded],
  };
}
