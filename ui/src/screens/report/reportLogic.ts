import type { Requisites } from "../../lib/types";

// The options of one certificate, as the core reads them with every preview and export.
export interface ReportOptions {
  number: string;
  date: string | null;
  place: string;
  requisites: Requisites;
  cards: boolean;
  max_cards: number;
}

export interface ReportImage {
  width: number;
  height: number;
  source: string;
}

export type Align = "left" | "center" | "right" | "justify";

export type Block =
  | { kind: "approval"; lines: string[] }
  | { kind: "title"; text: string; subtitle: string | null }
  | { kind: "place_date"; place: string; date: string }
  | { kind: "heading"; text: string }
  | { kind: "paragraph"; text: string; align: Align; bold: boolean }
  | { kind: "note"; text: string }
  | { kind: "fields"; rows: [string, string][] }
  | { kind: "table"; headers: string[]; rows: string[][]; widths: number[] }
  | { kind: "picture"; image: ReportImage; caption: string; width_frac: number }
  | { kind: "picture_pair"; left: [ReportImage, string]; right: [ReportImage, string] | null }
  | { kind: "signatures"; rows: [string, string][] }
  | { kind: "page_break" };

export interface ReportDocument {
  title: string;
  blocks: Block[];
  // Pictures the core left out because their files hold no usable JPEG: "map" for the map
  // snapshot, otherwise photo file names. Absent from documents of older cores.
  left_out?: string[];
}

// The answer of `report_export`: the pictures the written file lacks, as in the document.
export interface ExportAnswer {
  left_out: string[];
}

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

export type ExportFormat = "pdf" | "docx";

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
