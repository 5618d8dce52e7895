import type { Page } from "playwright-core";
import { describe, expect, it } from "vitest";

import { CoreError, collectPageErrors, flightFile, openPage, screenshot, until, browserSuite } from "./harness";

const t = browserSuite();

const cards = (page: Page) => page.getByTestId("site-card");
const card = (page: Page, name: string) => page.locator("div.rounded-lg", { has: page.getByRole("heading", { name, exact: true }) });

describe("sites screen", () => {
  it("shows the empty state, then creates a site through Enter and goes on to its first survey", async () => {
    await t.context.clock.install({ time: new Date("2024-03-07T23:30:00+03:00") });
    const page = await openPage(t.context, t.url, t.core);
    await page.getByText("Объектов пока нет").waitFor();
    await screenshot(page, "sites-empty");
    const input = page.getByPlaceholder("Например: газопровод Колпино — Ям-Ижора, км 3–7");
    const create = page.getByRole("button", { name: "Создать объект" });
    expect(await create.isDisabled()).toBe(true);
    await input.fill("   ");
    await input.press("Enter");
    expect(await create.isDisabled()).toBe(true);
    expect(t.core.callsOf("object_create")).toHaveLength(0);
    await input.fill("  Газопровод Колпино ");
    await input.press("Enter");
    const dialog = page.getByRole("dialog");
    await dialog.getByText("Новое обследование — Газопровод Колпино").waitFor();
    expect(t.core.callsOf("object_create")[0]?.args).toEqual({ name: "  Газопровод Колпино " });
    expect(await input.inputValue()).toBe("");
    // Local date, not the UTC one (20:30 UTC is still 23:30 in Moscow on the 7th).
    expect(await dialog.locator('input[type="date"]').inputValue()).toBe("2024-03-07");
    await dialog.locator('input[type="date"]').fill("");
    expect(await dialog.getByRole("button", { name: "Создать и загрузить данные" }).isDisabled()).toBe(true);
    await dialog.locator('input[type="date"]').fill("2024-03-05");
    await dialog.getByRole("textbox").nth(1).fill(" плановое ");
    await dialog.getByRole("button", { name: "Создать и загрузить данные" }).click();
    await page.getByText("Загрузка данных").waitFor();
    expect(t.core.callsOf("survey_create")[0]?.args).toMatchObject({ date: "2024-03-05", title: " плановое " });
    await page.getByText("Обследование 05.03.2024 · плановое").waitFor();
  });

  it("lists sites as received, words cards and surveys, and opens a survey on the right step", async () => {
    const a = t.core.addSite("Газопровод-отвод к ГРС «Красносельская», участок от узла запорной арматуры № 14 до ГРС", {
      location: "Ленинградская область, Ломоносовский район, км 12–19",
      owner: "АО «Газпром газораспределение Ленинградская область»",
    });
    t.core.addSurvey(a.id as string, {
      date: "2024-03-07",
      title: "повторное после ремонта",
      flights: [flightFile("a.csv")],
      photos: ["1.jpg", "2.jpg"],
    });
    t.core.addSurvey(a.id as string, { date: "2024-02-01" });
    const b = t.core.addSite("ГРС-2", { owner: "ООО «Север»" });
    t.core.addSite("Полигон ТКО «Новый Свет»");
    const page = await openPage(t.context, t.url, t.core);
    await cards(page).first().waitFor();
    expect(await page.getByRole("heading", { level: 3 }).allInnerTexts()).toEqual([
      "Газопровод-отвод к ГРС «Красносельская», участок от узла запорной арматуры № 14 до ГРС",
      "ГРС-2",
      "Полигон ТКО «Новый Свет»",
    ]);
    // Three sites: no search field.
    expect(await page.getByText("Поиск", { exact: true }).count()).toBe(0);
    expect(await card(page, "ГРС-2").innerText()).toContain("ООО «Север»");
    expect(await card(page, "Полигон ТКО «Новый Свет»").innerText()).toContain("Местоположение не указано");
    expect(await card(page, "Полигон ТКО «Новый Свет»").innerText()).toContain("Обследований пока нет.");
    const rows = card(page, "Газопровод-отвод к ГРС «Красносельская», участок от узла запорной арматуры № 14 до ГРС").locator("tbody tr");
    expect(await rows.nth(0).innerText()).toMatch(/07\.03\.2024\s+повторное после ремонта\s+1\s+2/);
    expect(await rows.nth(1).innerText()).toMatch(/01\.02\.2024\s+без названия\s+0\s+0/);
    expect(
      t.core
        .callsOf("tracks_list")
        .map((c) => c.args?.objectId)
        .sort(),
    ).toEqual([a.id, b.id, t.core.objects[2]!.object.id].sort());
    await screenshot(page, "sites");

    await rows.nth(1).getByRole("button", { name: "Открыть" }).click();
    await page.getByText("Загрузка данных").waitFor();
    await page.getByRole("button", { name: "← Объекты" }).click();
    await rows.nth(0).getByRole("button", { name: "Открыть" }).click();
    await page.getByText("Концентрация по времени").waitFor();
  });

  it("search appears from four sites, matches name, place and owner, and stops filtering once it hides", async () => {
    for (const [n, loc, own] of [
      ["ГРС-1", "Колпино", ""],
      ["ГРС-2", "", "АО «Тосно»"],
      ["Отвод", "Пушкин", ""],
      ["Полигон", "", ""],
    ])
      t.core.addSite(n!, { location: loc, owner: own });
    const page = await openPage(t.context, t.url, t.core);
    const search = page.getByPlaceholder("название, адрес");
    await search.fill("  тосно ");
    await until(async () => (await cards(page).count()) === 1, "one card");
    await search.fill("ПУШКИН");
    await until(async () => (await page.getByRole("heading", { level: 3 }).allInnerTexts()).join() === "Отвод", "Отвод");
    await search.fill("нет такого");
    await until(async () => (await cards(page).count()) === 0, "no card");
    expect(await page.getByText("Объектов пока нет").count()).toBe(0);
    await search.fill("   ");
    await until(async () => (await cards(page).count()) === 4, "all cards");

    await search.fill("грс-1");
    await until(async () => (await cards(page).count()) === 1, "one card");
    t.core.dialogAnswers.push(true);
    await card(page, "ГРС-1").getByRole("button", { name: "Удалить", exact: true }).first().click();
    // Three left: the field goes, and so does its filter.
    await until(async () => (await cards(page).count()) === 3, "three cards");
    expect(await search.count()).toBe(0);
  });

  it("deleting asks the native question and says what goes; no keeps everything", async () => {
    const s = t.core.addSite("ГРС «Восток»");
    t.core.addSurvey(s.id as string, { date: "2024-03-07" });
    t.core.addSurvey(s.id as string, { date: "2024-03-01" });
    const page = await openPage(t.context, t.url, t.core);
    const c = card(page, "ГРС «Восток»");
    await c.waitFor();
    t.core.dialogAnswers.push(false, true, true);
    await c.getByRole("button", { name: "Удалить", exact: true }).first().click();
    await until(() => t.core.dialogs("ask").length === 1, "question");
    expect(t.core.dialogs("ask")[0]).toEqual({
      message: "Удалить объект «ГРС «Восток»» и 2 обследования вместе с загруженными файлами и снимками? Это не отменить.",
      title: "Calvetrum Gas",
      kind: "warning",
      okLabel: "Удалить",
      cancelLabel: "Отмена",
    });
    expect(t.core.callsOf("object_delete")).toHaveLength(0);

    await c.locator("tbody tr").nth(1).getByRole("button", { name: "Удалить" }).click();
    await until(() => t.core.callsOf("survey_delete").length === 1, "survey delete");
    expect(t.core.dialogs("ask")[1]?.message).toBe(
      "Удалить обследование 01.03.2024 вместе с загруженными файлами и снимками? Это не отменить.",
    );
    await until(async () => (await c.locator("tbody tr").count()) === 1, "one survey");

    await c.getByRole("button", { name: "Удалить", exact: true }).first().click();
    await until(() => t.core.callsOf("object_delete").length === 1, "site delete");
    expect(t.core.dialogs("ask")[2]?.message).toBe(
      "Удалить объект «ГРС «Восток»» и 1 обследование вместе с загруженными файлами и снимками? Это не отменить.",
    );
    await page.getByText("Объектов пока нет").waitFor();
  });

  it("without the native question the page's own box asks", async () => {
    t.core.addSite("Отвод");
    const page = await openPage(t.context, t.url, t.core);
    const seen: string[] = [];
    page.on("dialog", (d) => {
      seen.push(d.message());
      void d.dismiss();
    });
    await card(page, "Отвод").getByRole("button", { name: "Удалить", exact: true }).click();
    await until(() => seen.length === 1, "confirm box");
    expect(seen).toEqual(["Удалить объект «Отвод»?"]);
    expect(t.core.callsOf("object_delete")).toHaveLength(0);
  });

  it("the site dialog edits the whole record and shows the core's refusal inside", async () => {
    const s = t.core.addSite("ГРС-1", { notes: "старые заметки" });
    const page = await openPage(t.context, t.url, t.core);
    await card(page, "ГРС-1").getByRole("button", { name: "Изменить" }).click();
    const dialog = page.getByRole("dialog");
    await dialog.getByText("Адрес, район, километр трассы — попадёт в акт.").waitFor();
    await dialog.getByRole("textbox").nth(0).fill("");
    await dialog.getByRole("button", { name: "Сохранить" }).click();
    await dialog.getByText("Укажите название объекта.").waitFor();
    await screenshot(page, "site-dialog");
    await dialog.getByRole("textbox").nth(0).fill("ГРС-1А");
    await dialog.getByRole("textbox").nth(1).fill("Колпино ");
    await dialog.getByRole("button", { name: "Сохранить" }).click();
    await until(async () => (await page.getByRole("dialog").count()) === 0, "closed");
    expect(t.core.callsOf("object_save").at(-1)?.args).toEqual({
      object: { ...s, name: "ГРС-1А", location: "Колпино " },
    });
    await card(page, "ГРС-1А").waitFor();
  });

  it("a late list answer does not overwrite a newer one", async () => {
    t.core.addSite("Старый");
    const first = t.core.hold("objects_list");
    const page = await openPage(t.context, t.url, t.core);
    await until(() => t.core.callsOf("objects_list").length === 1, "first list");
    // A create reloads the list; its answer comes first.
    await page.getByPlaceholder("Например: газопровод Колпино — Ям-Ижора, км 3–7").fill("Новый");
    await page.getByRole("button", { name: "Создать объект" }).click();
    await page.getByRole("dialog").getByRole("button", { name: "Отмена" }).click();
    await card(page, "Новый").waitFor();
    first.resolve([{ object: { id: "o9", name: "Старый", location: "", owner: "", notes: "", created: "" }, surveys: [] }]);
    await page.waitForTimeout(100);
    expect(await card(page, "Новый").count()).toBe(1);
  });
});

