import { describe, expect, it } from "vitest";

import type { FlightSummary } from "./types";
import { mainRejection, rejectionNote } from "./validity";

const summary = (records: number, valid: number, counts: Partial<FlightSummary> = {}): FlightSummary => ({
  file_name: "f.csv",
  device: "BLV BL-CH4 400",
  started: null,
  ended: null,
  records,
  valid,
  weak_signal: 0,
  no_reflection: 0,
  too_far: 0,
  poor_fix: 0,
  on_ground: 0,
  max_ppm_m: null,
  track_m: 0,
  max_height: null,
  scanning_share: null,
  ...counts,
});

describe("why a flight's readings were not counted", () => {
  it.each<[string, FlightSummary, string | null]>([
    ["no readings", summary(0, 0), null],
    ["all valid", summary(10, 10), null],
    ["half valid", summary(10, 5, { weak_signal: 5 }), null],
    [
      "all rejected by one test",
      summary(2400, 0, { weak_signal: 2400 }),
      "Не учтено 2\u00a0400 из 2\u00a0400: слабый отражённый сигнал. Порог — «Сила сигнала — не меньше» в «Пороги и фильтр».",
    ],
    [
      "most by one of several",
      summary(9, 4, { too_far: 3, poor_fix: 2 }),
      "Не учтено 5 из 9, чаще всего — цель дальше рабочей дальности (3). Порог — «Дальность — не больше, м» в «Пороги и фильтр».",
    ],
    // Equal counts: the test made first names the flight.
    [
      "a tie goes to the earlier test",
      summary(10, 2, { poor_fix: 4, on_ground: 4 }),
      "Не учтено 8 из 10, чаще всего — дрон на земле (4). Порог — «Высота дрона — не меньше, м» в «Пороги и фильтр».",
    ],
    [
      "a satellite count",
      summary(3, 1, { poor_fix: 2 }),
      "Не учтено 2 из 3: мало спутников. Порог — «Спутников — не меньше» в «Пороги и фильтр».",
    ],
    // A beam that did not come back has no threshold to name.
    ["no reflection", summary(4, 1, { no_reflection: 3 }), "Не учтено 3 из 4: нет отражения луча."],
    ["counts missing", { ...summary(4, 0), weak_signal: undefined } as unknown as FlightSummary, null],
  ])("%s", (_, s, note) => {
    const r = mainRejection(s);
    expect(r ? rejectionNote(r) : null).toBe(note);
  });
});
