import { readdirSync, statSync } from "node:fs";
import { join } from "node:path";

import { it } from "vitest";

import { DIST, FakeCore, launch, newContext, openPage, serveDist } from "../browser/harness";

const median = (xs: number[]) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)]!;

it("first paint, the sites screen with 1,000 sites of 20 surveys, bundle size", async () => {
  const site = await serveDist();
  const browser = await launch();
  try {
    const paints: number[] = [];
    const layouts: number[] = [];
    for (let i = 0; i < 11; i++) {
      const context = await newContext(browser);
      const core = new FakeCore();
      // When the main layout (the step navigator) first stands in the page.
      await context.addInitScript(() => {
        new MutationObserver((_, o) => {
          if (document.querySelector('nav[aria-label="Шаги"]')) {
            (window as unknown as { __layoutAt: number }).__layoutAt = performance.now();
            o.disconnect();
          }
        }).observe(document, { subtree: true, childList: true });
      });
      const page = await openPage(context, site.url, core);
      await page.getByText("Объектов пока нет").waitFor();
      const [fcp, layout] = await page.evaluate(() => {
        const p = performance.getEntriesByName("first-contentful-paint")[0];
        return [p ? p.startTime : -1, (window as unknown as { __layoutAt: number }).__layoutAt ?? -1];
      });
      if (i > 0) {
        paints.push(fcp);
        layouts.push(layout);
      }
      await context.close();
    }

    const context = await newContext(browser);
    const core = new FakeCore();
    for (let i = 0; i < 1000; i++) {
      const s = core.addSite(`Объект № ${String(i + 1).padStart(4, "0")} — газопровод высокого давления, участок ${i}`, {
        location: "Ленинградская область",
        owner: "АО «Газпром газораспределение»",
      });
      for (let k = 0; k < 20; k++) {
        core.addSurvey(s.id as string, {
          date: `2024-${String((k % 12) + 1).padStart(2, "0")}-1${k % 10}`,
          title: k % 3 ? "плановое" : "",
        });
      }
    }
    const page = await context.newPage();
    await core.attach(page);
    core.eula.accepted = true;
    await page.addInitScript(() => {
      const w = window as unknown as {
        __long: number[];
        __answerAt: number;
        __cardAt: number;
        __fakeInvoke?: (c: string, a: string) => Promise<string>;
      };
      w.__long = [];
      new PerformanceObserver((l) => {
        for (const e of l.getEntries()) if (w.__answerAt && e.startTime + e.duration > w.__answerAt) w.__long.push(e.duration);
      }).observe({ type: "longtask", buffered: true });
      // The page's own share: from the list's answer reaching the page to the first card drawn.
      const wrap = () => {
        const inner = w.__fakeInvoke;
        if (!inner) return void setTimeout(wrap, 0);
        w.__fakeInvoke = async (c, a) => {
          const r = await inner(c, a);
          if (c === "objects_list" && !w.__answerAt) w.__answerAt = performance.now();
          return r;
        };
      };
      wrap();
      new MutationObserver((_, o) => {
        if (document.querySelector('[data-testid="site-card"]')) {
          requestAnimationFrame(() => (w.__cardAt = performance.now()));
          o.disconnect();
        }
      }).observe(document, { subtree: true, childList: true });
    });
    const start = Date.now();
    await page.goto(site.url);
    await page.getByTestId("site-card").first().waitFor();
    const shown = Date.now() - start;
    const cardsMounted = await page.getByTestId("site-card").count();
    await page.waitForFunction(() => (window as unknown as { __cardAt?: number }).__cardAt);
    const ownShare = await page.evaluate(() => {
      const w = window as unknown as { __answerAt: number; __cardAt: number };
      return w.__cardAt - w.__answerAt;
    });
    const loadLong = await page.evaluate(() => (window as unknown as { __long: number[] }).__long.slice());
    await page.evaluate(() => ((window as unknown as { __long: number[] }).__long.length = 0));
    // Scroll in steps of `step` px, one per frame, and time every frame: a wheel-like pace
    // over the first 150,000 px, then a fling through the whole list.
    const scroll = (step: number, limit: number) =>
      page.evaluate(
        async ([step, limit]) => {
          const main = document.querySelector('[data-testid="main"]') as HTMLElement;
          const gaps: number[] = [];
          let last = performance.now();
          while (main.scrollTop + main.clientHeight < main.scrollHeight - 1 && main.scrollTop < limit!) {
            main.scrollTop += step!;
            await new Promise((r) => requestAnimationFrame(r));
            const now = performance.now();
            gaps.push(now - last);
            last = now;
          }
          return gaps;
        },
        [step, limit],
      );
    const wheel = await scroll(100, 150_000);
    const wheelLong = await page.evaluate(() => (window as unknown as { __long: number[] }).__long.splice(0));
    const frames = await scroll(300, Infinity);
    const scrollLong = await page.evaluate(() => (window as unknown as { __long: number[] }).__long.slice());
    const wsorted = [...wheel].sort((a, b) => a - b);
    await context.close();

    const js = readdirSync(join(DIST, "assets"))
      .filter((f) => f.endsWith(".js"))
      .reduce((n, f) => n + statSync(join(DIST, "assets", f)).size, 0);
    const sorted = [...frames].sort((a, b) => a - b);
    console.log(
      [
        `first contentful paint: median ${median(paints).toFixed(0)} ms, max ${Math.max(...paints).toFixed(0)} ms (10 loads)`,
        `main layout in the page after: median ${median(layouts).toFixed(0)} ms`,
        `sites screen, 1,000 sites x 20 surveys: first card after ${shown} ms from navigation (the test's fake core included), ${cardsMounted} cards mounted`,
        `  from the list's answer to the first card drawn: ${ownShare.toFixed(0)} ms; long tasks after the answer: ${loadLong.map((d) => d.toFixed(0)).join(", ") || "none"}`,
        `  scrolling 100 px a frame, ${wheel.length} frames: median ${median(wheel).toFixed(1)} ms, p95 ${wsorted[Math.floor(wsorted.length * 0.95)]!.toFixed(1)} ms, max ${Math.max(...wheel).toFixed(1)} ms; long tasks: ${wheelLong.length} (longest ${Math.max(0, ...wheelLong).toFixed(0)} ms)`,
        `  scrolling 300 px a frame to the end, ${frames.length} frames: median ${median(frames).toFixed(1)} ms, p95 ${sorted[Math.floor(sorted.length * 0.95)]!.toFixed(1)} ms, max ${Math.max(...frames).toFixed(1)} ms`,
        `  long tasks while scrolling to the end: ${scrollLong.length} (longest ${Math.max(0, ...scrollLong).toFixed(0)} ms)`,
        `bundle JavaScript: ${js} bytes`,
      ].join("\n"),
    );
  } finally {
    await browser.close();
    await site.close();
  }
});
