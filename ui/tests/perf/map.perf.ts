// Measured figures of the analysis map and chart (printed, never judged): a 200,000-reading
// survey drawn after its analysis answer, frame times while panning, the heat map's first
// frame and its frame times while panning and zooming, and the chart's redraw on zoom for a
// 100,000-reading flight. Runs on the "maptest" build (map handle reachable).
import { it } from "vitest";

import { launch, newContext, openPage } from "../browser/harness";
import { WHOLE, ZOOM_IN, bigSurveyCore, chartStep, median, serveMapTest } from "./bigSurvey";

const p95 = (xs: number[]) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length * 0.95)]!;

// Frame gaps while the map pans by the given offset over two seconds; with a zoom step in
// place of the offset, while it zooms by so much.
function pan(page: import("playwright-core").Page, by: [number, number] | number) {
  return page.evaluate(
    (by) =>
      new Promise<number[]>((resolve) => {
        const m = window.__map!;
        const out: number[] = [];
        let last = performance.now();
        let on = true;
        const tick = (now: number) => {
          out.push(now - last);
          last = now;
          if (on) requestAnimationFrame(tick);
        };
        requestAnimationFrame(tick);
        if (typeof by === "number") m.zoomTo(m.getZoom() + by, { duration: 2000 });
        else m.panBy(by, { duration: 2000 });
        setTimeout(() => {
          on = false;
          resolve(out.slice(2));
        }, 2100);
      }),
    by,
  );
}

