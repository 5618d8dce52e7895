import { describe, expect, it } from "vitest";
import { clampWindow, makeScale, nearestIndex, windowDots, zoomWindow } from "./scale";

const flight = (seconds: number, step = 1000) =>
  Array.from({ length: seconds * (1000 / step) + 1 }, (_, i) => ({ t: 1_000_000 + i * step, v: 50, q: "ok" }));

describe("chart window", () => {
  const T0 = 0, T1 = 60_000;
  it.each([
    ["zoom in on 60 s gives 30 s around the middle", zoomWindow(T0, T1, 0.5), [15_000, 45_000]],
    ["a further zoom stops at 20 s", zoomWindow(15_000, 45_000, 0.5), [22_500, 42_500]],
    ["a short flight cannot be zoomed", [0, 10_000], null],
    ["panning past the start keeps the width", [-5000, 25_000], [0, 30_000]],
    ["panning past the end keeps the width", [50_000, 80_000], [30_000, 60_000]],
  ] as const)("%s", (_, [a, b], want) => {
    const w = _.startsWith("a short") ? clampWindow(a, b, 0, 20_000) : clampWindow(a, b, T0, T1);
    expect(w).toEqual(want);
  });

  it("the wheel widens by 1.25 and narrows by 0.8 around the pointer", () => {
    const [a, b] = zoomWindow(0, 60_000, 1.25, 30_000);
    expect(b - a).toBe(75_000);
    const [c, d] = zoomWindow(0, 60_000, 0.8, 30_000);
    expect([c, d]).toEqual([6_000, 54_000]);
  });

  it("nearest reading: halving search, the earlier at equal distance", () => {
    const pts = [{ t: 0 }, { t: 10 }, { t: 20 }].map((p) => ({ ...p, v: 0, q: "ok" }));
    expect(nearestIndex(pts, 5)).toBe(0);
    expect(nearestIndex(pts, 16)).toBe(2);
    expect(nearestIndex(pts, -100)).toBe(0);
    expect(nearestIndex([], 1)).toBeNull();
  });
});

describe("chart scale", () => {
  it.each([
    [1000, 300, [0, 10, 100, 1000]],
    [1000, 50_000, [0, 10, 100, 1000, 10000]],
    [1000, 97_800, [0, 10, 100, 1000, 10000, 100000]],
  ])("high %d with a largest valid %d draws ticks %j", (high, top, ticks) => {
    const s = makeScale([{ t: 0, v: top, q: "ok" }, { t: 1, v: 1e9, q: "weak_signal" }], { elevated: 100, high }, 800, null);
    expect(s.ticks).toEqual(ticks);
  });

  it("values at or below zero sit on the bottom line; zero levels still give a finite scale", () => {
    const s = makeScale([{ t: 0, v: -5, q: "ok" }], { elevated: 0, high: 0 }, 800, null);
    expect(s.y(-5)).toBe(168);
    expect(s.y(0)).toBe(168);
    expect(Number.isFinite(s.y(1000))).toBe(true);
  });

  it("dots: one per pixel and colour, the peak kept", () => {
    const pts = flight(3600, 10); // 360,001 readings over an hour
    pts[123_456]!.v = 9000;
    const s = makeScale(pts, { elevated: 100, high: 1000 }, 1200, null);
    const dots = windowDots(pts, s, (p) => (p.v >= 1000 ? 1 : 0), 2);
    expect(dots.length).toBeLessThan(1200);
    expect(dots.filter((d) => d.kind === 1)).toHaveLength(1);
    const w = makeScale(pts, { elevated: 100, high: 1000 }, 1200, [1_000_000, 1_020_000]);
    expect(windowDots(pts, w, () => 0, 1).length).toBeGreaterThan(1000);
  });
});
