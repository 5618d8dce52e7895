import { it } from "vitest";

import { FakeCore, flightFile, launch, newContext, openPage, serveDist, until } from "../browser/harness";
import { certificate } from "../browser/reportFixture";

const median = (xs: number[]) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)]!;
const max = (xs: number[]) => Math.max(...xs);

// From the last keystroke in "Номер" to the painted sheet showing the new number, for a
// certificate of 20 pages; the part after the 350 ms typing delay is the command's round
// trip and the drawing.
it("report preview of a 20-page certificate after the last keystroke", async () => {
  const site = await serveDist();
  const browser = await launch();
  try {
    const core = new FakeCore();
    const o = core.addSite("ГРС-1");
    core.addSurvey(o.id as string, { date: "2025-06-01", flights: [flightFile("a.csv")] });
    let commandMs = 0;
    core.on("report_preview", (a) => {
      const t0 = performance.now();
      const doc = certificate({ number: (a.options as { number: string }).number, pages: 20 });
      commandMs = performance.now() - t0;
      return doc;
    });
    const context = await newContext(browser);
    const page = await openPage(context, site.url, core);
    await page.getByRole("button", { name: "Открыть" }).first().click();
    const step = page.getByRole("button", { name: /Акт/ });
    await until(async () => !(await step.isDisabled()), "report step");
    await step.click();
    await page.getByTestId("report-sheet").waitFor();
    const rows = await page.locator("[data-testid=report-sheet] tr").count();
    const height = await page.getByTestId("report-sheet").evaluate((el) => el.getBoundingClientRect().height);
    const totals: number[] = [];
    const afterDelay: number[] = [];
    for (let i = 0; i < 11; i++) {
      const number = `N${i}`;
      const ms = await page.evaluate(
        (n) =>
          new Promise<number>((resolve) => {
            const input = document.querySelector("input[type=text]") as HTMLInputElement;
            const setter = Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, "value")!.set!;
            const start = performance.now();
            new MutationObserver((_, obs) => {
              if (!document.querySelector("[data-testid=report-sheet]")?.textContent?.includes(`АКТ № ${n}`)) return;
              obs.disconnect();
              requestAnimationFrame(() => setTimeout(() => resolve(performance.now() - start), 0));
            }).observe(document.body, { subtree: true, childList: true, characterData: true });
            setter.call(input, n);
            input.dispatchEvent(new Event("input", { bubbles: true }));
          }),
        number,
      );
      if (i > 0) {
        totals.push(ms);
        afterDelay.push(ms - 350);
      }
    }
    console.log(
      `report preview, 20-page certificate (${rows} table rows, sheet ${Math.round(height)} px): ` +
        `last keystroke to painted sheet median ${median(totals).toFixed(0)} ms, max ${max(totals).toFixed(0)} ms; ` +
        `after the 350 ms typing delay (command + drawing) median ${median(afterDelay).toFixed(0)} ms, max ${max(afterDelay).toFixed(0)} ms; ` +
        `fake core building the answer ${commandMs.toFixed(1)} ms`,
    );
    await context.close();
  } finally {
    await browser.close();
    await site.close();
  }
});
