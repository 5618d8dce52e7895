import { useEffect, useRef, useState } from "react";

import { BrandHeader, Spinner, cx } from "../components/controls";
import { APP_VERSION } from "../config";
import { formatDate, prepareNumberFormats } from "../lib/format";
import type { MapApi } from "../lib/mapApi";
import { dropSpareMap, warmMap } from "../map/warmMap";
import { AboutDialog } from "../screens/about/AboutDialog";
import { AnalysisView } from "../screens/analysis/AnalysisView";
import { DataStepView } from "../screens/data/DataStepView";
import { EulaGate } from "../screens/eula/EulaGate";
import { ObjectsView } from "../screens/objects/ObjectsView";
import { ReportView } from "../screens/report/ReportView";
import { SettingsDialog } from "../screens/settings/SettingsDialog";
import { UpdateBanner } from "../screens/update/UpdateBanner";
import { useUpdateFlow } from "../screens/update/updateFlow";
import { useAppStore } from "../store/appStore";
import { ErrorBanner } from "./ErrorBanner";
import { ScrollContainer } from "./scroll";
import { StepNavigator } from "./StepNavigator";

// The silent update check runs once per page life, right after the gate's first question.
let silentCheckStarted = false;

export function App() {
  const [accepted, setAccepted] = useState(false);
  const prefs = useAppStore((s) => s.prefs);
  const loadPrefs = useAppStore((s) => s.loadPrefs);

  useEffect(() => {
    if (silentCheckStarted) return;
    silentCheckStarted = true;
    void useUpdateFlow.getState().check(false);
  }, []);

  useEffect(() => {
    if (accepted && prefs === null) void loadPrefs();
    // Only a change of acceptance or of prefs loads again, so a failed load is not repeated.
  }, [accepted, prefs, loadPrefs]);

  if (!accepted) return <EulaGate onAccepted={() => setAccepted(true)} />;
  return <Layout />;
}

function Layout() {
  const view = useAppStore((s) => s.view);
  const survey = useAppStore((s) => s.survey);
  const error = useAppStore((s) => s.error);
  const isBusy = useAppStore((s) => s.isBusy);
  const setView = useAppStore((s) => s.setView);
  const setError = useAppStore((s) => s.setError);
  const closeSurvey = useAppStore((s) => s.closeSurvey);
  const waiting = useAppStore((s) => s.analyzing && s.analysis === null);
  const flow = useUpdateFlow();
  const [dialog, setDialog] = useState<"settings" | "about" | null>(null);
  const mapApi = useRef<MapApi | null>(null);
  const main = useRef<HTMLElement | null>(null);

  // The analysis map and number formats are made while the core works on the answer; the map
  // is dropped with the survey.
  useEffect(() => {
    if (!waiting) return;
    warmMap();
    prepareNumberFormats();
  }, [waiting]);
  useEffect(() => {
    if (!survey) dropSpareMap();
  }, [survey]);

  const hasFlights = !!survey && survey.flights.length > 0;
  const checking = flow.stage === "checking";

  return (
    <div className="flex h-full flex-col">
      <BrandHeader title="Gas" line="Данные газоанализаторов">
        <div className="flex-1" />
        <StepNavigator view={view} surveyOpen={!!survey} hasFlights={hasFlights} onStep={setView} />
      </BrandHeader>
      <UpdateBanner
        flow={flow}
        busyWithWork={isBusy}
        onInstall={() => void flow.install()}
        onRestart={() => void flow.restart()}
        onDismiss={flow.dismiss}
      />
      <main ref={main} className="min-h-0 flex-1 overflow-auto" data-testid="main">
        <ScrollContainer.Provider value={main}>
          <div className={cx("mx-auto w-full px-6 py-5", view === "analysis" || view === "report" ? "max-w-[1600px]" : "max-w-[64rem]")}>
            {survey && view !== "objects" ? (
              <nav className="mb-3 flex min-w-0 items-center gap-2 text-[13px]">
                <button type="button" className="shrink-0 text-brand-accent hover:underline" onClick={closeSurvey}>
                  ← Объекты
                </button>
                <span className="text-ink-muted">/</span>
                <span className="min-w-0 truncate text-ink" title={survey.title || undefined}>
                  Обследование {formatDate(survey.date)}
                  {survey.title ? ` · ${survey.title}` : ""}
                </span>
              </nav>
            ) : null}
            {error ? <ErrorBanner message={error} onClose={() => setError(null)} /> : null}
            {view === "objects" ? <ObjectsView /> : null}
            {view === "data" ? <DataStepView /> : null}
            {view === "analysis" ? <AnalysisView mapApi={mapApi} /> : null}
            {view === "report" ? <ReportView mapApi={mapApi} /> : null}
          </div>
        </ScrollContainer.Provider>
      </main>
      <footer className="flex shrink-0 items-center gap-4 bg-brand px-6 py-2 text-[12px] text-brand-tint">
        <span>Calvetrum Gas v{APP_VERSION}</span>
        <button
          type="button"
          className="inline-flex items-center gap-1.5 text-white hover:underline disabled:cursor-not-allowed disabled:opacity-60 disabled:no-underline"
          disabled={checking || flow.stage === "downloading"}
          onClick={() => void flow.check(true)}
        >
          {checking ? (
            <>
              <Spinner />
              Проверка…
            </>
          ) : (
            "Проверить обновления"
          )}
        </button>
        {flow.stage === "uptodate" ? <span>У вас последняя версия</span> : null}
        <div className="flex-1" />
        <button type="button" className="text-white hover:underline" onClick={() => setDialog("settings")}>
          Настройки
        </button>
        <button type="button" className="text-white hover:underline" onClick={() => setDialog("about")}>
          О программе
        </button>
      </footer>
      {dialog === "settings" ? <SettingsDialog onClose={() => setDialog(null)} /> : null}
      {dialog === "about" ? <AboutDialog onClose={() => setDialog(null)} /> : null}
    </div>
  );
}
