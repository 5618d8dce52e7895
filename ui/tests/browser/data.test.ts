import type { Page } from "playwright-core";
import { describe, expect, it } from "vitest";

import { CoreError, Deferred, flightFile, openPage, screenshot, until, browserSuite } from "./harness";

const t = browserSuite();

const emptyReport = () => ({
  flights: [],
  failed: [],
  unknown: [],
  photos_added: 0,
  photos_outside: 0,
  photos_duplicate: 0,
  warnings: [],
  already_loaded: [],
});

async function openData(page: Page, surveyId: string) {
  await page.getByRole("button", { name: "Открыть" }).first().waitFor();
  const s = t.core.surveys.get(surveyId)!;
  await page.evaluate(() => 0);
  await page.getByRole("button", { name: "Открыть" }).first().click();
  await page.getByText("Загрузка данных").waitFor();
  return s;
}

const emit = (page: Page, name: string, payload: unknown) =>
  page.evaluate(([n, p]) => (window as unknown as { __emit: (n: string, p: unknown) => void }).__emit(n as string, p), [name, payload]);

describe("data screen", () => {
  it("imports a folder with progress, reports the outcome and lists the flights joined to the analysis", async () => {
    const o = t.core.addSite("ГРС-1");
    const sv = t.core.addSurvey(o.id as string);
    const answer = t.core.hold("survey_import");
    const page = await openPage(t.context, t.url, t.core);
    await openData(page, sv.id as string);
    await page.getByText("Полётов пока нет — загрузите папку с карты памяти.").waitFor();
    expect(await page.getByRole("button", { name: "К анализу →" }).isDisabled()).toBe(true);
    await screenshot(page, "data-empty");
    t.core.dialogAnswers.push(["/media/card"]);
    await page.getByRole("button", { name: "Загрузить папку" }).click();
    const progress = page.getByTestId("import-progress");
    await progress.waitFor();
    expect(t.core.dialogs("open")[0]).toEqual({ title: "Папка с карты памяти прибора", directory: true, multiple: false });
    expect(t.core.callsOf("survey_import")[0]?.args).toEqual({
      request: { object_id: o.id, survey_id: sv.id, folders: ["/media/card"], files: [], profile_id: null },
    });
    expect(await progress.innerText()).toMatch(/Загрузка…\s+0 из 1/);
    expect(await page.getByRole("button", { name: "Загрузить папку" }).isDisabled()).toBe(true);
    expect(await page.getByRole("button", { name: "Добавить файлы" }).isDisabled()).toBe(true);
    await emit(page, "import:progress", { done: 2, total: 5, current: "Flight_2024-03-07_101500.csv" });
    await progress.getByText("Загрузка… Flight_2024-03-07_101500.csv").waitFor();
    expect(await progress.innerText()).toContain("2 из 5");
    expect(await progress.locator(".bg-brand-accent").evaluate((el) => (el as HTMLElement).style.width)).toBe("40%");
    await screenshot(page, "data-importing");
    await emit(page, "import:progress", { done: 5, total: 5, current: "" });

    sv.flights = [flightFile("Flight_0001.csv"), flightFile("Flight_0002.csv", "Прибор ЛМ-2")];
    sv.photos = ["IMG_20240307101500.jpg"];
    const analysis = t.core.hold("survey_analyze");
    answer.resolve({
      survey: structuredClone(sv),
      report: {
        ...emptyReport(),
        flights: [
          ["Flight_0001.csv", 9],
          ["Flight_0002.csv", 4],
        ],
        failed: [["broken.csv", "broken.csv: Файл пуст."]],
        unknown: ["/media/card/data/other<b>.csv"],
        photos_added: 1,
        photos_outside: 3,
        photos_duplicate: 0,
        warnings: ["Flight_0002.csv: строка 7: нет координат"],
      },
    });
    await until(async () => (await progress.count()) === 0, "progress gone");
    const report = page.getByTestId("import-report");
    await report.getByText("Загружено: 2 полёта, 1 снимок.").waitFor();
    const text = await report.innerText();
    expect(text).toContain("Снимков вне времени записей — не взяты: 3.");
    expect(text).not.toContain("Уже были в обследовании");
    expect(text).toContain("broken.csv: Файл пуст.");
    expect(text).toContain("Flight_0002.csv: строка 7: нет координат");
    expect(text).toContain("other<b>.csv");
    expect(await report.locator("b").count()).toBe(0);

    const rows = page.getByTestId("flights").locator("tbody tr");
    expect(await rows.nth(0).innerText()).toMatch(/Flight_0001\.csv\s+BLV BL-CH4 400\s+…\s+…\s+…\s+…\s+…/);
    expect(await page.getByText("Время, МСК").count()).toBe(1);
    analysis.resolve({
      flights: [
        {
          stored: "Flight_0002.csv",
          summary: { file_name: "x", started: null, ended: null, records: 0, valid: 0, max_ppm_m: null, track_m: 0 },
          warnings: ["нет измерений"],
          points: [],
        },
        {
          stored: "Flight_0001.csv",
          summary: {
            file_name: "x",
            started: "2024-03-07T07:02:00Z",
            ended: "2024-03-07T07:17:31.5Z",
            records: 9,
            valid: 7,
            max_ppm_m: 12345.6,
            track_m: 1532,
          },
          warnings: [],
          points: [],
        },
      ],
    });
    await until(async () => (await rows.nth(0).innerText()).includes("10:02:00–10:17:31"), "times");
    expect(await rows.nth(0).innerText()).toMatch(/9\s+7 \(78 %\)\s+12\u00a0346 ppm·m\s+1,53 км/);
    expect(await rows.nth(1).innerText()).toMatch(/Flight_0002\.csv\s+Прибор ЛМ-2\s+нет измерений\s+—\s+0\s+0 \(0 %\)\s+—\s+0 м/);
    expect(await rows.nth(1).getByRole("button", { name: "Убрать" }).getAttribute("title")).toBe("Полёт 2");
    expect(await page.getByRole("heading", { name: /Полёты/ }).innerText()).toBe("Полёты 2 · снимков 1");
    await screenshot(page, "data");
    await report.getByRole("button", { name: "Скрыть" }).click();
    expect(await report.count()).toBe(0);
  });

  it("the progress bar follows the count when events come on every frame", async () => {
    const o = t.core.addSite("ГРС-1");
    const sv = t.core.addSurvey(o.id as string);
    const answer = t.core.hold("survey_import");
    const page = await openPage(t.context, t.url, t.core);
    await openData(page, sv.id as string);
    t.core.dialogAnswers.push(["/media/card"]);
    await page.getByRole("button", { name: "Загрузить папку" }).click();
    const progress = page.getByTestId("import-progress");
    await progress.waitFor();
    // A file a frame, as from a fast card: the bar is as full as the count says at every step.
    const shares = await page.evaluate(
      () =>
        new Promise<number[]>((resolve) => {
          const w = window as unknown as { __emit: (n: string, p: unknown) => void };
          const bar = document.querySelector('[data-testid="import-progress"] .bg-brand-accent') as HTMLElement;
          const out: number[] = [];
          let done = 0;
          const step = () => {
            if (done > 0) out.push(bar.getBoundingClientRect().width / bar.parentElement!.getBoundingClientRect().width);
            if (done === 99) return resolve(out);
            done++;
            w.__emit("import:progress", { done, total: 100, current: `Flight_${done}.csv` });
            requestAnimationFrame(() => requestAnimationFrame(step));
          };
          step();
        }),
    );
    expect(await progress.innerText()).toContain("99 из 100");
    shares.forEach((share, i) => expect(share).toBeCloseTo((i + 1) / 100, 2));
    answer.resolve({ survey: structuredClone(sv), report: emptyReport() });
    await until(async () => (await progress.count()) === 0, "progress gone");
  });

  it("a flight with under half its readings valid names what rejected most of them", async () => {
    const o = t.core.addSite("ГРС-1");
    t.core.addSurvey(o.id as string, {
      flights: [flightFile("Flight_0001.csv"), flightFile("Flight_0002.csv"), flightFile("Flight_0003.csv")],
    });
    const counts = { weak_signal: 0, no_reflection: 0, too_far: 0, poor_fix: 0, on_ground: 0 };
    const summary = (records: number, valid: number, more: Partial<typeof counts>) => ({
      file_name: "x",
      started: "2024-03-07T07:02:00Z",
      ended: "2024-03-07T07:17:31Z",
      records,
      valid,
      ...counts,
      ...more,
      max_ppm_m: null,
      track_m: 1200,
    });
    t.core.on("survey_analyze", () => ({
      flights: [
        { stored: "Flight_0001.csv", summary: summary(2400, 0, { weak_signal: 2400 }), warnings: [], points: [] },
        { stored: "Flight_0002.csv", summary: summary(10, 4, { on_ground: 2, too_far: 4 }), warnings: [], points: [] },
        { stored: "Flight_0003.csv", summary: summary(10, 5, { weak_signal: 5 }), warnings: [], points: [] },
      ],
      search: { hotspots: [], spikes: [], rings: [] },
      photos: [],
      photos_unplaced: 0,
      tracks: [],
      bounds: null,
    }));
    const page = await openPage(t.context, t.url, t.core);
    await page.getByRole("button", { name: "Открыть" }).click();
    const weak = "Не учтено 2\u00a0400 из 2\u00a0400: слабый отражённый сигнал. Порог — «Сила сигнала — не меньше» в «Пороги и фильтр».";
    const far =
      "Не учтено 6 из 10, чаще всего — цель дальше рабочей дальности (4). Порог — «Дальность — не больше, м» в «Пороги и фильтр».";
    // The analysis screen, under its statistics: the flight on the map, then all of them.
    const notes = page.getByTestId("rejection");
    await page.getByText("0 (0 %)").waitFor();
    expect(await notes.allInnerTexts()).toEqual([`Полёт 1: ${weak}`]);
    await screenshot(page, "analysis-rejected");
    await page.getByTitle("Какой полёт показать на карте").selectOption("all");
    await until(async () => (await notes.count()) === 2, "two notes");
    expect(await notes.allInnerTexts()).toEqual([`Полёт 1: ${weak}`, `Полёт 2: ${far}`]);
    // The data screen, in the flights' rows.
    await page.getByRole("navigation", { name: "Шаги" }).getByRole("button", { name: "Данные" }).click();
    const rows = page.getByTestId("flights").locator("tbody tr");
    await rows.nth(0).getByText("0 (0 %)").waitFor();
    expect(await rows.nth(0).getByTestId("rejection").innerText()).toBe(weak);
    expect(await rows.nth(1).getByTestId("rejection").innerText()).toBe(far);
    // Half valid is not under half.
    expect(await rows.nth(2).getByTestId("rejection").count()).toBe(0);
    await screenshot(page, "data-rejected");
  });

  it("a failed import keeps the earlier report and frees the buttons; a late progress event is not shown", async () => {
    const o = t.core.addSite("ГРС-1");
    const sv = t.core.addSurvey(o.id as string);
    t.core.on("survey_import", () => ({ survey: structuredClone(sv), report: { ...emptyReport(), photos_added: 5 } }));
    const page = await openPage(t.context, t.url, t.core);
    await openData(page, sv.id as string);
    t.core.dialogAnswers.push(["/a.jpg", "/b.CSV"]);
    await page.getByRole("button", { name: "Добавить файлы" }).click();
    await page.getByText("Загружено: 0 полётов, 5 снимков.").waitFor();
    expect(t.core.dialogs("open")[0]).toEqual({
      title: "Файлы прибора и снимки",
      multiple: true,
      filters: [{ name: "Записи прибора и снимки", extensions: ["csv", "txt", "jpg", "jpeg", "CSV", "TXT", "JPG", "JPEG"] }],
    });
    expect((t.core.callsOf("survey_import")[0]?.args?.request as { files: string[] }).files).toEqual(["/a.jpg", "/b.CSV"]);
    await emit(page, "import:progress", { done: 5, total: 5, current: "" });
    await page.waitForTimeout(50);
    expect(await page.getByTestId("import-progress").count()).toBe(0);
    expect(await page.getByRole("button", { name: "Загрузить папку" }).isEnabled()).toBe(true);

    t.core.on("survey_import", () => {
      throw new CoreError("Папка /media/card не читается: Permission denied");
    });
    t.core.dialogAnswers.push(["/media/card"]);
    await page.getByRole("button", { name: "Загрузить папку" }).click();
    await page.getByRole("alert").getByText("Папка /media/card не читается: Permission denied").waitFor();
    await page.getByText("Загружено: 0 полётов, 5 снимков.").waitFor();
    expect(await page.getByRole("button", { name: "Загрузить папку" }).isEnabled()).toBe(true);
    // A cancelled dialog does nothing.
    t.core.dialogAnswers.push(null);
    await page.getByRole("button", { name: "Загрузить папку" }).click();
    await page.waitForTimeout(50);
    expect(t.core.callsOf("survey_import")).toHaveLength(2);
  });

  it("an import answered after the user opened another survey does not land there", async () => {
    const o = t.core.addSite("ГРС-1");
    const a = t.core.addSurvey(o.id as string, { date: "2024-03-07" });
    const b = t.core.addSurvey(o.id as string, { date: "2024-03-01" });
    const held = t.core.hold("survey_import");
    const page = await openPage(t.context, t.url, t.core);
    await openData(page, a.id as string);
    t.core.dialogAnswers.push(["/card"]);
    await page.getByRole("button", { name: "Загрузить папку" }).click();
    await page.getByTestId("import-progress").waitFor();
    await page.getByRole("button", { name: "← Объекты" }).click();
    await page.getByRole("button", { name: "Открыть" }).nth(1).click();
    await page.getByText("Обследование 01.03.2024").waitFor();
    held.resolve({
      survey: { ...structuredClone(a), flights: [flightFile("x.csv")] },
      report: { ...emptyReport(), flights: [["x.csv", 3]] },
    });
    await page.waitForTimeout(150);
    await page.getByText("Обследование 01.03.2024").waitFor();
    expect(await page.getByText("Полётов пока нет — загрузите папку с карты памяти.").count()).toBe(1);
    expect(await page.getByText("Загружено:").count()).toBe(0);
    expect(b.id).toBeTruthy();
  });

  it("removing a flight asks what goes and then follows the survey; the last one empties the list", async () => {
    const o = t.core.addSite("ГРС-1");
    const sv = t.core.addSurvey(o.id as string, { flights: [flightFile("a.csv")] });
    const page = await openPage(t.context, t.url, t.core);
    await page.getByRole("button", { name: "Открыть" }).click();
    await page.getByRole("navigation", { name: "Шаги" }).getByRole("button", { name: "Данные" }).click();
    await page.getByTestId("flights").waitFor();
    t.core.dialogAnswers.push(true);
    await page.getByRole("button", { name: "Убрать" }).click();
    await page.getByText("Полётов пока нет — загрузите папку с карты памяти.").waitFor();
    expect(t.core.dialogs("ask")[0]).toMatchObject({
      message: "Убрать полёт «a.csv» из обследования? Копия файла удалится, исходник на карте памяти не трогается.",
      okLabel: "Убрать",
    });
    expect(t.core.callsOf("survey_remove_flight")[0]?.args).toEqual({ objectId: o.id, surveyId: sv.id, stored: "a.csv" });
    expect(await page.getByRole("button", { name: "К анализу →" }).isDisabled()).toBe(true);
    expect(await page.getByRole("navigation", { name: "Шаги" }).getByRole("button", { name: "Анализ" }).isDisabled()).toBe(true);
  });
});

