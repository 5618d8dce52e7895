import type { Locator, Page } from "playwright-core";
import { beforeEach, describe, expect, it } from "vitest";

import { CoreError, openPage, screenshot, until, browserSuite } from "./harness";

const t = browserSuite();
// A number field of the settings form by the start of its label (the label also holds the hint).
const numberField = (dialog: Locator, label: string) =>
  dialog.getByRole("spinbutton", { name: new RegExp(`^${label.replace(/[.*+?^${}()|[\]\\]/g, "\\$&")}`) });
beforeEach(() => {
  t.core.prefs.profiles = [
    {
      id: "csv-1",
      name: "Газоанализатор «Искра» с очень длинным названием модели и заводским номером 000123456789",
      format: { kind: "blv" },
      utc_offset_minutes: 330,
    },
    { id: "csv-2", name: "ЛМ-2", format: { kind: "blv" }, utc_offset_minutes: -180 },
  ];
  (t.core.prefs as Record<string, unknown>).future_field = { a: 1 };
});

async function openSettings(page: Page) {
  await page.getByRole("button", { name: "Настройки" }).click();
  const dialog = page.getByRole("dialog");
  await dialog.getByRole("tab", { name: "Реквизиты для акта" }).waitFor();
  return dialog;
}

describe("settings dialog", () => {
  it("edits a working copy; Cancel leaves the stored values, Save stores the whole record", async () => {
    const page = await openPage(t.context, t.url, t.core);
    await page.getByText("Объектов пока нет").waitFor();
    let dialog = await openSettings(page);
    await dialog.getByPlaceholder("АО «Пример»").fill("АО «Газдиагностика» ");
    await dialog.getByRole("button", { name: "Отмена" }).click();
    dialog = await openSettings(page);
    expect(await dialog.getByPlaceholder("АО «Пример»").inputValue()).toBe("");
    expect(t.core.callsOf("prefs_save")).toHaveLength(0);
    expect(t.core.callsOf("store_location")).toHaveLength(2);

    await dialog.getByPlaceholder("АО «Пример»").fill("АО «Газдиагностика» ");
    await dialog.getByPlaceholder("Фамилия И. О.").fill("Иванов И. И.");
    await screenshot(page, "settings-requisites");
    await dialog.getByRole("tab", { name: "Пороги по умолчанию" }).click();
    const high = dialog.getByRole("spinbutton").nth(1);
    await high.fill("1500");
    // Emptied "may not be empty" fields report 0: a radius of 0 is refused, a slant offset of
    // 0 is a setting; "Точек в очаге" is at least 1, rounded.
    await dialog.getByRole("spinbutton").nth(6).fill("");
    await dialog.getByText("Нужно число больше нуля.").waitFor();
    expect(await dialog.getByRole("button", { name: "Сохранить" }).isDisabled()).toBe(true);
    await dialog.getByRole("spinbutton").nth(6).fill("12");
    await dialog.getByRole("spinbutton").nth(9).fill("");
    await dialog.getByRole("spinbutton").nth(7).fill("2,6");
    await dialog.getByRole("spinbutton").nth(4).fill("12,4");
    await dialog.getByRole("spinbutton").nth(2).fill("");
    await screenshot(page, "settings-defaults");
    await dialog.getByRole("tab", { name: "Время и данные" }).click();
    await dialog.getByRole("spinbutton").fill("5,5");
    await dialog.getByTestId("store-path").getByText("/home/user/.local/share/com.calvetrum.gas/store").waitFor();
    await screenshot(page, "settings-time");
    await dialog.getByRole("button", { name: "Сохранить" }).click();
    await until(async () => (await page.getByRole("dialog").count()) === 0, "closed");
    const saved = t.core.callsOf("prefs_save")[0]?.args?.prefs as Record<string, unknown>;
    expect(saved).toMatchObject({
      requisites: { organization: "АО «Газдиагностика» ", executor_name: "Иванов И. И.", department: "" },
      display_utc_offset_minutes: 330,
      future_field: { a: 1 },
      default_settings: {
        levels: { elevated: 100, high: 1500 },
        quality: { min_signal: null, min_satellites: 12, max_range: 300, min_height: 3 },
        hotspots: { join_distance_m: 12, min_points: 3, spike_ratio: 5, slant_offset_m: 0 },
      },
    });
    expect((saved.profiles as unknown[]).length).toBe(2);
    dialog = await openSettings(page);
    await dialog.getByRole("tab", { name: "Время и данные" }).click();
    expect(await dialog.getByRole("spinbutton").inputValue()).toBe("5.5");
  });

  it("the time zone: −3 and an empty field store whole minutes; 195 shows as 3.25; beyond a day it is refused", async () => {
    t.core.prefs.display_utc_offset_minutes = 195;
    const page = await openPage(t.context, t.url, t.core);
    await page.getByText("Объектов пока нет").waitFor();
    const dialog = await openSettings(page);
    await dialog.getByRole("tab", { name: "Время и данные" }).click();
    const zone = dialog.getByRole("spinbutton");
    expect(await zone.inputValue()).toBe("3.25");
    await zone.fill("30");
    await dialog.getByText("Допустимо от −23,98 до 23,98 часа: не больше 1439 минут в любую сторону.").waitFor();
    expect(await dialog.getByRole("button", { name: "Сохранить" }).isDisabled()).toBe(true);
    await screenshot(page, "settings-time-refused");
    await zone.fill("-3");
    expect(await dialog.getByRole("button", { name: "Сохранить" }).isEnabled()).toBe(true);
    await dialog.getByRole("button", { name: "Сохранить" }).click();
    await until(() => t.core.callsOf("prefs_save").length === 1, "save");
    expect((t.core.callsOf("prefs_save")[0]?.args?.prefs as { display_utc_offset_minutes: number }).display_utc_offset_minutes).toBe(-180);

    const again = await openSettings(page);
    await again.getByRole("tab", { name: "Время и данные" }).click();
    await again.getByRole("spinbutton").fill("");
    await again.getByRole("button", { name: "Сохранить" }).click();
    await until(() => t.core.callsOf("prefs_save").length === 2, "second save");
    expect((t.core.callsOf("prefs_save")[1]?.args?.prefs as { display_utc_offset_minutes: number }).display_utc_offset_minutes).toBe(0);
  });

  it("devices: a removal asks first, shows at once, and is stored only with Save", async () => {
    const page = await openPage(t.context, t.url, t.core);
    await page.getByText("Объектов пока нет").waitFor();
    let dialog = await openSettings(page);
    await dialog.getByRole("tab", { name: "Приборы" }).click();
    expect(await dialog.getByText("часы UTC+5.5").count()).toBe(1);
    expect(await dialog.getByText("часы UTC-3").count()).toBe(1);
    await screenshot(page, "settings-devices");
    t.core.dialogAnswers.push(false, true);
    const row = dialog.getByRole("listitem").filter({ hasText: "ЛМ-2" });
    await row.getByRole("button", { name: "Удалить" }).click();
    await until(() => t.core.dialogs("ask").length === 1, "question");
    expect(t.core.dialogs("ask")[0]).toMatchObject({
      message: "Удалить прибор «ЛМ-2»? Уже загруженные полёты останутся читаемыми.",
      okLabel: "Удалить",
    });
    expect(await row.count()).toBe(1);
    await row.getByRole("button", { name: "Удалить" }).click();
    await until(async () => (await row.count()) === 0, "row gone");
    await dialog.getByRole("button", { name: "Отмена" }).click();
    expect(t.core.callsOf("prefs_save")).toHaveLength(0);
    dialog = await openSettings(page);
    await dialog.getByRole("tab", { name: "Приборы" }).click();
    expect(await dialog.getByRole("listitem").count()).toBe(2);

    t.core.prefs.profiles = [];
    await page.reload();
    await page.getByText("Объектов пока нет").waitFor();
    dialog = await openSettings(page);
    await dialog.getByRole("tab", { name: "Приборы" }).click();
    await dialog.getByText("Своих приборов пока нет.").waitFor();
  });

  it("a failed save stays open and says why inside; a failed store location is ignored", async () => {
    t.core.on("store_location", () => {
      throw new CoreError("нет");
    });
    t.core.on("prefs_save", () => {
      throw new CoreError("Настройки не сохранились: Read-only file system");
    });
    const page = await openPage(t.context, t.url, t.core);
    await page.getByText("Объектов пока нет").waitFor();
    const dialog = await openSettings(page);
    await dialog.getByRole("tab", { name: "Время и данные" }).click();
    expect(await dialog.getByTestId("store-path").innerText()).toBe("");
    await dialog.getByRole("button", { name: "Сохранить" }).click();
    await dialog.getByText("Настройки не сохранились: Read-only file system").waitFor();
    expect(await page.getByRole("dialog").count()).toBe(1);
  });

  it("a number field keeps what is typed while it has focus: select, Backspace, 4 gives 4", async () => {
    const page = await openPage(t.context, t.url, t.core);
    await page.getByText("Объектов пока нет").waitFor();
    const dialog = await openSettings(page);
    await dialog.getByRole("tab", { name: "Пороги по умолчанию" }).click();
    const points = numberField(dialog, "Точек в очаге — не меньше");
    expect(await points.inputValue()).toBe("2");
    // Real key presses with no pause between them: the emptied field stores 1 meanwhile.
    for (const typed of ["4", "7"]) {
      await points.click();
      await page.keyboard.press("ControlOrMeta+A");
      await page.keyboard.press("Backspace");
      expect(await points.inputValue()).toBe("");
      await page.keyboard.press(typed);
      expect(await points.inputValue()).toBe(typed);
    }
    // On leaving, the field shows what is stored: 2,6 is stored as 3.
    await points.fill("2,6");
    expect(await points.inputValue()).toBe("2,6");
    await page.keyboard.press("Tab");
    expect(await points.inputValue()).toBe("3");
    await points.click();
    await page.keyboard.press("ControlOrMeta+A");
    await page.keyboard.press("Backspace");
    await page.keyboard.press("Tab");
    expect(await points.inputValue()).toBe("1");
    await points.click();
    await page.keyboard.press("ControlOrMeta+A");
    await page.keyboard.press("Backspace");
    await page.keyboard.press("4");
    await dialog.getByRole("button", { name: "Сохранить" }).click();
    await until(() => t.core.callsOf("prefs_save").length === 1, "save");
    const saved = t.core.callsOf("prefs_save")[0]?.args?.prefs as { default_settings: { hotspots: { min_points: number } } };
    expect(saved.default_settings.hotspots.min_points).toBe(4);
  });

  it("refuses levels that do not rise and thresholds that must be above zero, saying why under the field", async () => {
    const page = await openPage(t.context, t.url, t.core);
    await page.getByText("Объектов пока нет").waitFor();
    const dialog = await openSettings(page);
    await dialog.getByRole("tab", { name: "Пороги по умолчанию" }).click();
    const save = dialog.getByRole("button", { name: "Сохранить" });
    const field = (label: string) => numberField(dialog, label);
    // Each bad value in turn: the note under its field, the footer's note, Save disabled; the
    // good value again clears them.
    const cases: [string, string, string, string][] = [
      ["Высокая — от", "1000", "100", "Нужно больше, чем «Повышенная — от»."],
      ["Повышенная — от", "100", "1500", "Нужно больше, чем «Повышенная — от»."],
      ["Повышенная — от", "100", "0", "Нужно число больше нуля."],
      ["Радиус очага, м", "15", "", "Нужно число больше нуля."],
      ["Выброс — выше соседей в, раз", "5", "-1", "Нужно 0 или больше."],
      ["Спутников — не меньше", "", "-2", "Нужно 0 или больше."],
    ];
    for (const [label, good, bad, note] of cases) {
      await field(label).fill(bad);
      await dialog.getByText(note).waitFor();
      await dialog.getByText("Исправьте отмеченные поля.").waitFor();
      expect(await save.isDisabled()).toBe(true);
      if (label === "Повышенная — от" && bad === "1500") await screenshot(page, "settings-defaults-refused");
      await field(label).fill(good);
      expect(await dialog.getByText(note).count()).toBe(0);
      expect(await save.isEnabled()).toBe(true);
    }
    // A refused value left on its tab is named from the others.
    await field("Высокая — от").fill("50");
    await dialog.getByRole("tab", { name: "Реквизиты для акта" }).click();
    await dialog.getByText("Исправьте пороги на вкладке «Пороги по умолчанию».").waitFor();
    expect(await save.isDisabled()).toBe(true);
    await dialog.getByRole("tab", { name: "Пороги по умолчанию" }).click();
    expect(await field("Высокая — от").inputValue()).toBe("50");
    await field("Высокая — от").fill("1000");
    // Zero spikes is a setting of its own ("0 — не искать выбросы").
    await field("Выброс — выше соседей в, раз").fill("0");
    expect(await save.isEnabled()).toBe(true);
    await save.click();
    await until(() => t.core.callsOf("prefs_save").length === 1, "save");
  });

  it("the maps dialog opens above; Escape does not close the settings under it", async () => {
    const page = await openPage(t.context, t.url, t.core);
    await page.getByText("Объектов пока нет").waitFor();
    const dialog = await openSettings(page);
    await dialog.getByRole("tab", { name: "Время и данные" }).click();
    await dialog.getByRole("button", { name: "Карты регионов…" }).click();
    await page.getByText("Офлайн-карты").waitFor();
    await page.keyboard.press("Escape");
    expect(await page.getByRole("dialog").count()).toBe(2);
    await page.mouse.click(5, 5);
    expect(await page.getByRole("dialog").count()).toBe(1);
    expect(await dialog.getByRole("tab", { name: "Время и данные", selected: true }).count()).toBe(1);
    await page.keyboard.press("Escape");
    expect(await page.getByRole("dialog").count()).toBe(0);
  });

  it("shows nothing while the preferences are not loaded", async () => {
    t.core.on("prefs_get", () => {
      throw new CoreError("недоступно");
    });
    const page = await openPage(t.context, t.url, t.core);
    await page.getByRole("alert").getByText("недоступно").waitFor();
    await page.getByRole("button", { name: "Настройки" }).click();
    await page.waitForTimeout(50);
    expect(await page.getByRole("dialog").count()).toBe(0);
    expect(t.core.callsOf("prefs_get")).toHaveLength(1);
  });
});
