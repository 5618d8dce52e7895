import { useEffect, useRef, useState } from "react";

import { call } from "../../bridge/shell";
import { Button, Field, Modal, NumberInput, TextInput, cx, inputStyle } from "../../components/controls";
import { baseName } from "../../lib/format";
import { RequestGate } from "../../lib/requests";
import type { CsvMapping, CsvPreview, Unit } from "../../lib/types";
import { useAppStore } from "../../store/appStore";
import {
  CsvMappingFields,
  TimeFormatPresets,
  buildProfile,
  columnLabel,
  offsetMinutesFromHours,
  previewColumnCount,
  savedTwin,
  skipRowsFrom,
  startMapping,
} from "./mapping";

const PREVIEW_ROWS = 8;
const TITLE = "Сопоставление столбцов";

interface CheckResult {
  count: number;
  warnings: string[];
}

export function ColumnMappingDialog({
  path,
  onClose,
  onReady,
}: {
  path: string;
  onClose: () => void;
  onReady: (profileId: string) => void;
}) {
  const prefs = useAppStore((s) => s.prefs);
  const savePrefs = useAppStore((s) => s.savePrefs);
  const [preview, setPreview] = useState<CsvPreview | null>(null);
  const [mapping, setMapping] = useState<CsvMapping | null>(null);
  const [name, setName] = useState("");
  const [offset, setOffset] = useState(180);
  const [check, setCheck] = useState<CheckResult | null>(null);
  const [error, setError] = useState<string | null>(null);
  const previews = useRef(new RequestGate());
  // A check answers for the mapping it was sent with; any later edit makes it stale.
  const checks = useRef(new RequestGate());

  // The dialog is made anew for each file (its parent keys it by the path), so its state
  // starts empty and only the preview's answer fills it.
  useEffect(() => {
    const ticket = previews.current.next();
    void call("csv_preview", { path }).then((r) => {
      if (!previews.current.isCurrent(ticket)) return;
      if (r.ok) {
        setPreview(r.value);
        setMapping(startMapping(r.value));
      } else setError(r.error);
    });
  }, [path]);

  if (!preview || !mapping) {
    return (
      <Modal title={TITLE} onClose={onClose}>
        {error ? (
          <div className="whitespace-pre-wrap text-[13px] text-danger">{error}</div>
        ) : (
          <div className="text-[13px] text-ink-muted">Чтение файла…</div>
        )}
      </Modal>
    );
  }

  const columns = previewColumnCount(preview.rows);
  const firstRow = preview.rows[0] ?? [];
  const edit = (p: Partial<CsvMapping>) => {
    checks.current.cancel();
    setCheck(null);
    setMapping({ ...mapping, ...p });
  };
  const editOffset = (minutes: number) => {
    checks.current.cancel();
    setCheck(null);
    setOffset(minutes);
  };

  const runCheck = async () => {
    setError(null);
    const ticket = checks.current.next();
    const r = await call("csv_try_mapping", { path, mapping, utcOffsetMinutes: offset });
    if (!checks.current.isCurrent(ticket)) return;
    if (r.ok) setCheck({ count: r.value[0], warnings: r.value[2] });
    else setError(r.error);
  };

  const save = async () => {
    if (!prefs) return;
    const profile = buildProfile(name, mapping, offset, Date.now());
    // The same device saved before is imported with as it is.
    const twin = savedTwin(prefs.profiles, profile);
    if (twin) {
      onReady(twin.id);
      return;
    }
    const ok = await savePrefs({ ...prefs, profiles: [...prefs.profiles, profile] });
    if (ok) onReady(profile.id);
    // The banner with the reason lies under this dialog, so it is repeated here.
    else setError(useAppStore.getState().error);
  };

  const canSave = !!check && check.count > 0 && name.trim() !== "";

  return (
    <Modal
      title={TITLE}
      onClose={onClose}
      wide
      footer={
        <>
          <Button onClick={onClose}>Отмена</Button>
          <Button onClick={() => void runCheck()}>Проверить</Button>
          <Button kind="primary" disabled={!canSave} onClick={() => void save()}>
            Сохранить прибор и загрузить
          </Button>
        </>
      }
    >
      <div className="flex flex-col gap-4">
        <p className="text-[13px]">
          Файл <span className="font-mono text-[12px] break-all">{baseName(path)}</span>. Укажите, в каком столбце что лежит, нажмите
          «Проверить» — программа прочитает файл по этим правилам.
        </p>

        <div className="overflow-x-auto rounded-md border border-ink-line/70">
          <table className="border-collapse text-[12px]" data-testid="csv-preview">
            <thead>
              <tr className="bg-ink-bg">
                {Array.from({ length: columns }, (_, i) => {
                  const label = columnLabel(mapping, i);
                  return (
                    <th
                      key={i}
                      className="border-b border-r border-ink-line/60 px-2 py-1 text-left font-semibold whitespace-nowrap last:border-r-0"
                    >
                      {i + 1}
                      {label ? <span className="ml-1.5 font-normal text-brand-accent">· {label}</span> : null}
                    </th>
                  );
                })}
              </tr>
            </thead>
            <tbody>
              {preview.rows.slice(0, PREVIEW_ROWS).map((row, r) => (
                <tr key={r} className={cx(r < mapping.skip_rows && "text-ink-muted/70 line-through")}>
                  {Array.from({ length: columns }, (_, i) => (
                    <td
                      key={i}
                      className="max-w-[16rem] truncate border-r border-ink-line/30 px-2 py-0.5 font-mono whitespace-nowrap last:border-r-0"
                    >
                      {row[i] ?? ""}
                    </td>
                  ))}
                </tr>
              ))}
            </tbody>
          </table>
        </div>

        <div className="grid grid-cols-3 gap-3">
          {CsvMappingFields.map((f) => (
            <Field key={f.key} label={f.required ? f.label : `${f.label} (если есть)`}>
              <select
                className={inputStyle}
                value={mapping[f.key] === null ? "" : String(mapping[f.key])}
                onChange={(e) => edit({ [f.key]: e.target.value === "" ? null : Number(e.target.value) } as Partial<CsvMapping>)}
              >
                {!f.required ? <option value="">нет</option> : null}
                {Array.from({ length: columns }, (_, i) => (
                  <option key={i} value={i}>
                    столбец {i + 1}: {firstRow[i] ?? ""}
                  </option>
                ))}
              </select>
            </Field>
          ))}
          <Field label="Формат времени">
            <select className={inputStyle} value={mapping.time_format} onChange={(e) => edit({ time_format: e.target.value })}>
              {TimeFormatPresets.map((p) => (
                <option key={p.pattern} value={p.pattern}>
                  {p.example}
                </option>
              ))}
            </select>
          </Field>
          <Field label="Единица концентрации">
            <select className={inputStyle} value={mapping.unit} onChange={(e) => edit({ unit: e.target.value as Unit })}>
              <option value="PpmM">ppm·m</option>
              <option value="LelM">%НКПР·м</option>
            </select>
          </Field>
          <Field label="Строк заголовка">
            <NumberInput value={mapping.skip_rows} min={0} onChange={(v) => edit({ skip_rows: skipRowsFrom(v) })} />
          </Field>
          <Field label="Часы прибора идут по" hint="Смещение от всемирного, часы">
            <NumberInput value={offset / 60} step={0.5} onChange={(v) => editOffset(offsetMinutesFromHours(v))} />
          </Field>
          <Field label="Название прибора" hint="Попадёт в акт" className="col-span-2">
            <TextInput value={name} placeholder="Например: ЛМ-2М зав. № 1234" onChange={(e) => setName(e.target.value)} />
          </Field>
        </div>

        {check ? (
          <div
            className={cx(
              "rounded-md border px-3 py-2 text-[13px]",
              check.count > 0 ? "border-emerald-300 bg-emerald-50 text-emerald-900" : "border-red-300 bg-red-50 text-red-900",
            )}
            data-testid="check-result"
          >
            <div>Прочитано измерений: {check.count}.</div>
            {check.warnings.map((w, i) => (
              <div key={i} className="mt-0.5 whitespace-pre-wrap text-amber-700">
                {w}
              </div>
            ))}
          </div>
        ) : null}
        {error ? <div className="whitespace-pre-wrap text-[13px] text-danger">{error}</div> : null}
      </div>
    </Modal>
  );
}