describe("column mapping", () => {
  const rows = [
    ["Время", "Широта", "Долгота", "CH4", "Высота"],
    ["07.03.2024 10:15:00", "59.9", "30.3"],
    ["07.03.2024 10:15:01", "59.9", "30.3", "12", "31", "x"],
    ["07.03.2024 10:15:02", "59.9", "30.3", "15"],
  ];

  async function openMapping(page: Page) {
    const o = t.core.addSite("ГРС-1");
    const sv = t.core.addSurvey(o.id as string);
    t.core.on("survey_import", (a) => {
      const req = a.request as { profile_id: string | null; files: string[] };
      if (req.profile_id === null) {
        // A folder holds both logs; chosen files are the ones asked for, still unread.
        const unknown = req.files.length > 0 ? req.files : ["/card/data/log 1.csv", "C:\\card\\data\\log2.txt"];
        return { survey: structuredClone(sv), report: { ...emptyReport(), unknown } };
      }
      sv.flights = [flightFile("log 1.csv", "ЛМ-2М зав. № 7")];
      return { survey: structuredClone(sv), report: { ...emptyReport(), flights: [["log 1.csv", 3]] } };
    });
    t.core.on("csv_preview", () => ({ delimiter: ";", rows }));
    await openData(page, sv.id as string);
    t.core.dialogAnswers.push(["/card"]);
    await page.getByRole("button", { name: "Загрузить папку" }).click();
    await page.getByText("Формат этих файлов программа не знает.", { exact: false }).waitFor();
    expect(await page.getByTestId("import-report").innerText()).toContain("log2.txt");
    return sv;
  }

  it("previews the file, guesses the columns and strikes the header rows", async () => {
    const preview = t.core.hold("csv_preview");
    const page = await openPage(t.context, t.url, t.core);
    await openMapping(page);
    await page.getByRole("button", { name: "Сопоставить столбцы" }).first().click();
    const dialog = page.getByRole("dialog");
    await dialog.getByText("Чтение файла…").waitFor();
    expect(await dialog.getByRole("button", { name: "Проверить" }).count()).toBe(0);
    preview.resolve({ delimiter: ";", rows });
    const table = dialog.getByTestId("csv-preview");
    await table.waitFor();
    expect(t.core.callsOf("csv_preview")[0]?.args).toEqual({ path: "/card/data/log 1.csv" });
    expect(await table.locator("thead th").allInnerTexts()).toEqual([
      "1· Время",
      "2· Широта",
      "3· Долгота",
      "4· Концентрация",
      "5· Высота",
      "6",
    ]);
    expect(await table.locator("tbody tr").nth(1).locator("td").count()).toBe(6);
    const struck = () => table.locator("tbody tr.line-through").count();
    expect(await struck()).toBe(1);
    const header = dialog.getByRole("spinbutton").first();
    await header.fill("2");
    expect(await struck()).toBe(2);
    await header.fill("-1");
    await header.blur();
    expect(await header.inputValue()).toBe("0");
    expect(await struck()).toBe(0);
    await header.fill("1,6");
    await header.blur();
    expect(await header.inputValue()).toBe("2");
    const selects = dialog.locator("select");
    expect(await selects.nth(4).locator("option").allInnerTexts()).toEqual([
      "нет",
      "столбец 1: Время",
      "столбец 2: Широта",
      "столбец 3: Долгота",
      "столбец 4: CH4",
      "столбец 5: Высота",
      "столбец 6: ",
    ]);
    expect(await selects.nth(5).inputValue()).toBe("");
    expect(await dialog.getByText("Сила сигнала (если есть)").count()).toBe(1);
    expect(await selects.nth(9).locator("option").allInnerTexts()).toEqual([
      "25.06.2026 11:03:16",
      "2026-06-25 11:03:16",
      "2026-06-25T11:03:16",
      "26-06-25 11:03:16",
      "25/06/2026 11:03:16",
      "06/25/2026 11:03:16",
    ]);
    await screenshot(page, "column-mapping");
  });

  it("a check result goes with any change of the mapping, and a late one for an old mapping is dropped", async () => {
    const page = await openPage(t.context, t.url, t.core);
    await openMapping(page);
    await page.getByRole("button", { name: "Сопоставить столбцы" }).first().click();
    const dialog = page.getByRole("dialog");
    const save = dialog.getByRole("button", { name: "Сохранить прибор и загрузить" });
    await dialog.getByTestId("csv-preview").waitFor();
    t.core.on("csv_try_mapping", () => [0, [], []]);
    await dialog.getByRole("button", { name: "Проверить" }).click();
    await dialog.getByText("Прочитано измерений: 0.").waitFor();
    await dialog.getByPlaceholder("Например: ЛМ-2М зав. № 1234").fill("ЛМ-2М");
    expect(await save.isDisabled()).toBe(true);

    t.core.on("csv_try_mapping", () => [3, [], ["строка 2: мало столбцов"]]);
    await dialog.getByRole("button", { name: "Проверить" }).click();
    await dialog.getByText("Прочитано измерений: 3.").waitFor();
    await dialog.getByText("строка 2: мало столбцов").waitFor();
    expect(await save.isEnabled()).toBe(true);
    // The name does not drop the result; the offset and the mapping do.
    await dialog.getByPlaceholder("Например: ЛМ-2М зав. № 1234").fill("ЛМ-2М зав. № 7");
    expect(await save.isEnabled()).toBe(true);
    await dialog.locator("select").nth(10).selectOption("LelM");
    expect(await dialog.getByTestId("check-result").count()).toBe(0);
    expect(await save.isDisabled()).toBe(true);

    const late = new Deferred<unknown>();
    t.core.on("csv_try_mapping", () => late.promise);
    await dialog.getByRole("button", { name: "Проверить" }).click();
    await until(() => t.core.callsOf("csv_try_mapping").length === 3, "third check");
    expect(t.core.callsOf("csv_try_mapping")[2]?.args).toMatchObject({
      path: "/card/data/log 1.csv",
      utcOffsetMinutes: 180,
      mapping: { unit: "LelM", delimiter: ";" },
    });
    await dialog.getByRole("spinbutton").nth(1).fill("3,5");
    late.resolve([3, [], []]);
    await page.waitForTimeout(100);
    expect(await dialog.getByTestId("check-result").count()).toBe(0);
    expect(await save.isDisabled()).toBe(true);

    t.core.on("csv_try_mapping", () => {
      throw new CoreError("По этому сопоставлению не прочиталось ни одного измерения. строка 2: нет времени");
    });
    await dialog.getByRole("button", { name: "Проверить" }).click();
    await dialog.getByText("По этому сопоставлению не прочиталось ни одного измерения. строка 2: нет времени").waitFor();
    expect(t.core.callsOf("csv_try_mapping")[3]?.args?.utcOffsetMinutes).toBe(210);
  });

  it("saves the new device into the preferences, imports that log with it, then tries the other unknown log again; one no layout reads stays listed", async () => {
    await t.context.clock.setFixedTime(new Date("2026-06-25T08:03:16.123Z"));
    t.core.prefs.profiles = [{ id: "csv-1", name: "Старый", format: { kind: "blv" }, utc_offset_minutes: 0 }];
    (t.core.prefs as Record<string, unknown>).extra_key = "kept";
    const page = await openPage(t.context, t.url, t.core);
    await openMapping(page);
    await page.getByRole("button", { name: "Сопоставить столбцы" }).first().click();
    const dialog = page.getByRole("dialog");
    await dialog.getByTestId("csv-preview").waitFor();
    t.core.on("csv_try_mapping", () => [3, [], []]);
    await dialog.getByRole("spinbutton").nth(1).fill("8");
    await dialog.getByRole("button", { name: "Проверить" }).click();
    await dialog.getByText("Прочитано измерений: 3.").waitFor();
    await dialog.getByPlaceholder("Например: ЛМ-2М зав. № 1234").fill("  ЛМ-2М зав. № 7 ");

    t.core.on("prefs_save", () => {
      throw new CoreError("Настройки не сохранились: No space left on device");
    });
    await dialog.getByRole("button", { name: "Сохранить прибор и загрузить" }).click();
    await dialog.getByText("Настройки не сохранились: No space left on device").waitFor();
    expect(t.core.callsOf("survey_import")).toHaveLength(1);

    t.core.handlers.delete("prefs_save");
    await dialog.getByRole("button", { name: "Сохранить прибор и загрузить" }).click();
    await until(async () => (await page.getByRole("dialog").count()) === 0, "dialog closed");
    const saved = t.core.callsOf("prefs_save").at(-1)?.args?.prefs as { profiles: Record<string, unknown>[]; extra_key: string };
    expect(saved.extra_key).toBe("kept");
    expect(saved.profiles).toEqual([
      { id: "csv-1", name: "Старый", format: { kind: "blv" }, utc_offset_minutes: 0 },
      {
        id: "csv-1782374596123",
        name: "ЛМ-2М зав. № 7",
        format: {
          kind: "csv",
          delimiter: ";",
          skip_rows: 1,
          time: 0,
          time_format: "%d.%m.%Y %H:%M:%S",
          lat: 1,
          lon: 2,
          value: 3,
          unit: "PpmM",
          height: 4,
          signal: null,
          range: null,
          satellites: null,
          scanning: null,
        },
        utc_offset_minutes: 480,
      },
    ]);
    await until(() => t.core.callsOf("survey_import").length === 3, "second and third import");
    expect(t.core.callsOf("survey_import")[1]?.args?.request as Record<string, unknown>).toMatchObject({
      folders: [],
      files: ["/card/data/log 1.csv"],
      profile_id: "csv-1782374596123",
    });
    expect(t.core.callsOf("survey_import")[2]?.args?.request as Record<string, unknown>).toMatchObject({
      folders: [],
      files: ["C:\\card\\data\\log2.txt"],
      profile_id: null,
    });
    const report = page.getByTestId("import-report");
    await report.getByText("Загружено: 1 полёт, 0 снимков.").waitFor();
    expect(await report.innerText()).toContain("log2.txt");
    expect(await report.innerText()).not.toContain("log 1.csv");
  });
});
