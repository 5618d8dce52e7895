import { describe, expect, it } from "vitest";

import { CoreError, Deferred, FakeCore, collectPageErrors, openPage, screenshot, until, browserSuite } from "./harness";

const t = browserSuite();

const longText = Array.from({ length: 200 }, (_, i) => `${i + 1}. Пункт соглашения о правах и обязанностях сторон.`).join("\n");

describe("agreement gate", () => {
  it("asks for the agreement first, then the silent update check; only one eula_state in the built page", async () => {
    t.core.eula = { accepted: false, text: longText };
    const page = await openPage(t.context, t.url, t.core, { accepted: false });
    const errors = collectPageErrors(page);
    await page.getByText("Лицензионное соглашение").waitFor();
    expect(t.core.calls.map((c) => c.cmd)).toEqual(["eula_state"]);
    expect(t.core.shellCalls.map((c) => c.op)).toEqual(["check"]);
    await expect(page.getByRole("button", { name: "Принимаю", exact: true }).isDisabled()).resolves.toBe(true);
    await page.getByText("Пролистайте текст до конца, чтобы продолжить.").waitFor();
    await screenshot(page, "agreement");

    const box = page.getByTestId("eula-text");
    // Within 24 px of the end counts as read; scrolling back up does not undo it.
    await box.evaluate((el) => (el.scrollTop = el.scrollHeight - el.clientHeight - 30));
    await page.waitForTimeout(50);
    await expect(page.getByRole("button", { name: "Принимаю", exact: true }).isDisabled()).resolves.toBe(true);
    await box.evaluate((el) => (el.scrollTop = el.scrollHeight - el.clientHeight - 20));
    await page.getByText("Продолжая, вы принимаете условия соглашения.").waitFor();
    await box.evaluate((el) => (el.scrollTop = 0));
    await page.waitForTimeout(50);
    await expect(page.getByRole("button", { name: "Принимаю", exact: true }).isEnabled()).resolves.toBe(true);

    await page.getByRole("button", { name: "Принимаю", exact: true }).click();
    await page.getByText("Объектов пока нет").waitFor();
    expect(t.core.callsOf("eula_accept")).toHaveLength(1);
    expect(t.core.callsOf("eula_state")).toHaveLength(1);
    expect(t.core.callsOf("prefs_get")).toHaveLength(1);
    expect(errors).toEqual([]);
  });

  it("a short text can be accepted without scrolling; a failed acceptance says why and can be tried again", async () => {
    const page = await openPage(t.context, t.url, t.core, { accepted: false });
    t.core.on("eula_accept", () => {
      throw new CoreError("Не удалось определить каталог данных программы");
    });
    await page.getByText("Продолжая, вы принимаете условия соглашения.").waitFor();
    await page.getByRole("button", { name: "Принимаю", exact: true }).click();
    await page.getByText("Не удалось определить каталог данных программы").waitFor();
    expect(await page.getByRole("button", { name: "Принимаю", exact: true }).isEnabled()).toBe(true);
    t.core.handlers.delete("eula_accept");
    await page.getByRole("button", { name: "Принимаю", exact: true }).click();
    await page.getByText("Объектов пока нет").waitFor();
  });

  it("«Не принимаю» ends the program with code 0", async () => {
    const page = await openPage(t.context, t.url, t.core, { accepted: false });
    await page.getByRole("button", { name: "Не принимаю" }).click();
    await until(() => t.core.shellCalls.some((c) => c.op === "exit"), "exit");
    expect(t.core.shellCalls.find((c) => c.op === "exit")?.arg).toBe(0);
  });

  it("a stored acceptance passes after a brief «Загрузка…»; a failing gate says why", async () => {
    const held = t.core.hold("eula_state");
    const page = await openPage(t.context, t.url, t.core);
    await page.getByText("Загрузка…").waitFor();
    held.resolve({ accepted: true, text: "x" });
    await page.getByText("Gas", { exact: true }).waitFor();
    expect(await page.getByText("Лицензионное соглашение").count()).toBe(0);

    const other = await t.context.newPage();
    const failing = new FakeCore();
    failing.on("eula_state", () => {
      throw new CoreError("связь с ядром потеряна");
    });
    await failing.attach(other);
    await other.goto(t.url);
    await other.getByText("связь с ядром потеряна").waitFor();
    await other.getByText("Загрузка…").waitFor();
  });
});

