// Maps installed from files whose names are ordinary ones (Cyrillic, with blanks, long),
// against the real core: imported through the offline maps dialog, listed among the maps the
// catalog does not know, and removed again.
import { existsSync, mkdirSync, mkdtempSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";

import type { Browser } from "playwright-core";
import { afterAll, beforeAll, expect, it } from "vitest";

import { collectPageErrors, launch, newContext, screenshot } from "./harness";
import { regionArchive, startDevhost, type Devhost } from "./realCore";

let host: Devhost;
let work: string;
let browser: Browser;

const [moscow, spaced, long] = ["карта москвы", "my map", "Карта Ленинградской области и Санкт-Петербурга, подробная, от 12 мая"];
const names = [moscow, spaced, long];

beforeAll(async () => {
  work = mkdtempSync(join(tmpdir(), "gas-mapsnames-"));
  host = await startDevhost(join(work, "app-data"));
  await host.invoke("eula_accept");
  mkdirSync(join(work, "usb"));
  const archive = regionArchive();
  for (const n of names) writeFileSync(join(work, "usb", `${n}.pmtiles`), archive);
  browser = await launch();
}, 60_000);

afterAll(async () => {
  await browser?.close();
  await host?.stop();
  if (work) rmSync(work, { recursive: true, force: true });
});

it("installs maps named in any script and removes them", async () => {
  const context = await newContext(browser);
  const page = await context.newPage();
  const errors = collectPageErrors(page);
  await page.goto(host.url);
  await page.getByText("Объектов пока нет").waitFor();
  await page.getByRole("button", { name: "Настройки" }).click();
  await page.getByRole("tab", { name: "Время и данные" }).click();
  await page.getByRole("button", { name: "Карты регионов…" }).click();
  const dialog = page.getByRole("dialog", { name: "Офлайн-карты" });
  await dialog.waitFor();
  const folder = join(work, "app-data", "maps");

  await host.queueDialogs(names.map((n) => join(work, "usb", `${n}.pmtiles`)));
  await dialog.getByRole("button", { name: "Установить из файлов…" }).click();
  await dialog.getByText("Другие карты").waitFor({ timeout: 20_000 });
  for (const n of names) {
    await dialog.locator(`[data-region="${n}"]`).getByText(n).waitFor();
    expect(existsSync(join(folder, `${n}.pmtiles`))).toBe(true);
  }
  expect(await dialog.getByRole("alert").count()).toBe(0);
  await screenshot(page, "realcore-maps-names-1440");
  await page.setViewportSize({ width: 1366, height: 768 });
  await screenshot(page, "realcore-maps-names-1366");

  // A part of the same name goes with the map.
  writeFileSync(join(folder, `${moscow}.part`), "partial");
  await dialog.locator(`[data-region="${moscow}"]`).getByRole("button", { name: "Удалить" }).click();
  await dialog.locator(`[data-region="${moscow}"]`).waitFor({ state: "detached" });
  expect(existsSync(join(folder, `${moscow}.pmtiles`))).toBe(false);
  expect(existsSync(join(folder, `${moscow}.part`))).toBe(false);
  expect(await dialog.getByRole("alert").count()).toBe(0);
  await dialog.locator(`[data-region="${spaced}"]`).getByText(spaced).waitFor();
  expect(errors).toEqual([]);
  await context.close();
}, 60_000);