it("map draw and pan with 200,000 readings; chart zoom with 100,000", async () => {
  const site = await serveMapTest();
  const browser = await launch();
  try {
    const draws: number[] = [];
    const firstDots: number[] = [];
    const fromPress: number[] = [];
    const fromAnswer: number[] = [];
    const shown: number[] = [];
    let frames: number[] = [];
    let idle: number[] = [];
    let chart: number[] = [];
    const heatFirst: number[] = [];
    let heatPans: number[] = [];
    let heatZooms: number[] = [];
    for (let run = 0; run < 3; run++) {
      const context = await newContext(browser);
      await context.addInitScript(() => {
        (window as unknown as Record<string, unknown>).__CALVETRUM_BROWSER_MOCK__ = true;
        addEventListener("click", () => ((window as unknown as { __pressAt?: number }).__pressAt ??= performance.now()), true);
        // The analysis answer reaches the page as one long text: the start of its reading is
        // the moment the answer is there.
        const parse = JSON.parse;
        JSON.parse = function (text: string, ...rest: unknown[]) {
          const w = window as unknown as { __answerAt?: number };
          if (typeof text === "string" && text.length > 1_000_000 && w.__answerAt === undefined) w.__answerAt = performance.now();
          return parse.call(JSON, text, ...(rest as [])) as unknown;
        } as typeof JSON.parse;
        new MutationObserver((_, o) => {
          if (document.querySelector('[data-testid="legend"]')) {
            (window as unknown as { __shownAt: number }).__shownAt = performance.now();
            o.disconnect();
          }
        }).observe(document, { subtree: true, childList: true });
      });
      const page = await openPage(context, site.url, bigSurveyCore());
      await page.getByRole("button", { name: "Открыть" }).click();
      await page.getByTestId("legend").waitFor({ timeout: 60_000 });
      // Drawn: the readings' layer has drawn them and the map is loaded.
      const drawn = await page.evaluate(
        () =>
          new Promise<number>((resolve) => {
            const tick = () => {
              const m = window.__map;
              const w = window as unknown as { __shownAt: number };
              // The readings' layer notes the time of its first frame drawn with the readings;
              // the time taken is when that is seen with the map loaded.
              const r = (window as unknown as { __readings?: { drawnAt(): number | null } }).__readings;
              if (m && m.loaded() && r && r.drawnAt() !== null) resolve(performance.now() - w.__shownAt);
              else requestAnimationFrame(tick);
            };
            tick();
          }),
      );
      draws.push(drawn);
      const [pressToAnswer, answerToShown] = await page.evaluate(() => {
        const w = window as unknown as { __pressAt: number; __answerAt: number; __shownAt: number };
        return [w.__answerAt - w.__pressAt, w.__shownAt - w.__answerAt];
      });
      fromPress.push(pressToAnswer!);
      fromAnswer.push(drawn + answerToShown!);
      shown.push(answerToShown!);
      firstDots.push(
        await page.evaluate(() => {
          const w = window as unknown as { __readings: { drawnAt(): number }; __shownAt: number };
          return w.__readings.drawnAt() - w.__shownAt;
        }),
      );
      await page.getByTitle("Какой полёт показать на карте").selectOption("all");
      await page.waitForTimeout(1500);
      const gaps = await pan(page, [600, 300]);
      frames = frames.concat(gaps);
      // Once the renderer has cut and drawn every tile, the same pan again: frame times of the
      // drawing alone, without tiles arriving meanwhile.
      await page.waitForFunction(
        () => {
          const m = window.__map!;
          return m.loaded() && m.areTilesLoaded() && !m.isMoving();
        },
        null,
        { timeout: 60_000, polling: 100 },
      );
      idle = idle.concat(await pan(page, [-600, -300]));
      // Chart: the first flight holds 100,000 readings; time a zoom step's redraw.
      const tries: number[] = [];
      for (let i = 0; i < 6; i++) {
        tries.push(await chartStep(page, i % 3 === 2 ? WHOLE : ZOOM_IN));
      }
      chart = chart.concat(tries);
      // The heat map: the longest frame after the press is the one that first drew it.
      const after = page.evaluate(
        () =>
          new Promise<number[]>((resolve) => {
            const out: number[] = [];
            let last = performance.now();
            const tick = (now: number) => {
              out.push(now - last);
              last = now;
              if (out.length < 12) requestAnimationFrame(tick);
              else resolve(out);
            };
            requestAnimationFrame(tick);
          }),
      );
      await page.getByRole("button", { name: "Тепловая карта" }).click();
      heatFirst.push(Math.max(...(await after)));
      heatPans = heatPans.concat(await pan(page, [600, 300]));
      heatZooms = heatZooms.concat(await pan(page, 1.5));
      await context.close();
    }
    console.log(
      `map: the answer reached the page ${Math.round(median(fromPress))} ms after the press on "Открыть" (the fake core's transfer; median)`,
    );
    console.log(
      `map: the analysis screen shown ${Math.round(median(shown))} ms after the answer reached the page (median; max ${Math.round(Math.max(...shown))} ms)`,
    );
    console.log(
      `map: 200,000 readings drawn ${Math.round(median(fromAnswer))} ms after the answer reached the page (median; max ${Math.round(Math.max(...fromAnswer))} ms)`,
    );
    console.log(
      `map: the readings' first frame ${Math.round(median(firstDots))} ms after the answer was shown (median; max ${Math.round(Math.max(...firstDots))} ms)`,
    );
    const sorted = [...frames].sort((a, b) => a - b);
    console.log(
      `map: 200,000 readings drawn ${Math.round(median(draws))} ms after the answer was shown (median of ${draws.length}; max ${Math.round(Math.max(...draws))} ms)`,
    );
    console.log(
      `map pan: ${frames.length} frames, median ${median(frames).toFixed(1)} ms, p95 ${sorted[Math.floor(sorted.length * 0.95)]!.toFixed(1)} ms, max ${Math.max(...frames).toFixed(1)} ms`,
    );
    console.log(
      `map pan once every tile is drawn: ${idle.length} frames, median ${median(idle).toFixed(1)} ms, p95 ${p95(idle).toFixed(1)} ms, max ${Math.max(...idle).toFixed(1)} ms`,
    );
    const gaps = (name: string, xs: number[]) =>
      `${name}: ${xs.length} frames, median ${median(xs).toFixed(1)} ms, p95 ${p95(xs).toFixed(1)} ms, max ${Math.max(...xs).toFixed(1)} ms`;
    console.log(
      `heat map: the frame that first drew it took ${Math.round(median(heatFirst))} ms (median; max ${Math.round(Math.max(...heatFirst))} ms)`,
    );
    console.log(gaps("heat map pan", heatPans));
    console.log(gaps("heat map zoom", heatZooms));
    console.log(`chart zoom redraw, 100,000 readings: median ${median(chart).toFixed(1)} ms, max ${Math.max(...chart).toFixed(1)} ms`);
  } finally {
    await browser.close();
    await site.close();
  }
});