describe("frame", () => {
  it("steps: only «Объект» without a survey; on the report step the earlier steps are done", async () => {
    const s = t.core.addSite("ГРС «Северная»");
    const sv = t.core.addSurvey(s.id as string, {
      flights: [
        {
          stored: "a.csv",
          original: "a.csv",
          profile: { id: "blv-ch4-400", name: "BLV BL-CH4 400", format: { kind: "blv" }, utc_offset_minutes: 480 },
        },
      ],
    });
    const page = await openPage(t.context, t.url, t.core);
    const step = (n: string) => page.getByRole("navigation", { name: "Шаги" }).getByRole("button", { name: n });
    await page.getByText("ГРС «Северная»").waitFor();
    expect(await Promise.all(["Объект", "Данные", "Анализ", "Акт"].map((n) => step(n).isDisabled()))).toEqual([true, true, true, true]);
    await page.getByRole("button", { name: "Открыть" }).click();
    await page.getByText(`Обследование 07.03.2024`).waitFor();
    await step("Акт").click();
    expect(await step("Акт").isDisabled()).toBe(true);
    expect(await step("Объект").textContent()).toBe("✓Объект");
    expect(await step("Анализ").textContent()).toBe("✓Анализ");
    expect(await step("Акт").textContent()).toBe("4Акт");
    expect(t.core.callsOf("survey_analyze")[0]?.args).toEqual({ objectId: s.id, surveyId: sv.id });
    await step("Данные").click();
    await page.getByText("Загрузка данных").waitFor();
    await page.getByRole("button", { name: "← Объекты" }).click();
    await page.getByText("ГРС «Северная»").waitFor();
  });

  it("an error banner keeps line breaks, closes with its cross and goes with a change of screen", async () => {
    t.core.on("objects_list", () => {
      throw new CoreError("Файл хранилища повреждён (/x/object.json): строка 1\nстолбец 2");
    });
    const page = await openPage(t.context, t.url, t.core);
    const banner = page.getByRole("alert");
    await banner.getByText("Ошибка", { exact: true }).waitFor();
    expect(await banner.innerText()).toContain("строка 1\nстолбец 2");
    await banner.getByRole("button", { name: "Закрыть" }).click();
    expect(await banner.count()).toBe(0);
  });

  it("the about dialog shows «…» until the notices come, its tabs, and closes on Escape or a press outside", async () => {
    const notices = t.core.hold("legal_notices");
    const page = await openPage(t.context, t.url, t.core);
    await page.getByRole("button", { name: "О программе" }).click();
    const dialog = page.getByRole("dialog");
    await dialog.getByText("…", { exact: true }).waitFor();
    await dialog.getByRole("tab", { name: "Соглашение" }).click();
    await dialog.getByText("Загрузка…").waitFor();
    notices.resolve({ version: "0.1.1", eula: "<b>не разметка</b>\nвторая строка", third_party: "# Сторонние" });
    await dialog.getByText("<b>не разметка</b>", { exact: false }).waitFor();
    expect(await dialog.locator("b").count()).toBe(0);
    await dialog.getByRole("tab", { name: "О программе" }).click();
    await dialog.getByText("0.1.1").waitFor();
    await screenshot(page, "about");
    await dialog.click({ position: { x: 20, y: 200 } });
    expect(await dialog.count()).toBe(1);
    await page.keyboard.press("Escape");
    expect(await dialog.count()).toBe(0);
    await page.getByRole("button", { name: "О программе" }).click();
    await page.mouse.click(10, 450);
    expect(await page.getByRole("dialog").count()).toBe(0);
  });

  it("a dialog closes only on a press that starts on the dimmed area", async () => {
    const page = await openPage(t.context, t.url, t.core);
    await page.getByRole("button", { name: "Настройки" }).click();
    const dialog = page.getByRole("dialog");
    await dialog.getByText("Реквизиты для акта").waitFor();
    const box = (await dialog.boundingBox())!;
    // Pressed inside, released outside: stays.
    await page.mouse.move(box.x + 40, box.y + 120);
    await page.mouse.down();
    await page.mouse.move(5, 5);
    await page.mouse.up();
    expect(await dialog.count()).toBe(1);
    await page.mouse.click(5, 5);
    expect(await dialog.count()).toBe(0);
  });
});

