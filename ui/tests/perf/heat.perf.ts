// Measured figures of the heat map (printed, never judged) over the 200,000-reading survey:
// the frame that first shows it after the press on "Тепловая карта", frame times while the
// map pans and while it zooms in. Runs on the "maptest" build (map handle reachable).
import { it } from "vitest";

import { launch, newContext, openPage } from "../browser/harness";
import { bigSurveyCore, median, serveMapTest } from "./bigSurvey";

const p95 = (xs: number[]) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length * 0.95)]!;

// Frame gaps while `move` runs on the map, for `ms` milliseconds.
function frames(page: import("playwright-core").Page, move: "pan" | "zoom" | "none", ms: number) {
  return page.evaluate(
    ([move, ms]) =>
      new Promise<number[]>((resolve) => {
        const m = (window as unknown as { __map: any }).__map;
        const out: number[] = [];
        let last = performance.now();
        let on = true;
        const tick = (now: number) => {
          out.push(now - last);
          last = now;
          if (on) requestAnimationFrame(tick);
        };
        requestAnimationFrame(tick);
        if (move === "pan") m.panBy([600, 300], { duration: Number(ms) - 100 });
        if (move === "zoom") m.zoomTo(m.getZoom() + 1.5, { duration: Number(ms) - 100 });
        setTimeout(() => {
          on = false;
          resolve(out.slice(1));
        }, Number(ms));
      }),
    [move, ms] as const,
  );
}

it("heat map over 200,000 readings: first frame, pan and zoom", async () => {
  const site = await serveMapTest();
  const browser = await launch();
  try {
    const first: number[] = [];
    let pans: number[] = [];
    let zooms: number[] = [];
    for (let run = 0; run < 3; run++) {
      const context = await newContext(browser);
      await context.addInitScript(() => {
        (window as unknown as Record<string, unknown>).__CALVETRUM_BROWSER_MOCK__ = true;
      });
      const page = await openPage(context, site.url, bigSurveyCore());
      await page.getByRole("button", { name: "Открыть" }).click();
      await page.getByTestId("legend").waitFor({ timeout: 60_000 });
      await page.getByTitle("Какой полёт показать на карте").selectOption("all");
      await page.waitForFunction(() => {
        const m = (window as unknown as { __map?: any }).__map;
        return m && m.loaded() && m.areTilesLoaded() && !m.isMoving();
      }, null, { timeout: 60_000, polling: 100 });
      // The press, then the frames: the longest of the first few is the one that drew the heat.
      const shown = frames(page, "none", 1500);
      await page.getByRole("button", { name: "Тепловая карта" }).click();
      first.push(Math.max(...(await shown).slice(0, 10)));
      pans = pans.concat(await frames(page, "pan", 2100));
      zooms = zooms.concat(await frames(page, "zoom", 2100));
      await context.close();
    }
    console.log(`heat: the first heat frame took ${Math.round(median(first))} ms (median of ${first.length}; max ${Math.round(Math.max(...first))} ms)`);
    console.log(`heat pan: ${pans.length} frames, median ${median(pans).toFixed(1)} ms, p95 ${p95(pans).toFixed(1)} ms, max ${Math.max(...pans).toFixed(1)} ms`);
    console.log(`heat zoom: ${zooms.length} frames, median ${median(zooms).toFixed(1)} ms, p95 ${p95(zooms).toFixed(1)} ms, max ${Math.max(...zooms).toFixed(1)} ms`);
  } finally {
    await browser.close();
    await site.close();
  }
});
