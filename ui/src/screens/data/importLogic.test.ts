import { describe, expect, it } from "vitest";

import type { DeviceProfile } from "../../lib/types";
import { alreadyLoadedLead } from "./dataLogic";
import { buildProfile, savedTwin, startMapping } from "./mapping";

describe("logs the survey held already", () => {
  it.each([
    [1, "1 запись уже была в обследовании — повторно не добавлена:"],
    [2, "2 записи уже были в обследовании — повторно не добавлены:"],
    [4, "4 записи уже были в обследовании — повторно не добавлены:"],
    [5, "5 записей уже были в обследовании — повторно не добавлены:"],
    [11, "11 записей уже были в обследовании — повторно не добавлены:"],
    [12, "12 записей уже были в обследовании — повторно не добавлены:"],
    [21, "21 запись уже была в обследовании — повторно не добавлена:"],
    [22, "22 записи уже были в обследовании — повторно не добавлены:"],
    [111, "111 записей уже были в обследовании — повторно не добавлены:"],
  ])("%i: %s", (n, want) => expect(alreadyLoadedLead(n)).toBe(want));
});

describe("saving a mapping again", () => {
  const mapping = startMapping({ delimiter: ";", rows: [["Время", "Широта", "Долгота", "CH4"]] });
  const saved = buildProfile("ГА-2", mapping, 180, 1_750_840_000_000);
  const builtin: DeviceProfile = { id: "blv-ch4-400", name: "ГА-2", format: { kind: "blv" }, utc_offset_minutes: 180 };
  const again = (name: string, offset: number, edit: Partial<typeof mapping> = {}) =>
    buildProfile(name, { ...mapping, ...edit }, offset, 1_760_000_000_000);

  it.each([
    ["the same device, clock and columns", again(" ГА-2 ", 180), saved.id],
    ["another device name", again("ГА-2 зав. № 2", 180), undefined],
    ["another clock", again("ГА-2", 240), undefined],
    ["another header count", again("ГА-2", 180, { skip_rows: 2 }), undefined],
    ["another time format", again("ГА-2", 180, { time_format: "%Y-%m-%d %H:%M:%S" }), undefined],
    ["another unit", again("ГА-2", 180, { unit: "LelM" }), undefined],
    ["an optional column added", again("ГА-2", 180, { height: 4 }), undefined],
    ["the concentration in another column", again("ГА-2", 180, { value: 2 }), undefined],
    ["another separator", again("ГА-2", 180, { delimiter: "," }), undefined],
  ])("%s", (_, profile, want) => {
    expect(savedTwin([builtin, saved], profile)?.id).toBe(want);
  });
});
