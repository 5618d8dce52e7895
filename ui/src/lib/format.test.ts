import { readFileSync } from "node:fs";
import { describe, expect, it } from "vitest";

import {
  formatCoord,
  formatDate,
  formatDistance,
  formatNumber,
  formatPpm,
  formatTime,
  levelColor,
  levelOf,
  pluralRu,
  shiftTime,
  zoneLabel,
} from "./format";

const cldr = JSON.parse(readFileSync(new URL("../../tests/fixtures/cldr-ru.json", import.meta.url), "utf8")) as {
  plural: string[];
  numbers: { value: number; decimals: number; text: string }[];
};
const NB = "\u00a0";

describe("pluralRu", () => {
  it("agrees with CLDR for 0..1000 and for negative counts", () => {
    const form = (n: number) => pluralRu(n, "one", "few", "many");
    const wrong = cldr.plural.flatMap((cat, n) => (form(n) === cat && form(-n) === cat ? [] : [`${n}: ${cat}`]));
    expect(wrong).toEqual([]);
  });
  it.each([
    [1, "one"],
    [21, "one"],
    [101, "one"],
    [2, "few"],
    [3, "few"],
    [4, "few"],
    [22, "few"],
    [0, "many"],
    [5, "many"],
    [11, "many"],
    [12, "many"],
    [14, "many"],
    [19, "many"],
    [20, "many"],
    [111, "many"],
  ])("%i → %s", (n, want) => {
    expect(pluralRu(n, "one", "few", "many")).toBe(want);
  });
});

describe("formatNumber", () => {
  it("agrees with CLDR's Russian digit grouping and decimal comma", () => {
    const wrong = cldr.numbers.filter((c) => formatNumber(c.value, c.decimals) !== c.text);
    expect(wrong).toEqual([]);
  });
  it.each([
    [2.5, 0, "3"],
    [-2.5, 0, "-3"],
    [-0.3, 0, "0"],
    [-0, 0, "0"],
    [999.6, 0, `1${NB}000`],
    [1500 / 1000, 2, "1,50"],
  ])("%d with %i decimals → %s", (v, d, want) => {
    expect(formatNumber(v, d)).toBe(want);
  });
});

describe("formatters", () => {
  it.each([
    [180, "МСК"],
    [0, "UTC+0"],
    [240, "UTC+4"],
    [330, "UTC+5:30"],
    [-90, "UTC\u22121:30"],
    [-30, "UTC\u22120:30"],
    [480, "UTC+8"],
    [-600, "UTC\u221210"],
  ])("zoneLabel(%i) = %s", (m, want) => expect(zoneLabel(m)).toBe(want));

  it.each([
    [0, "0 ppm·m"],
    [null, "—"],
    [undefined, "—"],
    [12345.4, `12${NB}345 ppm·m`],
  ])("formatPpm(%s) = %s", (v, want) => expect(formatPpm(v as number | null | undefined)).toBe(want));

  it.each([
    [1500, "1,50 км"],
    [999.6, `1${NB}000 м`],
    [1000, "1,00 км"],
    [0, "0 м"],
    [12.4, "12 м"],
  ])("formatDistance(%d) = %s", (m, want) => expect(formatDistance(m)).toBe(want));

  it("formatDate reverses the calendar date", () => expect(formatDate("2024-03-07")).toBe("07.03.2024"));
  it("formatCoord keeps six decimals and a point", () => expect(formatCoord(59.9)).toBe("59.900000"));

  it.each([
    ["2024-03-07T07:15:09Z", 180, "10:15:09"],
    ["2024-03-07T23:59:59.999999Z", 180, "02:59:59"],
    [Date.UTC(2024, 2, 7, 0, 0, 5), -90, "22:30:05"],
    ["2024-03-07T10:00:00+03:00", 0, "07:00:00"],
  ])("formatTime(%s, %i) = %s", (t, m, want) => expect(formatTime(t, m)).toBe(want));

  it("shiftTime moves the UTC fields by the offset", () => {
    expect(shiftTime(0, 330).toISOString()).toBe("1970-01-01T05:30:00.000Z");
  });
});

describe("levels", () => {
  const levels = { elevated: 100, high: 1000 };
  it.each([
    [99.9, "background", "#2E9E6A"],
    [100, "elevated", "#E8A33A"],
    [1000, "high", "#D64545"],
    [4999, "high", "#D64545"],
    [5000, "high", "#8E1B2B"],
  ])("%d is %s in %s", (v, level, colour) => {
    expect(levelOf(v, levels)).toBe(level);
    expect(levelColor(v, levels)).toBe(colour);
  });
});
