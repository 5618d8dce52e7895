// The offline maps dialog against the real core and a map server on the loopback: nginx over
// HTTPS with a certificate authority made for this run, serving a catalog and two archives,
// the larger at a limited rate so that its download can be stopped.
import { execFileSync, spawn, type ChildProcess } from "node:child_process";
import { createHash, randomBytes } from "node:crypto";
import { chmodSync, existsSync, mkdirSync, mkdtempSync, rmSync, statSync, writeFileSync } from "node:fs";
import { createServer } from "node:net";
import { tmpdir } from "node:os";
import { join } from "node:path";

import type { Browser, Page } from "playwright-core";
import { afterAll, beforeAll, expect, it } from "vitest";

import { collectPageErrors, launch, newContext, screenshot, until } from "./harness";
import { REGION_BOUNDS, regionArchive, startDevhost, type Devhost } from "./realCore";

let host: Devhost;
let nginx: ChildProcess | undefined;
let work: string;
let browser: Browser;

const small = regionArchive();
const large = randomBytes(3 << 20);
const sha = (b: Buffer) => createHash("sha256").update(b).digest("hex");
const region = (id: string, name: string, bytes: Buffer) => ({
  id,
  name,
  district: "Северо-Западный",
  file: `${id}.pmtiles`,
  size: bytes.length,
  sha256: sha(bytes),
  bounds: REGION_BOUNDS,
  maxzoom: 14,
});
const catalog = {
  version: 1,
  built: "2026-12-01",
  source: "",
  attribution: "© участники OpenStreetMap",
  regions: [region("kolpino", "Колпинский район", small), region("ladoga", "Приладожье", large)],
};

async function freePort(): Promise<number> {
  const s = createServer();
  await new Promise<void>((r) => s.listen(0, "127.0.0.1", r));
  const port = (s.address() as { port: number }).port;
  await new Promise((r) => s.close(r));
  return port;
}

async function startNginx(dir: string): Promise<string> {
  const ec = "-newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes".split(" ");
  const ssl = (...a: string[]) => execFileSync("openssl", a, { cwd: dir, stdio: "ignore" });
  writeFileSync(join(dir, "san.ext"), "subjectAltName=IP:127.0.0.1\n");
  ssl("req", "-x509", ...ec, "-keyout", "ca.key", "-out", "ca.crt", "-days", "2", "-subj", "/CN=loopback-test-ca");
  ssl("req", ...ec, "-keyout", "server.key", "-out", "server.csr", "-subj", "/CN=127.0.0.1");
  ssl(
    "x509",
    "-req",
    "-in",
    "server.csr",
    "-CA",
    "ca.crt",
    "-CAkey",
    "ca.key",
    "-CAcreateserial",
    "-out",
    "server.crt",
    "-days",
    "2",
    "-extfile",
    "san.ext",
  );
  const port = await freePort();
  mkdirSync(join(dir, "logs"), { recursive: true });
  writeFileSync(
    join(dir, "nginx.conf"),
    `daemon off;\nworker_processes 1;\npid ${dir}/nginx.pid;\nerror_log ${dir}/logs/error.log;\n` +
      `events { worker_connections 64; }\nhttp {\n  access_log off;\n  server {\n    listen 127.0.0.1:${port} ssl;\n` +
      `    ssl_certificate ${dir}/server.crt;\n    ssl_certificate_key ${dir}/server.key;\n    root ${dir}/www;\n` +
      `    location = /maps/ladoga.pmtiles { limit_rate 64k; }\n  }\n}\n`,
  );
  // Bounded in time even when the test dies before stopping it.
  nginx = spawn("timeout", ["300", "nginx", "-p", dir, "-e", join(dir, "logs", "error.log"), "-c", join(dir, "nginx.conf")], {
    stdio: "ignore",
  });
  const base = `https://127.0.0.1:${port}`;
  await until(
    async () => {
      try {
        execFileSync("curl", ["-sf", "--cacert", join(dir, "ca.crt"), "-o", "/dev/null", `${base}/maps/regions.json`]);
        return true;
      } catch {
        return false;
      }
    },
    "nginx",
    10_000,
  );
  return base;
}

beforeAll(async () => {
  work = mkdtempSync(join(tmpdir(), "gas-mapsreal-"));
  // nginx's workers run as another user when the test runs as root.
  chmodSync(work, 0o755);
  const www = join(work, "server", "www", "maps");
  mkdirSync(www, { recursive: true });
  writeFileSync(join(www, "regions.json"), JSON.stringify(catalog));
  writeFileSync(join(www, "kolpino.pmtiles"), small);
  writeFileSync(join(www, "ladoga.pmtiles"), large);
  const base = await startNginx(join(work, "server"));
  host = await startDevhost(join(work, "app-data"), ["--map-server", base, "--map-ca", join(work, "server", "ca.crt")]);
  await host.invoke("eula_accept");
  // A flash drive with the small map and the catalog beside it.
  mkdirSync(join(work, "usb"));
  writeFileSync(join(work, "usb", "kolpino.pmtiles"), small);
  writeFileSync(join(work, "usb", "regions.json"), JSON.stringify(catalog));
  browser = await launch();
}, 60_000);

