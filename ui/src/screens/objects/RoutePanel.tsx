import { useCallback, useEffect, useRef, useState } from "react";

import { call, callRead, dialogs } from "../../bridge/shell";
import { askConfirm } from "../../lib/askConfirm";
import { RequestGate } from "../../lib/requests";
import type { TrackOptions } from "../../lib/types";
import { useAppStore } from "../../store/appStore";
import { CrsDialog } from "./CrsDialog";
import {
  AUTO_OPTIONS,
  ROUTE_FILTERS,
  initialCrsForm,
  trackImportReader,
  trackListReader,
  type CrsForm,
  type TrackBrief,
} from "./routeFiles";

interface Question {
  path: string;
  message: string;
  error: string | null;
  busy: boolean;
}

export function RoutePanel({ objectId }: { objectId: string }) {
  const setError = useAppStore((s) => s.setError);
  const [tracks, setTracks] = useState<TrackBrief[]>([]);
  const [question, setQuestion] = useState<Question | null>(null);
  // The choices stay for the next file of the same batch, which is usually drawn alike.
  const [crsForm, setCrsForm] = useState<CrsForm>(initialCrsForm);
  const gate = useRef(new RequestGate());
  const answered = useRef<(() => void) | null>(null);
  const alive = useRef(true);

  const reload = useCallback(async () => {
    const ticket = gate.current.next();
    const r = await callRead("tracks_list", { objectId }, trackListReader());
    if (!gate.current.isCurrent(ticket)) return;
    if (r.ok) setTracks(r.value);
    else setError(r.error);
  }, [objectId, setError]);

  useEffect(() => {
    // eslint-disable-next-line react-hooks/set-state-in-effect -- the routes are set when the core's answer arrives, after the effect
    void reload();
  }, [reload]);

  useEffect(() => {
    alive.current = true;
    return () => {
      alive.current = false;
      answered.current?.();
    };
  }, []);

  const finishQuestion = () => {
    setQuestion(null);
    const done = answered.current;
    answered.current = null;
    done?.();
  };

  // Files chosen together are imported strictly one after another; a file that needs a
  // coordinate system holds the rest back until its question is answered or cancelled, so
  // no file is passed over without a word.
  const importFiles = async (paths: string[]) => {
    const failures: string[] = [];
    setCrsForm(initialCrsForm);
    for (const path of paths) {
      const r = await callRead("track_import", { objectId, path, options: AUTO_OPTIONS }, trackImportReader());
      if (!r.ok) {
        failures.push(r.error);
        setError(failures.join("\n\n"));
        continue;
      }
      if (r.value.kind !== "need_crs") {
        void reload();
        continue;
      }
      if (!alive.current) continue;
      const message = r.value.message;
      await new Promise<void>((resolve) => {
        answered.current = resolve;
        setQuestion({ path, message, error: null, busy: false });
      });
    }
  };

  const apply = async (options: TrackOptions) => {
    if (!question) return;
    const path = question.path;
    setQuestion((q) => q && { ...q, busy: true, error: null });
    const r = await callRead("track_import", { objectId, path, options }, trackImportReader());
    if (!r.ok) {
      // Shown inside the dialog, which stays open for another try.
      setQuestion((q) => q && { ...q, busy: false, error: r.error });
      return;
    }
    if (r.value.kind === "need_crs") {
      const message = r.value.message;
      setQuestion((q) => q && { ...q, busy: false, message });
      return;
    }
    finishQuestion();
    void reload();
  };

  const choose = async () => {
    let paths: string[] | null;
    try {
      paths = await dialogs.openFiles("Схема трассы", ROUTE_FILTERS, true);
    } catch (e) {
      setError(e instanceof Error ? e.message : String(e));
      return;
    }
    if (paths) await importFiles(paths);
  };

  const remove = async (t: TrackBrief) => {
    if (!(await askConfirm(`Убрать трассу «${t.source}» из объекта?`, "Убрать"))) return;
    const r = await call("track_delete", { objectId, trackId: t.id });
    if (!r.ok) setError(r.error);
    void reload();
  };

  return (
    <div className="flex flex-wrap items-center gap-x-2 gap-y-1.5 text-[12px]" data-testid="route-panel">
      <span
        className="text-ink-muted"
        title="Схема газопровода объекта из KML, KMZ, GeoJSON, SHP или DXF. Ложится на карту линией, а в акте у каждого очага — расстояние до трубы."
      >
        Трасса газопровода:
      </span>
      {tracks.length === 0 ? <span className="text-ink-muted">не загружена — на карте и в акте будет без трубы</span> : null}
      {tracks.map((t) => (
        <span
          key={t.id}
          className="inline-flex max-w-[24rem] items-center gap-1 rounded-full border border-ink-line/70 bg-ink-bg py-0.5 pl-2.5 pr-0.5"
        >
          <span className="truncate" title={t.source}>
            {t.source}
          </span>
          <button
            type="button"
            title="Убрать трассу"
            aria-label="Убрать трассу"
            onClick={() => void remove(t)}
            className="flex h-4 w-4 shrink-0 items-center justify-center rounded-full text-[12px] leading-none text-ink-muted hover:bg-danger hover:text-white"
          >
            ×
          </button>
        </span>
      ))}
      <button type="button" className="rounded px-1.5 py-0.5 text-brand-accent hover:bg-brand-tint/50" onClick={() => void choose()}>
        + загрузить схему (KML, SHP, DXF…)
      </button>
      {question ? (
        <CrsDialog
          path={question.path}
          message={question.message}
          error={question.error}
          busy={question.busy}
          form={crsForm}
          onForm={setCrsForm}
          onClose={finishQuestion}
          onApply={(o) => void apply(o)}
        />
      ) : null}
    </div>
  );
}
