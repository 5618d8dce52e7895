import { describe, expect, it } from "vitest";
import { hasDetailAt } from "../../map/geo";
import { formatMapSize, type CatalogRegion, type MapsState } from "./mapsState";
import { groupRegions } from "./OfflineMapsDialog";

describe("offline maps", () => {
  it.each([
    [7_895_285_850, "7.4 ГБ"],
    [204_195_738, "195 МБ"],
    [7_851_181, "7 МБ"],
    [1_073_741_824, "1.0 ГБ"],
    [1_073_741_823, "1024 МБ"],
    [524_288, "1 МБ"],
    [0, "0 МБ"],
  ])("formatMapSize(%d) = %s", (bytes, text) => expect(formatMapSize(bytes)).toBe(text));

  it("groups by district in the fixed order, unknown districts first, names searched only", () => {
    const r = (id: string, name: string, district: string): CatalogRegion => ({
      id,
      name,
      district,
      file: `${id}.pmtiles`,
      size: 1,
      sha256: "",
      bounds: [0, 0, 0, 0],
    });
    const regions = [
      r("a", "Алтай", "Сибирский"),
      r("b", "Москва", "Центральный"),
      r("c", "Остров", "Особый"),
      r("d", "Тверь", "Центральный"),
    ];
    expect(groupRegions(regions, "").map(([d, list]) => [d, list.map((x) => x.id)])).toEqual([
      ["Особый", ["c"]],
      ["Центральный", ["b", "d"]],
      ["Сибирский", ["a"]],
    ]);
    expect(groupRegions(regions, "  МОСК ").map(([d]) => d)).toEqual(["Центральный"]);
    expect(groupRegions(regions, "Сибирский")).toEqual([]);
  });

  it("hasDetailAt counts the edges as covered", () => {
    const s = { installed: [{ id: "x", size: 1, bounds: [30, 50, 40, 60] }] } as unknown as MapsState;
    expect([hasDetailAt(s, 30, 50), hasDetailAt(s, 40, 60), hasDetailAt(s, 40.0001, 55), hasDetailAt(null, 35, 55)]).toEqual([
      true,
      true,
      false,
      false,
    ]);
  });
});
