import { useRef, useState } from "react";

import { call, dialogs, messageOf } from "../../bridge/shell";
import { Button, Card } from "../../components/controls";
import { askConfirm } from "../../lib/askConfirm";
import { formatDistance, formatPpm, formatTime, zoneLabel } from "../../lib/format";
import type { FlightView, ImportProgress, ImportReport } from "../../lib/types";
import { useEvent } from "../../lib/useEvent";
import { mainRejection, rejectionNote } from "../../lib/validity";
import { useAppStore } from "../../store/appStore";
import { ColumnMappingDialog } from "./ColumnMappingDialog";
import { IMPORT_FILTERS, asProgress, joinReports, progressPercent, removeFlightQuestion, validShare } from "./dataLogic";
import { ImportReportPanel } from "./ImportReportPanel";

export function DataStepView() {
  const survey = useAppStore((s) => s.survey);
  const analysis = useAppStore((s) => s.analysis);
  const analyzing = useAppStore((s) => s.analyzing);
  const prefs = useAppStore((s) => s.prefs);
  const setSurvey = useAppStore((s) => s.setSurvey);
  const setView = useAppStore((s) => s.setView);
  const setError = useAppStore((s) => s.setError);
  const setBusy = useAppStore((s) => s.setBusy);
  const [progress, setProgress] = useState<ImportProgress | null>(null);
  const [report, setReport] = useState<ImportReport | null>(null);
  const [mapPath, setMapPath] = useState<string | null>(null);
  // Imports of this screen still waiting for their answer; progress events count only then.
  const pending = useRef(0);
  const overlapped = useRef(false);

  useEvent("import:progress", (payload) => {
    const p = asProgress(payload);
    if (p && pending.current > 0) setProgress(p);
  });

  if (!survey) return null;
  const offset = prefs?.display_utc_offset_minutes ?? 180;

  // Runs one import and shows its report, joined to `before` when it continues an earlier one;
  // answers the report shown, or null when the import failed or another survey was opened.
  const runImport = async (
    folders: string[],
    files: string[],
    profileId: string | null,
    before: ImportReport | null = null,
  ): Promise<ImportReport | null> => {
    const target = useAppStore.getState().survey;
    if (!target) return null;
    if (pending.current > 0) overlapped.current = true;
    pending.current++;
    setBusy(true);
    setProgress({ done: 0, total: 1, current: "" });
    const r = await call("survey_import", {
      request: { object_id: target.object_id, survey_id: target.id, folders, files, profile_id: profileId },
    });
    pending.current--;
    const last = pending.current === 0;
    const stillOpen = useAppStore.getState().survey?.id === target.id;
    let shown: ImportReport | null = null;
    if (stillOpen) {
      if (r.ok) {
        shown = before ? joinReports(before, r.value.report) : r.value.report;
        setReport(shown);
        // Imports that ran side by side answer in any order: the store alone knows the result.
        if (last && !overlapped.current) setSurvey(r.value.survey);
      } else {
        setError(r.error);
      }
    }
    if (!last) return shown;
    setBusy(false);
    setProgress(null);
    if (overlapped.current) {
      overlapped.current = false;
      const fresh = await call("survey_get", { objectId: target.object_id, surveyId: target.id });
      if (fresh.ok && useAppStore.getState().survey?.id === target.id) setSurvey(fresh.value);
    }
    return shown;
  };

  const pickFolder = async () => {
    try {
      const folder = await dialogs.openFolder("Папка с карты памяти прибора");
      if (folder) await runImport([folder], [], null);
    } catch (e) {
      setError(messageOf(e));
    }
  };

  const pickFiles = async () => {
    try {
      const files = await dialogs.openFiles("Файлы прибора и снимки", IMPORT_FILTERS, true);
      if (files) await runImport([], files, null);
    } catch (e) {
      setError(messageOf(e));
    }
  };

  const removeFlight = async (stored: string) => {
    if (!(await askConfirm(removeFlightQuestion(stored), "Убрать"))) return;
    const r = await call("survey_remove_flight", { objectId: survey.object_id, surveyId: survey.id, stored });
    if (!r.ok) {
      setError(r.error);
      return;
    }
    if (useAppStore.getState().survey?.id === r.value.id) setSurvey(r.value);
  };

  const importing = progress !== null;
  const views = new Map<string, FlightView>((analysis?.flights ?? []).map((f) => [f.stored, f]));

  return (
    <div className="flex flex-col gap-4">
      <Card>
        <div className="flex items-start gap-6">
          <div className="min-w-0 flex-1">
            <h2 className="text-[16px] font-semibold text-brand">Загрузка данных</h2>
            <p className="mt-1.5 text-[13px]">
              Укажите папку с карты памяти прибора — программа сама найдёт записи и снимки. У BL-CH4 400 записи лежат в папке{" "}
              <code className="font-mono text-[12px]">data</code>, снимки — в <code className="font-mono text-[12px]">MediaPicture</code>.
              Берутся только снимки, сделанные во время записей. Файлы копируются в обследование, исходники не меняются.
            </p>
          </div>
          <div className="flex shrink-0 gap-2">
            <Button kind="primary" disabled={importing} onClick={() => void pickFolder()}>
              Загрузить папку
            </Button>
            <Button disabled={importing} onClick={() => void pickFiles()}>
              Добавить файлы
            </Button>
          </div>
        </div>
        {progress ? (
          <div className="mt-4" data-testid="import-progress">
            <div className="flex items-center gap-4 text-[12px] text-ink-muted">
              <span className="min-w-0 flex-1 truncate" title={progress.current}>
                Загрузка… {progress.current}
              </span>
              <span className="shrink-0 tabular-nums">
                {progress.done} из {progress.total}
              </span>
            </div>
            <div className="mt-1 h-1.5 w-full overflow-hidden rounded bg-ink-line/40">
              <div className="h-full bg-brand-accent" style={{ width: `${progressPercent(progress)}%` }} />
            </div>
          </div>
        ) : null}
        {report ? <ImportReportPanel report={report} onMap={setMapPath} onClose={() => setReport(null)} /> : null}
      </Card>

      <Card>
        <div className="flex items-center gap-4">
          <h2 className="min-w-0 flex-1 text-[16px] font-semibold text-brand">
            Полёты{" "}
            <span className="text-[13px] font-normal text-ink-muted">
              {survey.flights.length} · снимков {survey.photos.length}
            </span>
          </h2>
          <Button kind="primary" disabled={survey.flights.length === 0} onClick={() => setView("analysis")}>
            К анализу →
          </Button>
        </div>
        {survey.flights.length === 0 ? (
          <div className="mt-3 text-[13px] text-ink-muted">Полётов пока нет — загрузите папку с карты памяти.</div>
        ) : (
          <table className="mt-3 w-full table-fixed border-collapse text-[13px]" data-testid="flights">
            <colgroup>
              <col />
              <col className="w-[10.5rem]" />
              <col className="w-[5.5rem]" />
              <col className="w-[7.5rem]" />
              <col className="w-[7.5rem]" />
              <col className="w-[6rem]" />
              <col className="w-[5.5rem]" />
            </colgroup>
            <thead>
              <tr className="border-b border-ink-line/60 text-left text-[11px] text-ink-muted">
                <th className="py-1.5 pr-3 font-medium">Файл</th>
                <th className="py-1.5 pr-3 font-medium">Время, {zoneLabel(offset)}</th>
                <th className="py-1.5 pr-3 text-right font-medium">Записей</th>
                <th className="py-1.5 pr-3 text-right font-medium">Достоверных</th>
                <th className="py-1.5 pr-3 text-right font-medium">Макс.</th>
                <th className="py-1.5 pr-3 text-right font-medium">Путь</th>
                <th />
              </tr>
            </thead>
            <tbody>
              {survey.flights.map((f, i) => {
                const v = views.get(f.stored);
                const s = v?.summary;
                const rejection = s ? mainRejection(s) : null;
                return (
                  <tr key={f.stored} className="border-b border-ink-line/30 align-top last:border-b-0">
                    <td className="min-w-0 py-1.5 pr-3">
                      <div className="truncate font-mono text-[12px]" title={f.stored}>
                        {f.stored}
                      </div>
                      <div className="truncate text-[11px] text-ink-muted">{f.profile.name}</div>
                      {v?.warnings.map((w, k) => (
                        <div key={k} className="text-[11px] whitespace-pre-wrap break-words text-amber-700">
                          {w}
                        </div>
                      ))}
                      {rejection ? (
                        <div className="text-[11px] text-amber-700" data-testid="rejection">
                          {rejectionNote(rejection)}
                        </div>
                      ) : null}
                    </td>
                    <td className="py-1.5 pr-3 tabular-nums">
                      {s?.started && s.ended ? `${formatTime(s.started, offset)}–${formatTime(s.ended, offset)}` : analyzing ? "…" : "—"}
                    </td>
                    <td className="py-1.5 pr-3 text-right tabular-nums">{s ? s.records : "…"}</td>
                    <td className="py-1.5 pr-3 text-right tabular-nums">{s ? `${s.valid} (${validShare(s)} %)` : "…"}</td>
                    <td className="py-1.5 pr-3 text-right tabular-nums whitespace-nowrap">{s ? formatPpm(s.max_ppm_m) : "…"}</td>
                    <td className="py-1.5 pr-3 text-right tabular-nums whitespace-nowrap">{s ? formatDistance(s.track_m) : "…"}</td>
                    <td className="py-1 text-right">
                      <Button
                        kind="ghost"
                        className="px-2 py-1 text-danger"
                        title={`Полёт ${i + 1}`}
                        onClick={() => void removeFlight(f.stored)}
                      >
                        Убрать
                      </Button>
                    </td>
                  </tr>
                );
              })}
            </tbody>
          </table>
        )}
      </Card>

      {mapPath ? (
        <ColumnMappingDialog
          key={mapPath}
          path={mapPath}
          onClose={() => setMapPath(null)}
          onReady={(profileId) => {
            const waiting = (report?.unknown ?? []).filter((p) => p !== mapPath);
            const path = mapPath;
            setMapPath(null);
            setReport(null);
            void (async () => {
              const mapped = await runImport([], [path], profileId);
              // The other logs that waited for a mapping are tried again: the saved layouts
              // now hold this one, so those of the same layout are read without asking.
              if (mapped && waiting.length > 0) await runImport([], waiting, null, mapped);
            })();
          }}
        />
      ) : null}
    </div>
  );
}
