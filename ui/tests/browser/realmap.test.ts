// The analysis map against the real core: the survey stored through the program's own
// commands, tiles from the core's tile answer (the built overview map and a regional archive
// installed by maps_import), the page built with the browser development switch so that the
// test reaches the map object.
import { mkdtempSync, mkdirSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";

import type { Browser, BrowserContext, Page } from "playwright-core";
import { afterAll, beforeAll, describe, expect, it } from "vitest";

import { collectPageErrors, launch, newContext, screenshot } from "./harness";
import {
  BUILT_RESOURCES,
  LAKE_MIDDLE,
  LAT0,
  LON0,
  MAPTEST_PAGES,
  ROAD,
  readJpegSize,
  regionArchive,
  regionTile,
  startDevhost,
  storedSurvey,
  tileOf,
  writeCard,
  type Analysis,
  type Devhost,
} from "./realCore";

let host: Devhost;
let work: string;
let browser: Browser;
let context: BrowserContext;
let page: Page;
let errors: string[];
let stored: Awaited<ReturnType<typeof storedSurvey>>;
const tiles: { path: string; status: number }[] = [];
const photos: { path: string; status: number }[] = [];

beforeAll(async () => {
  work = mkdtempSync(join(tmpdir(), "gas-realmap-"));
  writeCard(work);
  host = await startDevhost(join(work, "app-data"), ["--pages", MAPTEST_PAGES, "--resources", BUILT_RESOURCES]);
  stored = await storedSurvey(host, work);
  mkdirSync(join(work, "usb"));
  writeFileSync(join(work, "usb", "kolpino.pmtiles"), regionArchive());
  await host.invoke("maps_import", { paths: [join(work, "usb", "kolpino.pmtiles")] });
  browser = await launch();
  context = await newContext(browser);
  await context.addInitScript(() => {
    (window as unknown as Record<string, unknown>).__CALVETRUM_BROWSER_MOCK__ = true;
  });
  page = await context.newPage();
  errors = collectPageErrors(page);
  page.on("response", (r) => {
    const u = new URL(r.url());
    if (u.pathname.startsWith("/__pmt/")) tiles.push({ path: u.pathname, status: r.status() });
    if (u.pathname.startsWith("/__photo/")) photos.push({ path: u.pathname, status: r.status() });
  });
  await page.goto(host.url);
  await page.getByRole("button", { name: "Открыть" }).first().click();
  // A survey with flights opens on its analysis.
  await page.getByTestId("legend").waitFor({ timeout: 20_000 });
  await page.getByTitle("Какой полёт показать на карте").selectOption("all");
  await settle();
}, 60_000);

afterAll(async () => {
  await context?.close();
  await browser?.close();
  await host?.stop();
  if (work) rmSync(work, { recursive: true, force: true });
});

async function settle() {
  await page.waitForFunction(
    () => {
      const m = window.__map!;
      return !!m && m.loaded() && m.areTilesLoaded() && !m.isMoving() && !!m.getLayer("selected");
    },
    null,
    { timeout: 20_000 },
  );
  await page.evaluate(() => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r))));
  await page.waitForFunction(() => window.__map!.loaded());
}

// Properties of the features of `layers` (or of layers whose id starts with `prefix`) drawn
// around the screen position of [lon, lat].
async function drawnAt(lon: number, lat: number, o: { layers?: string[]; prefix?: string; radius?: number }) {
  return page.evaluate(
    ([lon, lat, o]) => {
      const m = window.__map!;
      const p = m.project([lon, lat]);
      const r = o.radius ?? 3;
      const found = m.queryRenderedFeatures(
        [
          [p.x - r, p.y - r],
          [p.x + r, p.y + r],
        ],
        o.layers ? { layers: o.layers } : undefined,
      );
      return found.filter((f) => !o.prefix || f.layer.id.startsWith(o.prefix)).map((f) => ({ layer: f.layer.id, ...f.properties }));
    },
    [lon, lat, o] as const,
  );
}

async function screenOf(lon: number, lat: number) {
  const box = (await page.getByTestId("map").boundingBox())!;
  const p = await page.evaluate(([lon, lat]) => window.__map!.project([lon, lat]), [lon, lat] as const);
  return { x: box.x + p.x, y: box.y + p.y };
}

const jumpTo = async (lon: number, lat: number, zoom: number) => {
  await page.evaluate(([lon, lat, zoom]) => window.__map!.jumpTo({ center: [lon, lat], zoom }), [lon, lat, zoom] as const);
  await settle();
};

const peakOf = (a: Analysis, h: Analysis["search"]["hotspots"][number]) =>
  a.flights[h.peak_flight]!.points.find((p) => p.seq === h.peak_seq)!;

