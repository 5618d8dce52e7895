import { renderToStaticMarkup } from "react-dom/server";
import { createElement } from "react";
import { describe, expect, it } from "vitest";

import { ReportPreview } from "./ReportPreview";
import { leftOutText, maxCardsOf, pictureAddress, reportFileName, startOptions, type ReportDocument } from "./reportLogic";

describe("report file name", () => {
  it.each([
    ["", "2025-06-01", "Акт 2025-06-01"],
    ["12/3", "2025-06-01", "Акт 12_3 2025-06-01"],
    ["?*?", "2025-06-01", "Акт _ 2025-06-01"],
    ["  7\t\tб ", "2025-06-01", "Акт 7 б 2025-06-01"],
    ['a:b|c"d<e>f\\g', "2025-06-01", "Акт a_b_c_d_e_f_g 2025-06-01"],
  ])("number %j on %s gives %j", (number, date, name) => {
    expect(reportFileName(number, date)).toBe(name);
  });
});

describe("cards limit", () => {
  it.each([
    [0, 1],
    [-4, 1],
    [null, 1],
    [2.5, 3],
    [2.4, 2],
    [10, 10],
  ])("%j gives %i", (typed, limit) => {
    expect(maxCardsOf(typed)).toBe(limit);
  });
});

describe("start options", () => {
  it("copies the requisites, so edits never reach the preferences", () => {
    const requisites = {
      organization: "АО",
      department: "",
      address: "ул. 1",
      contacts: "",
      executor_name: "",
      executor_position: "",
      approver_name: "",
      approver_position: "",
    };
    const o = startOptions(requisites);
    expect(o).toEqual({ number: "", date: null, place: "", requisites, cards: true, max_cards: 10 });
    o.requisites.organization = "ООО";
    expect(requisites.organization).toBe("АО");
  });
});

describe("preview pictures", () => {
  const photo = (name: string) => `http://photo.localhost/o1/s1/${name}`;
  it.each([
    ["map", "data:image/jpeg;base64,AAAA", "data:image/jpeg;base64,AAAA"],
    ["map", null, ""],
    ["DJI_0001.JPG", null, "http://photo.localhost/o1/s1/DJI_0001.JPG"],
  ])("source %s with snapshot %j", (source, snapshot, address) => {
    expect(pictureAddress(source, snapshot, photo)).toBe(address);
  });

  const doc: ReportDocument = {
    title: "Акт",
    blocks: [
      { kind: "picture", image: { width: 16, height: 9, source: "map" }, caption: "Рисунок 1 — Схема", width_frac: 0.5 },
      { kind: "place_date", place: "", date: "1 июня 2025 г." },
      { kind: "signatures", rows: [["Исполнитель", ""]] },
      { kind: "picture_pair", left: [{ width: 4, height: 3, source: "a.jpg" }, "Рисунок 2"], right: null },
    ],
    left_out: [],
  };
  const draw = (snapshot: string | null) =>
    renderToStaticMarkup(createElement(ReportPreview, { document: doc, mapSnapshot: snapshot, photoAddress: photo }));

  it("draws the map from the snapshot at its share of the width, else the grey box", () => {
    expect(draw("data:image/jpeg;base64,AAAA")).toContain('src="data:image/jpeg;base64,AAAA"');
    expect(draw("data:image/jpeg;base64,AAAA")).toContain("width:50%");
    expect(draw(null)).toContain(">схема</div>");
  });

  it("fills an empty place and name with lines, and leaves an absent right picture empty", () => {
    const html = draw(null);
    expect(html).toContain("г. ____________");
    expect(html).toContain("____________________");
    expect(html.match(/<figure/g)).toHaveLength(2);
    expect(html).toContain('src="http://photo.localhost/o1/s1/a.jpg"');
  });
});

describe("pictures left out", () => {
  it.each([
    [undefined, false, null],
    [[], true, null],
    [
      ["DJI_0001.JPG"],
      false,
      "В акт не войдёт изображение, которое не читается как JPEG (файл повреждён или в другом формате): DJI_0001.JPG.",
    ],
    [
      ["map", "DJI_0001.JPG"],
      true,
      "В акт не вошли изображения, которые не читаются как JPEG (файл повреждён или в другом формате): схема (снимок карты), DJI_0001.JPG.",
    ],
    [
      ["map"],
      true,
      "В акт не вошло изображение, которое не читается как JPEG (файл повреждён или в другом формате): схема (снимок карты).",
    ],
  ])("%j, saved %j", (sources, written, text) => {
    expect(leftOutText(sources, written)).toBe(text);
  });
});
