// Measured figures of the chart's dot drawing (printed, never judged): the JavaScript a zoom step
// costs for a 100,000-reading flight, outside the browser: merge by pixel and paint into pixels.
import { it } from "vitest";

import { dotSource, makeScale, pixelDots, stampDots, zoomWindow, type ChartWindow } from "../../src/chart/scale";

it("chart dots of a 100,000-reading flight, per zoom step", () => {
  const points = Array.from({ length: 100_000 }, (_, i) => ({
    t: 1_700_000_000_000 + i * 100,
    v: 10 + ((i * 7919) % 3000),
    q: i % 17 === 5 ? "weak_signal" : "ok",
  }));
  const levels = { elevated: 100, high: 1000 };
  const src = dotSource(points, (p) => (p.q !== "ok" ? 0 : p.v >= 1000 ? 6 : p.v >= 100 ? 5 : 1));
  const paints = Array.from({ length: 9 }, (_, k) => ({
    rgb: [k * 20, 100, 200] as [number, number, number],
    r: k >= 5 ? 1.9 : 1.3,
    alpha: k >= 1 && k < 5 ? 0.55 : 1,
  }));
  const width = 1376;
  const whole: number[] = [];
  const zoomed: number[] = [];
  let win: ChartWindow = null;
  for (let step = 0; step < 60; step++) {
    const s = makeScale(points, levels, width, win);
    const t = performance.now();
    const dots = pixelDots(src, s, 9, width);
    const img = { data: new Uint8ClampedArray(width * 190 * 4), width, height: 190 };
    stampDots(img, dots, paints, 1, 52, 52 + s.P + 2);
    (win === null ? whole : zoomed).push(performance.now() - t);
    win = step % 3 === 2 ? null : zoomWindow(s.t0, s.t1, 0.5);
  }
  const med = (xs: number[]) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)]!.toFixed(1);
  console.log(
    `chart dots, 100,000 readings, per zoom step (Node): whole flight median ${med(whole)} ms, zoomed windows median ${med(zoomed)} ms`,
  );
});
