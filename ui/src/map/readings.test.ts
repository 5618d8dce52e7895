import { describe, expect, it } from "vitest";
import { LevelColors, levelColor } from "../lib/format";
import type { SurveyAnalysis } from "../lib/types";
import { vertexData } from "./readingsLayer";
import { heatRadius } from "./heatLayer";
import {
  buildReadings,
  classAt,
  stableOrder,
  classCuts,
  dotRadius,
  dotStroke,
  levelClass,
  mercatorX,
  mercatorY,
  pickReading,
  readingsNear,
  type DrawnSet,
} from "./readings";

const CLASS_COLOR = [LevelColors.background, LevelColors.elevated, LevelColors.high, LevelColors.extreme];
const pt = (lon: number, lat: number, v: number, q = "ok", o?: number) => ({ lon, lat, v, q, ...(o === undefined ? {} : { o }) });
const analysis = (...flights: ReturnType<typeof pt>[][]) =>
  ({ flights: flights.map((points) => ({ points })) }) as unknown as SurveyAnalysis;

describe("reading dots", () => {
  it.each([
    [{ elevated: 100, high: 1000 }, [0, 99, 100, 999, 1000, 4999, 5000, -5]],
    [{ elevated: 500, high: 500 }, [499, 500, 2500]], // equal thresholds
    [{ elevated: 800, high: 200 }, [100, 200, 800, 1000]], // inverted
    [{ elevated: 0, high: 0 }, [-1, 0, 1]],
  ])("level class by value and by place in the sorted buffer agrees with levelColor for %j", (levels, values) => {
    const sorted = Float64Array.from([...values].sort((a, b) => a - b));
    const cuts = classCuts(sorted, sorted.length, levels);
    sorted.forEach((v, k) => {
      expect(CLASS_COLOR[levelClass(v, levels)]).toBe(levelColor(v, levels));
      expect(classAt(k, cuts)).toBe(levelClass(v, levels));
    });
  });

  it("stableOrder sorts by value and keeps the order of equal ones, minus zero as zero", () => {
    const pool = [-0, 0, -3.5, 7, 7, 1e-300, -1e-300, 2, 2, 2, 1, 1 + Number.EPSILON, -1, -1 - Number.EPSILON, 1e300, -1e300, 70000.5];
    let seed = 7;
    const values = Float64Array.from({ length: 5000 }, () => pool[(seed = (seed * 1103515245 + 12345) % 2147483648) % pool.length]!);
    const expected = Array.from(values.keys()).sort((p, q) => values[p]! - values[q]! || p - q);
    expect([...stableOrder(values)]).toEqual(expected);
    expect([...stableOrder(new Float64Array(0))]).toEqual([]);
  });

  it("valid readings by ascending value, equal ones in flight and point order, the rest after; bad places left out", () => {
    const r = buildReadings(
      analysis(
        [pt(37.6, 55.7, 50), pt(37.6, 55.7, 10, "weak_signal"), pt(37.6, 55.7, 20, "ok", 30), pt(NaN, 55.7, 1)],
        [pt(37.61, 55.71, 20), pt(37.61, 55.71, 5, "saturated")],
      ),
    );
    expect([r.n, r.nValid]).toEqual([5, 3]);
    expect([...r.f].map((f, k) => [f, r.i[k], r.v[k], r.sl[k]])).toEqual([
      [0, 2, 20, 1],
      [1, 0, 20, 0],
      [0, 0, 50, 0],
      [0, 1, 10, 0],
      [1, 1, 5, 0],
    ]);
    // Offsets from the origin rebuild the mercator place; the vertex data carries them with
    // the place in the value order and flight × 2 + slant.
    expect(r.x[1]! + r.ox).toBeCloseTo(mercatorX(37.61), 15);
    expect(r.y[1]! + r.oy).toBeCloseTo(mercatorY(55.71), 15);
    expect([...vertexData(r, true)].filter((_, j) => j % 4 >= 2)).toEqual([0, 1, 1, 2, 2, 0]);
    expect([...vertexData(r, false)].filter((_, j) => j % 4 >= 2)).toEqual([0, 0, 1, 2]);
    expect(buildReadings(analysis()).n).toBe(0);
  });

  it("sizes by zoom: radius and stroke between their stops, flat outside", () => {
    expect([dotRadius(10, true), dotRadius(15.5, true), dotRadius(20, true)]).toEqual([2.5, 4.25, 6]);
    expect([dotRadius(12, false), dotRadius(19, false)]).toEqual([1.5, 3.5]);
    expect([dotStroke(12, true, false), dotStroke(14, true, false), dotStroke(16, true, true), dotStroke(16, false, true)]).toEqual([
      0, 0.4, 1.8, 0,
    ]);
  });

  it("heat radius by zoom between its stops, flat outside", () => {
    expect([10, 12, 14, 16, 17.5, 19, 21].map(heatRadius)).toEqual([6, 6, 12, 18, 29, 40, 40]);
  });

  it("picking: the nearest covering dot, the valid layer above the invalid one, ties to the one drawn on top", () => {
    // At zoom 16 one mercator unit is 512 · 2^16 pixels; a valid nadir dot reaches 4.5 + 0.8 px.
    const zoom = 16,
      ws = 512 * 2 ** 16,
      px = 1 / ws;
    const lon = (dx: number) => (mercatorX(37.6) + dx * px) * 360 - 180;
    const r = buildReadings(
      analysis(
        [pt(lon(0), 55.7, 9), pt(lon(4), 55.7, 5), pt(lon(4), 55.7, 5), pt(lon(-2), 55.7, 99, "weak_signal")],
        [pt(lon(30), 55.7, 1)],
      ),
    );
    const all: DrawnSet = { flight: null, valid: true, invalid: true };
    const at = (dx: number, extra = 0, drawn = all) =>
      readingsNear(r, drawn, zoom, ws, mercatorX(37.6) + dx * px - r.ox, mercatorY(55.7) - r.oy, extra);
    const pick = (dx: number, drawn = all) => {
      const h = pickReading(at(dx, 0, drawn));
      return h && [h.layer, r.f[h.k], r.i[h.k]];
    };
    expect(pick(1)).toEqual(["valid", 0, 0]);
    expect(pick(3)).toEqual(["valid", 0, 2]); // two dots in one place: the later is on top
    expect(pick(-3)).toEqual(["valid", 0, 0]); // the invalid dot lies nearer but below
    expect(pick(-3, { ...all, valid: false })).toEqual(["invalid", 0, 3]);
    expect(pick(-3, { ...all, invalid: false })).toEqual(["valid", 0, 0]);
    expect(pick(10)).toBeNull();
    expect(pick(30, { ...all, flight: 0 })).toBeNull();
    expect(pick(30, { ...all, flight: 1 })).toEqual(["valid", 1, 0]);
    expect(at(15, 20).map((h) => [r.f[h.k], r.i[h.k]])).toEqual([
      [0, 0],
      [0, 2],
      [0, 1],
      [1, 0],
      [0, 3],
    ]);
    expect(at(NaN)).toEqual([]);
  });
});
