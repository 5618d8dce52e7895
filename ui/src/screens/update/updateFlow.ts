import { create } from "zustand";

import { messageOf, processControl, updater } from "../../bridge/shell";
import { RequestGate } from "../../lib/requests";

export type UpdateStage = "idle" | "checking" | "uptodate" | "available" | "downloading" | "ready" | "failed";

export interface UpdateRecord {
  stage: UpdateStage;
  version: string | null;
  notes: string | null;
  progress: number | null;
  error: string | null;
}

export const UPTODATE_MS = 6000;

// An update failure as the user reads it.
export function classifyUpdateError(text: string): string {
  const t = text.toLowerCase();
  if (/network|connect|dns|timeout|curl/.test(t)) {
    return "Не удалось связаться с сервером обновлений. Проверьте подключение к интернету.";
  }
  if (t.includes("signature") || t.includes("verif")) {
    return "Подпись обновления неверна. Файл повреждён или подменён — установка отменена.";
  }
  if (t.includes("fallback platforms") || /platforms[\s\S]*object/.test(t) || /no[\s\S]*platform/.test(t)) {
    return "Для вашей системы обновление пока не выложено.";
  }
  return text;
}

interface UpdateFlow extends UpdateRecord {
  hasHandle: boolean;
  check(reporting: boolean): Promise<void>;
  install(): Promise<void>;
  restart(): Promise<void>;
  dismiss(): void;
}

const initial: UpdateRecord = { stage: "idle", version: null, notes: null, progress: null, error: null };

export const useUpdateFlow = create<UpdateFlow>()((set, get) => {
  // Only the newest check may change the record, and none once a download has begun.
  const checks = new RequestGate();
  // Counts stage changes, so the "uptodate" timer knows whether its stage is still current.
  let stageChanges = 0;

  const put = (next: Partial<UpdateRecord> & { hasHandle?: boolean }) => {
    if (next.stage !== undefined && next.stage !== get().stage) stageChanges++;
    set(next);
    if (next.stage === "uptodate") {
      const mark = stageChanges;
      setTimeout(() => {
        if (stageChanges === mark && get().stage === "uptodate") put({ stage: "idle" });
      }, UPTODATE_MS);
    }
  };

  return {
    ...initial,
    hasHandle: false,

    async check(reporting) {
      const ticket = checks.next();
      if (reporting) put({ stage: "checking", error: null });
      try {
        const offered = await updater.check();
        if (!checks.isCurrent(ticket)) return;
        if (!offered) {
          put({ hasHandle: false, error: null, stage: reporting ? "uptodate" : "idle" });
        } else {
          put({
            hasHandle: true,
            stage: "available",
            version: offered.version,
            notes: offered.body ? offered.body : null,
            progress: null,
            error: null,
          });
        }
      } catch (e) {
        if (!checks.isCurrent(ticket)) return;
        if (reporting) put({ stage: "failed", error: classifyUpdateError(messageOf(e)) });
      }
    },

    async install() {
      if (!get().hasHandle) return;
      checks.cancel();
      put({ stage: "downloading", progress: null, error: null });
      let received = 0;
      let total = 0;
      try {
        await updater.downloadAndInstall((e) => {
          if (e.event === "Started") {
            total = e.contentLength ?? 0;
            put({ progress: total > 0 ? 0 : null });
          } else if (e.event === "Progress") {
            received += e.chunkLength;
            if (total > 0) put({ progress: Math.min(1, received / total) });
          } else {
            put({ progress: 1 });
          }
        });
        put({ stage: "ready", progress: 1 });
      } catch (e) {
        put({ stage: "failed", error: classifyUpdateError(messageOf(e)) });
      }
    },

    async restart() {
      await processControl.restart();
    },

    dismiss() {
      put({ stage: "idle", error: null });
    },
  };
});
