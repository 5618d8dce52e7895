// Why a flight's readings were not counted: the test that rejected most of them, named as the
// page names the classes, with the setting that decides it.
import { QualityReasons, formatNumber } from "./format";
import { SURVEY_SETTINGS_BUTTON, SettingLabels } from "./settingLabels";
import type { FlightSummary } from "./types";

// The tests in the order the core makes them; of equal counts the earlier is named.
const TESTS = ["on_ground", "no_reflection", "weak_signal", "too_far", "poor_fix"] as const;
export type Rejection = (typeof TESTS)[number];

// The threshold behind each test; a beam that did not come back has none.
const SETTING: Record<Rejection, string | null> = {
  on_ground: SettingLabels.min_height,
  no_reflection: null,
  weak_signal: SettingLabels.min_signal,
  too_far: SettingLabels.max_range,
  poor_fix: SettingLabels.min_satellites,
};

export interface MainRejection {
  reason: Rejection;
  count: number;
  rejected: number;
  records: number;
}

// For a flight with under half its readings valid, the test that rejected most; else null.
export function mainRejection(s: FlightSummary): MainRejection | null {
  const rejected = s.records - s.valid;
  if (!(s.records > 0) || !(2 * s.valid < s.records)) return null;
  let best: Rejection | null = null;
  for (const t of TESTS) if ((s[t] ?? 0) > 0 && (best === null || s[t] > s[best])) best = t;
  return best === null ? null : { reason: best, count: s[best], rejected, records: s.records };
}

export function rejectionNote(r: MainRejection): string {
  const n = (v: number) => formatNumber(v, 0);
  const head = `Не учтено ${n(r.rejected)} из ${n(r.records)}`;
  const why =
    r.count === r.rejected ? `${head}: ${QualityReasons[r.reason]}.` : `${head}, чаще всего — ${QualityReasons[r.reason]} (${n(r.count)}).`;
  const setting = SETTING[r.reason];
  return setting ? `${why} Порог — «${setting}» в «${SURVEY_SETTINGS_BUTTON}».` : why;
}
