// @vitest-environment happy-dom
import { beforeEach, describe, expect, it } from "vitest";

import type { Survey } from "../lib/types";
import { analysedContentChanged, useAppStore } from "./appStore";

// A shell whose answers the test releases one by one, in any order.
interface Pending {
  cmd: string;
  args: Record<string, unknown> | undefined;
  resolve: (v: unknown) => void;
  reject: (e: Error) => void;
}
let pending: Pending[] = [];

function installShell() {
  pending = [];
  (window as unknown as { __gasShell: unknown }).__gasShell = {
    invoke: (cmd: string, args?: Record<string, unknown>) => new Promise((resolve, reject) => pending.push({ cmd, args, resolve, reject })),
  };
}

const take = (cmd: string) => {
  const i = pending.findIndex((p) => p.cmd === cmd);
  if (i < 0) throw new Error(`no pending ${cmd}: ${pending.map((p) => p.cmd).join(",")}`);
  return pending.splice(i, 1)[0]!;
};
const flush = () => new Promise((r) => setTimeout(r, 0));

const settings = {
  quality: { min_signal: 200, min_satellites: null, max_range: 300, min_height: 3 },
  levels: { elevated: 100, high: 1000 },
  hotspots: { join_distance_m: 15, min_points: 2, spike_ratio: 5, slant_offset_m: 25 },
};
function survey(id: string, flights: string[], extra: Partial<Survey> = {}): Survey {
  return {
    id,
    object_id: "o1",
    date: "2024-03-07",
    title: "",
    created: "",
    flights: flights.map((stored) => ({
      stored,
      original: stored,
      profile: { id: "p", name: "p", format: { kind: "blv" }, utc_offset_minutes: 480 },
    })),
    photos: [],
    settings,
    details: { customer: "", basis: "", carrier: "", device_serial: "", conditions: "", team: "", conclusion: "" },
    ...extra,
  };
}
const analysisOf = (tag: string) => ({ flights: [], tag });

beforeEach(() => {
  installShell();
  useAppStore.setState({
    view: "objects",
    error: null,
    survey: null,
    analysis: null,
    analyzing: false,
    objectId: null,
    selected: null,
    mapSnapshot: null,
  });
});

describe("analysedContentChanged", () => {
  const base = survey("s1", ["a.csv", "b.csv"]);
  it.each([
    ["no old survey", null, base, true],
    ["only the title", base, { ...base, title: "плановое" }, false],
    ["a removed flight", base, survey("s1", ["a.csv"]), true],
    ["an added photo", base, { ...base, photos: ["x.jpg"] }, true],
    ["a changed threshold", base, { ...base, settings: { ...settings, levels: { elevated: 100, high: 900 } } }, true],
    [
      "the same settings in another key order",
      base,
      { ...base, settings: { levels: settings.levels, quality: settings.quality, hotspots: settings.hotspots } },
      true,
    ],
  ])("%s", (_, old, next, want) => {
    expect(analysedContentChanged(old as Survey | null, next as Survey)).toBe(want);
  });
});

describe("AppStore", () => {
  it("opens a survey without flights on the data step and asks for no analysis", async () => {
    const open = useAppStore.getState().openSurvey("o1", "s1");
    take("survey_get").resolve(survey("s1", []));
    await open;
    const s = useAppStore.getState();
    expect([s.view, s.survey?.id, s.analyzing]).toEqual(["data", "s1", false]);
    expect(pending).toEqual([]);
  });

  it("drops an opening answered after a newer one", async () => {
    const first = useAppStore.getState().openSurvey("o1", "s1", "analysis");
    const second = useAppStore.getState().openSurvey("o1", "s2", "data");
    const [a, b] = [take("survey_get"), take("survey_get")];
    b.resolve(survey("s2", []));
    await second;
    a.resolve(survey("s1", ["x.csv"]));
    await first;
    expect(useAppStore.getState().survey?.id).toBe("s2");
    expect(useAppStore.getState().view).toBe("data");
    expect(pending).toEqual([]);
  });

  it("keeps only the newest analysis, and is analysing until it answers", async () => {
    useAppStore.getState().setSurvey(survey("s1", ["a.csv", "b.csv"]));
    useAppStore.getState().setSurvey(survey("s1", ["a.csv"]));
    const [older, newer] = [take("survey_analyze"), take("survey_analyze")];
    newer.resolve(analysisOf("new"));
    await flush();
    expect(useAppStore.getState().analysis).toEqual(analysisOf("new"));
    expect(useAppStore.getState().analyzing).toBe(false);
    older.resolve(analysisOf("old"));
    await flush();
    expect(useAppStore.getState().analysis).toEqual(analysisOf("new"));

    useAppStore.getState().setSurvey(survey("s1", ["a.csv", "c.csv"]));
    const late = take("survey_analyze");
    useAppStore.getState().setSurvey(survey("s1", ["c.csv"]));
    expect(useAppStore.getState().analyzing).toBe(true);
    late.resolve(analysisOf("late"));
    await flush();
    expect(useAppStore.getState().analyzing).toBe(true);
    expect(useAppStore.getState().analysis).toBeNull();
  });

  it("drops an analysis that answers after the survey was closed", async () => {
    useAppStore.getState().setSurvey(survey("s1", ["a.csv"]));
    const a = take("survey_analyze");
    useAppStore.getState().closeSurvey();
    a.resolve(analysisOf("late"));
    await flush();
    const s = useAppStore.getState();
    expect([s.analysis, s.analyzing, s.view]).toEqual([null, false, "objects"]);
  });

  it("keeps the analysis when only the title changes", async () => {
    useAppStore.getState().setSurvey(survey("s1", ["a.csv"]));
    take("survey_analyze").resolve(analysisOf("one"));
    await flush();
    useAppStore.setState({ selected: { flight: 0, index: 3 }, mapSnapshot: "data:image/jpeg;base64,AA" });
    useAppStore.getState().setSurvey(survey("s1", ["a.csv"], { title: "повторное" }));
    const s = useAppStore.getState();
    expect([s.analysis, s.selected, s.mapSnapshot, s.survey?.title]).toEqual([
      analysisOf("one"),
      { flight: 0, index: 3 },
      "data:image/jpeg;base64,AA",
      "повторное",
    ]);
    expect(pending).toEqual([]);
  });

  it("savePrefs adopts the record only when the core stored it", async () => {
    const prefs = { requisites: {}, display_utc_offset_minutes: 240, default_settings: settings, profiles: [] } as never;
    let saved = useAppStore.getState().savePrefs(prefs);
    take("prefs_save").reject(new Error("Настройки не сохранились: диск полон"));
    expect(await saved).toBe(false);
    expect(useAppStore.getState().prefs).toBeNull();
    expect(useAppStore.getState().error).toBe("Настройки не сохранились: диск полон");
    saved = useAppStore.getState().savePrefs(prefs);
    take("prefs_save").resolve(null);
    expect(await saved).toBe(true);
    expect(useAppStore.getState().prefs).toBe(prefs);
  });

  it("setView clears the error, closeSurvey keeps it", () => {
    useAppStore.setState({ error: "x", survey: survey("s1", []) });
    useAppStore.getState().closeSurvey();
    expect(useAppStore.getState().error).toBe("x");
    useAppStore.getState().setView("objects");
    expect(useAppStore.getState().error).toBeNull();
  });
});
