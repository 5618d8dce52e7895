import { describe, expect, it, vi } from "vitest";

import { parseNumberText } from "../components/controls";
import type { ObjectEntry } from "../lib/types";
import { asProgress, importedLine, joinReports, progressPercent, validShare } from "./data/dataLogic";
import {
  buildProfile,
  columnLabel,
  guessColumns,
  offsetMinutesFromHours,
  previewColumnCount,
  skipRowsFrom,
  startMapping,
} from "./data/mapping";
import { localToday } from "./objects/localToday";
import { deleteSiteQuestion, matchesSearch, siteSubtitle } from "./objects/objectsLogic";
import { crsOptions, crsReady, initialCrsForm } from "./objects/routeFiles";
import { clockLabel, displayOffsetFromHours } from "./settings/settingsLogic";
import { classifyUpdateError, useUpdateFlow } from "./update/updateFlow";

const entry = (name: string, location = "", owner = "", surveys = 0): ObjectEntry => ({
  object: { id: "o1", name, location, owner, notes: "", created: "" },
  surveys: Array.from({ length: surveys }, (_, i) => ({ id: `s${i}`, date: "2024-03-07", title: "", flights: 0, photos: 0 })),
});

describe("number fields", () => {
  it.each([
    ["1,5", false, 1.5],
    ["-3", false, -3],
    ["", false, 0],
    ["", true, null],
    ["  ", true, null],
    ["1,5,5", false, undefined],
    ["abc", false, undefined],
    ["-", false, undefined],
    ["1e400", false, undefined],
    ["7,6", true, 7.6],
  ])("%j (empty allowed: %s) reads as %s", (text, allowEmpty, want) => {
    expect(parseNumberText(text, allowEmpty)).toBe(want);
  });
});

describe("sites", () => {
  it.each([
    [0, "Удалить объект «ГРС»?"],
    [1, "Удалить объект «ГРС» и 1 обследование вместе с загруженными файлами и снимками? Это не отменить."],
    [2, "Удалить объект «ГРС» и 2 обследования вместе с загруженными файлами и снимками? Это не отменить."],
    [5, "Удалить объект «ГРС» и 5 обследований вместе с загруженными файлами и снимками? Это не отменить."],
    [11, "Удалить объект «ГРС» и 11 обследований вместе с загруженными файлами и снимками? Это не отменить."],
    [21, "Удалить объект «ГРС» и 21 обследование вместе с загруженными файлами и снимками? Это не отменить."],
    [22, "Удалить объект «ГРС» и 22 обследования вместе с загруженными файлами и снимками? Это не отменить."],
  ])("deleting a site with %i surveys asks %j", (n, want) => {
    expect(deleteSiteQuestion(entry("ГРС", "", "", n))).toBe(want);
  });

  it.each([
    ["", "", "Местоположение не указано"],
    ["", "АО «Газ»", "АО «Газ»"],
    ["Колпино", "", "Колпино"],
    ["Колпино", "АО «Газ»", "Колпино · АО «Газ»"],
  ])("subtitle of %j and %j", (location, owner, want) => {
    expect(siteSubtitle(entry("x", location, owner))).toBe(want);
  });

  it.each([
    ["  грс ", true],
    ["КОЛПИНО", true],
    ["газ»", true],
    ["   ", true],
    ["", true],
    ["ям-ижора", false],
  ])("search %j finds the site: %s", (q, want) => {
    expect(matchesSearch(entry("ГРС-1", "Колпино", "АО «Газ»"), q)).toBe(want);
  });

  it("localToday is the local calendar date with two-digit month and day", () => {
    expect(localToday(new Date(2024, 2, 7, 23, 59))).toBe("2024-03-07");
    expect(localToday(new Date(987, 10, 30, 0, 0))).toBe("0987-11-30");
  });
});

describe("route coordinate systems", () => {
  it.each([
    [{}, { crs: { kind: "gauss_kruger", datum: "sk42", zone: null }, swap_axes: false }],
    [{ zone: 7.6 }, { crs: { kind: "gauss_kruger", datum: "sk42", zone: 8 }, swap_axes: false }],
    [
      { zone: -2.5, datum: "gsk2011" },
      { crs: { kind: "gauss_kruger", datum: "gsk2011", zone: -2 }, swap_axes: false },
    ],
    [
      { kind: "proj", definition: "  +proj=tmerc " },
      { crs: { kind: "proj", definition: "  +proj=tmerc " }, swap_axes: false },
    ],
    [
      { kind: "wgs84", swapAxes: true, zone: 5 },
      { crs: { kind: "wgs84" }, swap_axes: true },
    ],
  ])("form %j sends %j", (form, want) => {
    expect(crsOptions({ ...initialCrsForm, ...form } as never)).toEqual(want);
  });
  it("a blank PROJ text cannot be sent; the other choices always can", () => {
    expect(crsReady({ ...initialCrsForm, kind: "proj", definition: "   " })).toBe(false);
    expect(crsReady({ ...initialCrsForm, kind: "wgs84", definition: "" })).toBe(true);
  });
});

