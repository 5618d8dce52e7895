import { useCallback, useEffect, useRef, useState, type ReactNode } from "react";

import { browserMockMode, call, dialogs, schemeUrl } from "../../bridge/shell";
import { Button, Card, Field, NumberInput, TextInput, cx, inputStyle } from "../../components/controls";
import type { MapApiRef } from "../../lib/mapApi";
import { RequestGate } from "../../lib/requests";
import type { Requisites, Survey, SurveyDetails } from "../../lib/types";
import { useAppStore } from "../../store/appStore";
import { ReportPreview } from "./ReportPreview";
import {
  exportDialog,
  leftOutText,
  maxCardsOf,
  reportFileName,
  startOptions,
  type ExportFormat,
  type ReportDocument,
  type ReportOptions,
} from "./reportLogic";

const PREVIEW_DELAY_MS = 350;

const detailFields: { key: Exclude<keyof SurveyDetails, "conclusion">; label: string; placeholder?: string }[] = [
  { key: "customer", label: "Заказчик работ" },
  { key: "basis", label: "Основание", placeholder: "договор, заявка, наряд-допуск" },
  { key: "carrier", label: "Носитель", placeholder: "DJI Matrice 350 RTK" },
  { key: "device_serial", label: "Заводской номер прибора" },
  { key: "conditions", label: "Условия", placeholder: "ветер 3 м/с, +18 °C, облачно" },
  { key: "team", label: "Ещё в группе", placeholder: "пилот Фамилия И. О." },
];

const requisiteFields: { key: keyof Requisites; label: string }[] = [
  { key: "executor_name", label: "Исполнитель — ФИО" },
  { key: "executor_position", label: "Должность" },
  { key: "approver_name", label: "Утверждает — ФИО" },
  { key: "approver_position", label: "Должность" },
];

// The shell's address of one photo of the open survey.
function photoAddress(siteId: string, surveyId: string, fileName: string): string {
  if (browserMockMode()) return `/__photo/${encodeURIComponent(fileName)}`;
  return schemeUrl("photo", `${siteId}/${surveyId}/${fileName}`);
}

// A warning in the amber of the screen's other hints.
function Hint({ children, testId }: { children: ReactNode; testId?: string }) {
  return (
    <div className="rounded-md bg-amber-50 px-2.5 py-2 text-[11px] leading-snug text-amber-900" data-testid={testId}>
      {children}
    </div>
  );
}

function SectionCard({ title, children }: { title: string; children: ReactNode }) {
  return (
    <Card className="flex flex-col gap-3 p-4!">
      <h3 className="text-[13px] font-semibold text-ink">{title}</h3>
      {children}
    </Card>
  );
}

