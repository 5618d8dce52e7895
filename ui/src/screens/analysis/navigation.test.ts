import { describe, expect, it } from "vitest";

import type { PlacedPhoto } from "../../lib/types";
import { hotspotStep, nearPhoto, photoNeighbours, photosByFlight } from "./navigation";

const T = Date.UTC(2024, 2, 7, 10, 0, 0);
const photo = (name: string, seconds: number, flight = 0): PlacedPhoto => ({
  file_name: name,
  path: "",
  time: new Date(T + seconds * 1000).toISOString(),
  flight,
  seq: 1,
  lat: 0,
  lon: 0,
});

describe("the photo beside a reading", () => {
  const byFlight = photosByFlight([photo("c", 40), photo("a", -15), photo("x", 3, 1), photo("b", 15)]);
  const f0 = byFlight.get(0)!;
  it("groups by flight in time order", () => {
    expect(f0.map((p) => p.file_name)).toEqual(["a", "b", "c"]);
    expect(byFlight.get(1)!.map((p) => p.file_name)).toEqual(["x"]);
  });
  it("groups one photos array once", () => {
    const photos = [photo("a", 0)];
    expect(photosByFlight(photos)).toBe(photosByFlight(photos));
    expect(photosByFlight([...photos])).not.toBe(photosByFlight(photos));
  });
  it.each([
    // reading time (s), pinned, expected photo
    [0, null, "a"], // 15 s either side: the earlier wins, and exactly 15 s counts
    [1, null, "b"],
    [27.5, null, "b"], // 12.5 s from b and from c: the earlier
    [28, null, "c"],
    [56, null, null], // 16 s from the last photo
    [56, "a", "a"], // a pinned photo of the flight wins at any distance
    [0, "x", "a"], // a pinned photo of another flight does not count
  ])("at %s s with %j pinned: %j", (s, pinned, want) => {
    expect(nearPhoto(f0, pinned, T + s * 1000)?.file_name ?? null).toBe(want);
  });
  it.each([
    [1, "a", "c"], // shown photo b: its neighbours
    [0, null, "b"], // shown a: nothing before it
    [100, "c", null], // no photo near: last before and first after the reading
    [-100, null, "a"],
  ])("from %s s the arrows lead to %j and %j", (s, prev, next) => {
    const t = T + s * 1000;
    const n = photoNeighbours(f0, nearPhoto(f0, null, t), t);
    expect([n.prev?.file_name ?? null, n.next?.file_name ?? null]).toEqual([prev, next]);
  });
  it("no reading, no neighbours", () => {
    expect(photoNeighbours(f0, null, null)).toEqual({ prev: null, next: null });
  });
});

describe("stepping through hotspots", () => {
  it.each([
    [[3, 1, 2], null, "ArrowDown", 3],
    [[3, 1, 2], null, "ArrowUp", null],
    [[3, 1, 2], 3, "ArrowDown", 1],
    [[3, 1, 2], 2, "ArrowDown", null],
    [[3, 1, 2], 1, "ArrowUp", 3],
    [[3, 1, 2], 3, "ArrowUp", null],
    [[3, 1, 2], 7, "ArrowDown", null], // the current one is not shown
    [[], null, "ArrowDown", null],
  ] as const)("%j from %s with %s goes to %s", (shown, current, key, want) => {
    expect(hotspotStep(shown, current, key)).toBe(want);
  });
});
