import { create } from "zustand";

import { call, callRead } from "../bridge/shell";
import { RequestGate } from "../lib/requests";
import type { Preferences, Selection, Survey, SurveyAnalysis, View } from "../lib/types";
import { analysisReader } from "../lib/routeLines";

export interface AppStore {
  view: View;
  error: string | null;
  isBusy: boolean;
  prefs: Preferences | null;
  objectId: string | null;
  survey: Survey | null;
  analysis: SurveyAnalysis | null;
  analyzing: boolean;
  selected: Selection | null;
  mapSnapshot: string | null;

  setView(view: View): void;
  setError(error: string | null): void;
  setBusy(busy: boolean): void;
  loadPrefs(): Promise<void>;
  savePrefs(prefs: Preferences): Promise<boolean>;
  openSurvey(siteId: string, surveyId: string, view?: View): Promise<void>;
  setSurvey(survey: Survey): void;
  closeSurvey(): void;
  analyze(): Promise<void>;
  select(selected: Selection | null): void;
  setMapSnapshot(snapshot: string | null): void;
}

// Whether the new survey differs in what the analysis reads: the flights, the photo count or
// the settings (compared as JSON text, so a change of key order counts as a change).
export function analysedContentChanged(old: Survey | null, next: Survey): boolean {
  if (!old) return true;
  const names = (s: Survey) => s.flights.map((f) => f.stored).join("|");
  return (
    names(old) !== names(next) || old.photos.length !== next.photos.length || JSON.stringify(old.settings) !== JSON.stringify(next.settings)
  );
}

export const useAppStore = create<AppStore>()((set, get) => {
  // Only the newest survey opening and the newest analysis may land; an older answer that
  // arrives after them is dropped.
  const opening = new RequestGate();
  const analyses = new RequestGate();

  return {
    view: "objects",
    error: null,
    isBusy: false,
    prefs: null,
    objectId: null,
    survey: null,
    analysis: null,
    analyzing: false,
    selected: null,
    mapSnapshot: null,

    setView: (view) => set({ view, error: null }),
    setError: (error) => set({ error }),
    setBusy: (isBusy) => set({ isBusy }),

    async loadPrefs() {
      const r = await call("prefs_get");
      if (r.ok) set({ prefs: r.value });
      else set({ error: r.error });
    },

    async savePrefs(prefs) {
      const r = await call("prefs_save", { prefs });
      if (r.ok) {
        set({ prefs });
        return true;
      }
      set({ error: r.error });
      return false;
    },

    async openSurvey(siteId, surveyId, view = "data") {
      const ticket = opening.next();
      const r = await call("survey_get", { objectId: siteId, surveyId });
      if (!opening.isCurrent(ticket)) return;
      if (!r.ok) {
        set({ error: r.error });
        return;
      }
      analyses.cancel();
      set({
        objectId: siteId,
        survey: r.value,
        analysis: null,
        analyzing: false,
        selected: null,
        mapSnapshot: null,
        view,
        error: null,
      });
      if (r.value.flights.length > 0) void get().analyze();
    },

    setSurvey(survey) {
      const changed = analysedContentChanged(get().survey, survey);
      if (!changed) {
        set({ survey });
        return;
      }
      analyses.cancel();
      set({ survey, analysis: null, analyzing: false, selected: null, mapSnapshot: null });
      if (survey.flights.length > 0) void get().analyze();
    },

    closeSurvey() {
      opening.cancel();
      analyses.cancel();
      set({
        survey: null,
        analysis: null,
        analyzing: false,
        selected: null,
        objectId: null,
        mapSnapshot: null,
        view: "objects",
      });
    },

    async analyze() {
      const s = get().survey;
      if (!s) return;
      const ticket = analyses.next();
      set({ analyzing: true });
      // The routes are read as the map draws them, never held whole (lib/routeLines.ts).
      const r = await callRead("survey_analyze", { objectId: s.object_id, surveyId: s.id }, analysisReader<SurveyAnalysis>());
      // A newer request, another survey or a closed one: this answer is no longer wanted.
      if (!analyses.isCurrent(ticket)) return;
      const stillOpen = get().survey?.id === s.id;
      if (r.ok && stillOpen) set({ analysis: r.value, analyzing: false });
      else if (!r.ok && stillOpen) set({ error: r.error, analyzing: false });
      else set({ analyzing: false });
    },

    select: (selected) => set({ selected }),
    setMapSnapshot: (mapSnapshot) => set({ mapSnapshot }),
  };
});
