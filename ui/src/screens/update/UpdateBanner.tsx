import { Button, NoticeStrip } from "../../components/controls";
import type { UpdateRecord } from "./updateFlow";

const WAIT_FOR_WORK = "Дождитесь окончания обработки";

export function UpdateBanner({
  flow,
  busyWithWork,
  onInstall,
  onRestart,
  onDismiss,
}: {
  flow: UpdateRecord;
  busyWithWork: boolean;
  onInstall: () => void;
  onRestart: () => void;
  onDismiss: () => void;
}) {
  switch (flow.stage) {
    case "failed":
      return (
        <NoticeStrip tone="warn" onDismiss={onDismiss}>
          <span className="whitespace-pre-wrap">{flow.error}</span>
        </NoticeStrip>
      );
    case "available":
      return (
        <NoticeStrip tone="accent" onDismiss={onDismiss}>
          <div className="flex items-center gap-3">
            <span className="min-w-0 flex-1 truncate" title={flow.notes ?? undefined}>
              Доступна версия <b>{flow.version}</b>
              {flow.notes ? <span className="text-brand-tint"> — {flow.notes}</span> : null}
            </span>
            {/* Installing may end the program, so it waits for an import or export to finish. */}
            <Button
              kind="secondary"
              className="border-white py-0.5"
              onClick={onInstall}
              disabled={busyWithWork}
              title={busyWithWork ? WAIT_FOR_WORK : undefined}
            >
              Обновить
            </Button>
          </div>
        </NoticeStrip>
      );
    case "downloading": {
      const pct = flow.progress === null ? null : Math.round(flow.progress * 100);
      return (
        <NoticeStrip tone="accent">
          <div>Загрузка обновления{pct === null ? "…" : ` — ${pct}%`}</div>
          <div className="mt-1 h-1 w-full overflow-hidden rounded bg-white/30">
            <div className="h-full bg-white" style={{ width: `${pct === null ? 40 : pct}%` }} />
          </div>
        </NoticeStrip>
      );
    }
    case "ready":
      return (
        <NoticeStrip tone="accent">
          <div className="flex items-center gap-3">
            <span className="min-w-0 flex-1">
              <b>Версия {flow.version} установлена.</b>{" "}
              {busyWithWork ? "Идёт обработка — перезапустите программу, когда она закончится." : "Нужен перезапуск."}
            </span>
            <Button
              kind="secondary"
              className="border-white py-0.5"
              onClick={onRestart}
              disabled={busyWithWork}
              title={busyWithWork ? WAIT_FOR_WORK : undefined}
            >
              Перезапустить
            </Button>
          </div>
        </NoticeStrip>
      );
    default:
      return null;
  }
}
