import type { Page } from "playwright-core";
import { describe, expect, it } from "vitest";

import { ARTIFACTS, CoreError, flightFile, openPage, screenshot, until, browserSuite } from "./harness";
import { certificate } from "./reportFixture";

const t = browserSuite();

type Options = {
  number: string;
  place: string;
  date: string | null;
  cards: boolean;
  max_cards: number;
  requisites: Record<string, string>;
};

function surveyWithFlights() {
  t.core.prefs.requisites = {
    ...(t.core.prefs.requisites as object),
    organization: "АО «Газдиагностика»",
    executor_name: "Иванов И. И.",
    address: "г. Москва, ул. Лесная, 1",
  };
  const o = t.core.addSite("ГРС-1 «Северная»");
  const sv = t.core.addSurvey(o.id as string, { date: "2025-06-01", flights: [flightFile("a.csv")] });
  t.core.on("report_preview", (a) => {
    const opts = a.options as Options;
    return certificate({ number: opts.number, place: opts.place, organization: opts.requisites.organization });
  });
  t.core.on("survey_update", (a) => {
    const s = t.core.surveys.get(String(a.surveyId))!;
    Object.assign(s, a.edit as object);
    return structuredClone(s);
  });
  return { o, sv };
}

async function openReport(page: Page) {
  await page.getByRole("button", { name: "Открыть" }).first().click();
  const step = page.getByRole("button", { name: /Акт/ });
  await until(async () => !(await step.isDisabled()), "report step enabled");
  await step.click();
}

const previews = () => t.core.callsOf("report_preview");
const lastOptions = () => previews().at(-1)!.args!.options as Options;
const sheet = (page: Page) => page.getByTestId("report-sheet");

