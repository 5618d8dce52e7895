// The certificate screen against the real core: the test-only host serves the built page and
// runs the program's own commands over a fresh data folder; the written files are judged by
// qpdf and pdftotext. A photo of the card is a PNG under a camera's JPEG name: the core leaves
// it out, and the screen says so before and after saving.
import { execFileSync } from "node:child_process";
import { mkdirSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";

import type { Browser } from "playwright-core";
import { afterAll, beforeAll, expect, it } from "vitest";

import { collectPageErrors, launch, newContext, screenshot, until } from "./harness";
import { startDevhost, type Devhost } from "./realCore";

let host: Devhost;
let work: string;
let browser: Browser;

function writeCard(root: string) {
  const data = join(root, "card", "data");
  mkdirSync(data, { recursive: true });
  const rows = ["Num,Time,Longitude,Latitude,Height,Data,Light,Distance,GPS,Rotation"];
  for (let i = 0; i < 40; i++) {
    const v = i >= 19 && i <= 21 ? 850 : 5 + (i % 7);
    rows.push(
      `${i + 1},2026-06-25 11:00:${String(i).padStart(2, "0")},${(38.9 + i * 0.0001).toFixed(4)},${(55.7 + i * 0.0001).toFixed(4)},30.0,${v},900,40.0,12,1`,
    );
  }
  writeFileSync(join(data, "FLIGHT_0001.CSV"), rows.join("\n") + "\n");
  // One pixel of PNG, named as the drone names its photos, a second after the peak.
  const png = "iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mNk+M9QDwADhgGAWjR9awAAAABJRU5ErkJggg==";
  writeFileSync(join(data, "DJI_20260625110021_0001.JPG"), Buffer.from(png, "base64"));
}

beforeAll(async () => {
  work = mkdtempSync(join(tmpdir(), "gas-report-"));
  writeCard(work);
  host = await startDevhost(join(work, "app-data"));
  browser = await launch();
});

afterAll(async () => {
  await browser?.close();
  await host?.stop();
  if (work) rmSync(work, { recursive: true, force: true });
});

it("previews the certificate the core builds and writes it as PDF and DOCX", async () => {
  await host.invoke("eula_accept");
  const site = await host.invoke<{ id: string }>("object_create", { name: "ГРС «Колпино»" });
  const survey = await host.invoke<{ id: string }>("survey_create", { objectId: site.id, date: "2026-06-25", title: "плановое" });
  await host.invoke("survey_import", {
    request: { object_id: site.id, survey_id: survey.id, folders: [join(work, "card")], files: [], profile_id: null },
  });

  const context = await newContext(browser);
  const page = await context.newPage();
  const errors = collectPageErrors(page);
  await page.goto(host.url);
  await page.getByRole("button", { name: "Открыть" }).first().click();
  const step = page.getByRole("button", { name: /Акт/ });
  await until(async () => !(await step.isDisabled()), "report step enabled", 20_000);
  await step.click();
  const sheet = page.getByTestId("report-sheet");
  await sheet.waitFor({ timeout: 20_000 });
  await page.getByLabel("Номер", { exact: true }).fill("7/26");
  await page.getByLabel("Место составления").fill("г. Колпино");
  await sheet.getByText("г. Колпино").waitFor({ timeout: 10_000 });
  await sheet.getByText("ГРС «Колпино»").first().waitFor();
  const leftOut = "не читается как JPEG (файл повреждён или в другом формате): DJI_20260625110021_0001.JPG.";
  await page.getByText(`В акт не войдёт изображение, которое ${leftOut}`).waitFor({ timeout: 10_000 });
  await sheet.getByText("Очаг № 1").waitFor();
  expect(await sheet.locator('img[data-source="DJI_20260625110021_0001.JPG"]').count()).toBe(0);
  const shown = await sheet.locator("img").count(); // the map snapshot, when the analysis made one
  await screenshot(page, "report-real-core");

  const saved: Record<string, string> = {};
  for (const [format, button] of [
    ["pdf", "Сохранить PDF"],
    ["docx", "Сохранить DOCX (Word)"],
  ] as const) {
    saved[format] = join(work, `акт 7-26.${format}`);
    await host.queueDialogs(saved[format]);
    await until(async () => !(await page.getByRole("button", { name: button }).isDisabled()), "export enabled", 20_000);
    const started = Date.now();
    await page.getByRole("button", { name: button }).click();
    await page.getByText(`Сохранено: ${saved[format]}`).waitFor({ timeout: 20_000 });
    await page.getByText(`В акт не вошло изображение, которое ${leftOut}`).waitFor();
    // A figure for the report, not a limit: this host is the sanitizer build.
    console.log(`export ${format}: click to "Сохранено" ${Date.now() - started} ms`);
  }
  const log = (await (await host.get("/__shell/log")).json()) as Record<string, unknown>[];
  const asked = JSON.stringify(log);
  for (const part of ["Сохранить акт в PDF", "Акт 7_26 2026-06-25.pdf", "Сохранить акт в Word", "Акт 7_26 2026-06-25.docx"])
    expect(asked).toContain(part);

  execFileSync("qpdf", ["--check", saved.pdf!]);
  // The file holds the pictures the sheet shows and no other: two heading lines, one per picture.
  expect(execFileSync("pdfimages", ["-list", saved.pdf!], { encoding: "utf8" }).trim().split("\n")).toHaveLength(2 + shown);
  const text = execFileSync("pdftotext", ["-layout", saved.pdf!, "-"], { encoding: "utf8" });
  expect(text).toContain("7/26");
  expect(text).toContain("г. Колпино");
  expect(text).toContain("ГРС «Колпино»");
  expect(readFileSync(saved.docx!).subarray(0, 2).toString()).toBe("PK");
  const docx = execFileSync("unzip", ["-p", saved.docx!, "word/document.xml"], { encoding: "utf8" });
  expect(docx).toContain("г. Колпино");
  expect(errors).toEqual([]);
  await context.close();
}, 120_000);
