// The certificate screen against the real core: the test-only host serves the built page and
// runs the program's own commands over a fresh data folder; the written files are judged by
// qpdf and pdftotext.
import { execFileSync, spawn, type ChildProcess } from "node:child_process";
import { existsSync, mkdirSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { createInterface } from "node:readline";

import type { Browser } from "playwright-core";
import { afterAll, beforeAll, expect, it } from "vitest";

import { UI_DIR, collectPageErrors, launch, newContext, screenshot, until } from "./harness";

const DEVHOST = process.env.GAS_DEVHOST ?? join(UI_DIR, "..", "build", "debug", "app", "gas_devhost");

let host: ChildProcess;
let url: string;
let token: string;
let work: string;
let browser: Browser;

async function post(path: string, body: unknown) {
  const r = await fetch(new URL(path, url), {
    method: "POST",
    headers: { "Content-Type": "application/json", "X-Gas-Token": token },
    body: JSON.stringify(body),
  });
  expect(r.status).toBe(200);
  return r.json();
}

async function invoke(cmd: string, args: Record<string, unknown> = {}) {
  const r = (await post("/__invoke", { cmd, args })) as { ok?: unknown; err?: string };
  if ("err" in r) throw new Error(`${cmd}: ${r.err}`);
  return r.ok as Record<string, unknown>;
}

function writeCard(root: string) {
  const data = join(root, "card", "data");
  mkdirSync(data, { recursive: true });
  const rows = ["Num,Time,Longitude,Latitude,Height,Data,Light,Distance,GPS,Rotation"];
  for (let i = 0; i < 40; i++) {
    const v = i === 20 ? 850 : 5 + (i % 7);
    rows.push(`${i + 1},2026-06-25 11:00:${String(i).padStart(2, "0")},${(38.9 + i * 0.0001).toFixed(4)},${(55.7 + i * 0.0001).toFixed(4)},30.0,${v},900,40.0,12,1`);
  }
  writeFileSync(join(data, "FLIGHT_0001.CSV"), rows.join("\n") + "\n");
}

beforeAll(async () => {
  if (!existsSync(DEVHOST)) throw new Error(`${DEVHOST} is not built`);
  work = mkdtempSync(join(tmpdir(), "gas-report-"));
  writeCard(work);
  host = spawn(DEVHOST, ["--data", join(work, "app-data")], { stdio: ["ignore", "pipe", "inherit"] });
  url = await new Promise<string>((resolve, reject) => {
    createInterface({ input: host.stdout! }).once("line", (l) => resolve(l.trim()));
    host.once("exit", (code) => reject(new Error(`gas_devhost ended with ${code}`)));
  });
  token = new URL(url).searchParams.get("token")!;
  browser = await launch();
});

afterAll(async () => {
  await browser?.close();
  if (host && host.exitCode === null) {
    const ended = new Promise((r) => host.once("exit", r));
    host.kill("SIGTERM");
    await ended;
  }
  if (work) rmSync(work, { recursive: true, force: true });
});

it("previews the certificate the core builds and writes it as PDF and DOCX", async () => {
  await invoke("eula_accept");
  const site = await invoke("object_create", { name: "ГРС «Колпино»" });
  const survey = await invoke("survey_create", { objectId: site.id, date: "2026-06-25", title: "плановое" });
  await invoke("survey_import", { request: { object_id: site.id, survey_id: survey.id, folders: [join(work, "card")], files: [], profile_id: null } });

  const context = await newContext(browser);
  const page = await context.newPage();
  const errors = collectPageErrors(page);
  await page.goto(url);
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
  await screenshot(page, "report-real-core");

  const saved: Record<string, string> = {};
  for (const [format, button] of [["pdf", "Сохранить PDF"], ["docx", "Сохранить DOCX (Word)"]] as const) {
    saved[format] = join(work, `акт 7-26.${format}`);
    await post("/__shell/queue", [saved[format]]);
    await until(async () => !(await page.getByRole("button", { name: button }).isDisabled()), "export enabled", 20_000);
    const started = Date.now();
    await page.getByRole("button", { name: button }).click();
    await page.getByText(`Сохранено: ${saved[format]}`).waitFor({ timeout: 20_000 });
    // A figure for the report, not a limit: this host is the sanitizer build.
    console.log(`export ${format}: click to "Сохранено" ${Date.now() - started} ms`);
  }
  const log = (await (await fetch(new URL("/__shell/log", url), { headers: { "X-Gas-Token": token } })).json()) as Record<string, unknown>[];
  const asked = JSON.stringify(log);
  for (const part of ["Сохранить акт в PDF", "Акт 7_26 2026-06-25.pdf", "Сохранить акт в Word", "Акт 7_26 2026-06-25.docx"]) expect(asked).toContain(part);

  execFileSync("qpdf", ["--check", saved.pdf!]);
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
