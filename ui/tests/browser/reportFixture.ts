// A certificate as the core builds it, with every kind of block; `pages` grows the reading
// table so the sheet is as long as a certificate of that many printed pages.
export function certificate(o: { number?: string; place?: string; organization?: string; pages?: number } = {}) {
  const rows: string[][] = [];
  const count = Math.max(3, ((o.pages ?? 1) - 1) * 38);
  for (let i = 1; i <= count; i++) {
    rows.push([
      String(i),
      `55,${String(750000 + i * 37).padStart(6, "0")}`,
      `37,${String(610000 + i * 29).padStart(6, "0")}`,
      String(120 + ((i * 53) % 900)),
      i % 7 === 0 ? "повышенная" : "фоновая",
    ]);
  }
  const breaks = [];
  for (let p = 1; p < (o.pages ?? 1); p++) breaks.push({ kind: "page_break" });
  return {
    title: o.number ? `Акт № ${o.number}` : "Акт обследования",
    blocks: [
      {
        kind: "approval",
        lines: [
          "УТВЕРЖДАЮ",
          "Главный инженер",
          o.organization || "АО «Газдиагностика»",
          "____________ Петров П. П.",
          "«___» ____________ 2025 г.",
        ],
      },
      {
        kind: "title",
        text: o.number ? `АКТ № ${o.number}` : "АКТ",
        subtitle: "обследования газопровода с беспилотного воздушного судна лазерным детектором метана",
      },
      { kind: "place_date", place: o.place ?? "", date: "1 июня 2025 г." },
      { kind: "heading", text: "1. Общие сведения" },
      {
        kind: "fields",
        rows: [
          ["Объект", "ГРС-1 «Северная»"],
          ["Заказчик работ", "ООО «Газсеть»"],
          ["Основание", ""],
          ["Прибор", "BLV BL-CH4 400, зав. № 000123"],
        ],
      },
      {
        kind: "paragraph",
        text: "Обследование выполнено с борта беспилотного воздушного судна. Измерения интегральной концентрации метана выполнены лазерным дистанционным детектором вдоль трассы газопровода.",
        align: "justify",
        bold: false,
      },
      { kind: "paragraph", text: "Выявлено очагов: 2.", align: "left", bold: true },
      { kind: "heading", text: "2. Схема обследования" },
      { kind: "picture", image: { width: 16, height: 9, source: "map" }, caption: "Рисунок 1 — Схема полётов и очагов", width_frac: 1 },
      { kind: "heading", text: "3. Очаги повышенной концентрации" },
      { kind: "table", headers: ["№", "Широта", "Долгота", "ppm·м", "Уровень"], rows, widths: [0.08, 0.25, 0.25, 0.17, 0.25] },
      { kind: "note", text: "Примечание: концентрация дана в ppm·м, время — UTC+03:00." },
      { kind: "picture_pair", left: [{ width: 4, height: 3, source: "DJI_0001.JPG" }, "Рисунок 2 — Очаг 1"], right: null },
      ...breaks,
      { kind: "heading", text: "4. Заключение" },
      {
        kind: "paragraph",
        text: "________________________________________________\n________________________________________________",
        align: "left",
        bold: false,
      },
      {
        kind: "signatures",
        rows: [
          ["Исполнитель: инженер", "Иванов И. И."],
          ["Утверждает: главный инженер", ""],
        ],
      },
    ],
  };
}
