import { describe, expect, it } from "vitest";
import { clampWindow, dotSource, makeScale, nearestIndex, pixelDots, stampDots, windowRange, zoomWindow } from "./scale";

const flight = (seconds: number, step = 1000) =>
  Array.from({ length: seconds * (1000 / step) + 1 }, (_, i) => ({ t: 1_000_000 + i * step, v: 50, q: "ok" }));

describe("chart window", () => {
  const T0 = 0,
    T1 = 60_000;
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

describe("readings of a window", () => {
  // Times with repeats at the edges: a window takes every reading at its ends.
  const t = Float64Array.of(10, 20, 20, 30, 40, 40, 50);
  it.each([
    ["the whole list", 10, 50, [0, 7]],
    ["edges on repeated times", 20, 40, [1, 6]],
    ["edges between readings", 15, 45, [1, 6]],
    ["before the first", 0, 5, [0, 0]],
    ["after the last", 55, 60, [7, 7]],
    ["one instant", 30, 30, [3, 4]],
    ["between two readings", 31, 39, [4, 4]],
  ] as const)("%s", (_, t0, t1, want) => {
    expect(windowRange(t, t0, t1)).toEqual(want);
  });
  it("an empty list", () => expect(windowRange(new Float64Array(0), 0, 1)).toEqual([0, 0]));
});

describe("chart scale", () => {
  it.each([
    [1000, 300, [0, 10, 100, 1000]],
    [1000, 50_000, [0, 10, 100, 1000, 10000]],
    [1000, 97_800, [0, 10, 100, 1000, 10000, 100000]],
  ])("high %d with a largest valid %d draws ticks %j", (high, top, ticks) => {
    const s = makeScale(
      [
        { t: 0, v: top, q: "ok" },
        { t: 1, v: 1e9, q: "weak_signal" },
      ],
      { elevated: 100, high },
      800,
      null,
    );
    expect(s.ticks).toEqual(ticks);
  });

  it("values at or below zero sit on the bottom line; zero levels still give a finite scale", () => {
    const s = makeScale([{ t: 0, v: -5, q: "ok" }], { elevated: 0, high: 0 }, 800, null);
    expect(s.y(-5)).toBe(168);
    expect(s.y(0)).toBe(168);
    expect(Number.isFinite(s.y(1000))).toBe(true);
  });

  // Noisy readings, several per pixel column: every column's lowest and highest reading of each
  // paint must survive the merge, and no pixel is painted twice with the same paint.
  it.each([
    ["an hour at 10 Hz, whole flight", 3600, 10, null],
    ["an hour at 10 Hz, a 20 s window", 3600, 10, [1_000_000 + 600_000, 1_000_000 + 620_000]],
    ["two minutes at 1 Hz", 120, 1000, null],
  ] as const)("dots of %s keep every peak", (_, seconds, step, win) => {
    const pts = flight(seconds, step).map((p, i) => ({ ...p, v: 5 + ((i * 7919) % 4000), q: i % 13 === 0 ? "weak_signal" : "ok" }));
    pts[Math.floor(pts.length / 3)]!.v = 90_000;
    const levels = { elevated: 100, high: 1000 };
    const kindOf = (p: { v: number; q: string }) => (p.q !== "ok" ? 0 : p.v >= 1000 ? 2 : 1);
    const width = 1200;
    const s = makeScale(pts, levels, width, win as [number, number] | null);
    const dots = pixelDots(dotSource(pts, kindOf), s, 3, width);
    const cells = new Set<string>();
    for (let i = 0; i < dots.n; i++) cells.add(`${dots.x[i]},${dots.y[i]},${dots.kind[i]}`);
    expect(cells.size).toBe(dots.n);
    expect(dots.n).toBeLessThanOrEqual(1201 * 191 * 3);
    const peaks = new Map<string, { lo: number; hi: number }>();
    for (const p of pts) {
      if (p.t < s.t0 || p.t > s.t1) continue;
      const key = `${Math.round(s.x(p.t))},${kindOf(p)}`;
      const y = Math.round(s.y(p.v));
      const e = peaks.get(key);
      if (!e) peaks.set(key, { lo: y, hi: y });
      else [e.lo, e.hi] = [Math.min(e.lo, y), Math.max(e.hi, y)];
    }
    for (const [key, { lo, hi }] of peaks) {
      const [x, k] = key.split(",");
      expect(cells.has(`${x},${lo},${k}`)).toBe(true);
      expect(cells.has(`${x},${hi},${k}`)).toBe(true);
    }
    if (!win && pts.length > 10 * width) expect(dots.n).toBeLessThan(pts.length / 2);
  });

  it("a painted dot is a disc of its colour, blended over the one beneath, clipped to the plot", () => {
    const img = { data: new Uint8ClampedArray(20 * 10 * 4), width: 20, height: 10 };
    const dots = {
      n: 3,
      x: Uint16Array.of(5, 0, 5),
      y: Uint16Array.of(5, 5, 5),
      kind: Uint8Array.of(0, 0, 1),
      start: Uint32Array.of(0, 2, 3),
    };
    stampDots(
      img,
      dots,
      [
        { rgb: [255, 0, 0], r: 1.3, alpha: 1 },
        { rgb: [0, 0, 255], r: 1.3, alpha: 0.5 },
      ],
      1,
      2,
      20,
    );
    const px = (x: number, y: number) => [...img.data.subarray((y * 20 + x) * 4, (y * 20 + x) * 4 + 4)];
    expect(px(5, 5)).toEqual([128, 0, 128, 255]); // half blue over full red
    expect(px(5, 3)).toEqual([0, 0, 0, 0]); // outside the disc
    expect(px(0, 5)).toEqual([0, 0, 0, 0]); // left of the clip
    expect(px(6, 5)[3]).toBeGreaterThan(150); // the antialiased edge
  });

  it("touching dots of a column paint the same union as disc by disc", () => {
    const W = 24,
      Hh = 20;
    const rows = [3, 4, 5, 9, 10, 16];
    const n = rows.length + 1;
    const dots = {
      n,
      x: Uint16Array.from([...rows.map(() => 10), 11]),
      y: Uint16Array.from([...rows, 12]),
      kind: new Uint8Array(n),
      start: Uint32Array.of(0, n),
    };
    const img = { data: new Uint8ClampedArray(W * Hh * 4), width: W, height: Hh };
    stampDots(img, dots, [{ rgb: [0, 0, 0], r: 1.9, alpha: 1 }], 1, 0, W);
    for (let y = 0; y < Hh; y++)
      for (let x = 0; x < W; x++) {
        let c = 0;
        for (let i = 0; i < dots.n; i++)
          c = Math.max(c, Math.round(255 * Math.min(1, Math.max(0, 2.4 - Math.hypot(x - dots.x[i]!, y - dots.y[i]!)))));
        expect(img.data[(y * W + x) * 4 + 3]).toBe(c);
      }
  });
});