export function ReportView({ mapApi }: { mapApi: MapApiRef }) {
  const survey = useAppStore((s) => s.survey);
  const objectId = useAppStore((s) => s.objectId);
  const prefs = useAppStore((s) => s.prefs);
  const analysis = useAppStore((s) => s.analysis);
  const mapSnapshot = useAppStore((s) => s.mapSnapshot);
  const setSurvey = useAppStore((s) => s.setSurvey);
  const setError = useAppStore((s) => s.setError);
  const setView = useAppStore((s) => s.setView);
  const setBusy = useAppStore((s) => s.setBusy);

  const [options, setOptions] = useState<ReportOptions | null>(null);
  const [details, setDetails] = useState<SurveyDetails | null>(() => (survey ? { ...survey.details } : null));
  const [document, setDocument] = useState<ReportDocument | null>(null);
  const [saving, setSaving] = useState<ExportFormat | null>(null);
  const [savedPath, setSavedPath] = useState<string | null>(null);
  // What the last saved file lacks, as the export answered it.
  const [savedLeftOut, setSavedLeftOut] = useState<string[]>([]);

  // Typing fast overlaps preview requests; only the newest one's answer may be shown.
  const previews = useRef(new RequestGate());
  // Set from the first click on, so a double click cannot start a second export while the
  // texts are still being saved.
  const exporting = useRef(false);
  const mounted = useRef(true);
  useEffect(() => {
    mounted.current = true;
    const gate = previews.current;
    return () => {
      mounted.current = false;
      gate.cancel();
    };
  }, []);

  // The report's details start as a copy of the preferences' once those have come.
  if (prefs && !options) setOptions(startOptions(prefs.requisites));

  useEffect(() => {
    if (!survey || !options || !objectId) return;
    const timer = window.setTimeout(async () => {
      const ticket = previews.current.next();
      const r = await call("report_preview", {
        objectId: survey.object_id,
        surveyId: survey.id,
        options,
        withMap: mapSnapshot !== null,
      });
      if (!previews.current.isCurrent(ticket)) return;
      if (r.ok) setDocument(r.value);
      else setError(r.error);
    }, PREVIEW_DELAY_MS);
    return () => window.clearTimeout(timer);
  }, [survey, options, mapSnapshot, objectId, setError]);

  const saveDetails = useCallback(
    async (s: Survey, d: SurveyDetails) => {
      const r = await call("survey_update", {
        objectId: s.object_id,
        surveyId: s.id,
        edit: { date: s.date, title: s.title, details: d, settings: s.settings },
      });
      if (!mounted.current) return;
      if (r.ok) setSurvey(r.value);
      else setError(r.error);
    },
    [setSurvey, setError],
  );

  const surveyId = survey?.id;
  const photos = useCallback((name: string) => photoAddress(objectId ?? "", surveyId ?? "", name), [objectId, surveyId]);

  if (!survey || !objectId || !options || !details) return null;

  const editOptions = (patch: Partial<ReportOptions>) => setOptions({ ...options, ...patch });
  const editRequisite = (key: keyof Requisites, value: string) =>
    setOptions({ ...options, requisites: { ...options.requisites, [key]: value } });
  const editDetail = (key: keyof SurveyDetails, value: string) => setDetails({ ...details, [key]: value });
  const onDetailBlur = () => void saveDetails(survey, details);

  const exportAs = async (format: ExportFormat) => {
    if (exporting.current) return;
    exporting.current = true;
    try {
      await saveDetails(survey, details);
      const dialog = exportDialog[format];
      const path = await dialogs.save(dialog.title, `${reportFileName(options.number, survey.date)}.${format}`, [dialog.filter]);
      if (!path || !mounted.current) return;
      setSaving(format);
      setBusy(true);
      const r = await call("report_export", {
        objectId: survey.object_id,
        surveyId: survey.id,
        options,
        mapJpegB64: mapSnapshot ?? mapApi.current?.snapshot() ?? null,
        format,
        path,
      });
      setBusy(false);
      if (!mounted.current) return;
      if (r.ok) {
        setSavedPath(path);
        setSavedLeftOut(r.value.left_out);
      } else setError(r.error);
      setSaving(null);
    } catch (e) {
      if (mounted.current) setError(e instanceof Error ? e.message : String(e));
    } finally {
      exporting.current = false;
    }
  };

  const exportDisabled = saving !== null || analysis === null;
  const previewLeftOut = leftOutText(document?.left_out, false);
  const savedLeftOutText = savedPath !== null ? leftOutText(savedLeftOut, true) : null;

  return (
    <div className="flex items-start gap-5">
      <div className="flex w-[380px] shrink-0 flex-col gap-4">
        <SectionCard title="Акт">
          <div className="grid grid-cols-2 gap-3">
            <Field label="Номер">
              <TextInput value={options.number} onChange={(e) => editOptions({ number: e.target.value })} />
            </Field>
            <Field label="Дата акта">
              <input
                type="date"
                className={inputStyle}
                value={options.date ?? ""}
                onChange={(e) => editOptions({ date: e.target.value === "" ? null : e.target.value })}
              />
            </Field>
          </div>
          <Field label="Место составления">
            <TextInput placeholder="г. Москва" value={options.place} onChange={(e) => editOptions({ place: e.target.value })} />
          </Field>
          <div className="flex items-center gap-2 text-[12px] text-ink">
            <label className="flex items-center gap-2">
              <input type="checkbox" checked={options.cards} onChange={(e) => editOptions({ cards: e.target.checked })} />
              <span>карточки очагов со снимками, не больше</span>
            </label>
            <NumberInput
              className="w-16!"
              min={1}
              aria-label="Карточек очагов не больше"
              value={options.max_cards}
              onChange={(v) => editOptions({ max_cards: maxCardsOf(v) })}
            />
          </div>
          {mapSnapshot === null ? (
            <Hint>
              Схемы в акте не будет: откройте «Анализ», настройте вид карты и вернитесь сюда — снимок карты возьмётся оттуда.{" "}
              <button type="button" className="font-semibold text-brand-accent underline" onClick={() => setView("analysis")}>
                К карте
              </button>
            </Hint>
          ) : null}
        </SectionCard>

        <SectionCard title="Исполнитель">
          <Field label="Организация">
            <TextInput value={options.requisites.organization} onChange={(e) => editRequisite("organization", e.target.value)} />
          </Field>
          <Field label="Подразделение">
            <TextInput value={options.requisites.department} onChange={(e) => editRequisite("department", e.target.value)} />
          </Field>
          <div className="grid grid-cols-2 gap-3">
            {requisiteFields.map((f) => (
              <Field key={f.key} label={f.label}>
                <TextInput value={options.requisites[f.key]} onChange={(e) => editRequisite(f.key, e.target.value)} />
              </Field>
            ))}
          </div>
          <div className="text-[11px] text-ink-muted">Подставлено из настроек. Правки здесь — только для этого акта.</div>
        </SectionCard>

        <SectionCard title="Сведения об обследовании">
          {detailFields.map((f) => (
            <Field key={f.key} label={f.label}>
              <TextInput
                placeholder={f.placeholder}
                value={details[f.key]}
                onChange={(e) => editDetail(f.key, e.target.value)}
                onBlur={onDetailBlur}
              />
            </Field>
          ))}
          <Field label="Заключение" hint="Пусто — в акте останутся строки для записи от руки.">
            <textarea
              className={cx(inputStyle, "min-h-[110px] resize-y")}
              value={details.conclusion}
              onChange={(e) => editDetail("conclusion", e.target.value)}
              onBlur={onDetailBlur}
            />
          </Field>
        </SectionCard>
      </div>

      <div className="flex min-w-0 flex-1 flex-col gap-4">
        <Card className="flex flex-col gap-3 p-4!">
          <div className="flex items-center gap-3">
            <Button kind="primary" disabled={exportDisabled} onClick={() => void exportAs("pdf")}>
              {saving === "pdf" ? "Сохранение…" : "Сохранить PDF"}
            </Button>
            <Button disabled={exportDisabled} onClick={() => void exportAs("docx")}>
              {saving === "docx" ? "Сохранение…" : "Сохранить DOCX (Word)"}
            </Button>
            {savedPath !== null ? (
              <span className="min-w-0 truncate text-[12px] text-ink-muted" title={savedPath}>
                Сохранено: {savedPath}
              </span>
            ) : null}
          </div>
          {savedLeftOutText !== null ? <Hint testId="report-saved-left-out">{savedLeftOutText}</Hint> : null}
          {previewLeftOut !== null && savedLeftOutText === null ? <Hint testId="report-left-out">{previewLeftOut}</Hint> : null}
        </Card>
        <div className="overflow-x-auto rounded-lg bg-ink-line/30 p-6" data-testid="report-preview">
          {document ? (
            <ReportPreview document={document} mapSnapshot={mapSnapshot} photoAddress={photos} />
          ) : (
            <div className="text-[13px] text-ink-muted">Составление акта…</div>
          )}
        </div>
      </div>
    </div>
  );
}
