import { formatDate, pluralRu } from "../../lib/format";
import type { ObjectEntry } from "../../lib/types";

export const SEARCH_FROM = 4;

export function matchesSearch(entry: ObjectEntry, search: string): boolean {
  const q = search.trim().toLowerCase();
  if (q === "") return true;
  const o = entry.object;
  return `${o.name} ${o.location} ${o.owner}`.toLowerCase().includes(q);
}

export function siteSubtitle(entry: ObjectEntry): string {
  const parts = [entry.object.location, entry.object.owner].filter((p) => p !== "");
  return parts.length ? parts.join(" · ") : "Местоположение не указано";
}

export function deleteSiteQuestion(entry: ObjectEntry): string {
  const n = entry.surveys.length;
  const name = entry.object.name;
  if (n === 0) return `Удалить объект «${name}»?`;
  const word = pluralRu(n, "обследование", "обследования", "обследований");
  return `Удалить объект «${name}» и ${n} ${word} вместе с загруженными файлами и снимками? Это не отменить.`;
}

export function deleteSurveyQuestion(date: string): string {
  return `Удалить обследование ${formatDate(date)} вместе с загруженными файлами и снимками? Это не отменить.`;
}
