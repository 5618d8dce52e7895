// What the map and chart figures share: the large survey, its site, and one timed chart step.
import { join } from "node:path";
import type { Page } from "playwright-core";

import { FakeCore, UI_DIR, flightFile, serveDist } from "../browser/harness";
import { mapAnalysis } from "../browser/mapFixture";

export const median = (xs: number[]) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)]!;

export const ZOOM_IN = "Приблизить (колесо мыши)";
export const WHOLE = "Весь полёт (двойной щелчок)";

// The "maptest" build with the map tiles answered empty.
export function serveMapTest() {
  return serveDist(join(UI_DIR, "dist-maptest"), (path, res) => {
    if (!path.startsWith("/__pmt/")) return false;
    res.writeHead(204).end();
    return true;
  });
}

// Two flights of `perFlight` readings spread over a 2 km square, so that panning crosses many.
function bigAnalysis(perFlight: number) {
  const a = mapAnalysis(perFlight) as unknown as { flights: { points: { lat: number; lon: number; v: number }[] }[] };
  a.flights.forEach((f, k) =>
    f.points.forEach((p, i) => {
      p.lat = 55.74 + (i % 1000) * 0.00002 + k * 0.00001;
      p.lon = 37.59 + Math.floor(i / 1000) * 0.0003;
      p.v = 10 + ((i * 7919) % 3000);
    }),
  );
  return a;
}

// A fake core holding one survey of two flights of 100,000 readings each, analysed as above.
export function bigSurveyCore() {
  const core = new FakeCore();
  const s = core.addSite("Perf");
  core.addSurvey(s.id as string, { flights: [flightFile("a.csv"), flightFile("b.csv")] });
  const analysis = bigAnalysis(100_000);
  core.on("survey_analyze", () => analysis);
  core.on("maps_state", () => ({ catalog: { regions: [] }, installed: [], downloading: [], folder: "/m" }));
  return core;
}

// Milliseconds from a press of the chart's button `title` to the DOM commit that redraws it
// (the time labels change in the same commit as the dots are drawn).
export function chartStep(page: Page, title: string) {
  return page.evaluate(
    (title) =>
      new Promise<number>((resolve) => {
        const el = document.querySelector('[data-testid="chart"]')!;
        const button = el.querySelector(`[title="${title}"]`) as HTMLButtonElement;
        const o = new MutationObserver(() => {
          o.disconnect();
          resolve(performance.now() - t);
        });
        o.observe(el, { subtree: true, childList: true, characterData: true, attributes: true });
        const t = performance.now();
        button.click();
      }),
    title,
  );
}
