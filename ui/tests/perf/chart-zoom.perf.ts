// Measured figures of the chart alone (printed, never judged): the redraw of a 100,000-reading
// flight on each zoom step in the browser, from the button's click to the DOM commit, with the
// map of the same analysis drawn and idle. Runs on the "maptest" build (map handle reachable).
import { it } from "vitest";

import { launch, newContext, openPage } from "../browser/harness";
import { WHOLE, ZOOM_IN, bigSurveyCore, chartStep, median, serveMapTest } from "./bigSurvey";

// Two steps in, back to the whole flight, and so on; then deep in, down to the narrowest window.
const STEPS = [
  ...Array.from({ length: 12 }, (_, i) => (i % 3 === 2 ? WHOLE : ZOOM_IN)),
  ...Array.from({ length: 14 }, () => ZOOM_IN),
  WHOLE,
];

it("chart zoom with 100,000 readings", async () => {
  const site = await serveMapTest();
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
      const page = await openPage(context, site.url, bigSurveyCore());
      await page.getByRole("button", { name: "Открыть" }).click();
      await page.getByTestId("legend").waitFor({ timeout: 60_000 });
      await page.waitForFunction(
        () => {
          const m = window.__map;
          return m && m.getLayer("valid") && m.loaded() && m.areTilesLoaded() && !m.isMoving();
        },
        null,
        { timeout: 60_000, polling: 100 },
      );
      await page.waitForTimeout(500);
      const steps: number[] = [];
      runs.push(steps);
      for (let i = 0; i < STEPS.length; i++) {
        const ms = await chartStep(page, STEPS[i]!);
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
