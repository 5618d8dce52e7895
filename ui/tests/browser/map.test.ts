import { join } from "node:path";
import type { Page } from "playwright-core";
import { afterAll, afterEach, beforeAll, beforeEach, describe, expect, it } from "vitest";

import { FakeCore, UI_DIR, collectPageErrors, flightFile, launch, newContext, openPage, screenshot, serveDist, until } from "./harness";
import { LAT, LEAKS_M, LON, TRACK_M, fixtureTile, mapAnalysis, sampledFlight, trackLon } from "./mapFixture";
import type { Browser, BrowserContext } from "playwright-core";

// The map tests run the bundle built with the browser development switch kept ("maptest"), so
// they can reach the map object; tiles come from the page origin's /__pmt/ route.
const t = {} as { browser: Browser; url: string; context: BrowserContext; core: FakeCore; tiles: string[]; photos: string[] };
const PIXEL = "iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAQAAAC1HAwCAAAAC0lEQVR42mNkYAAAAAYAAjCB0C8AAAAASUVORK5CYII=";
let site: Awaited<ReturnType<typeof serveDist>> | undefined;
beforeAll(async () => {
  site = await serveDist(join(UI_DIR, "dist-maptest"), (path, res) => {
    if (path.startsWith("/__photo/")) {
      t.photos.push(path);
      res.writeHead(200, { "Content-Type": "image/png" }).end(Buffer.from(PIXEL, "base64"));
      return true;
    }
    const m = /^\/__pmt\/(overview|detail)\/(\d+)\/(\d+)\/(\d+)$/.exec(path);
    if (!m) return false;
    t.tiles.push(path);
    const body = fixtureTile(Number(m[2]), Number(m[3]), Number(m[4]));
    if (body) res.writeHead(200, { "Content-Type": "application/x-protobuf" }).end(Buffer.from(body));
    else res.writeHead(204).end();
    return true;
  });
  t.url = site.url;
  t.browser = await launch();
});
afterAll(async () => {
  await t.browser?.close();
  await site?.close();
});
async function freshPage() {
  t.context = await newContext(t.browser);
  await t.context.addInitScript(() => {
    (window as unknown as Record<string, unknown>).__CALVETRUM_BROWSER_MOCK__ = true;
  });
  t.core = new FakeCore();
  t.tiles = [];
  t.photos = [];
}
beforeEach(freshPage);
afterEach(async () => {
  await t.context.close();
});

interface MapHandle {
  loaded(): boolean;
  areTilesLoaded(): boolean;
  isStyleLoaded(): boolean;
}

async function openAnalysis(analysis = mapAnalysis(), installed: unknown[] = []) {
  const s = t.core.addSite("ГРС «Северная»");
  t.core.addSurvey(s.id as string, { flights: [flightFile("flight-1.csv"), flightFile("flight-2.csv")] });
  t.core.on("survey_analyze", () => structuredClone(analysis));
  t.core.on("maps_state", () => ({ catalog: { regions: [] }, installed, downloading: [], folder: "/maps" }));
  const page = await openPage(t.context, t.url, t.core);
  const errors = collectPageErrors(page);
  await page.getByRole("button", { name: "Открыть" }).click();
  await page.getByTestId("legend").waitFor();
  await settle(page);
  expect(await maps(page)).toEqual([1, 1]);
  return { page, errors };
}

// Maps in the page, and those in the analysis screen's map box: the one made while the core
// worked is the one shown, with none left over.
const maps = (page: Page) =>
  page.evaluate(() => [
    document.querySelectorAll(".maplibregl-map").length,
    document.querySelectorAll('[data-testid="map"] .maplibregl-map').length,
  ]);

async function settle(page: Page) {
  await page.waitForFunction(
    () => {
      const m = (window as unknown as { __map?: MapHandle }).__map;
      return !!m && m.loaded() && m.areTilesLoaded() && !!(m as unknown as { getLayer(id: string): unknown }).getLayer("valid");
    },
    null,
    { timeout: 20_000 },
  );
  // One more frame so that the overlay data is drawn.
  await page.evaluate(() => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r))));
  await page.waitForFunction(() => (window as unknown as { __map: MapHandle }).__map.loaded());
}

