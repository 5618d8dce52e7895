import { describe, expect, it } from "vitest";

import { CoreError, browserSuite, openPage, screenshot, until } from "./harness";

const t = browserSuite();

const MB = 1048576;
function mapsState(installed: { id: string; size: number }[] = [], downloading: string[] = []) {
  return {
    catalog: {
      regions: [
        { id: "moscow", name: "Москва и Московская область", district: "Центральный", size: 204_195_738 },
        { id: "tver", name: "Тверская область", district: "Центральный", size: 80 * MB },
        { id: "spb", name: "Санкт-Петербург и Ленинградская область", district: "Северо-Западный", size: 7_895_285_850 },
      ],
    },
    installed: installed.map((m) => ({ ...m, bounds: [30, 50, 40, 60] })),
    downloading,
    folder: "/home/user/.local/share/com.calvetrum.gas/maps",
  };
}

async function openDialog() {
  const page = await openPage(t.context, t.url, t.core);
  await page.getByText("Объектов пока нет").waitFor();
  await page.getByRole("button", { name: "Настройки" }).click();
  await page.getByRole("tab", { name: "Время и данные" }).click();
  await page.getByRole("button", { name: "Карты регионов…" }).click();
  const dialog = page.getByRole("dialog", { name: "Офлайн-карты" });
  await dialog.waitFor();
  return { page, dialog };
}

const emit = (page: import("playwright-core").Page, name: string, payload: unknown) =>
  page.evaluate(([n, p]) => (window as unknown as { __emit: (n: string, p: unknown) => void }).__emit(n as string, p), [
    name,
    payload,
  ] as const);

describe("offline maps dialog", () => {
  it("groups and searches the catalog, downloads with progress, stops, imports and removes", async () => {
    let state = mapsState([{ id: "my-map", size: 3 * MB }]);
    t.core.on("maps_state", () => structuredClone(state));
    const download = t.core.hold("maps_download");
    t.core.on("maps_cancel", () => null);
    t.core.on("maps_import", (a) => {
      expect(a.paths).toEqual(["/media/usb/tver.pmtiles"]);
      state = mapsState([
        { id: "my-map", size: 3 * MB },
        { id: "tver", size: 80 * MB },
      ]);
      return structuredClone(state);
    });
    t.core.on("maps_remove", (a) => {
      state = { ...state, installed: state.installed.filter((m) => m.id !== a.id) };
      return structuredClone(state);
    });
    const { page, dialog } = await openDialog();
    // No region installed: districts closed, counts only; other maps listed apart.
    await dialog.getByText("▸ Центральный федеральный округ").waitFor();
    await dialog.getByText("Другие карты").waitFor();
    await dialog.getByText("Установлено: 3 МБ · © участники OpenStreetMap").waitFor();
    await dialog.getByPlaceholder("Найти субъект").fill("моск");
    await dialog.getByText("▾ Центральный федеральный округ").waitFor();
    expect(await dialog.getByText("Северо-Западный федеральный округ").count()).toBe(0);
    await dialog.getByText("195 МБ").waitFor();

    await dialog.locator('[data-region="moscow"]').getByRole("button", { name: "Скачать" }).click();
    const row = dialog.locator('[data-region="moscow"]');
    await row.getByRole("button", { name: "Остановить" }).waitFor();
    await emit(page, "maps:progress", { id: "moscow", received: 102_097_869, total: 204_195_738 });
    await until(async () => (await row.getByTestId("bar").getAttribute("style"))?.includes("50%") ?? false, "half bar");
    await row.getByText("97 МБ / 195 МБ").waitFor();
    await screenshot(page, "maps-download");
    await row.getByRole("button", { name: "Остановить" }).click();
    await until(() => t.core.callsOf("maps_cancel").length === 1, "cancel sent");
    expect(t.core.callsOf("maps_cancel")[0]?.args).toEqual({ id: "moscow" });
    download.reject(new CoreError("Скачивание остановлено."));
    await dialog.getByRole("alert").getByText("Скачивание остановлено.").waitFor();
    await row.getByRole("button", { name: "Скачать" }).waitFor();

    t.core.dialogAnswers.push(["/media/usb/tver.pmtiles"]);
    await dialog.getByPlaceholder("Найти субъект").fill("");
    await dialog.getByRole("button", { name: "Установить из файлов…" }).click();
    await dialog.getByText("установлено 1 из 2").waitFor();
    expect(t.core.dialogs("open")[0]).toMatchObject({
      title: "Карты для установки",
      multiple: true,
      filters: [{ name: "Карты PMTiles", extensions: ["pmtiles", "PMTILES"] }],
    });
    // The error box cleared with the next command.
    expect(await dialog.getByRole("alert").count()).toBe(0);
    await dialog.locator('[data-region="tver"]').getByRole("button", { name: "Удалить" }).click();
    await dialog.getByText("▸ Центральный федеральный округ").waitFor();
    await screenshot(page, "maps-dialog");
    await dialog.getByRole("button", { name: "Закрыть" }).click();
    expect(await dialog.count()).toBe(0);
  });

  it("a failed refresh shows the core's text and reloads the state; an empty catalog says so", async () => {
    t.core.on("maps_state", () => ({ ...mapsState(), catalog: { regions: [] } }));
    t.core.on("maps_refresh_catalog", () => {
      throw new CoreError("Сервер карт недоступен.\nПроверьте подключение.");
    });
    const { dialog } = await openDialog();
    await dialog.getByText("Перечень карт пуст — нажмите «Обновить перечень».").waitFor();
    await dialog.getByRole("button", { name: "Обновить перечень" }).click();
    await dialog.getByRole("alert").getByText("Проверьте подключение.", { exact: false }).waitFor();
    expect(t.core.callsOf("maps_state").length).toBe(2);
    await dialog.getByPlaceholder("Найти субъект").fill("  ");
    await dialog.getByText("Ничего не найдено.").waitFor();
  });
});