describe("column mapping", () => {
  it.each([
    [
      ["Time", "Lat", "Lon", "CH4", "Alt"],
      { time: 0, lat: 1, lon: 2, value: 3, height: 4, signal: null, range: null, satellites: null, scanning: null },
    ],
    [[], { time: 0, lat: 1, lon: 2, value: 3, height: null, signal: null, range: null, satellites: null, scanning: null }],
    [
      ["Время", "Широта", "Долгота", "Метан, ppm", "Высота", "Сигнал", "Дальность", "Спутники", "Вращение"],
      { time: 0, lat: 1, lon: 2, value: 3, height: 4, signal: 5, range: 6, satellites: 7, scanning: 8 },
    ],
    // Substrings count, and two fields may take one column.
    [
      ["RelativeAltitude", "Date", "x"],
      { time: 1, lat: 0, lon: 2, value: 3, height: 0, signal: null, range: null, satellites: null, scanning: null },
    ],
  ])("first row %j guesses %j", (cells, want) => {
    expect(guessColumns(cells)).toEqual(want);
  });

  it("starts from the guessed delimiter, one header row, the first time format and ppm·m", () => {
    expect(startMapping({ delimiter: ";", rows: [["Время", "Широта", "Долгота", "CH4"]] })).toEqual({
      delimiter: ";",
      skip_rows: 1,
      time: 0,
      time_format: "%d.%m.%Y %H:%M:%S",
      lat: 1,
      lon: 2,
      value: 3,
      unit: "PpmM",
      height: null,
      signal: null,
      range: null,
      satellites: null,
      scanning: null,
    });
  });

  it("counts the widest row and labels a column by the first field mapped to it", () => {
    expect(
      previewColumnCount([
        ["a", "b", "c"],
        ["a", "b", "c", "d", "e"],
        ["1", "2", "3", "4"],
      ]),
    ).toBe(5);
    expect(previewColumnCount([])).toBe(0);
    const m = { ...startMapping({ delimiter: ",", rows: [] }), height: 0 };
    expect([columnLabel(m, 0), columnLabel(m, 3), columnLabel(m, 4)]).toEqual(["Время", "Концентрация", null]);
  });

  it.each([
    [2, 2],
    [-1, 0],
    [1.6, 2],
    [null, 0],
  ])("header rows %s are kept as %i", (typed, want) => expect(skipRowsFrom(typed)).toBe(want));

  it.each([
    [3.5, 210],
    [null, 0],
    [-3, -180],
    [8, 480],
    [0.01, 1],
  ])("clock offset %s h is %i min", (h, want) => expect(offsetMinutesFromHours(h)).toBe(want));

  it("makes a profile named by the trimmed text, with every mapping key", () => {
    const m = startMapping({ delimiter: ";", rows: [] });
    const p = buildProfile("  ЛМ-2 зав. № 7 ", m, 210, 1_781_234_567_890);
    expect(p).toEqual({ id: "csv-1781234567890", name: "ЛМ-2 зав. № 7", format: { kind: "csv", ...m }, utc_offset_minutes: 210 });
    expect(Object.keys(p.format)).toHaveLength(14);
  });
});

