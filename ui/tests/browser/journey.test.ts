// The whole work of part one against the real core: the test-only host serves the built page
// and passes every command to the program's own command table over a fresh data folder.
import { createHash } from "node:crypto";
import { mkdirSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";

import type { Browser, BrowserContext, Page } from "playwright-core";
import { afterAll, beforeAll, describe, expect, it } from "vitest";

import { UI_DIR, collectPageErrors, launch, newContext, screenshot } from "./harness";
import { startDevhost, type Devhost } from "./realCore";

const EULA = join(UI_DIR, "..", "app", "resources", "EULA-ru.txt");

let host: Devhost;
let work: string;
let browser: Browser;
let context: BrowserContext;

// A memory card as the detector leaves it: two logs of the built-in export, one it cannot
// read, one in a layout it does not know, photos taken during the flights.
function makeCard(root: string) {
  const data = join(root, "card", "data");
  const media = join(root, "card", "MediaPicture");
  mkdirSync(data, { recursive: true });
  mkdirSync(media, { recursive: true });
  const header = "Num,Time,Longitude,Latitude,Height,Data,Light,Distance,GPS,Rotation";
  const flight = (hour: number, lat0: number) => {
    const rows = [header];
    for (let i = 0; i < 40; i++) {
      const s = String(i % 60).padStart(2, "0");
      const v = i === 20 ? 850 : 5 + (i % 7);
      rows.push(
        `${i + 1},2026-06-25 ${hour}:00:${s},${(38.9 + i * 0.0001).toFixed(4)},${(lat0 + i * 0.0001).toFixed(4)},30.0,${v},900,40.0,12,1`,
      );
    }
    return rows.join("\n") + "\n";
  };
  writeFileSync(join(data, "FLIGHT_0001.CSV"), flight(11, 55.7));
  writeFileSync(join(data, "FLIGHT_0002.CSV"), flight(12, 55.71));
  writeFileSync(
    join(data, "broken.csv"),
    `${header}\n1,not a time,37.5,55.75,30,5,900,40,12,1\n2,not a time,37.5,55.75,30,5,900,40,12,1\n`,
  );
  const other = ["Время;Широта;Долгота;CH4;Высота"];
  for (let i = 0; i < 12; i++) other.push(`25.06.2026 13:00:${String(i * 5).padStart(2, "0")};55.72;38.91;${12 + i};31`);
  writeFileSync(join(data, "ga2 журнал.txt"), other.join("\n") + "\n");
  const jpeg = Buffer.from("ffd8ffe000104a46494600010100000100010000ffd9", "hex");
  writeFileSync(join(media, "DJI_20260625110015_0001.JPG"), jpeg);
  writeFileSync(join(media, "DJI_20260625120020_0002.JPG"), jpeg);
  // A route in Gauss-Krüger metres of zone 7 with no word on its coordinate system.
  const pts = [
    [7493828.651, 6175266.726],
    [7496973.22, 6176376.68],
    [7500116.197, 6180829.014],
  ];
  const dxf = ["0", "SECTION", "2", "ENTITIES", "0", "LWPOLYLINE", "8", "PIPE", "90", "3", "70", "0"];
  for (const [x, y] of pts) dxf.push("10", String(x), "20", String(y));
  dxf.push("0", "ENDSEC", "0", "EOF");
  writeFileSync(join(root, "трасса отвода.dxf"), dxf.map((l) => ` ${l}`).join("\n") + "\n");
}

const queueDialogs = (...answers: unknown[]) => host.queueDialogs(...answers);

async function dialogLog(): Promise<Record<string, unknown>[]> {
  return (await (await host.get("/__shell/log")).json()) as Record<string, unknown>[];
}

beforeAll(async () => {
  work = mkdtempSync(join(tmpdir(), "gas-journey-"));
  makeCard(work);
  host = await startDevhost(join(work, "app-data"));
  browser = await launch();
  context = await newContext(browser);
});

afterAll(async () => {
  await context?.close();
  await browser?.close();
  await host?.stop();
  if (work) rmSync(work, { recursive: true, force: true });
});

describe("with the real core", () => {
  let page: Page;
  let errors: string[];

  it("accepts the agreement and records the acceptance of this very text", async () => {
    page = await context.newPage();
    errors = collectPageErrors(page);
    await page.goto(host.url);
    const box = page.getByTestId("eula-text");
    await box.waitFor();
    expect(await box.innerText()).toContain("ЛИЦЕНЗИОННОЕ СОГЛАШЕНИЕ");
    await box.evaluate((el) => el.scrollTo(0, el.scrollHeight));
    await page.getByRole("button", { name: "Принимаю", exact: true }).click();
    await page.getByText("Объектов пока нет").waitFor();
    const accepted = JSON.parse(readFileSync(join(work, "app-data", "eula-accepted.json"), "utf8"));
    expect(accepted.text_hash).toBe(createHash("sha256").update(readFileSync(EULA)).digest("hex"));
    expect(accepted.app_version).toBe("0.1.1");
  });

  it("creates a site and a survey", async () => {
    await page
      .getByPlaceholder("Например: газопровод Колпино — Ям-Ижора, км 3–7")
      .fill("Газопровод-отвод к ГРС «Колпино», участок км 3–7 вдоль Ям-Ижорского шоссе");
    await page.getByRole("button", { name: "Создать объект" }).click();
    const dialog = page.getByRole("dialog");
    await dialog.locator('input[type="date"]').fill("2026-06-25");
    await dialog.getByRole("textbox").nth(1).fill("плановое");
    await dialog.getByRole("button", { name: "Создать и загрузить данные" }).click();
    await page.getByText("Обследование 25.06.2026 · плановое").waitFor();
  });

  it("imports the card folder with progress, lists the flights and reports the failed file", async () => {
    await queueDialogs([join(work, "card")]);
    await page.evaluate(() => {
      const seen: string[] = [];
      (window as unknown as { __seen: string[] }).__seen = seen;
      new MutationObserver(() => {
        const el = document.querySelector('[data-testid="import-progress"]');
        if (el) seen.push((el as HTMLElement).innerText);
      }).observe(document.body, { subtree: true, childList: true, characterData: true });
    });
    await page.getByRole("button", { name: "Загрузить папку" }).click();
    const report = page.getByTestId("import-report");
    await report.getByText("Загружено: 2 полёта, 2 снимка.").waitFor();
    const seen = await page.evaluate(() => (window as unknown as { __seen: string[] }).__seen);
    expect(seen[0]).toMatch(/Загрузка…\s*\n?\s*0 из 1/);
    expect(seen.some((t) => / из 6$/.test(t.trim()))).toBe(true);
    const text = await report.innerText();
    expect(text).toMatch(/broken\.csv: /);
    expect(text).toContain("ga2 журнал.txt");
    expect((await dialogLog())[0]).toMatchObject({ op: "open", options: { title: "Папка с карты памяти прибора", directory: true } });
    const rows = page.getByTestId("flights").locator("tbody tr");
    await expect.poll(() => rows.count()).toBe(2);
    await expect.poll(() => rows.nth(0).innerText(), { timeout: 10_000 }).toMatch(/06:00:00–06:00:39/);
    expect(await rows.nth(0).innerText()).toMatch(/40\s+\d+ \(\d+ %\)/);
    await screenshot(page, "journey-data");
  });

  it("maps the unknown layout into a new device and imports that log with it", async () => {
    await page.getByRole("button", { name: "Сопоставить столбцы" }).click();
    const dialog = page.getByRole("dialog");
    await dialog.getByTestId("csv-preview").waitFor();
    expect(await dialog.getByTestId("csv-preview").locator("thead th").allInnerTexts()).toEqual([
      "1· Время",
      "2· Широта",
      "3· Долгота",
      "4· Концентрация",
      "5· Высота",
    ]);
    await dialog.getByRole("button", { name: "Проверить" }).click();
    await dialog.getByText("Прочитано измерений: 12.").waitFor();
    await dialog.getByPlaceholder("Например: ЛМ-2М зав. № 1234").fill("ГА-2 зав. № 117");
    await screenshot(page, "journey-mapping");
    await dialog.getByRole("button", { name: "Сохранить прибор и загрузить" }).click();
    const report = page.getByTestId("import-report");
    await report.getByText("Загружено: 1 полёт, 0 снимков.").waitFor();
    const rows = page.getByTestId("flights").locator("tbody tr");
    await expect.poll(() => rows.count()).toBe(3);
    await expect.poll(() => page.getByTestId("flights").innerText()).toContain("ГА-2 зав. № 117");
    const prefs = JSON.parse(readFileSync(join(work, "app-data", "prefs.json"), "utf8"));
    expect(prefs.profiles).toHaveLength(1);
    expect(prefs.profiles[0]).toMatchObject({
      name: "ГА-2 зав. № 117",
      utc_offset_minutes: 180,
      format: { kind: "csv", delimiter: ";", skip_rows: 1 },
    });
    expect(prefs.profiles[0].id).toMatch(/^csv-\d{13}$/);
  });

  it("imports a route that needs a coordinate system", async () => {
    await page.getByRole("button", { name: "← Объекты" }).click();
    const panel = page.getByTestId("route-panel");
    await panel.getByText("не загружена — на карте и в акте будет без трубы").waitFor();
    await queueDialogs([join(work, "трасса отвода.dxf")]);
    await panel.getByRole("button", { name: "+ загрузить схему (KML, SHP, DXF…)" }).click();
    const dialog = page.getByRole("dialog");
    await dialog.getByText("В файле «трасса отвода.dxf» нет сведений о системе координат — укажите её.").waitFor();
    await dialog.getByRole("button", { name: "Загрузить" }).click();
    await panel.getByText("трасса отвода.dxf").waitFor();
    expect(await page.getByRole("dialog").count()).toBe(0);
    expect(await page.locator("tbody tr").first().innerText()).toMatch(/25\.06\.2026\s+плановое\s+3\s+2/);
    await screenshot(page, "journey-sites");
  });

  it("keeps edited settings after a reload", async () => {
    await page.getByRole("button", { name: "Настройки" }).click();
    let dialog = page.getByRole("dialog");
    await dialog.getByPlaceholder("АО «Пример»").fill("АО «Газдиагностика»");
    await dialog.getByRole("tab", { name: "Время и данные" }).click();
    await dialog.getByRole("spinbutton").fill("4");
    await expect.poll(() => dialog.getByTestId("store-path").innerText()).toContain(join(work, "app-data", "store"));
    await dialog.getByRole("button", { name: "Сохранить" }).click();
    await expect.poll(() => page.getByRole("dialog").count()).toBe(0);

    await page.reload();
    await page.getByRole("heading", { name: /Колпино/ }).waitFor();
    await page.getByRole("button", { name: "Настройки" }).click();
    dialog = page.getByRole("dialog");
    expect(await dialog.getByPlaceholder("АО «Пример»").inputValue()).toBe("АО «Газдиагностика»");
    await dialog.getByRole("tab", { name: "Приборы" }).click();
    await dialog.getByText("ГА-2 зав. № 117").waitFor();
    await dialog.getByRole("tab", { name: "Время и данные" }).click();
    expect(await dialog.getByRole("spinbutton").inputValue()).toBe("4");
    await dialog.getByRole("button", { name: "Отмена" }).click();
    await page.getByRole("button", { name: "Открыть" }).click();
    await page.getByRole("navigation", { name: "Шаги" }).getByRole("button", { name: "Данные" }).click();
    await page.getByText("Время, UTC+4").waitFor();
    expect(errors).toEqual([]);
  });

  it("shows the real analysis on the map, tiles answered by the core's pmt scheme", async () => {
    const tiles: number[] = [];
    page.on("response", (r) => {
      if (r.url().includes("/__scheme/pmt/overview/")) tiles.push(r.status());
    });
    await page.getByRole("navigation", { name: "Шаги" }).getByRole("button", { name: "Анализ" }).click();
    const legend = page.getByTestId("legend");
    await legend.getByText("трасса").waitFor({ timeout: 20_000 });
    await page.getByText("Концентрация по времени").waitFor();
    await expect.poll(() => tiles.length, { timeout: 20_000 }).toBeGreaterThan(0);
    expect(tiles.every((s) => s === 200)).toBe(true);
    await page.waitForTimeout(1500);
    await screenshot(page, "journey-analysis");
    expect(errors).toEqual([]);
  });

  it("names what rejected the readings of a flight whose signal falls below a raised threshold", async () => {
    await page.getByRole("button", { name: "Пороги и фильтр" }).click();
    const dialog = page.getByRole("dialog");
    await dialog.getByRole("spinbutton", { name: /^Сила сигнала — не меньше/ }).fill("1000");
    await dialog.getByRole("button", { name: "Применить" }).click();
    await expect.poll(() => page.getByRole("dialog").count()).toBe(0);
    const note = page.getByTestId("rejection");
    await note.first().waitFor({ timeout: 20_000 });
    expect(await note.allInnerTexts()).toEqual([
      "Полёт 1: Не учтено 40 из 40: слабый отражённый сигнал. Порог — «Сила сигнала — не меньше» в «Пороги и фильтр».",
    ]);
    await page.getByRole("navigation", { name: "Шаги" }).getByRole("button", { name: "Данные" }).click();
    const rows = page.getByTestId("flights").locator("tbody tr");
    await rows.first().getByText("0 (0 %)").waitFor({ timeout: 20_000 });
    expect(await page.getByTestId("rejection").count()).toBe(2);
    await screenshot(page, "journey-rejected");
    expect(errors).toEqual([]);
  });
});