// Features of a layer drawn at the screen position of [lon, lat].
async function renderedAt(page: Page, layer: string, lon: number, lat: number, radius = 3) {
  return page.evaluate(
    ([layer, lon, lat, radius]) => {
      const m = window.__map!;
      const p = m.project([lon, lat]);
      return m
        .queryRenderedFeatures(
          [
            [p.x - Number(radius), p.y - Number(radius)],
            [p.x + Number(radius), p.y + Number(radius)],
          ],
          { layers: [layer] },
        )
        .map((f) => f.properties);
    },
    [layer, lon, lat, radius] as const,
  );
}

// The readings whose dots the readings' layers draw within `radius` pixels of [lon, lat].
async function readingsAt(page: Page, lon: number, lat: number, radius = 2) {
  return page.evaluate(
    ([lon, lat, radius]) => {
      const p = window.__map!.project([lon, lat]);
      return window.__readings!.at(p.x, p.y, radius);
    },
    [lon, lat, radius] as const,
  );
}

// The colour the map's canvas shows at [lon, lat], as [r, g, b].
async function pixelAt(page: Page, lon: number, lat: number) {
  return page.evaluate(
    ([lon, lat]) => {
      const m = window.__map!;
      const c = m.getCanvas() as HTMLCanvasElement;
      const p = m.project([lon, lat]);
      const k = c.width / c.clientWidth;
      const out = document.createElement("canvas");
      out.width = out.height = 1;
      const g = out.getContext("2d")!;
      g.drawImage(c, Math.floor(p.x * k), Math.floor(p.y * k), 1, 1, 0, 0, 1, 1);
      return [...g.getImageData(0, 0, 1, 1).data].slice(0, 3);
    },
    [lon, lat] as const,
  );
}

// The heat map's colour class of a pixel: "r" the high and extreme reds, "o" the elevated
// orange, "g" the background green, "." none of them (the base map, or a faint edge).
const heatClass = ([r, g, b]: number[]) => (r! - g! > 80 ? "r" : r! - g! > 25 && r! - b! > 60 ? "o" : g! - r! > 20 ? "g" : ".");

// The heat map's colour classes along the track of `sampledFlight`, one letter a CSS pixel of
// a strip 16 px either side of it.
async function heatStrip(page: Page) {
  const strip = await page.evaluate(
    ([west, east, lat]) => {
      const m = window.__map!;
      const c = m.getCanvas() as HTMLCanvasElement;
      const k = c.width / c.clientWidth;
      const a = m.project([west, lat]),
        b = m.project([east, lat]);
      const x0 = Math.round(a.x - 30),
        x1 = Math.round(b.x + 30),
        y0 = Math.round(a.y - 16),
        h = 33;
      const out = document.createElement("canvas");
      out.width = x1 - x0;
      out.height = h;
      const g = out.getContext("2d")!;
      g.drawImage(c, x0 * k, y0 * k, (x1 - x0) * k, h * k, 0, 0, x1 - x0, h);
      return { rgba: [...g.getImageData(0, 0, x1 - x0, h).data], width: x1 - x0, x0, left: a.x, right: b.x };
    },
    [LON, trackLon(TRACK_M), LAT] as const,
  );
  let text = "";
  for (let i = 0; i < strip.rgba.length; i += 4) text += heatClass(strip.rgba.slice(i, i + 3));
  return { text, width: strip.width, x0: strip.x0, left: strip.left, right: strip.right };
}

const rgbOf = (hex: string) => [1, 3, 5].map((i) => parseInt(hex.slice(i, i + 2), 16));

// Distinct selection marks drawn near [lon, lat].
async function marksAt(page: Page, lon: number, lat: number) {
  const marks = await renderedAt(page, "selected", lon, lat, 4);
  return new Set(marks.map((m: unknown) => JSON.stringify(m))).size;
}

