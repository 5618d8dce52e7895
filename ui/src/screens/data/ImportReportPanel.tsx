import { Button } from "../../components/controls";
import { baseName } from "../../lib/format";
import type { ImportReport } from "../../lib/types";
import { alreadyLoadedLead, importedLine } from "./dataLogic";

export function ImportReportPanel({
  report,
  onMap,
  onClose,
}: {
  report: ImportReport;
  onMap: (path: string) => void;
  onClose: () => void;
}) {
  return (
    <div className="mt-4 rounded-md bg-ink-bg px-4 py-3 text-[13px]" data-testid="import-report">
      <div className="flex items-start gap-3">
        <div className="min-w-0 flex-1 font-semibold">{importedLine(report)}</div>
        <button type="button" className="shrink-0 text-[12px] text-brand-accent hover:underline" onClick={onClose}>
          Скрыть
        </button>
      </div>
      <ul className="mt-1 flex flex-col gap-0.5">
        {report.photos_outside > 0 ? <li>Снимков вне времени записей — не взяты: {report.photos_outside}.</li> : null}
        {report.photos_duplicate > 0 ? <li>Уже были в обследовании: {report.photos_duplicate}.</li> : null}
        {report.already_loaded.length > 0 ? (
          <li data-testid="already-loaded">
            {alreadyLoadedLead(report.already_loaded.length)}{" "}
            <span className="font-mono text-[12px] break-words">{report.already_loaded.join(", ")}</span>.
          </li>
        ) : null}
        {report.warnings.map((w, i) => (
          <li key={`w${i}`} className="whitespace-pre-wrap break-words text-amber-700">
            {w}
          </li>
        ))}
        {report.failed.map(([, reason], i) => (
          <li key={`f${i}`} className="whitespace-pre-wrap break-words text-danger">
            {reason}
          </li>
        ))}
      </ul>
      {report.unknown.length > 0 ? (
        <div className="mt-2">
          <p>
            Формат этих файлов программа не знает. Покажите, где в них время, координаты и концентрация, — дальше такие файлы будут читаться
            сами:
          </p>
          <ul className="mt-1 flex flex-col gap-1">
            {report.unknown.map((path) => (
              <li key={path} className="flex items-center gap-3">
                <span className="min-w-0 flex-1 truncate font-mono text-[12px]" title={path}>
                  {baseName(path)}
                </span>
                <Button kind="ghost" className="shrink-0 py-0.5" onClick={() => onMap(path)}>
                  Сопоставить столбцы
                </Button>
              </li>
            ))}
          </ul>
        </div>
      ) : null}
    </div>
  );
}
