import type { ReportFormat, ReportOptions, Requisites } from "../../lib/wire";

// The options of one certificate (as the core reads them with every preview and export), the
// previewed document and the export's answer are the generated wire types.
export type { Align, Block, ExportAnswer, ReportDocument, ReportImage, ReportOptions } from "../../lib/wire";

// A fresh visit starts from the preferences; the requisites are this certificate's own copy.
export function startOptions(requisites: Requisites): ReportOptions {
  return { number: "", date: null, place: "", requisites: { ...requisites }, cards: true, max_cards: 10 };
}

// The cards limit: rounded half upward, never below one (an emptied field reads as 0).
export function maxCardsOf(value: number | null): number {
  return Math.max(1, Math.floor((value ?? 0) + 0.5));
}

// The save dialog's suggested name, safe on every file system the program runs on.
export function reportFileName(number: string, surveyDate: string): string {
  return `Акт ${number} ${surveyDate}`
    .replace(/\s+/g, " ")
    .replace(/[\\/:*?"<>|]+/g, "_")
    .trim();
}

export type ExportFormat = ReportFormat;

export const exportDialog: Record<ExportFormat, { title: string; filter: { name: string; extensions: string[] } }> = {
  pdf: { title: "Сохранить акт в PDF", filter: { name: "PDF", extensions: ["pdf"] } },
  docx: { title: "Сохранить акт в Word", filter: { name: "Word", extensions: ["docx"] } },
};

// The sentence naming the pictures left out of the certificate, or null when none was:
// `written` speaks of a file already saved, otherwise of the act being prepared.
export function leftOutText(sources: readonly string[] | undefined, written: boolean): string | null {
  if (!sources || sources.length === 0) return null;
  const names = sources.map((s) => (s === "map" ? "схема (снимок карты)" : s)).join(", ");
  const subject =
    sources.length > 1
      ? `${written ? "не вошли" : "не войдут"} изображения, которые не читаются как JPEG`
      : `${written ? "не вошло" : "не войдёт"} изображение, которое не читается как JPEG`;
  return `В акт ${subject} (файл повреждён или в другом формате): ${names}.`;
}

// Where a picture is loaded from: the map comes from the page's own snapshot, any other
// source is a photo of the open survey.
export function pictureAddress(source: string, mapSnapshot: string | null, photoAddress: (name: string) => string): string {
  if (source === "map") return mapSnapshot ?? "";
  return photoAddress(source);
}
