// Measured figures of the chart alone (printed, never judged): the redraw of a 100,000-reading
// flight on each zoom step in the browser, from the button's click to the DOM commit, with the
// map of the same analysis drawn and idle. Runs on the "maptest" build (map handle reachable).
import { join } from "node:path";
import { it } from "vitest";

import { FakeCore, UI_DIR, flightFile, launch, newContext, openPage, serveDist } from "../browser/harness";
import { mapAnalysis } from "../browser/mapFixture";

const median = (xs: number[]) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)]!;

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

const ZOOM_IN = "Приблизить (колесо мыши)";
const WHOLE = "Весь полёт (двойной щелчок)";
// Two steps in, back to the whole flight, and so on; then deep in, down to the narrowest window.
const STEPS = [...Array.from({ length: 12 }, (_, i) => (i % 3 === 2 ? WHOLE : ZOOM_IN)), ...Array.from({ length: 14 }, () => ZOOM_IN), WHOLE];

it("chart zoom with 100,000 readings", async () => {
  const site = await serveDist(join(UI_DIR, "dist-maptest"), (path, res) => {
    if (!path.startsWith("/__pmt/")) return false;
    res.writeHead(204).end();
    return true;
  });
  const browser = await launch();
  try {
    const wide: number[] = [];
    const deep: number[] = [];
    const runs: number[][] = [];
    for (let run = 0; run < 3; run++) {
      const context = await newContext(browser);
      await context.addInitScript(() => {
        (window as unknown as Record<string, unknown>).__CALVETRUM_BROWSER_MOCK__ = true;
      });
      const core = new FakeCore();
      const s = core.addSite("Perf");
      core.addSurvey(s.id as string, { flights: [flightFile("a.csv"), flightFile("b.csv")] });
      const analysis = bigAnalysis(100_000);
      core.on("survey_analyze", () => analysis);
      core.on("maps_state", () => ({ catalog: { regions: [] }, installed: [], downloading: [], folder: "/m" }));
      const page = await openPage(context, site.url, core);
      await page.getByRole("button", { name: "Открыть" }).click();
      await page.getByTestId("legend").waitFor({ timeout: 60_000 });
      await page.waitForFunction(() => {
        const m = (window as unknown as { __map?: any }).__map;
        return m && m.getLayer("valid") && m.loaded() && m.areTilesLoaded() && !m.isMoving();
      }, null, { timeout: 60_000, polling: 100 });
      await page.waitForTimeout(500);
      const steps: number[] = [];
      runs.push(steps);
      for (let i = 0; i < STEPS.length; i++) {
        const ms = await page.evaluate(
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
          STEPS[i]!,
        );
        (i < 12 ? wide : deep).push(ms);
        steps.push(ms);
        await page.waitForTimeout(50);
      }
      await context.close();
    }
    const line = (xs: number[]) => `median ${median(xs).toFixed(1)} ms, max ${Math.max(...xs).toFixed(1)} ms over ${xs.length}`;
    console.log(`chart zoom redraw, 100,000 readings, whole flight and two steps in: ${line(wide)}`);
    for (const r of runs) console.log(`steps: ${r.map((x) => x.toFixed(1)).join(" ")}`);
    console.log(`chart zoom redraw, 100,000 readings, deeper steps down to the narrowest: ${line(deep)}`);
  } finally {
    await browser.close();
    await site.close();
  }
});