describe("the analysis map over the real core", () => {
  it("the core found a nadir hotspot, a slant-beam hotspot and an unresolved beam circle", () => {
    const { hotspots, rings } = stored.analysis.search;
    expect(hotspots.map((h) => h.located).sort()).toEqual(["beams", "nadir"]);
    expect(rings.length).toBe(1);
    expect(stored.analysis.photos.length).toBe(2);
    expect(stored.analysis.tracks.length).toBe(1);
  });

  it("draws hotspots, their circles, the beam circle, the route and the photos where the analysis puts them", async () => {
    const a = stored.analysis;
    for (const h of a.search.hotspots) {
      expect(await drawnAt(h.lon, h.lat, { layers: ["hotspots"] })).toContainEqual(expect.objectContaining({ n: h.number }));
      expect(await drawnAt(h.lon, h.lat, { layers: ["hotspots-label"] })).toContainEqual(expect.objectContaining({ n: h.number }));
    }
    // The slant hotspot's uncertainty circle and the unresolved ring, each on its edge.
    const beams = a.search.hotspots.find((h) => h.located === "beams")!;
    expect(beams.uncertainty_m).toBeGreaterThan(1);
    expect((await drawnAt(beams.lon, beams.lat, { layers: ["zones"], radius: 2 })).length).toBeGreaterThan(0);
    const ring = a.search.rings[0]!;
    const east = ring.lon + ring.radius_m / (111195 * Math.cos((ring.lat * Math.PI) / 180));
    expect((await drawnAt(east, ring.lat, { layers: ["rings"], radius: 4 })).length).toBeGreaterThan(0);
    expect(await drawnAt(ring.lon, ring.lat, { layers: ["rings"], radius: 4 })).toEqual([]);
    const line = a.tracks[0]!.lines[0]!;
    const mid = [(line[0]![0] + line[1]![0]) / 2, (line[0]![1] + line[1]![1]) / 2] as const;
    expect(await drawnAt(mid[0], mid[1], { layers: ["pipes"], radius: 4 })).toContainEqual(
      expect.objectContaining({ name: "трасса.geojson" }),
    );
    // Photos show once asked for, on their places.
    const ph = a.photos[0]!;
    expect(await drawnAt(ph.lon, ph.lat, { layers: ["photos"] })).toEqual([]);
    await page.getByLabel("места снимков").check();
    await settle();
    for (const p of a.photos)
      expect(await drawnAt(p.lon, p.lat, { layers: ["photos"] })).toContainEqual(expect.objectContaining({ name: p.file_name }));
    await screenshot(page, "realcore-analysis");
    expect(errors).toEqual([]);
  });

  it("a click on a hotspot selects it in the list, a press in the list selects it on the map", async () => {
    const a = stored.analysis;
    const [first, second] = a.search.hotspots;
    const at = await screenOf(first!.lon, first!.lat);
    await page.mouse.click(at.x, at.y);
    const panel = page.getByTestId("side-panel");
    await panel.getByText(`Очаг № ${first!.number}`).waitFor();
    await panel.getByText("1 из 2").waitFor();
    await settle();
    const p1 = peakOf(a, first!);
    expect((await drawnAt(p1.lon, p1.lat, { layers: ["selected"], radius: 4 })).length).toBe(1);

    await page.getByRole("tab", { name: "Очаги (2)" }).click();
    await page.locator(`[data-hotspot="${second!.number}"]`).click();
    await panel.getByText(`Очаг № ${second!.number}`).waitFor();
    await panel.getByText("2 из 2").waitFor();
    await settle();
    const p2 = peakOf(a, second!);
    expect((await drawnAt(p2.lon, p2.lat, { layers: ["selected"], radius: 4 })).length).toBe(1);
    // The peak of a slant-beam hotspot is a slant reading: its beam circle is drawn too.
    if (second!.located === "beams") expect(p2.o).toBeGreaterThan(0);
    expect(errors).toEqual([]);
  });

  it("the chart picks the reading under the pointer", async () => {
    const a = stored.analysis;
    await page.getByTitle("Какой полёт показать на карте").selectOption({ index: 0 });
    const chart = page.getByTestId("chart");
    // In the middle of the window, clear of the status bar.
    await chart.evaluate((el) => el.scrollIntoView({ block: "center" }));
    const box = (await chart.boundingBox())!;
    const pts = a.flights[0]!.points;
    const P = Math.max(100, box.width - 64);
    const xOf = (i: number) => box.x + 52 + ((pts[i]!.t - pts[0]!.t) / (pts.at(-1)!.t - pts[0]!.t)) * P;
    const peak = pts.reduce((b, p, i) => (p.v > pts[b]!.v ? i : b), 0);
    await page.mouse.move(xOf(peak), box.y + 80);
    await page.getByTestId("chart-tip").getByText("06:00:30 · 1 500 ppm·m").waitFor();
    await page.mouse.click(xOf(peak), box.y + 80);
    await page.getByTestId("point-value").getByText("1 500 ppm·m").waitFor();
    await page.getByTestId("chart-cursor").waitFor({ state: "attached" });
    // The reading's photo, from the stored survey through the photo answer.
    await page.getByRole("img", { name: "DJI_20260625110030_0001.JPG" }).first().waitFor();
    expect(photos).toContainEqual({ path: "/__photo/DJI_20260625110030_0001.JPG", status: 200 });
    await screenshot(page, "realcore-chart");
    expect(errors).toEqual([]);
  });

  it("tiles come from the core: the regional archive as packed, the overview map from the build", async () => {
    // The core answers each detail tile with exactly the bytes the archive holds.
    const t = tileOf(14, LON0, LAT0);
    const r = await host.get(`/__pmt/detail/14/${t.x}/${t.y}`);
    expect(r.status).toBe(200);
    expect(r.headers.get("content-type")).toBe("application/x-protobuf");
    expect(Buffer.from(await r.arrayBuffer()).equals(Buffer.from(regionTile(14, t.x, t.y)!))).toBe(true);
    // The regional map draws its road and lake at zoom 15.
    await page.getByText("Обследование 25.06.2026 · плановое").evaluate((el) => el.scrollIntoView({ block: "start" }));
    await jumpTo(LON0 + 0.004, ROAD.lat, 15);
    const road = await drawnAt(LON0 + 0.004, ROAD.lat, { prefix: "detail_roads", radius: 4 });
    expect(road.length).toBeGreaterThan(0);
    expect(await drawnAt(LAKE_MIDDLE.lon, LAKE_MIDDLE.lat, { prefix: "detail_water" })).not.toEqual([]);
    expect(await page.getByText("Для этого места нет подробной карты — видна только обзорная.").count()).toBe(0);
    await screenshot(page, "realcore-regional");
    // Where no regional map lies, zoom 10 shows the hint; the overview draws land under Moscow.
    await jumpTo(37.62, 55.75, 10);
    await page.getByText("Для этого места нет подробной карты — видна только обзорная.").waitFor();
    await jumpTo(37.62, 55.75, 5);
    expect(await page.getByText("Для этого места нет подробной карты — видна только обзорная.").count()).toBe(0);
    expect(await drawnAt(37.62, 55.75, { layers: ["earth"] })).not.toEqual([]);
    await screenshot(page, "realcore-overview");
    const overview = tiles.filter((x) => x.path.startsWith("/__pmt/overview/"));
    expect(overview.length).toBeGreaterThan(0);
    expect(overview.every((x) => x.status === 200)).toBe(true);
    expect(tiles.some((x) => x.path.startsWith("/__pmt/detail/14/"))).toBe(true);
    expect(errors).toEqual([]);
  });

  it("the certificate's map picture is the map's own JPEG, whole", async () => {
    await jumpTo(LON0 + 0.002, LAT0 + 0.0015, 15);
    const canvas = await page.evaluate(() => {
      const c = window.__map!.getCanvas() as HTMLCanvasElement;
      return { width: c.width, height: c.height };
    });
    const sent = new Promise<string>((resolve) => {
      page.on("request", (q) => {
        const body = q.postData();
        if (q.url().endsWith("/__invoke") && body?.includes('"report_export"')) resolve(JSON.parse(body).args.mapJpegB64);
      });
    });
    await page.getByRole("button", { name: "К акту →" }).click();
    await page.getByTestId("report-sheet").waitFor({ timeout: 20_000 });
    const out = join(work, "акт.docx");
    await host.queueDialogs(out);
    await page.getByRole("button", { name: "Сохранить DOCX (Word)" }).click();
    await page.getByText(`Сохранено: ${out}`).waitFor({ timeout: 20_000 });
    const url = await sent;
    expect(url.startsWith("data:image/jpeg;base64,")).toBe(true);
    const jpeg = Buffer.from(url.slice(url.indexOf(",") + 1), "base64");
    expect([...jpeg.subarray(0, 2)]).toEqual([0xff, 0xd8]);
    expect([...jpeg.subarray(-2)]).toEqual([0xff, 0xd9]);
    expect(readJpegSize(jpeg)).toEqual(canvas);
    // The same picture, unchanged, in the written certificate.
    const { execFileSync } = await import("node:child_process");
    const names = execFileSync("unzip", ["-Z1", out], { encoding: "utf8" })
      .split("\n")
      .filter((n) => n.startsWith("word/media/"));
    const media = names.map((n) => execFileSync("unzip", ["-p", out, n]));
    expect(media.some((m) => m.equals(jpeg))).toBe(true);
    // No word of the certificate's tables is split across lines.
    const split = await page.getByTestId("report-sheet").evaluate((sheet) => {
      const out: string[] = [];
      for (const c of sheet.querySelectorAll("th, td")) {
        const node = c.firstChild;
        if (!node || node.nodeType !== Node.TEXT_NODE) continue;
        const text = node.textContent ?? "";
        for (const m of text.matchAll(/\S+/g)) {
          const r = document.createRange();
          r.setStart(node, m.index);
          r.setEnd(node, m.index + m[0].length);
          if (new Set([...r.getClientRects()].map((x) => Math.round(x.top))).size > 1) out.push(m[0]);
        }
      }
      return out;
    });
    expect(split).toEqual([]);
    // The preview draws the same snapshot as the certificate's map picture.
    const picture = page.getByTestId("report-sheet").locator(`img[src^="data:image/jpeg"]`);
    expect(await picture.getAttribute("src")).toBe(url);
    await picture.evaluate((el) => el.scrollIntoView({ block: "center" }));
    await screenshot(page, "realcore-report");
    expect(errors).toEqual([]);
  });
});