describe("report screen", () => {
  it("starts from the preferences, previews after the typing stops, and never shows an older answer", async () => {
    surveyWithFlights();
    const page = await openPage(t.context, t.url, t.core);
    await openReport(page);
    await page.getByText("Составление акта…").waitFor();
    await sheet(page).getByText("АКТ", { exact: true }).waitFor();
    expect(previews()).toHaveLength(1);
    expect(previews()[0]!.args).toMatchObject({
      withMap: false,
      options: {
        number: "",
        place: "",
        date: null,
        cards: true,
        max_cards: 10,
        requisites: { organization: "АО «Газдиагностика»", address: "г. Москва, ул. Лесная, 1" },
      },
    });
    await page
      .getByText("Схемы в акте не будет: откройте «Анализ», настройте вид карты и вернитесь сюда — снимок карты возьмётся оттуда.")
      .waitFor();
    await sheet(page).getByText("схема", { exact: true }).waitFor();
    await sheet(page).getByText("г. ____________").waitFor();
    await sheet(page).getByText("____________________", { exact: true }).waitFor();
    await screenshot(page, "report-screen");
    await sheet(page).screenshot({ path: `${ARTIFACTS}/report-sheet.png` });

    // Keystrokes closer than the delay make one request, with the whole text.
    const number = page.getByLabel("Номер", { exact: true });
    await number.pressSequentially("12/3", { delay: 60 });
    await until(() => previews().length === 2, "debounced preview");
    await page.waitForTimeout(500);
    expect(previews()).toHaveLength(2);
    expect(lastOptions().number).toBe("12/3");
    await sheet(page).getByText("АКТ № 12/3").waitFor();

    // Two requests overlap and the older answer comes last: it is dropped.
    const older = t.core.hold("report_preview");
    await page.getByLabel("Место составления").fill("г. Тверь");
    await until(() => previews().length === 3, "preview of the place");
    const newer = t.core.hold("report_preview");
    await page.getByLabel("Место составления").fill("г. Клин");
    await until(() => previews().length === 4, "preview of the second place");
    newer.resolve(certificate({ number: "12/3", place: "г. Клин" }));
    await sheet(page).getByText("г. Клин").waitFor();
    older.resolve(certificate({ number: "12/3", place: "г. Тверь" }));
    await page.waitForTimeout(200);
    expect(await sheet(page).getByText("г. Тверь").count()).toBe(0);
    await sheet(page).getByText("г. Клин").waitFor();
  });

  it("options: date cleared is null, the cards limit is at least one, requisites stay this certificate's own", async () => {
    surveyWithFlights();
    const page = await openPage(t.context, t.url, t.core);
    await openReport(page);
    await sheet(page).waitFor();
    await page.getByLabel("Дата акта").fill("2025-06-03");
    await until(() => lastOptions().date === "2025-06-03", "date sent");
    await page.getByLabel("Дата акта").fill("");
    await until(() => previews().length >= 3 && lastOptions().date === null, "cleared date sent");
    const limit = page.getByLabel("Карточек очагов не больше");
    for (const [typed, sent] of [
      ["2,5", 3],
      ["0", 1],
      ["-3", 1],
      ["", 1],
      ["4", 4],
    ] as const) {
      await limit.fill(typed);
      await until(() => lastOptions().max_cards === sent && previews().length > 0, `max_cards ${sent} for ${typed}`);
    }
    await page.getByRole("checkbox").uncheck();
    await until(() => lastOptions().cards === false, "cards off");
    await page.getByLabel("Организация", { exact: true }).fill("ООО «Другая»");
    await until(() => lastOptions().requisites.organization === "ООО «Другая»", "requisite sent");
    expect(t.core.callsOf("prefs_save")).toHaveLength(0);
    await sheet(page).getByText("ООО «Другая»").waitFor();
    await page.getByText("Подставлено из настроек. Правки здесь — только для этого акта.").waitFor();

    // Leaving clears the pending request; a new visit starts again from the preferences.
    await page.getByLabel("Номер", { exact: true }).fill("9");
    await page.getByRole("button", { name: /Данные/ }).click();
    await page.waitForTimeout(500);
    expect(previews().some((c) => (c.args!.options as Options).number === "9")).toBe(false);
    await page.getByRole("button", { name: /Акт/ }).click();
    await until(async () => (await page.getByLabel("Организация", { exact: true }).count()) === 1, "report again");
    expect(await page.getByLabel("Организация", { exact: true }).inputValue()).toBe("АО «Газдиагностика»");
    expect(await page.getByLabel("Номер", { exact: true }).inputValue()).toBe("");
    expect(await limit.inputValue()).toBe("10");
  });

  it("a detail is saved when its field is left, and then shows in the preview", async () => {
    surveyWithFlights();
    const page = await openPage(t.context, t.url, t.core);
    await openReport(page);
    await sheet(page).waitFor();
    await page.getByPlaceholder("DJI Matrice 350 RTK").fill("Геоскан 401");
    await page.waitForTimeout(500);
    expect(previews()).toHaveLength(1);
    expect(t.core.callsOf("survey_update")).toHaveLength(0);
    await page.getByLabel("Номер", { exact: true }).focus();
    await until(() => t.core.callsOf("survey_update").length === 1, "saved on blur");
    expect(t.core.callsOf("survey_update")[0]!.args).toMatchObject({
      edit: { date: "2025-06-01", title: "", details: { carrier: "Геоскан 401" } },
    });
    await until(() => previews().length === 2, "preview of the saved survey");
  });

  it("a failing preview keeps the last sheet and shows the core's text", async () => {
    surveyWithFlights();
    const page = await openPage(t.context, t.url, t.core);
    await openReport(page);
    await sheet(page).getByText("АКТ", { exact: true }).waitFor();
    t.core.on("report_preview", () => {
      throw new CoreError("Обследование не найдено — возможно, его удалили.");
    });
    await page.getByLabel("Номер", { exact: true }).fill("5");
    await page.getByText("Обследование не найдено — возможно, его удалили.").waitFor();
    await sheet(page).getByText("АКТ", { exact: true }).waitFor();
  });

  it("an empty certificate draws an empty sheet", async () => {
    surveyWithFlights();
    t.core.on("report_preview", () => ({ title: "Акт обследования", blocks: [] }));
    const page = await openPage(t.context, t.url, t.core);
    await openReport(page);
    await sheet(page).waitFor();
    expect(await sheet(page).locator("[data-block]").count()).toBe(0);
    expect(await page.getByText("Составление акта…").count()).toBe(0);
  });

  it("exports through the save dialog; success only after the answer, a failure in the core's words, a cancel is silent", async () => {
    surveyWithFlights();
    const page = await openPage(t.context, t.url, t.core);
    await openReport(page);
    await sheet(page).waitFor();
    await page.getByLabel("Номер", { exact: true }).fill("12/3");

    const answer = t.core.hold("report_export");
    t.core.dialogAnswers.push("/home/user/Акт 12_3 2025-06-01.pdf");
    await page.getByRole("button", { name: "Сохранить PDF" }).click();
    await page.getByRole("button", { name: "Сохранение…" }).waitFor();
    expect(await page.getByRole("button", { name: "Сохранить DOCX (Word)" }).isDisabled()).toBe(true);
    expect(t.core.dialogs("save")[0]).toEqual({
      title: "Сохранить акт в PDF",
      defaultPath: "Акт 12_3 2025-06-01.pdf",
      filters: [{ name: "PDF", extensions: ["pdf"] }],
    });
    expect(t.core.callsOf("survey_update")).toHaveLength(1);
    expect(t.core.callsOf("report_export")[0]!.args).toMatchObject({
      format: "pdf",
      path: "/home/user/Акт 12_3 2025-06-01.pdf",
      mapJpegB64: null,
      options: { number: "12/3" },
    });
    expect(await page.getByText(/Сохранено:/).count()).toBe(0);
    answer.resolve({ left_out: [] });
    await page.getByText("Сохранено: /home/user/Акт 12_3 2025-06-01.pdf").waitFor();
    await screenshot(page, "report-saved");

    t.core.on("report_export", () => {
      throw new CoreError("Не удалось сохранить акт: Permission denied");
    });
    t.core.dialogAnswers.push("/root/Акт.docx");
    await page.getByRole("button", { name: "Сохранить DOCX (Word)" }).click();
    await page.getByText("Не удалось сохранить акт: Permission denied").waitFor();
    expect(t.core.dialogs("save")[1]).toMatchObject({
      title: "Сохранить акт в Word",
      defaultPath: "Акт 12_3 2025-06-01.docx",
      filters: [{ name: "Word", extensions: ["docx"] }],
    });
    await page.getByText("Сохранено: /home/user/Акт 12_3 2025-06-01.pdf").waitFor();
    await until(async () => !(await page.getByRole("button", { name: "Сохранить DOCX (Word)" }).isDisabled()), "buttons back");

    t.core.dialogAnswers.push(null);
    await page.getByRole("button", { name: "Сохранить PDF" }).click();
    await until(() => t.core.dialogs("save").length === 3, "third dialog");
    await page.waitForTimeout(200);
    expect(t.core.callsOf("report_export")).toHaveLength(2);
  });
  it("names the pictures the core left out, in the preview and after saving", async () => {
    surveyWithFlights();
    t.core.on("report_preview", () => ({ ...certificate({}), left_out: ["DJI_0002.JPG"] }));
    const page = await openPage(t.context, t.url, t.core);
    await openReport(page);
    await sheet(page).waitFor();
    const preview = page.getByTestId("report-left-out");
    await preview.waitFor();
    expect(await preview.textContent()).toBe(
      "В акт не войдёт изображение, которое не читается как JPEG (файл повреждён или в другом формате): DJI_0002.JPG.",
    );
    await screenshot(page, "report-left-out");

    t.core.on("report_export", () => ({ left_out: ["map", "DJI_0002.JPG"] }));
    t.core.dialogAnswers.push("/home/user/Акт.pdf");
    await page.getByRole("button", { name: "Сохранить PDF" }).click();
    await page.getByText("Сохранено: /home/user/Акт.pdf").waitFor();
    expect(await page.getByTestId("report-saved-left-out").textContent()).toBe(
      "В акт не вошли изображения, которые не читаются как JPEG (файл повреждён или в другом формате): схема (снимок карты), DJI_0002.JPG.",
    );
    expect(await preview.count()).toBe(0);
    await screenshot(page, "report-saved-left-out");
    await page.setViewportSize({ width: 1366, height: 768 });
    await screenshot(page, "report-saved-left-out-1366");
    await page.setViewportSize({ width: 1440, height: 900 });

    // A file written whole says nothing more than where it went.
    t.core.on("report_export", () => ({ left_out: [] }));
    t.core.dialogAnswers.push("/home/user/Акт-2.pdf");
    await page.getByRole("button", { name: "Сохранить PDF" }).click();
    await page.getByText("Сохранено: /home/user/Акт-2.pdf").waitFor();
    expect(await page.getByTestId("report-saved-left-out").count()).toBe(0);
    await preview.waitFor();
  });

  it("the sheet is set in the certificate's own PT Sans, regular and bold", async () => {
    surveyWithFlights();
    const page = await openPage(t.context, t.url, t.core);
    await openReport(page);
    await sheet(page).getByText("1. Общие сведения").waitFor();
    await page.evaluate(() => document.fonts.ready);
    // The faces the renderer actually drew the texts with, not the ones asked for.
    const cdp = await t.context.newCDPSession(page);
    await cdp.send("DOM.enable");
    await cdp.send("CSS.enable");
    const { root } = await cdp.send("DOM.getDocument", { depth: -1 });
    const fontsOf = async (text: string) => {
      await page.evaluate((text) => {
        const el = [...document.querySelectorAll('[data-testid="report-sheet"] *')].find(
          (e) => e.childElementCount === 0 && e.textContent === text,
        )!;
        el.setAttribute("data-font-probe", text);
      }, text);
      const { nodeId } = await cdp.send("DOM.querySelector", { nodeId: root.nodeId, selector: `[data-font-probe="${text}"]` });
      const { fonts } = await cdp.send("CSS.getPlatformFontsForNode", { nodeId });
      return fonts.map((f) => ({ family: f.familyName, custom: f.isCustomFont }));
    };
    for (const text of ["Примечание: концентрация дана в ppm·м, время — UTC+03:00.", "1. Общие сведения", "Выявлено очагов: 2."])
      expect(await fontsOf(text)).toEqual([{ family: "PT Sans", custom: true }]);
    const weights = await page.evaluate(() =>
      [...document.fonts]
        .filter((f) => f.family.replace(/"/g, "") === "PT Sans" && f.status === "loaded")
        .map((f) => f.weight)
        .sort(),
    );
    expect(weights).toEqual(["400", "700"]);
    await sheet(page).screenshot({ path: `${ARTIFACTS}/report-sheet-pt-sans.png` });
  });
});
