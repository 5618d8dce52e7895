import { useEffect, useState } from "react";

import { call } from "../../bridge/shell";
import { Button, Card } from "../../components/controls";
import type { MapApiRef } from "../../lib/mapApi";
import type { AnalysisSettings, Survey, SurveyAnalysis, PlacedPhoto } from "../../lib/types";
import { useWidth } from "../../lib/useWidth";
import { photoUrl } from "../../map/geo";
import { useAppStore } from "../../store/appStore";
import { AnalysisStoreContext, createAnalysisStore, useAnalysis } from "./analysisStore";
import { ChartCard } from "./ChartCard";
import { MapCard } from "./MapCard";
import { PhotoStrip } from "./PhotoStrip";
import { PhotoViewer } from "./PhotoViewer";
import { viewerPhotos } from "./shown";
import { SidePanel } from "./SidePanel";
import { SurveySettingsDialog } from "./SurveySettingsDialog";
import { SurveyStats } from "./SurveyStats";
import { useArrowKeys } from "./useArrowKeys";

// Saves the survey's new settings, which starts a new analysis; with `forNew`, they become the
// defaults of new surveys too. The dialog stays open when the survey cannot be saved.
async function applySettings(survey: Survey, settings: AnalysisSettings, forNew: boolean, close: () => void) {
  const st = useAppStore.getState();
  const r = await call("survey_update", {
    objectId: survey.object_id,
    surveyId: survey.id,
    edit: { date: survey.date, title: survey.title, details: survey.details, settings },
  });
  if (!r.ok) return st.setError(r.error);
  st.setSurvey(r.value);
  const prefs = useAppStore.getState().prefs;
  if (forNew && prefs) await st.savePrefs({ ...prefs, default_settings: settings });
  close();
}

function SettingsDialog({ survey }: { survey: Survey }) {
  const open = useAnalysis((s) => s.settingsOpen);
  const setOpen = useAnalysis((s) => s.setSettingsOpen);
  if (!open) return null;
  return (
    <SurveySettingsDialog
      initial={survey.settings}
      onClose={() => setOpen(false)}
      onApply={(v, f) => void applySettings(survey, v, f, () => setOpen(false))}
    />
  );
}

// The viewer pages through the photos of the map's flight (all with every flight shown), and
// each photo it turns to becomes the reading's photo.
function Viewer({ analysis, offset, urlOf }: { analysis: SurveyAnalysis; offset: number; urlOf: (p: PlacedPhoto) => string }) {
  const viewer = useAnalysis((s) => s.viewer);
  const flight = useAnalysis((s) => s.flight);
  const setViewer = useAnalysis((s) => s.setViewer);
  const goPhoto = useAnalysis((s) => s.goPhoto);
  const photos = viewerPhotos(analysis, flight);
  const index = viewer === null ? -1 : photos.findIndex((p) => p.file_name === viewer);
  if (index < 0) return null;
  return (
    <PhotoViewer
      photos={photos}
      index={index}
      url={urlOf}
      tz={offset}
      onIndex={(i) => {
        const ph = photos[i];
        if (!ph) return;
        setViewer(ph.file_name);
        goPhoto(ph, false);
      }}
      onClose={() => setViewer(null)}
    />
  );
}

// The step "Анализ": the survey's figures, its map beside the hotspots and the selected point,
// a flight's concentration over time and its photos. The parts share the screen's state through
// its own store, made anew each time the screen is shown.
export function AnalysisView({ mapApi }: { mapApi: MapApiRef }) {
  const survey = useAppStore((s) => s.survey);
  const objectId = useAppStore((s) => s.objectId);
  const analysis = useAppStore((s) => s.analysis);
  const analyzing = useAppStore((s) => s.analyzing);
  const setView = useAppStore((s) => s.setView);
  const offset = useAppStore((s) => s.prefs?.display_utc_offset_minutes ?? 180);
  const [store] = useState(() => createAnalysisStore(mapApi));
  const [chartBox, chartWidth] = useWidth();

  // The store chooses the map's flight for a new survey's analysis as the analysis arrives,
  // before the map is made.
  useEffect(() => store.getState().watchSurvey(), [store]);
  useArrowKeys(store);

  if (!survey || !objectId) return null;
  if (!analysis) {
    return (
      <Card>
        {analyzing ? (
          <div className="text-[13px] text-ink-muted">Чтение записей и поиск очагов…</div>
        ) : (
          <div className="flex flex-col items-start gap-3 text-[13px]">
            <span>Нет данных для анализа.</span>
            <Button kind="primary" onClick={() => setView("data")}>
              Загрузить данные
            </Button>
          </div>
        )}
      </Card>
    );
  }

  const levels = survey.settings.levels;
  const urlOf = (p: PlacedPhoto) => photoUrl(objectId, survey.id, p.file_name);
  return (
    <AnalysisStoreContext.Provider value={store}>
      <div className="flex flex-col gap-4">
        <SurveyStats analysis={analysis} />
        <div className="flex gap-4">
          <MapCard analysis={analysis} levels={levels} offset={offset} mapApi={mapApi} />
          <SidePanel analysis={analysis} levels={levels} offset={offset} urlOf={urlOf} />
        </div>
        <Viewer analysis={analysis} offset={offset} urlOf={urlOf} />
        <SettingsDialog survey={survey} />
        <ChartCard analysis={analysis} levels={levels} offset={offset} box={chartBox} width={chartWidth} />
        {analysis.photos.length > 0 ? <PhotoStrip analysis={analysis} offset={offset} urlOf={urlOf} /> : null}
      </div>
    </AnalysisStoreContext.Provider>
  );
}