async function screenOf(page: Page, lon: number, lat: number) {
  const box = (await page.getByTestId("map").boundingBox())!;
  const p = await page.evaluate(([lon, lat]) => window.__map!.project([lon, lat]), [lon, lat] as const);
  return { x: box.x + p.x, y: box.y + p.y };
}

describe("analysis map", () => {
  it("draws hotspots, beam circles, routes and readings where the analysis puts them, with Russian labels", async () => {
    const a = mapAnalysis();
    const { page, errors } = await openAnalysis(a);
    // A multi-flight survey opens on its first flight; show all to see both.
    const q1 = a.flights[1]!.points[3]!;
    expect(await readingsAt(page, q1.lon, q1.lat)).toEqual([]);
    await page.getByTitle("Какой полёт показать на карте").selectOption("all");
    await settle(page);
    const [h1, h2] = a.search.hotspots;
    expect(await renderedAt(page, "hotspots", h1!.lon as number, h1!.lat as number)).toContainEqual(expect.objectContaining({ n: 1 }));
    expect(await renderedAt(page, "hotspots", h2!.lon as number, h2!.lat as number)).toContainEqual(expect.objectContaining({ n: 2 }));
    // The slant hotspot's uncertainty circle and the unresolved ring, on their edges.
    const ring = a.search.rings[0]!;
    const east = ring.lon + ring.radius_m / (111195 * Math.cos((ring.lat * Math.PI) / 180));
    expect((await renderedAt(page, "rings", east, ring.lat, 4)).length).toBeGreaterThan(0);
    expect((await renderedAt(page, "zones", h2!.lon as number, h2!.lat as number, 2)).length).toBeGreaterThan(0);
    const route = a.tracks[0]!.lines[0]!;
    const mid = [(route[0]![0] + route[1]![0]) / 2, (route[0]![1] + route[1]![1]) / 2] as const;
    expect(await renderedAt(page, "pipes", mid[0], mid[1], 4)).toContainEqual({ name: "gazoprovod.kml" });
    const p0 = a.flights[0]!.points[3]!;
    expect(await readingsAt(page, p0.lon, p0.lat)).toContainEqual(expect.objectContaining({ layer: "valid", f: 0, i: 3 }));
    expect(await readingsAt(page, q1.lon, q1.lat)).toContainEqual(expect.objectContaining({ layer: "valid", f: 1, i: 3 }));
    // Readings of no trust are drawn once asked for.
    const bad = a.flights[0]!.points[5]!;
    expect(await readingsAt(page, bad.lon, bad.lat, 0)).toEqual([]);
    await page.getByLabel("недостоверные").check();
    expect(await readingsAt(page, bad.lon, bad.lat, 0)).toEqual([expect.objectContaining({ layer: "invalid", f: 0, i: 5 })]);
    // The photo layer is hidden until asked for.
    const ph = a.photos[0]!;
    expect(await renderedAt(page, "photos", ph.lon, ph.lat)).toEqual([]);
    await page.getByLabel("места снимков").check();
    await settle(page);
    expect(await renderedAt(page, "photos", ph.lon, ph.lat)).toEqual([{ name: "DJI_0001.JPG", f: 0 }]);
    expect(t.tiles.some((p) => p.startsWith("/__pmt/detail/"))).toBe(true);
    await screenshot(page, "map-analysis");
    expect(errors).toEqual([]);
  });

  it("a click on a hotspot selects it in the list, a press in the list selects it on the map", async () => {
    const a = mapAnalysis();
    const { page, errors } = await openAnalysis(a);
    const h1 = a.search.hotspots[0]!;
    const at = await screenOf(page, h1.lon as number, h1.lat as number);
    await page.mouse.click(at.x, at.y);
    await page.getByTestId("hotspot-step").getByText("Очаг № 1").waitFor();
    await page.getByTestId("hotspot-step").getByText("1 из 1").waitFor();
    await page.getByTestId("point-value").getByText("2 400 ppm·m").waitFor();
    // The selection mark sits on the hotspot's peak reading (one mark; while tiles of two zoom
    // levels are both on screen the same feature can be returned from each of them).
    await settle(page);
    expect(await marksAt(page, h1.lon as number, h1.lat as number)).toBe(1);

    await page.getByRole("tab", { name: "Очаги (1)" }).click();
    await page.getByTitle("Какой полёт показать на карте").selectOption("all");
    await page.getByRole("tab", { name: "Очаги (2)" }).click();
    await page.locator('[data-hotspot="2"]').click();
    await page.getByTestId("hotspot-step").getByText("Очаг № 2").waitFor();
    await page.getByTestId("hotspot-step").getByText("2 из 2").waitFor();
    await page.waitForFunction(() => !window.__map!.isMoving());
    await settle(page);
    const h2 = a.search.hotspots[1]!;
    expect(await marksAt(page, h2.lon as number, h2.lat as number)).toBe(1);
    const zoom = await page.evaluate(() => window.__map!.getZoom());
    expect(zoom).toBeCloseTo(18, 1);
    expect(errors).toEqual([]);
  });

  it("colours dots by level, names the reading under the pointer", async () => {
    const a = mapAnalysis();
    const { page, errors } = await openAnalysis(a);
    // Levels 100 / 1 000: a background reading of 41 and, seen close, an elevated one of 800.
    const low = a.flights[0]!.points[3]!,
      mid = a.flights[0]!.points[18]!;
    const near = (got: number[], hex: string) => rgbOf(hex).forEach((c, j) => expect(Math.abs(got[j]! - c)).toBeLessThanOrEqual(3));
    near(await pixelAt(page, low.lon, low.lat), "#2E9E6A");
    await page.evaluate(([lon, lat]) => window.__map!.jumpTo({ center: [lon, lat], zoom: 19 }), [mid.lon, mid.lat] as const);
    await settle(page);
    near(await pixelAt(page, mid.lon, mid.lat), "#E8A33A");
    const at = await screenOf(page, mid.lon, mid.lat);
    await page.mouse.move(at.x, at.y);
    await page.getByTestId("map").locator("xpath=..").getByText("800 ppm·m", { exact: true }).waitFor();
    // The heat map draws the nadir readings in place of the dots; a click picks the nearest.
    await page.getByRole("button", { name: "Тепловая карта" }).click();
    await settle(page);
    expect(await readingsAt(page, mid.lon, mid.lat)).toEqual([]);
    // Each reading in its own class: the peak, the 800 ppm·m two readings from it, and a
    // background reading two further on.
    const peak = a.flights[0]!.points[20]!,
      calm = a.flights[0]!.points[16]!;
    expect([peak, mid, calm].map((p) => p.v)).toEqual([2400, 800, 42]);
    expect(heatClass(await pixelAt(page, peak.lon, peak.lat))).toBe("r");
    expect(heatClass(await pixelAt(page, mid.lon, mid.lat))).toBe("o");
    expect(heatClass(await pixelAt(page, calm.lon, calm.lat))).toBe("g");
    await page.mouse.click(at.x + 3, at.y);
    await page.getByTestId("point-value").getByText("800 ppm·m").waitFor();
    expect(errors).toEqual([]);
  });

  it("the heat map shows concentration: one track flown at 1 Hz and at 10 Hz looks the same, its background stays green", async () => {
    const strips: Awaited<ReturnType<typeof heatStrip>>[] = [];
    for (const hz of [1, 10]) {
      if (hz !== 1) {
        await t.context.close();
        await freshPage();
      }
      const { page, errors } = await openAnalysis(sampledFlight(hz));
      await page.getByRole("button", { name: "Тепловая карта" }).click();
      await page.evaluate(([lon, lat]) => window.__map!.jumpTo({ center: [lon, lat], zoom: 16 }), [trackLon(TRACK_M / 2), LAT] as const);
      await settle(page);
      await screenshot(page, `map-heat-${hz}hz`);
      strips.push(await heatStrip(page));
      expect(errors).toEqual([]);
    }
    const [slow, fast] = strips as [Awaited<ReturnType<typeof heatStrip>>, Awaited<ReturnType<typeof heatStrip>>];
    expect(fast.width).toBe(slow.width);
    // Column of the strip at a distance along the track, and the letters of that column.
    const column = (s: typeof slow, x: number) => Math.round(s.left + ((s.right - s.left) * x) / TRACK_M) - s.x0;
    const letters = (s: typeof slow, x: number) => Array.from({ length: 33 }, (_, row) => s.text[row * s.width + column(s, x)]).join("");
    for (const s of strips) {
      // The strongest leak is red on the track, the weaker orange; the background is green.
      expect(letters(s, LEAKS_M[0])).toContain("r");
      expect(letters(s, LEAKS_M[1])).toContain("o");
      expect(letters(s, LEAKS_M[1])).not.toContain("r");
      for (const x of [20, 100, 300, 360, 520, 580]) {
        expect(letters(s, x)).toContain("g");
        expect(letters(s, x)).not.toMatch(/[or]/);
      }
    }
    // Pixel by pixel the two pictures agree but for the leaks' edges.
    let differ = 0;
    for (let i = 0; i < slow.text.length; i++) if (slow.text[i] !== fast.text[i]) differ++;
    expect(differ / slow.text.length).toBeLessThan(0.03);
  });

  it("the heat map shows on a sharp wide screen whose graphics take no texture twice the view's width", async () => {
    await t.context.close();
    t.context = await t.browser.newContext({
      viewport: { width: 1920, height: 1080 },
      deviceScaleFactor: 2,
      timezoneId: "Europe/Moscow",
      locale: "ru-RU",
    });
    await t.context.addInitScript(() => {
      (window as unknown as Record<string, unknown>).__CALVETRUM_BROWSER_MOCK__ = true;
      // A graphics card whose textures end at 4096 pixels.
      for (const P of [WebGLRenderingContext.prototype, WebGL2RenderingContext.prototype]) {
        const get = P.getParameter;
        P.getParameter = function (this: WebGLRenderingContext, p: number) {
          return p === this.MAX_TEXTURE_SIZE ? 4096 : get.call(this, p);
        } as typeof get;
      }
    });
    const { page, errors } = await openAnalysis(sampledFlight(1));
    // Close in, the track runs far beyond the view either way; the heat map is turned on at rest.
    const leak = trackLon(LEAKS_M[0]);
    await page.evaluate(([lon, lat]) => window.__map!.jumpTo({ center: [lon, lat], zoom: 20 }), [leak, LAT] as const);
    await settle(page);
    expect(await page.evaluate(() => window.__map!.getCanvas().width)).toBeGreaterThan(2048);
    await page.getByRole("button", { name: "Тепловая карта" }).click();
    await settle(page);
    expect(heatClass(await pixelAt(page, leak, LAT))).toBe("r");
    expect(errors).toEqual([]);
  });

  it("the no-detail hint follows zoom 9 and the installed regions; the snapshot is a real JPEG", async () => {
    const { page, errors } = await openAnalysis(mapAnalysis(), [{ id: "moscow", size: 1, bounds: [LON - 1, LAT - 1, LON + 1, LAT + 1] }]);
    const hint = page.getByText("Для этого места нет подробной карты — видна только обзорная.");
    expect(await hint.count()).toBe(0);
    await page.evaluate(() => window.__map!.jumpTo({ center: [30.3, 59.94], zoom: 8.9 }));
    await settle(page);
    expect(await hint.count()).toBe(0);
    await page.evaluate(() => window.__map!.jumpTo({ center: [30.3, 59.94], zoom: 9 }));
    await hint.waitFor();
    await screenshot(page, "map-hint");
    await page.evaluate(() => window.__map!.jumpTo({ center: [30.3, 59.94], zoom: 5 }));
    await settle(page);
    await screenshot(page, "map-overview");
    const shot = await page.evaluate(() => {
      const m = window.__map!;
      return m.getCanvas().toDataURL("image/jpeg", 0.9) as string;
    });
    const bytes = Buffer.from(shot.split(",")[1]!, "base64");
    expect([...bytes.subarray(0, 3)]).toEqual([0xff, 0xd8, 0xff]);
    // Leaving the step hands the snapshot to the store, which the report screen reads.
    await page.getByRole("button", { name: "К акту →" }).click();
    await until(async () => (await page.evaluate(() => document.body.innerText)).length > 0);
    expect(errors).toEqual([]);
  });

  it("the hint's link opens the offline maps dialog; once it is closed the arrow keys step through the hotspots again", async () => {
    const { page, errors } = await openAnalysis();
    await page.evaluate(() => window.__map!.jumpTo({ center: [30.3, 59.94], zoom: 9 }));
    await page.getByRole("button", { name: "Карты регионов…" }).click();
    const dialog = page.getByRole("dialog", { name: "Офлайн-карты" });
    await dialog.getByText("Перечень карт пуст — нажмите «Обновить перечень».").waitFor();
    await dialog.getByRole("button", { name: "Закрыть" }).click();
    await dialog.waitFor({ state: "detached" });
    await page.keyboard.press("ArrowDown");
    await page.getByTestId("hotspot-step").getByText("Очаг № 1").waitFor();
    expect(errors).toEqual([]);
  });

  it("the chart picks the reading under the pointer and marks a selection made on the map", async () => {
    const a = mapAnalysis();
    const { page, errors } = await openAnalysis(a);
    const chart = page.getByTestId("chart");
    await page.mouse.wheel(0, 600); // the chart sits under the map
    await chart.scrollIntoViewIfNeeded();
    const box = (await chart.boundingBox())!;
    const pts = a.flights[0]!.points;
    // The plot spans x = 52 … width − 12 over the flight's time.
    const P = Math.max(100, box.width - 64);
    const xOf = (i: number) => box.x + 52 + ((pts[i]!.t - pts[0]!.t) / (pts.at(-1)!.t - pts[0]!.t)) * P;
    await page.mouse.move(xOf(20), box.y + 80);
    await page.getByTestId("chart-tip").getByText("2 400 ppm·m").waitFor();
    await page.mouse.click(xOf(20), box.y + 80);
    await page.getByTestId("point-value").getByText("2 400 ppm·m").waitFor();
    await settle(page);
    expect(await marksAt(page, pts[20]!.lon, pts[20]!.lat)).toBe(1);
    // Zoom in, then a selection outside the window moves the window to it.
    await chart.getByTitle("Приблизить (колесо мыши)").click();
    await chart.getByTitle("Приблизить (колесо мыши)").click();
    expect(await chart.getByTitle("Весь полёт (двойной щелчок)").isDisabled()).toBe(false);
    const far = pts[55]!;
    await page.getByTestId("map").scrollIntoViewIfNeeded();
    const at = await screenOf(page, far.lon, far.lat);
    await page.mouse.click(at.x, at.y);
    await page
      .getByTestId("point-value")
      .getByText(new RegExp(`^${Math.round(far.v)} ppm·m$`))
      .waitFor();
    await page.getByTestId("chart-cursor").waitFor({ state: "attached" });
    await chart.scrollIntoViewIfNeeded();
    await screenshot(page, "analysis-chart");
    expect(errors).toEqual([]);
  });

  it("the survey's thresholds: applied through survey_update, re-analysed, shown in the legend", async () => {
    const { page, errors } = await openAnalysis();
    t.core.on("survey_update", (a) => {
      const sv = t.core.surveys.get(String(a.surveyId))!;
      Object.assign(sv, a.edit as Record<string, unknown>);
      return structuredClone(sv);
    });
    await page.getByRole("button", { name: "Пороги и фильтр" }).click();
    const dialog = page.getByRole("dialog");
    await dialog.getByText("Пороги и фильтр обследования").waitFor();
    // Levels that do not rise are refused, with the reason under the field.
    await dialog.getByRole("spinbutton").first().fill("1500");
    await dialog.getByText("Нужно больше, чем «Повышенная — от».").waitFor();
    await dialog.getByText("Исправьте отмеченные поля.").waitFor();
    expect(await dialog.getByRole("button", { name: "Применить" }).isDisabled()).toBe(true);
    await screenshot(page, "survey-settings-refused");
    await dialog.getByRole("spinbutton").first().fill("250");
    expect(await dialog.getByText("Исправьте отмеченные поля.").count()).toBe(0);
    await dialog.getByRole("button", { name: "Применить" }).click();
    await page.getByTestId("legend").getByText("повышенная, 250–1 000").waitFor();
    const edit = t.core.callsOf("survey_update")[0]?.args?.edit as { settings: { levels: { elevated: number } } };
    expect(edit.settings.levels.elevated).toBe(250);
    expect(t.core.callsOf("survey_analyze").length).toBe(2);
    // The new answer is shown on a map made while it was worked out; the old one is gone.
    await settle(page);
    expect(await maps(page)).toEqual([1, 1]);
    expect(errors).toEqual([]);
  });

  it("a click on a photo place shows the photo in the point panel and the viewer", async () => {
    const a = mapAnalysis();
    const { page, errors } = await openAnalysis(a);
    await page.getByLabel("места снимков").check();
    await settle(page);
    const ph = a.photos[0]!;
    const at = await screenOf(page, ph.lon, ph.lat);
    await page.mouse.click(at.x, at.y);
    const panel = page.getByTestId("side-panel");
    await panel.getByText("1 из 1").waitFor();
    await panel.getByTitle("Открыть крупно").click();
    const viewer = page.getByRole("dialog");
    await viewer.getByText("DJI_0001.JPG · 10:02:30").waitFor();
    expect(await viewer.getByRole("button", { name: "← Предыдущий" }).isDisabled()).toBe(true);
    expect(t.photos).toContain("/__photo/DJI_0001.JPG");
    await screenshot(page, "analysis-photo-viewer");
    expect(errors).toEqual([]);
  });

  it("arrow keys step through hotspots and photos; the point tab explains slant beams; the strip shows the flight's photos", async () => {
    const a = mapAnalysis();
    const { page, errors } = await openAnalysis(a);
    const step = page.getByTestId("hotspot-step");
    const value = page.getByTestId("point-value");
    // The first flight is on the map: one hotspot shown.
    await page.keyboard.press("ArrowUp");
    expect(await step.count()).toBe(0);
    await page.keyboard.press("ArrowDown");
    await step.getByText("Очаг № 1").waitFor();
    await value.getByText("2 400 ppm·m").waitFor();
    await page.keyboard.press("ArrowDown");
    await step.getByText("1 из 1").waitFor();
    // The photo 10 s from the peak reading sits beside it, and in the strip with an accent edge.
    const panel = page.getByTestId("side-panel");
    await panel.getByText("DJI_0001.JPG · 10:02:30").waitFor();
    const strip = page.getByTestId("photo-strip");
    expect(await strip.getByRole("button").count()).toBe(1);
    expect(await strip.getByRole("button").getAttribute("aria-current")).toBe("true");
    // The right arrow leads nowhere past the only photo.
    await page.keyboard.press("ArrowRight");
    await value.getByText("2 400 ppm·m").waitFor();
    // All flights: the beams-located hotspot carries its note, the ring's reading the slant one.
    await page.getByTitle("Какой полёт показать на карте").selectOption("all");
    await page.getByRole("tab", { name: "Очаги (2)" }).click();
    await page.locator('[data-hotspot="2"]').click();
    await page
      .getByText(
        "Место очага вычислено пересечением наклонных лучей с 3 точек, точность ±6 м. Ниже — самое сильное измерение, снятое с дрона.",
        { exact: true },
      )
      .waitFor();
    await page.keyboard.press("ArrowUp");
    await step.getByText("Очаг № 1").waitFor();
    await page.getByRole("tab", { name: "Очаги (2)" }).click();
    await page.getByText("м от дрона", { exact: false }).click();
    await page
      .getByText("Луч наклонный: ушёл от дрона на 33 м по земле. Газ не под дроном, а где-то на пунктирной окружности вокруг него.", {
        exact: true,
      })
      .waitFor();
    await screenshot(page, "analysis-point-slant");
    await strip.scrollIntoViewIfNeeded();
    await screenshot(page, "analysis-photo-strip");
    expect(errors).toEqual([]);
  });
});
