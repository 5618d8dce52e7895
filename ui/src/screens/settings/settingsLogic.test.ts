import { describe, expect, it } from "vitest";

import type { AnalysisSettings } from "../../lib/types";
import { settingsProblems, settingsRefused } from "./settingsLogic";

const defaults = (): AnalysisSettings => ({
  levels: { elevated: 100, high: 1000 },
  quality: { min_signal: 200, min_satellites: null, max_range: 300, min_height: 3 },
  hotspots: { join_distance_m: 15, min_points: 2, spike_ratio: 5, slant_offset_m: 25 },
});

type Edit = (s: AnalysisSettings) => void;

describe("analysis settings that are refused", () => {
  it.each<[string, Edit, Record<string, string>]>([
    ["the defaults", () => {}, {}],
    ["elevated equal to high", (s) => (s.levels.elevated = 1000), { high: "Нужно больше, чем «Повышенная — от»." }],
    ["elevated above high", (s) => (s.levels.elevated = 2000), { high: "Нужно больше, чем «Повышенная — от»." }],
    ["elevated just below high", (s) => (s.levels.elevated = 999.5), {}],
    ["elevated zero", (s) => (s.levels.elevated = 0), { elevated: "Нужно число больше нуля." }],
    [
      "both levels negative",
      (s) => (s.levels = { elevated: -5, high: -1 }),
      { elevated: "Нужно число больше нуля.", high: "Нужно число больше нуля." },
    ],
    ["high zero", (s) => (s.levels.high = 0), { high: "Нужно число больше нуля." }],
    ["a radius of zero", (s) => (s.hotspots.join_distance_m = 0), { join_distance_m: "Нужно число больше нуля." }],
    ["a radius below one metre", (s) => (s.hotspots.join_distance_m = 0.5), {}],
    ["no points in a hotspot", (s) => (s.hotspots.min_points = 0), { min_points: "Нужно не меньше 1." }],
    ["spikes switched off", (s) => (s.hotspots.spike_ratio = 0), {}],
    ["a negative spike ratio", (s) => (s.hotspots.spike_ratio = -0.5), { spike_ratio: "Нужно 0 или больше." }],
    ["a negative satellite count", (s) => (s.quality.min_satellites = -1), { min_satellites: "Нужно 0 или больше." }],
    ["no satellite test", (s) => (s.quality.min_satellites = null), {}],
    ["zero satellites", (s) => (s.quality.min_satellites = 0), {}],
    ["vertical beams only", (s) => (s.hotspots.slant_offset_m = 0), {}],
    ["every quality test off", (s) => (s.quality = { min_signal: null, min_satellites: null, max_range: null, min_height: null }), {}],
  ])("%s", (_, edit, problems) => {
    const s = defaults();
    edit(s);
    expect(settingsProblems(s)).toEqual(problems);
    expect(settingsRefused(s)).toBe(Object.keys(problems).length > 0);
  });
});