afterAll(async () => {
  await browser?.close();
  await host?.stop();
  if (nginx && nginx.exitCode === null) {
    const ended = new Promise((r) => nginx!.once("exit", r));
    nginx.kill("SIGTERM");
    await ended;
  }
  if (work) rmSync(work, { recursive: true, force: true });
});

async function progressSeen(page: Page) {
  return page.evaluate(() => (window as unknown as { __progress: { id: string; received: number; total: number }[] }).__progress);
}

it("refreshes the catalog, downloads with progress, stops a download, removes and installs from files", async () => {
  const context = await newContext(browser);
  const page = await context.newPage();
  const errors = collectPageErrors(page);
  await page.goto(host.url);
  await page.getByText("Объектов пока нет").waitFor();
  await page.evaluate(async () => {
    const w = window as unknown as { __progress: unknown[]; __gasShell: { listen(n: string, h: (p: unknown) => void): Promise<unknown> } };
    w.__progress = [];
    await w.__gasShell.listen("maps:progress", (p) => w.__progress.push(p));
  });
  await page.getByRole("button", { name: "Настройки" }).click();
  await page.getByRole("tab", { name: "Время и данные" }).click();
  await page.getByRole("button", { name: "Карты регионов…" }).click();
  const dialog = page.getByRole("dialog", { name: "Офлайн-карты" });
  await dialog.waitFor();
  const folder = join(work, "app-data", "maps");

  await dialog.getByRole("button", { name: "Обновить перечень" }).click();
  await dialog.getByText("▸ Северо-Западный федеральный округ").click();
  const kolpino = dialog.locator('[data-region="kolpino"]');
  await kolpino.getByText("Колпинский район").waitFor();

  await kolpino.getByRole("button", { name: "Скачать" }).click();
  await kolpino.getByRole("button", { name: "Удалить" }).waitFor({ timeout: 20_000 });
  await kolpino.getByText("✓").waitFor();
  expect(statSync(join(folder, "kolpino.pmtiles")).size).toBe(small.length);
  const seen = (await progressSeen(page)).filter((p) => p.id === "kolpino");
  expect(seen.length).toBeGreaterThan(0);
  expect(seen.at(-1)).toEqual({ id: "kolpino", received: small.length, total: small.length });
  await dialog.getByText("установлено 1 из 2").waitFor();

  // The slow one: stopped after some bytes, its part kept for a later resume.
  const ladoga = dialog.locator('[data-region="ladoga"]');
  await ladoga.getByRole("button", { name: "Скачать" }).click();
  await ladoga.getByRole("button", { name: "Остановить" }).waitFor();
  await until(async () => (await progressSeen(page)).some((p) => p.id === "ladoga" && p.received > 0), "ladoga progress", 20_000);
  await until(async () => /width: [1-9]/.test((await ladoga.getByTestId("bar").getAttribute("style")) ?? ""), "bar filled", 10_000);
  await screenshot(page, "realcore-maps-download");
  await ladoga.getByRole("button", { name: "Остановить" }).click();
  await dialog.getByRole("alert").getByText("Скачивание остановлено.").waitFor({ timeout: 20_000 });
  await ladoga.getByRole("button", { name: "Скачать" }).waitFor();
  const part = statSync(join(folder, "ladoga.part")).size;
  expect(part).toBeGreaterThan(0);
  expect(part).toBeLessThan(large.length);
  expect(existsSync(join(folder, "ladoga.pmtiles"))).toBe(false);

  await kolpino.getByRole("button", { name: "Удалить" }).click();
  await kolpino.getByRole("button", { name: "Скачать" }).waitFor();
  expect(existsSync(join(folder, "kolpino.pmtiles"))).toBe(false);
  // The error box goes with the next command.
  expect(await dialog.getByRole("alert").count()).toBe(0);

  await host.queueDialogs([join(work, "usb", "kolpino.pmtiles")]);
  await dialog.getByRole("button", { name: "Установить из файлов…" }).click();
  await kolpino.getByRole("button", { name: "Удалить" }).waitFor({ timeout: 20_000 });
  expect(statSync(join(folder, "kolpino.pmtiles")).size).toBe(small.length);
  await dialog.getByText(/Установлено: 0 МБ/).waitFor();
  await screenshot(page, "realcore-maps-dialog");
  expect(errors).toEqual([]);
  await context.close();
}, 90_000);