describe("route files", () => {
  it("offers the twelve extensions, imports in order, and asks for a coordinate system before the next file", async () => {
    const s = t.core.addSite("Отвод");
    t.core.tracks.set(s.id as string, [{ id: "t1", name: "old", source: "старая трасса.kml", lines: [], points: [] }]);
    const imported: string[] = [];
    t.core.on("track_import", (a) => {
      const path = String(a.path);
      const opts = a.options as { crs: { kind: string } };
      if (path.endsWith(".dxf") && opts.crs.kind === "auto")
        return { kind: "need_crs", message: `В файле «${path.split("/").pop()}» нет сведений о системе координат — укажите её.` };
      if (path.endsWith("bad.kml")) throw new CoreError("В файле нет ни линий, ни точек.");
      if (path.endsWith("broken.geojson")) throw new CoreError("GeoJSON не разобрать: строка 3");
      imported.push(path);
      const list = t.core.tracks.get(s.id as string)!;
      list.push({ id: `t${list.length + 1}`, name: "x", source: path.split("/").pop()!, lines: [], points: [] });
      return { kind: "added", track: list.at(-1) };
    });
    const page = await openPage(t.context, t.url, t.core);
    const panel = card(page, "Отвод").getByTestId("route-panel");
    await panel.getByText("старая трасса.kml").waitFor();
    t.core.dialogAnswers.push(["/r/bad.kml", "/r/one.dxf", "/r/two.dxf", "/r/broken.geojson", "/r/fine.SHP"]);
    await panel.getByRole("button", { name: "+ загрузить схему (KML, SHP, DXF…)" }).click();
    const dialog = page.getByRole("dialog");
    await dialog.getByText("В файле «one.dxf» нет сведений о системе координат — укажите её.").waitFor();
    expect(t.core.dialogs("open")[0]).toEqual({
      title: "Схема трассы",
      multiple: true,
      filters: [
        { name: "Схемы трасс", extensions: ["kml", "kmz", "geojson", "json", "shp", "dxf", "KML", "KMZ", "GEOJSON", "JSON", "SHP", "DXF"] },
      ],
    });
    // The next file waits for this question.
    expect(t.core.callsOf("track_import").map((c) => c.args?.path)).toEqual(["/r/bad.kml", "/r/one.dxf"]);
    expect(
      t.core.callsOf("track_import").every((c) => JSON.stringify(c.args?.options) === '{"crs":{"kind":"auto"},"swap_axes":false}'),
    ).toBe(true);
    expect(await page.getByRole("alert").innerText()).toContain("В файле нет ни линий, ни точек.");
    await screenshot(page, "crs-dialog");

    // The first answer, Gauss-Krüger SK-42 with no zone, goes as it is.
    await dialog.getByRole("button", { name: "Загрузить" }).click();
    await dialog.getByText("В файле «two.dxf» нет сведений о системе координат — укажите её.").waitFor();
    expect(t.core.callsOf("track_import")[2]?.args?.options).toEqual({
      crs: { kind: "gauss_kruger", datum: "sk42", zone: null },
      swap_axes: false,
    });
    // The choices carry over to the next file of the batch; a zone typed 7,6 goes as 8.
    await dialog.locator("select").selectOption("sk95");
    await dialog.getByRole("spinbutton").fill("7,6");
    await dialog.getByText("X в файле — северная координата (поменять оси местами)").click();
    await dialog.getByText("Местная система (МСК) — строка PROJ").click();
    const proj = dialog.getByPlaceholder(/^\+proj=tmerc/);
    await proj.fill("   ");
    expect(await dialog.getByRole("button", { name: "Загрузить" }).isDisabled()).toBe(true);
    await dialog.getByText("Зона Гаусса — Крюгера").click();
    expect(await dialog.getByRole("spinbutton").inputValue()).toBe("7.6");
    await dialog.getByRole("button", { name: "Загрузить" }).click();
    await until(async () => (await page.getByRole("dialog").count()) === 0, "dialog closed");
    expect(t.core.callsOf("track_import")[4]?.args?.options).toEqual({
      crs: { kind: "gauss_kruger", datum: "sk95", zone: 8 },
      swap_axes: true,
    });
    await panel.getByText("fine.SHP").waitFor();
    expect(imported).toEqual(["/r/one.dxf", "/r/two.dxf", "/r/fine.SHP"]);
    // Every failure of the batch stays readable.
    const alert = await page.getByRole("alert").innerText();
    expect(alert).toContain("В файле нет ни линий, ни точек.");
    expect(alert).toContain("GeoJSON не разобрать: строка 3");
  });

  it("a failure from the coordinate question stays in the dialog; cancel imports nothing", async () => {
    const s = t.core.addSite("Отвод");
    t.core.on("track_import", (a) => {
      const crs = (a.options as { crs: { kind: string } }).crs;
      if (crs.kind === "auto") return { kind: "need_crs", message: "В файле «a.dxf» нет сведений о системе координат — укажите её." };
      if (crs.kind === "gauss_kruger")
        throw new CoreError("После перевода координаты вышли за пределы Земли — похоже, система координат указана неверно.");
      return { kind: "added", track: { id: "t1", name: "a", source: "a.dxf", lines: [], points: [] } };
    });
    const page = await openPage(t.context, t.url, t.core);
    const panel = card(page, "Отвод").getByTestId("route-panel");
    await panel.getByText("не загружена — на карте и в акте будет без трубы").waitFor();
    t.core.dialogAnswers.push(["/r/a.dxf"]);
    await panel.getByRole("button", { name: "+ загрузить схему (KML, SHP, DXF…)" }).click();
    const dialog = page.getByRole("dialog");
    await dialog.getByRole("button", { name: "Загрузить" }).click();
    await dialog.getByText("После перевода координаты вышли за пределы Земли — похоже, система координат указана неверно.").waitFor();
    expect(await page.getByRole("alert").count()).toBe(0);
    await dialog.getByRole("button", { name: "Отмена" }).click();
    expect(await page.getByRole("dialog").count()).toBe(0);
    expect(await panel.getByText("не загружена — на карте и в акте будет без трубы").count()).toBe(1);
    expect(s.id).toBeTruthy();
  });

  it("removing a route asks first and reloads the chips even when the delete failed", async () => {
    const s = t.core.addSite("Отвод");
    t.core.tracks.set(s.id as string, [{ id: "t1", name: "a", source: "трасса-2023.kml", lines: [], points: [] }]);
    t.core.on("track_delete", () => {
      throw new CoreError("Ошибка доступа к хранилищу: отказано в доступе");
    });
    const page = await openPage(t.context, t.url, t.core);
    const panel = card(page, "Отвод").getByTestId("route-panel");
    await panel.getByText("трасса-2023.kml").waitFor();
    const before = t.core.callsOf("tracks_list").length;
    t.core.dialogAnswers.push(true);
    await panel.getByRole("button", { name: "Убрать трассу" }).click();
    await page.getByRole("alert").getByText("Ошибка доступа к хранилищу: отказано в доступе").waitFor();
    expect(t.core.dialogs("ask")[0]).toMatchObject({ message: "Убрать трассу «трасса-2023.kml» из объекта?", okLabel: "Убрать" });
    await until(() => t.core.callsOf("tracks_list").length === before + 1, "reload");
  });
});

describe("many sites", () => {
  it("draws only the cards in view and finds a far one by search", async () => {
    for (let i = 0; i < 1000; i++) {
      const s = t.core.addSite(`Объект № ${String(i + 1).padStart(4, "0")} — газопровод высокого давления`);
      for (let k = 0; k < 20; k++) t.core.addSurvey(s.id as string, { date: `2024-${String((k % 12) + 1).padStart(2, "0")}-1${k % 10}` });
    }
    const page = await openPage(t.context, t.url, t.core);
    const errors = collectPageErrors(page);
    await cards(page).first().waitFor();
    expect(await cards(page).count()).toBeLessThan(20);
    await page.getByTestId("main").evaluate((el) => (el.scrollTop = el.scrollHeight));
    await page.getByRole("heading", { name: /Объект № 1000/ }).waitFor();
    await page.getByPlaceholder("название, адрес").fill("№ 0500");
    await until(async () => (await cards(page).count()) === 1, "one card");
    expect(errors).toEqual([]);
  });
});