describe("data screen", () => {
  it.each([
    [7, 9, 78],
    [0, 0, 0],
    [3, 7, 43],
    [9, 9, 100],
  ])("%i valid of %i is %i %%", (valid, records, want) => expect(validShare({ valid, records })).toBe(want));

  it.each([
    [1, 1, "Загружено: 1 полёт, 1 снимок."],
    [2, 5, "Загружено: 2 полёта, 5 снимков."],
    [0, 0, "Загружено: 0 полётов, 0 снимков."],
    [21, 22, "Загружено: 21 полёт, 22 снимка."],
  ])("%i flights and %i photos: %s", (f, p, want) => {
    const report = { flights: Array.from({ length: f }, () => ["a", 1]), photos_added: p } as never;
    expect(importedLine(report)).toBe(want);
  });

  it("a progress with no total draws an empty bar", () => {
    expect(progressPercent({ done: 0, total: 0, current: "" })).toBe(0);
    expect(progressPercent({ done: 3, total: 4, current: "a.csv" })).toBe(75);
  });

  it("reads only well-formed progress payloads", () => {
    expect(asProgress({ done: 1, total: 2, current: "a" })).toEqual({ done: 1, total: 2, current: "a" });
    expect(asProgress({ done: "1", total: 2, current: "a" })).toBeNull();
    expect(asProgress(null)).toBeNull();
  });

  it("joins the mapped log's import and the retry of the logs that waited, keeping what still waits", () => {
    const empty = {
      flights: [],
      failed: [],
      unknown: [],
      photos_added: 0,
      photos_outside: 0,
      photos_duplicate: 0,
      warnings: [],
      already_loaded: [],
    };
    const mapped = { ...empty, flights: [["a.csv", 10]] as [string, number][], warnings: ["a.csv: 1 строка"] };
    const retried = {
      ...empty,
      flights: [["b.csv", 5]] as [string, number][],
      unknown: ["/c/d.csv", "/c/d.csv"],
      already_loaded: ["c.csv"],
    };
    expect(joinReports(mapped, retried)).toEqual({
      ...empty,
      flights: [
        ["a.csv", 10],
        ["b.csv", 5],
      ],
      unknown: ["/c/d.csv", "/c/d.csv"],
      warnings: ["a.csv: 1 строка"],
      already_loaded: ["c.csv"],
    });
    expect(
      joinReports({ ...empty, unknown: ["/c/x.csv"], photos_added: 2 }, { ...empty, unknown: ["/c/y.csv", "/c/x.csv"], photos_added: 1 }),
    ).toMatchObject({ unknown: ["/c/y.csv", "/c/x.csv"], photos_added: 3 });
  });
});

describe("settings", () => {
  it.each([
    [5.5, 330],
    [-3, -180],
    [null, 0],
    [3.25, 195],
    [23.98, 1439],
    [-23.98, -1439],
    [30, null],
    [24, null],
    [1e12, null],
  ])("display zone %s h stores %s", (h, want) => expect(displayOffsetFromHours(h)).toBe(want));

  it.each([
    [480, "часы UTC+8"],
    [330, "часы UTC+5.5"],
    [-180, "часы UTC-3"],
    [0, "часы UTC+0"],
  ])("a clock of %i min reads %s", (m, want) => expect(clockLabel(m)).toBe(want));
});

describe("updates", () => {
  it.each([
    ["error sending request: operation timeout", "Не удалось связаться с сервером обновлений. Проверьте подключение к интернету."],
    ["Could not resolve host (DNS)", "Не удалось связаться с сервером обновлений. Проверьте подключение к интернету."],
    ["curl: (7) failed", "Не удалось связаться с сервером обновлений. Проверьте подключение к интернету."],
    ["Signature verification failed", "Подпись обновления неверна. Файл повреждён или подменён — установка отменена."],
    ["could not VERIFY the package", "Подпись обновления неверна. Файл повреждён или подменён — установка отменена."],
    ["None of the fallback platforms were found", "Для вашей системы обновление пока не выложено."],
    ["the platforms field is not an object", "Для вашей системы обновление пока не выложено."],
    ["no update for platform windows-x86_64", "Для вашей системы обновление пока не выложено."],
    ["unknown platform", "Для вашей системы обновление пока не выложено."],
    ["manifest: bad version", "manifest: bad version"],
  ])("%j → %j", (text, want) => expect(classifyUpdateError(text)).toBe(want));

  it("a reporting check that finds nothing says so for six seconds, unless the stage moved on", async () => {
    vi.useFakeTimers();
    try {
      const offers: (null | { version: string; currentVersion: string })[] = [null, null];
      (globalThis as unknown as { window: unknown }).window = {
        __gasShell: { updater: { check: async () => offers.shift() ?? null } },
      };
      await useUpdateFlow.getState().check(true);
      expect(useUpdateFlow.getState().stage).toBe("uptodate");
      vi.advanceTimersByTime(5999);
      expect(useUpdateFlow.getState().stage).toBe("uptodate");
      vi.advanceTimersByTime(1);
      expect(useUpdateFlow.getState().stage).toBe("idle");

      await useUpdateFlow.getState().check(true);
      vi.advanceTimersByTime(3000);
      await useUpdateFlow.getState().check(true);
      vi.advanceTimersByTime(3000);
      expect(useUpdateFlow.getState().stage).toBe("uptodate");
      vi.advanceTimersByTime(3000);
      expect(useUpdateFlow.getState().stage).toBe("idle");
    } finally {
      vi.useRealTimers();
      delete (globalThis as unknown as { window?: unknown }).window;
    }
  });
});