describe("updates", () => {
  it("a reporting check with nothing new says so for 6 s; a silent one shows nothing", async () => {
    await t.context.clock.install();
    const page = await openPage(t.context, t.url, t.core);
    await page.getByText("Calvetrum Gas v0.1.1").waitFor();
    // From here on time moves only when the test moves it.
    await t.context.clock.pauseAt(Date.now() + 60_000);
    expect(await page.getByText("У вас последняя версия").count()).toBe(0);
    const checking = new Deferred<unknown>();
    t.core.update.check = () => checking.promise;
    await page.getByRole("button", { name: "Проверить обновления" }).click();
    await page.getByRole("button", { name: "Проверка…" }).waitFor();
    expect(await page.getByRole("button", { name: "Проверка…" }).isDisabled()).toBe(true);
    checking.resolve(null);
    await page.getByText("У вас последняя версия").waitFor();
    await t.context.clock.runFor(5900);
    expect(await page.getByText("У вас последняя версия").count()).toBe(1);
    await t.context.clock.runFor(200);
    await until(async () => (await page.getByText("У вас последняя версия").count()) === 0, "uptodate to go");
  });

  it("an offered update is shown with its notes as text, waits for work to end, downloads without a known size", async () => {
    t.core.update.check = () => ({ version: "0.2.0", currentVersion: "0.1.1", body: "<i>исправления</i>" });
    const page = await openPage(t.context, t.url, t.core);
    const strip = page.getByRole("status");
    await strip.getByText("Доступна версия").waitFor();
    expect(await strip.innerText()).toContain("0.2.0 — <i>исправления</i>");
    await page.evaluate(() => 0);
    // While an import runs the install (which may end the program) waits.
    const held = t.core.hold("survey_import");
    const s = t.core.addSite("Площадка");
    t.core.addSurvey(s.id as string);
    await page.reload();
    await page.getByRole("button", { name: "Открыть" }).click();
    t.core.dialogAnswers.push(["/card"]);
    await page.getByRole("button", { name: "Загрузить папку" }).click();
    await page.getByTestId("import-progress").waitFor();
    expect(await page.getByRole("button", { name: "Обновить" }).isDisabled()).toBe(true);
    held.reject(new CoreError("В выбранном нет ни файлов прибора, ни снимков."));
    await until(async () => page.getByRole("button", { name: "Обновить" }).isEnabled(), "install enabled");

    const finish = new Deferred<unknown>();
    t.core.update.install = () => finish.promise;
    await page.getByRole("button", { name: "Обновить" }).click();
    await strip.getByText("Загрузка обновления…").waitFor();
    finish.resolve({ events: [{ event: "Started" }, { event: "Progress", chunkLength: 10 }, { event: "Finished" }], result: {} });
    await strip.getByText("Версия 0.2.0 установлена.").waitFor();
    await strip.getByText("Нужен перезапуск.").waitFor();
    await screenshot(page, "update-ready");
    await page.getByRole("button", { name: "Перезапустить" }).click();
    await until(() => t.core.shellCalls.some((c) => c.op === "restart"), "restart");
  });

  it("a failed install shows the classified text in the warn strip and can be dismissed", async () => {
    t.core.update.check = () => ({ version: "0.2.0", currentVersion: "0.1.1" });
    t.core.update.install = () => ({
      events: [
        { event: "Started", contentLength: 100 },
        { event: "Progress", chunkLength: 40 },
      ],
      error: "signature mismatch",
    });
    const page = await openPage(t.context, t.url, t.core);
    await page.getByRole("button", { name: "Обновить" }).click();
    const strip = page.getByRole("status");
    await strip.getByText("Подпись обновления неверна. Файл повреждён или подменён — установка отменена.").waitFor();
    await strip.getByRole("button", { name: "Закрыть" }).click();
    expect(await page.getByRole("status").count()).toBe(0);
  });

  it("a late silent check does not undo a reporting check that found an update", async () => {
    const silent = new Deferred<unknown>();
    let first = true;
    t.core.update.check = () => {
      if (first) {
        first = false;
        return silent.promise;
      }
      return { version: "0.3.0", currentVersion: "0.1.1" };
    };
    const page = await openPage(t.context, t.url, t.core);
    await page.getByRole("button", { name: "Проверить обновления" }).click();
    await page.getByText("Доступна версия").waitFor();
    silent.resolve(null);
    await page.waitForTimeout(100);
    expect(await page.getByText("Доступна версия").count()).toBe(1);
  });
});
