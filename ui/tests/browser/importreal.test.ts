// Importing cards against the real core: a detector layout mapped once is read by itself from
// the next card, and a card imported a second time adds nothing twice.
import { mkdirSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";

import type { Browser, BrowserContext, Page } from "playwright-core";
import { afterAll, beforeAll, describe, expect, it } from "vitest";

import { collectPageErrors, launch, newContext, screenshot } from "./harness";
import { startDevhost, type Devhost } from "./realCore";

let host: Devhost;
let work: string;
let browser: Browser;
let context: BrowserContext;
let siteId: string;
let surveyId: string;

function blvLog(hour: number, lat0: number): string {
  const rows = ["Num,Time,Longitude,Latitude,Height,Data,Light,Distance,GPS,Rotation"];
  for (let i = 0; i < 40; i++) {
    const v = i === 20 ? 850 : 5 + (i % 7);
    rows.push(
      `${i + 1},2026-06-25 ${hour}:00:${String(i).padStart(2, "0")},${(38.9 + i * 0.0001).toFixed(4)},${(lat0 + i * 0.0001).toFixed(4)},30.0,${v},900,40.0,12,1`,
    );
  }
  return rows.join("\n") + "\n";
}

// A log of a detector the program has no reader of: its own columns, semicolons, Russian dates.
function ga2Log(hour: number, count: number): string {
  const rows = ["Время;Широта;Долгота;CH4;Высота"];
  for (let i = 0; i < count; i++) rows.push(`25.06.2026 ${hour}:00:${String(i * 5).padStart(2, "0")};55.72;38.91;${12 + i};31`);
  return rows.join("\n") + "\n";
}

function writeCards(root: string) {
  const first = join(root, "card 1", "data");
  const second = join(root, "card 2", "data");
  mkdirSync(first, { recursive: true });
  mkdirSync(second, { recursive: true });
  writeFileSync(join(first, "FLIGHT_0001.CSV"), blvLog(11, 55.7));
  writeFileSync(join(first, "ga2 журнал.txt"), ga2Log(13, 12));
  writeFileSync(join(first, "ga2 ночной.txt"), ga2Log(12, 7));
  writeFileSync(join(first, "empty.csv"), "");
  writeFileSync(join(second, "ga2 журнал.txt"), ga2Log(14, 9));
  // The same layout, with a first record the detector wrote while it started up.
  const third = join(root, "card 3", "data");
  mkdirSync(third, { recursive: true });
  writeFileSync(join(third, "ga2 сбой.txt"), ga2Log(15, 10).replace("25.06.2026 15:00:00;", "25.06.2026 15:00;"));
}

const profilesSaved = () => JSON.parse(readFileSync(join(work, "app-data", "prefs.json"), "utf8")).profiles as { name: string }[];
const flightCount = async () => (await host.invoke<{ flights: unknown[] }>("survey_get", { objectId: siteId, surveyId })).flights.length;

async function importFolder(page: Page, folder: string) {
  await host.queueDialogs([join(work, folder)]);
  await page.getByRole("button", { name: "Загрузить папку" }).click();
}

// Maps the first log the report offers with the columns the dialog guesses, as the device
// "ГА-2 зав. № 117", once its check has read `count` measurements.
async function mapAsGa2(page: Page, count: number) {
  await page.getByTestId("import-report").getByRole("button", { name: "Сопоставить столбцы" }).first().click();
  const dialog = page.getByRole("dialog");
  await dialog.getByTestId("csv-preview").waitFor();
  await dialog.getByRole("button", { name: "Проверить" }).click();
  await dialog.getByText(`Прочитано измерений: ${count}.`).waitFor();
  await dialog.getByPlaceholder("Например: ЛМ-2М зав. № 1234").fill("ГА-2 зав. № 117");
  await dialog.getByRole("button", { name: "Сохранить прибор и загрузить" }).click();
}

beforeAll(async () => {
  work = mkdtempSync(join(tmpdir(), "gas-import-"));
  writeCards(work);
  host = await startDevhost(join(work, "app-data"));
  await host.invoke("eula_accept");
  siteId = (await host.invoke<{ id: string }>("object_create", { name: "ГРС «Колпино»" })).id;
  surveyId = (await host.invoke<{ id: string }>("survey_create", { objectId: siteId, date: "2026-06-25", title: "плановое" })).id;
  browser = await launch();
  context = await newContext(browser);
});

afterAll(async () => {
  await context?.close();
  await browser?.close();
  await host?.stop();
  if (work) rmSync(work, { recursive: true, force: true });
});

describe("importing cards with the real core", () => {
  let page: Page;
  let errors: string[];

  it("names an empty log, maps a log of an unknown layout and then reads the other log of that layout", async () => {
    page = await context.newPage();
    errors = collectPageErrors(page);
    await page.goto(host.url);
    await page.getByRole("button", { name: "Открыть" }).first().click();
    await importFolder(page, "card 1");
    const report = page.getByTestId("import-report");
    await report.getByText("Загружено: 1 полёт, 0 снимков.").waitFor();
    expect(await report.innerText()).toContain("empty.csv: Файл пуст.");
    // Only the logs of an unknown layout are offered for mapping, not the empty one.
    expect(await report.getByRole("button", { name: "Сопоставить столбцы" }).count()).toBe(2);
    await screenshot(page, "import-first-card");

    // Mapping one of them is enough: the other, of the same layout, is read by the new device.
    await mapAsGa2(page, 12);
    await report.getByText("Загружено: 2 полёта, 0 снимков.").waitFor();
    expect(await report.getByRole("button", { name: "Сопоставить столбцы" }).count()).toBe(0);
    await expect.poll(() => page.getByTestId("flights").locator("tbody tr").count()).toBe(3);
    expect(profilesSaved().map((p) => p.name)).toEqual(["ГА-2 зав. № 117"]);
  });

  it("reads a log of that layout on the next card without the mapping", async () => {
    await importFolder(page, "card 2");
    const report = page.getByTestId("import-report");
    await expect.poll(() => flightCount()).toBe(4);
    await report.getByText("Загружено: 1 полёт, 0 снимков.").waitFor();
    expect(await report.getByRole("button", { name: "Сопоставить столбцы" }).count()).toBe(0);
    expect(await report.innerText()).not.toContain("Формат этих файлов программа не знает");
    const rows = page.getByTestId("flights").locator("tbody tr");
    await expect.poll(() => rows.count()).toBe(4);
    await expect.poll(async () => (await rows.allInnerTexts()).filter((t) => t.includes("ГА-2 зав. № 117")).length).toBe(3);
    // Read by the profile saved from the first card: no second one is made.
    expect(profilesSaved()).toHaveLength(1);
  });

  it("keeps the flight count when a card is imported again and says its logs were loaded", async () => {
    const before = await host.invoke<{ flights: { points: unknown[] }[] }>("survey_analyze", { objectId: siteId, surveyId });
    await importFolder(page, "card 1");
    const report = page.getByTestId("import-report");
    await report.getByText("Загружено: 0 полётов, 0 снимков.").waitFor();
    expect(await report.getByTestId("already-loaded").innerText()).toBe(
      "3 записи уже были в обследовании — повторно не добавлены: FLIGHT_0001.CSV, ga2 журнал.txt, ga2 ночной.txt.",
    );
    expect(await report.innerText()).toContain("empty.csv: Файл пуст.");
    expect(await flightCount()).toBe(4);
    await expect.poll(() => page.getByTestId("flights").locator("tbody tr").count()).toBe(4);
    await page.getByText("4 · снимков 0").waitFor();
    const after = await host.invoke<{ flights: { points: unknown[] }[] }>("survey_analyze", { objectId: siteId, surveyId });
    expect(after.flights.map((f) => f.points.length)).toEqual(before.flights.map((f) => f.points.length));
    await screenshot(page, "import-card-again-1440x900");
    await page.setViewportSize({ width: 1366, height: 768 });
    await screenshot(page, "import-card-again-1366x768");
    await page.setViewportSize({ width: 1440, height: 900 });
    expect(errors).toEqual([]);
  });

  it("takes the saved device when the same mapping is saved again", async () => {
    // A broken first record keeps the saved layout from being tried to the end: the log is
    // offered for mapping, and the user maps it as before.
    await importFolder(page, "card 3");
    const report = page.getByTestId("import-report");
    await report.getByText("Загружено: 0 полётов, 0 снимков.").waitFor();
    await mapAsGa2(page, 9);
    await report.getByText("Загружено: 1 полёт, 0 снимков.").waitFor();
    expect(await flightCount()).toBe(5);
    expect(profilesSaved()).toHaveLength(1);
    const survey = await host.invoke<{ flights: { stored: string; profile: { id: string } }[] }>("survey_get", {
      objectId: siteId,
      surveyId,
    });
    const ids = new Set(survey.flights.filter((f) => f.stored.startsWith("ga2")).map((f) => f.profile.id));
    expect(ids.size).toBe(1);
    expect(errors).toEqual([]);
  });
});
