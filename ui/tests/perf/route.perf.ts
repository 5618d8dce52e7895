// Measured figures of a large route against the real core (printed, never judged): a pipeline
// of 90 lines of 100,000 vertices (a 252 MB KML in a KMZ, as scripts/measure-route/make_route.py
// makes it) imported through the sites screen until its chip shows and the page is idle, then
// its survey opened until the map has drawn the route and the page is idle; with the
// renderer's peak memory and a CPU profile of each step in build/artifacts/perf/.
//
// The host is a release build of gas_devhost (GAS_DEVHOST; build/perf/app/gas_devhost by
// default) serving ui/dist; GAS_DEVHOST_BASELINE and GAS_PAGES_BASELINE, when set, are another
// host and page build measured beside it, for a before and after. ROUTE_RUNS runs each (2);
// ROUTE_SHAPE=legs draws the route in straight legs instead of a wander (make_route.py).
import { execFileSync } from "node:child_process";
import { existsSync, mkdirSync, mkdtempSync, readFileSync, readdirSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";

import type { CDPSession, Page } from "playwright-core";
import { it } from "vitest";

import { DIST, UI_DIR, launch, newContext } from "../browser/harness";
import { startDevhost } from "../browser/realCore";

const ROOT = join(UI_DIR, "..");
const OUT = join(ROOT, "build", "artifacts", "perf");
const s = (ms: number) => `${(ms / 1000).toFixed(2)} s`;

// The largest resident size of Chromium's renderer processes, sampled until stopped.
function rendererPeak() {
  let peak = 0;
  const sample = () => {
    for (const pid of readdirSync("/proc").filter((p) => /^\d+$/.test(p))) {
      try {
        const cmd = readFileSync(`/proc/${pid}/cmdline`, "latin1");
        if (!cmd.includes("--type=renderer")) continue;
        const kb = Number(/VmRSS:\s+(\d+)/.exec(readFileSync(`/proc/${pid}/status`, "latin1"))?.[1] ?? 0);
        peak = Math.max(peak, kb);
      } catch {
        // gone meanwhile
      }
    }
  };
  const timer = setInterval(sample, 100);
  return { stop: () => (clearInterval(timer), sample(), peak / 1024) };
}

// The page's freezes (a 10 ms timer late by more than 100 ms), from the page's start on.
const watchFreezes = () => {
  const w = window as unknown as { __gaps: [number, number][] };
  w.__gaps = [];
  (function tick(last: number) {
    setTimeout(() => {
      const now = performance.now();
      if (now - last > 100) w.__gaps.push([last, now]);
      tick(now);
    }, 10);
  })(performance.now());
};

// The end of the last freeze after `from`, once nothing froze for a second; and the longest
// freeze since `since`.
async function idleAfter(page: Page, from: number, since = from): Promise<{ idle: number; longest: number }> {
  for (;;) {
    const r = await page.evaluate(
      ([from, since]: [number, number]) => {
        const gaps = (window as unknown as { __gaps: [number, number][] }).__gaps;
        const idle = Math.max(from, ...gaps.filter((g) => g[1] > from).map((g) => g[1]));
        const longest = Math.max(0, ...gaps.filter((g) => g[1] > since).map((g) => g[1] - g[0]));
        return { idle, longest, quiet: performance.now() - idle };
      },
      [from, since] as [number, number],
    );
    if (r.quiet > 1000) return r;
    await new Promise((res) => setTimeout(res, 200));
  }
}

// Pixels of the route's colour (#6B3FA0 at 0.85 over the light base map) in the map's canvas.
const routePixels = () => {
  const map = document.querySelector('[data-testid="map"] canvas') as HTMLCanvasElement | null;
  if (!map) return 0;
  const c = document.createElement("canvas");
  c.width = map.width;
  c.height = map.height;
  const g = c.getContext("2d")!;
  g.drawImage(map, 0, 0);
  const d = g.getImageData(0, 0, c.width, c.height).data;
  let n = 0;
  for (let i = 0; i < d.length; i += 4) {
    const r = d[i]!,
      gr = d[i + 1]!,
      b = d[i + 2]!;
    if (b > 140 && b - r > 25 && b - gr > 50 && r > 90 && r < 160) n += 1;
  }
  return n;
};

async function profiled<T>(cdp: CDPSession, name: string, step: () => Promise<T>): Promise<T> {
  await cdp.send("Profiler.enable");
  await cdp.send("Profiler.setSamplingInterval", { interval: 1000 });
  await cdp.send("Profiler.start");
  const r = await step();
  const { profile } = await cdp.send("Profiler.stop");
  mkdirSync(OUT, { recursive: true });
  writeFileSync(join(OUT, `${name}.cpuprofile`), JSON.stringify(profile));
  return r;
}

async function measure(label: string, devhost: string, pages: string, route: string) {
  const work = mkdtempSync(join(tmpdir(), "gas-route-perf-"));
  process.env.GAS_DEVHOST = devhost;
  const host = await startDevhost(join(work, "data"), ["--pages", pages]);
  const browser = await launch();
  try {
    await host.invoke("eula_accept");
    const site = (await host.invoke<{ id: string }>("object_create", { name: "Газопровод" })).id;
    const survey = (await host.invoke<{ id: string }>("survey_create", { objectId: site, date: "2024-05-01", title: "t" })).id;
    await host.invoke("survey_import", {
      request: { object_id: site, survey_id: survey, files: [join(ROOT, "gas-core/tests/data/analysis/flight.csv")] },
    });
    const context = await newContext(browser);
    await context.addInitScript(watchFreezes);
    const page = await context.newPage();
    const cdp = await context.newCDPSession(page);
    await page.goto(host.url);
    const panel = page.getByTestId("route-panel");
    await panel.waitFor();
    await idleAfter(page, 0);

    const memory = rendererPeak();
    await host.queueDialogs([route]);
    const imported = await profiled(cdp, `${label}-import`, async () => {
      const start = await page.evaluate(() => performance.now());
      await panel.getByRole("button", { name: /загрузить схему/ }).click();
      await panel.getByText(route.split("/").pop()!).waitFor({ timeout: 600_000 });
      const listed = await page.evaluate(() => performance.now());
      return { start, listed, ...(await idleAfter(page, listed, start)) };
    });
    const importPeak = memory.stop();
    console.log(
      `${label}: import: listed after ${s(imported.listed - imported.start)}, page idle after ` +
        `${s(imported.idle - imported.start)}, longest freeze ${s(imported.longest)}, renderer peak ${importPeak.toFixed(0)} MB`,
    );

    const mapMemory = rendererPeak();
    const opened = await profiled(cdp, `${label}-map`, async () => {
      const start = await page.evaluate(() => performance.now());
      await page.getByRole("button", { name: "Открыть" }).click();
      await page.waitForFunction(routePixels, undefined, { timeout: 600_000, polling: 200 });
      const drawn = await page.evaluate(() => performance.now());
      return { start, drawn, ...(await idleAfter(page, drawn, start)) };
    });
    const mapPeak = mapMemory.stop();
    mkdirSync(OUT, { recursive: true });
    await page.screenshot({ path: join(OUT, `${label}-map.png`) });
    console.log(
      `${label}: analysis: route drawn after ${s(opened.drawn - opened.start)}, page idle after ` +
        `${s(opened.idle - opened.start)}, longest freeze ${s(opened.longest)}, renderer peak ${mapPeak.toFixed(0)} MB`,
    );
    await context.close();
  } finally {
    await browser.close();
    await host.stop();
    rmSync(work, { recursive: true, force: true });
  }
}

it("a 9,000,000-vertex route imported and drawn", async () => {
  const devhost = process.env.GAS_DEVHOST ?? join(ROOT, "build", "perf", "app", "gas_devhost");
  if (!existsSync(devhost)) throw new Error(`${devhost} is not built (a release build with the tests)`);
  const work = mkdtempSync(join(tmpdir(), "gas-route-file-"));
  try {
    const route = join(work, "Трасса газопровода.kmz");
    const shape = process.env.ROUTE_SHAPE ?? "walk";
    execFileSync("python3", [join(ROOT, "scripts/measure-route/make_route.py"), route, "90", "100000", shape], { stdio: "inherit" });
    const runs = Number(process.env.ROUTE_RUNS ?? 2);
    for (let i = 1; i <= runs; i++) {
      await measure(`after.${i}`, devhost, DIST, route);
      const baseline = process.env.GAS_DEVHOST_BASELINE;
      if (baseline) await measure(`before.${i}`, baseline, process.env.GAS_PAGES_BASELINE ?? DIST, route);
    }
  } finally {
    rmSync(work, { recursive: true, force: true });
  }
}, 3_600_000);
