import { useEffect, useMemo, useRef, useState } from "react";
import { Button, Card, Stat, TabBar, cx } from "../../components/controls";
import {
  LevelColors,
  LevelLabels,
  QualityReasons,
  formatCoord,
  formatNumber,
  formatPpm,
  formatTime,
  levelColor,
  levelOf,
  pluralRu,
  zoneLabel,
  type Level,
} from "../../lib/format";
import type { MapApiRef } from "../../lib/mapApi";
import { useAppStore } from "../../store/appStore";
import { MapLegend } from "../../map/MapLegend";
import { MapView, type MapMode } from "../../map/MapView";
import { FlightColors } from "../../map/geo";
import { asFull, type FullAnalysis, type Hotspot } from "../../map/model";
import { ConcentrationChart } from "../../chart/ConcentrationChart";
import { call } from "../../bridge/shell";
import type { AnalysisSettings, Survey } from "../../lib/types";
import { SurveySettingsDialog } from "./SurveySettingsDialog";
import { PhotoViewer } from "./PhotoViewer";
import { photoUrl } from "../../map/geo";
import type { PlacedPhoto } from "../../map/model";
import { hotspotStep, nearPhoto, photoNeighbours, photosByFlight } from "./navigation";
import { mainRejection, rejectionNote } from "../../lib/validity";

const SLANT_NOTE = (o: number) =>
  `Луч наклонный: ушёл от дрона на ${formatNumber(o)} м по земле. Газ не под дроном, а где-то на пунктирной окружности вокруг него.`;
const BEAMS_NOTE = (views: number, uncertainty: number | null) =>
  `Место очага вычислено пересечением наклонных лучей с ${views} точек, точность ±${formatNumber(uncertainty ?? 0)} м. Ниже — самое сильное измерение, снятое с дрона.`;

// A round arrow over the photo; an arrow with nowhere to go stays in place, fully transparent.
function PhotoArrow({ side, title, onClick, off }: { side: "left" | "right"; title: string; onClick: () => void; off: boolean }) {
  return (
    <button
      type="button"
      title={title}
      disabled={off}
      onClick={onClick}
      className={cx(
        "absolute top-1/2 flex h-8 w-8 -translate-y-1/2 items-center justify-center rounded-full bg-black/45 text-white hover:bg-black/65",
        side === "left" ? "left-1.5" : "right-1.5",
        off && "opacity-0",
      )}
    >
      {side === "left" ? "‹" : "›"}
    </button>
  );
}

// The width of an element, followed as it changes.
function useWidth(): [React.RefCallback<HTMLDivElement>, number] {
  const [width, setWidth] = useState(0);
  const observer = useRef<ResizeObserver | null>(null);
  const ref = (el: HTMLDivElement | null) => {
    observer.current?.disconnect();
    if (!el) return;
    observer.current = new ResizeObserver(([e]) => setWidth(Math.floor(e?.contentRect.width ?? 0)));
    observer.current.observe(el);
  };
  return [ref, width];
}

type Tab = "hotspots" | "point";

export function flightLabel(a: FullAnalysis, i: number, offset: number): string {
  const s = a.flights[i]?.summary;
  const hm = (t: string | null | undefined) => (t ? formatTime(t, offset).slice(0, 5) : "");
  const start = hm(s?.started);
  const end = s?.ended ? `–${hm(s.ended)}` : "";
  return `${i + 1}. ${start}${end} · ${a.flights[i]?.stored ?? ""}`;
}

const levelTone = (level: string) => LevelColors[(level in LevelLabels ? level : "background") as Level];

export function AnalysisView({ mapApi }: { mapApi: MapApiRef }) {
  const survey = useAppStore((s) => s.survey);
  const objectId = useAppStore((s) => s.objectId);
  const raw = useAppStore((s) => s.analysis);
  const analyzing = useAppStore((s) => s.analyzing);
  const selected = useAppStore((s) => s.selected);
  const select = useAppStore((s) => s.select);
  const setView = useAppStore((s) => s.setView);
  const setMapSnapshot = useAppStore((s) => s.setMapSnapshot);
  const offset = useAppStore((s) => s.prefs?.display_utc_offset_minutes ?? 180);
  const [settingsOpen, setSettingsOpen] = useState(false);
  const [pinned, setPinned] = useState<string | null>(null);
  const [viewer, setViewer] = useState<string | null>(null);

  const [mode, setMode] = useState<MapMode>("points");
  const [showInvalid, setShowInvalid] = useState(false);
  const [showPhotos, setShowPhotos] = useState(false);
  const [flight, setFlight] = useState<number | null>(null);
  const [tab, setTab] = useState<Tab>(selected ? "point" : "hotspots");
  const [current, setCurrent] = useState<number | null>(null);
  const listRef = useRef<HTMLDivElement>(null);
  const [chartFlight, setChartFlight] = useState(selected?.flight ?? 0);
  const [chartBox, chartWidth] = useWidth();
  const keys = useRef<(e: KeyboardEvent) => void>(() => {});

  const analysis = useMemo(() => (raw ? asFull(raw) : null), [raw]);
  // The map opens on the first flight of a multi-flight survey, on all of a single one. The
  // choice is made while rendering, so that the map is made framing that flight rather than
  // flying to it once it is there.
  const [openedSurvey, setOpenedSurvey] = useState<string | null>(null);
  if (analysis && survey && openedSurvey !== survey.id) {
    setOpenedSurvey(survey.id);
    setFlight(analysis.flights.length > 1 ? 0 : null);
    setCurrent(null);
    setPinned(null);
  }

  // The chart follows the selection's flight, and the map's chosen flight.
  useEffect(() => {
    if (selected && selected.flight !== chartFlight) setChartFlight(selected.flight);
  }, [selected, chartFlight]);
  useEffect(() => {
    if (flight !== null) setChartFlight(flight);
  }, [flight]);
  useEffect(() => {
    if (selected) setTab("point");
  }, [selected]);

  // Arrow keys step through photos and hotspots, except while a dialog or a field has them.
  useEffect(() => {
    const onKey = (e: KeyboardEvent) => keys.current(e);
    window.addEventListener("keydown", onKey);
    return () => window.removeEventListener("keydown", onKey);
  }, []);

  useEffect(() => {
    if (current === null) return;
    listRef.current?.querySelector(`[data-hotspot="${current}"]`)?.scrollIntoView({ block: "nearest" });
  }, [current]);

  keys.current = () => {};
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
  const applySettings = async (settings: AnalysisSettings, forNew: boolean) => {
    const st = useAppStore.getState();
    const r = await call<Survey>("survey_update", {
      objectId: survey.object_id,
      surveyId: survey.id,
      edit: { date: survey.date, title: survey.title, details: survey.details, settings },
    });
    if (!r.ok) return st.setError(r.error);
    st.setSurvey(r.value);
    const prefs = useAppStore.getState().prefs;
    if (forNew && prefs) await st.savePrefs({ ...prefs, default_settings: settings });
    setSettingsOpen(false);
  };
  const shown = <T extends { f: number }>(list: T[]) => (flight === null ? list : list.filter((x) => x.f === flight));
  const hotspots = shown(analysis.search.hotspots.map((h) => ({ ...h, f: h.peak_flight })));
  const spikes = shown(analysis.search.spikes.map((s) => ({ ...s, f: s.flight })));
  const rings = shown((analysis.search.rings ?? []).map((r) => ({ ...r, f: r.flight })));
  const mapFlights = flight === null ? analysis.flights : analysis.flights.slice(flight, flight + 1);
  const records = mapFlights.reduce((n, f) => n + f.summary.records, 0);
  const valid = mapFlights.reduce((n, f) => n + f.summary.valid, 0);
  const share = records > 0 ? Math.round((valid / records) * 100) : 0;
  // Flights on the map with under half their readings valid, each with what rejected them.
  const rejections = mapFlights.flatMap((f, i) => {
    const r = mainRejection(f.summary);
    const k = (flight ?? 0) + i + 1;
    return r ? [analysis.flights.length > 1 ? `Полёт ${k}: ${rejectionNote(r)}` : rejectionNote(r)] : [];
  });
  const hotTone = hotspots.some((h) => h.level === "high")
    ? LevelColors.high
    : hotspots.length > 0
      ? LevelColors.elevated
      : undefined;

  const pointBySeq = (f: number, seq: number) => {
    const i = analysis.flights[f]?.points.findIndex((p) => p.seq === seq) ?? -1;
    return i >= 0 ? { flight: f, index: i } : null;
  };
  const goHotspot = (n: number) => {
    const h = hotspots.find((x) => x.number === n);
    if (!h) return;
    const s = pointBySeq(h.peak_flight, h.peak_seq);
    if (s) select(s);
    mapApi.current?.flyTo(h.lat, h.lon, 18);
    setCurrent(n);
    setPinned(null);
    setTab("point");
  };
  const pick = (s: { flight: number; index: number }) => {
    select(s);
    setCurrent(null);
    setPinned(null);
    setTab("point");
  };
  const point = selected ? analysis.flights[selected.flight]?.points[selected.index] : undefined;
  const byFlight = photosByFlight(analysis.photos);
  const flightPhotos = point && selected ? (byFlight.get(selected.flight) ?? []) : [];
  const goPhoto = (ph: PlacedPhoto, move: boolean) => {
    const s = pointBySeq(ph.flight, ph.seq);
    if (s) select(s);
    setPinned(ph.file_name);
    if (move) mapApi.current?.flyTo(ph.lat, ph.lon, 18);
    setTab("point");
  };
  const pointPhoto = nearPhoto(flightPhotos, pinned, point ? point.t : null);
  const pos0 = pointPhoto ? flightPhotos.indexOf(pointPhoto) : -1;
  const { prev: earlier, next: later } = photoNeighbours(flightPhotos, pointPhoto, point ? point.t : null);
  const viewerPhotos = flight === null ? analysis.photos : (byFlight.get(flight) ?? []);
  const stripPhotos = byFlight.get(Math.min(chartFlight, analysis.flights.length - 1)) ?? [];
  const urlOf = (p: PlacedPhoto) => photoUrl(objectId, survey.id, p.file_name);
  const currentHotspot: (Hotspot & { f: number }) | undefined = hotspots.find((h) => h.number === current);
  const pos = currentHotspot ? hotspots.indexOf(currentHotspot) : -1;
  keys.current = (e: KeyboardEvent) => {
    if (viewer !== null || settingsOpen) return;
    const target = e.target as HTMLElement | null;
    if (target && ["INPUT", "SELECT", "TEXTAREA"].includes(target.tagName)) return;
    if (e.key === "ArrowLeft" || e.key === "ArrowRight") {
      e.preventDefault();
      const ph = e.key === "ArrowLeft" ? earlier : later;
      if (ph) goPhoto(ph, true);
    } else if (e.key === "ArrowUp" || e.key === "ArrowDown") {
      e.preventDefault();
      const n = hotspotStep(
        hotspots.map((h) => h.number),
        current,
        e.key,
      );
      if (n !== null) goHotspot(n);
    }
  };

  return (
    <div className="flex flex-col gap-4">
      <Card>
        <div className="flex flex-wrap items-end gap-8">
          <Stat label="Записей" value={formatNumber(records)} />
          <Stat label="Достоверных" value={`${formatNumber(valid)} (${share} %)`} />
          <Stat label="Очагов" value={hotspots.length} tone={hotTone} />
          <Stat label="Одиночных выбросов" value={spikes.length} />
          <Stat label="Снимков" value={analysis.photos.length} />
          <div className="ml-auto flex gap-2">
            <Button onClick={() => setSettingsOpen(true)}>Пороги и фильтр</Button>
            <Button kind="primary" onClick={() => setView("report")}>
              К акту →
            </Button>
          </div>
        </div>
        {rejections.map((text) => (
          <div key={text} className="mt-2 text-[12px] text-amber-700" data-testid="rejection">
            {text}
          </div>
        ))}
      </Card>
      <div className="flex gap-4">
        <Card className="flex min-w-0 flex-1 flex-col overflow-hidden !p-0">
          <div className="relative h-[52vh] min-h-[320px]">
          <div className="absolute top-2 left-2 z-10 flex max-w-[calc(100%-64px)] flex-wrap items-center gap-x-4 gap-y-1 rounded-md bg-white/95 px-3 py-1.5 text-[13px] shadow" data-testid="map-toolbar">
            {analysis.flights.length > 1 ? (
              <span className="inline-flex items-center gap-2">
                <span
                  className="inline-block h-3 w-3 rounded-sm"
                  style={{
                    background:
                      flight === null
                        ? `linear-gradient(to right, ${analysis.flights.map((_, i) => FlightColors[i % 6]).join(", ")})`
                        : LevelColors.track,
                  }}
                />
                <select
                  className="max-w-[260px] rounded border border-ink-line px-2 py-1"
                  title="Какой полёт показать на карте"
                  value={flight === null ? "all" : String(flight)}
                  onChange={(e) => {
                    const f = e.target.value === "all" ? null : Number(e.target.value);
                    setFlight(f);
                    setCurrent(null);
                    if (f !== null && selected && selected.flight !== f) select(null);
                  }}
                >
                  {analysis.flights.map((_, i) => (
                    <option key={i} value={i}>
                      Полёт {flightLabel(analysis, i, offset)}
                    </option>
                  ))}
                  <option value="all">Все полёты ({analysis.flights.length})</option>
                </select>
              </span>
            ) : null}
            <span className="inline-flex rounded-md bg-brand-tint p-0.5">
              {(["points", "heat"] as const).map((m) => (
                <button
                  key={m}
                  type="button"
                  aria-pressed={mode === m}
                  className={cx("rounded px-3 py-1", mode === m ? "bg-white font-semibold" : "text-ink-muted")}
                  onClick={() => setMode(m)}
                >
                  {m === "points" ? "Точки" : "Тепловая карта"}
                </button>
              ))}
            </span>
            <label className="inline-flex items-center gap-1.5">
              <input type="checkbox" checked={showInvalid} onChange={(e) => setShowInvalid(e.target.checked)} />
              недостоверные
            </label>
            <label className="inline-flex items-center gap-1.5">
              <input type="checkbox" checked={showPhotos} onChange={(e) => setShowPhotos(e.target.checked)} />
              места снимков
            </label>
          </div>
            <MapView
              analysis={analysis}
              levels={levels}
              selected={selected}
              onSelect={pick}
              mode={mode}
              showInvalid={showInvalid}
              showPhotos={showPhotos}
              flight={flight}
              onHotspot={goHotspot}
              onPhoto={(name) => {
                const ph = analysis.photos.find((p) => p.file_name === name);
                if (ph) goPhoto(ph, false);
              }}
              apiRef={mapApi}
              onLeave={(shot) => {
                if (shot) setMapSnapshot(shot);
              }}
            />
          </div>
          <MapLegend levels={levels} pipes={analysis.tracks.length > 0} />
        </Card>
        <Card className="flex w-[320px] shrink-0 flex-col !p-4">
          <TabBar<Tab>
            tabs={[
              ["hotspots", `Очаги (${hotspots.length})`],
              ["point", "Точка и снимок"],
            ]}
            current={tab}
            onChoose={setTab}
          />
          <div ref={listRef} className="mt-2 flex max-h-[calc(52vh+32px)] flex-col gap-1 overflow-y-auto text-[13px]" data-testid="side-panel">
            {tab === "hotspots" ? (
              <>
                {rings.length > 0 ? (
                  <div className="mb-2 flex flex-col gap-1">
                    <p className="text-[12px] text-ink-muted">
                      Газ виден наклонным лучом с одного места — он где-то на пунктирной окружности, точнее по этим данным не
                      определить. Пролетите над окружностью или посмотрите на неё с другой точки.
                    </p>
                    {rings.map((r, k) => (
                      <button
                        key={k}
                        type="button"
                        className="flex flex-col rounded px-2 py-1 text-left hover:bg-brand-tint/40"
                        onClick={() => {
                          const s = pointBySeq(r.flight, r.seq);
                          if (s) select(s);
                          mapApi.current?.flyTo(r.lat, r.lon, 16);
                          setCurrent(null);
                          setPinned(null);
                          setTab("point");
                        }}
                      >
                        <span className="flex items-center gap-2">
                          <span className="inline-block h-6 w-6 rounded-full bg-white" style={{ border: `2px dotted ${levelTone(r.level)}` }} />
                          <span className="font-semibold">{formatPpm(r.peak_ppm_m)}</span>
                          <span className="ml-auto text-ink-muted">{formatTime(r.time, offset)}</span>
                        </span>
                        <span className="pl-8 text-[12px] text-ink-muted">
                          в {formatNumber(r.radius_m)} м от дрона · {r.points} {pluralRu(r.points, "точка", "точки", "точек")}
                        </span>
                      </button>
                    ))}
                  </div>
                ) : null}
                {hotspots.length === 0 ? (
                  <p className="text-ink-muted">
                    Мест с концентрацией от {formatPpm(levels.elevated)} {flight !== null ? "в этом полёте " : ""}не найдено.
                    {spikes.length > 0 ? ` Одиночных выбросов: ${spikes.length} — на карте белые кружки.` : ""}
                  </p>
                ) : (
                  hotspots.map((h) => (
                    <button
                      key={h.number}
                      type="button"
                      data-hotspot={h.number}
                      aria-current={h.number === current ? "true" : undefined}
                      className={cx("flex flex-col rounded px-2 py-1 text-left hover:bg-brand-tint/40", h.number === current && "bg-brand-tint")}
                      onClick={() => goHotspot(h.number)}
                    >
                      <span className="flex items-center gap-2">
                        <span
                          className="inline-flex h-6 w-6 items-center justify-center rounded-full bg-white text-[11px] font-bold"
                          style={{ border: `2px solid ${levelTone(h.level)}`, color: levelTone(h.level) }}
                        >
                          {h.number}
                        </span>
                        <span className="font-semibold">{formatPpm(h.peak_ppm_m)}</span>
                        <span className="ml-auto text-ink-muted">{formatTime(h.peak_time, offset)}</span>
                      </span>
                      <span className="pl-8 text-[12px] text-ink-muted">
                        {LevelLabels[h.level as Level] ?? h.level} · {h.points} {pluralRu(h.points, "точка", "точки", "точек")}
                        {h.uncertainty_m !== null ? ` · ±${formatNumber(h.uncertainty_m)} м` : ""}
                        {h.track_distance_m !== null ? ` · ${formatNumber(h.track_distance_m)} м до трассы` : ""}
                        {flight === null && analysis.flights.length > 1 ? ` · полёт ${h.peak_flight + 1}` : ""}
                      </span>
                      {h.located === "beams" ? (
                        <span className="pl-8 text-[12px] text-brand-accent">
                          место вычислено по наклонному лучу с {h.views} {pluralRu(h.views, "точки", "точек", "точек")}
                        </span>
                      ) : h.slant_points > 0 ? (
                        <span className="pl-8 text-[12px] text-ink-muted">
                          подтверждён наклонным лучом с {h.views} {pluralRu(h.views, "точки", "точек", "точек")}
                        </span>
                      ) : null}
                    </button>
                  ))
                )}
              </>
            ) : point && selected ? (
              <div className="flex flex-col gap-2">
                {currentHotspot ? (
                  <div className="flex items-center justify-between">
                    <Button title="Предыдущий очаг (↑)" disabled={pos <= 0} onClick={() => goHotspot(hotspots[pos - 1]!.number)}>
                      ‹
                    </Button>
                    <span className="flex flex-col items-center leading-tight" data-testid="hotspot-step">
                      <span className="font-semibold">Очаг № {currentHotspot.number}</span>
                      <span className="text-[11px] text-ink-muted">
                        {pos + 1} из {hotspots.length}
                      </span>
                    </span>
                    <Button
                      title="Следующий очаг (↓)"
                      disabled={pos >= hotspots.length - 1}
                      onClick={() => goHotspot(hotspots[pos + 1]!.number)}
                    >
                      ›
                    </Button>
                  </div>
                ) : null}
                <div
                  className="text-[22px] font-bold"
                  style={{ color: point.q === "ok" ? levelColor(point.v, levels) : LevelColors.invalid }}
                  data-testid="point-value"
                >
                  {formatPpm(point.v)}
                </div>
                <div className="text-[12px] text-ink-muted">
                  {point.q === "ok"
                    ? LevelLabels[levelOf(point.v, levels)]
                    : `не учитывается: ${QualityReasons[point.q as keyof typeof QualityReasons] ?? point.q}`}
                </div>
                {point.o !== undefined ? (
                  <p className="rounded bg-brand-tint/50 px-2 py-1.5 text-[12px]" data-testid="slant-note">
                    {SLANT_NOTE(point.o)}
                  </p>
                ) : null}
                {currentHotspot?.located === "beams" ? (
                  <p className="rounded bg-brand-tint/50 px-2 py-1.5 text-[12px]" data-testid="beams-note">
                    {BEAMS_NOTE(currentHotspot.views, currentHotspot.uncertainty_m)}
                  </p>
                ) : null}
                <dl className="grid grid-cols-[auto_1fr] gap-x-4 gap-y-1 text-[12px]">
                  <dt className="text-ink-muted">Время, {zoneLabel(offset)}</dt>
                  <dd>{formatTime(point.t, offset)}</dd>
                  <dt className="text-ink-muted">Полёт</dt>
                  <dd className="truncate font-mono">{analysis.flights[selected.flight]?.stored}</dd>
                  <dt className="text-ink-muted">Запись №</dt>
                  <dd>{point.seq}</dd>
                  <dt className="text-ink-muted">Широта</dt>
                  <dd>{formatCoord(point.lat)}</dd>
                  <dt className="text-ink-muted">Долгота</dt>
                  <dd>{formatCoord(point.lon)}</dd>
                  {point.h !== null ? (
                    <>
                      <dt className="text-ink-muted">Высота</dt>
                      <dd>{formatNumber(point.h, 1)} м</dd>
                    </>
                  ) : null}
                  {point.r !== null ? (
                    <>
                      <dt className="text-ink-muted">Дальность</dt>
                      <dd>{formatNumber(point.r, 1)} м</dd>
                    </>
                  ) : null}
                  {point.s !== null ? (
                    <>
                      <dt className="text-ink-muted">Сила сигнала</dt>
                      <dd>{formatNumber(point.s)}</dd>
                    </>
                  ) : null}
                  {point.sc !== null ? (
                    <>
                      <dt className="text-ink-muted">Сканирование</dt>
                      <dd>{point.sc ? "вкл." : "выкл."}</dd>
                    </>
                  ) : null}
                </dl>
                {pointPhoto ? (
                  <div className="flex flex-col gap-1">
                    <div className="relative aspect-video overflow-hidden rounded bg-ink-line/30">
                      <button type="button" title="Открыть крупно" className="h-full w-full" onClick={() => setViewer(pointPhoto.file_name)}>
                        <img src={urlOf(pointPhoto)} alt={pointPhoto.file_name} className="h-full w-full object-cover" />
                      </button>
                      <PhotoArrow side="left" title="Предыдущий снимок (←)" off={!earlier} onClick={() => earlier && goPhoto(earlier, true)} />
                      <PhotoArrow side="right" title="Следующий снимок (→)" off={!later} onClick={() => later && goPhoto(later, true)} />
                    </div>
                    <div className="flex text-[12px]">
                      <span className="flex-1">
                        {pointPhoto.file_name} · {formatTime(pointPhoto.time, offset)}
                      </span>
                      {pos0 >= 0 ? (
                        <span className="text-ink-muted">
                          {pos0 + 1} из {flightPhotos.length}
                        </span>
                      ) : null}
                    </div>
                    <div className="text-[10px] text-ink-muted">← → — снимки{hotspots.length > 0 ? ", ↑ ↓ — очаги" : ""}</div>
                  </div>
                ) : (
                  <div className="flex items-center gap-2 text-[12px]">
                    <span className="flex-1 text-ink-muted">Снимка в пределах 15 секунд нет.</span>
                    {earlier ? (
                      <Button title="Ближайший снимок раньше (←)" onClick={() => goPhoto(earlier, true)}>
                        ‹ раньше
                      </Button>
                    ) : null}
                    {later ? (
                      <Button title="Ближайший снимок позже (→)" onClick={() => goPhoto(later, true)}>
                        позже ›
                      </Button>
                    ) : null}
                  </div>
                )}
              </div>
            ) : (
              <p className="text-ink-muted">Щёлкните точку на карте или на графике.</p>
            )}
          </div>
        </Card>
      </div>
      {viewer !== null && viewerPhotos.some((p) => p.file_name === viewer) ? (
        <PhotoViewer
          photos={viewerPhotos}
          index={viewerPhotos.findIndex((p) => p.file_name === viewer)}
          url={urlOf}
          tz={offset}
          onIndex={(i) => {
            const ph = viewerPhotos[i];
            if (!ph) return;
            setViewer(ph.file_name);
            goPhoto(ph, false);
          }}
          onClose={() => setViewer(null)}
        />
      ) : null}
      {settingsOpen ? (
        <SurveySettingsDialog initial={survey.settings} onClose={() => setSettingsOpen(false)} onApply={(v, f) => void applySettings(v, f)} />
      ) : null}
      <Card>
        <div className="flex flex-wrap items-center gap-3">
          <h3 className="text-[14px] font-semibold text-brand">Концентрация по времени</h3>
          {analysis.flights.length > 1 ? (
            <select
              className="rounded border border-ink-line px-2 py-1 text-[13px]"
              aria-label="Полёт на графике"
              value={chartFlight}
              onChange={(e) => {
                const f = Number(e.target.value);
                setChartFlight(f);
                if (flight !== null) setFlight(f);
              }}
            >
              {analysis.flights.map((fl, i) => (
                <option key={i} value={i}>
                  {fl.stored} · {fl.summary.started ? formatTime(fl.summary.started, offset) : ""}
                </option>
              ))}
            </select>
          ) : null}
        </div>
        <p className="mt-1 text-[11px] text-ink-muted">
          шкала логарифмическая; пунктир — пороги; серые точки не учитываются; колесо мыши — масштаб, перетаскивание — сдвиг
        </p>
        <div ref={chartBox} className="mt-2">
          {analysis.flights[chartFlight] && chartWidth > 0 ? (
            <ConcentrationChart
              flight={analysis.flights[chartFlight]!}
              levels={levels}
              tz={offset}
              selectedIndex={selected?.flight === chartFlight ? selected.index : null}
              onSelect={(index) => pick({ flight: chartFlight, index })}
              width={chartWidth}
            />
          ) : null}
        </div>
      </Card>
      {analysis.photos.length > 0 ? (
        <Card>
          <h3 className="text-[14px] font-semibold text-brand">
            Снимки полёта <span className="font-normal text-ink-muted">{stripPhotos.length}</span>
          </h3>
          <div className="mt-2 flex gap-2 overflow-x-auto pb-1" data-testid="photo-strip">
            {stripPhotos.map((ph) => (
              <button
                key={ph.file_name}
                type="button"
                title={ph.file_name}
                className="flex shrink-0 flex-col items-center gap-0.5 text-[11px] text-ink-muted"
                aria-current={ph === pointPhoto ? "true" : undefined}
                onClick={() => {
                  goPhoto(ph, false);
                  setViewer(ph.file_name);
                }}
              >
                <span
                  className={cx(
                    "block h-20 w-[142px] overflow-hidden rounded bg-ink-line/30",
                    ph === pointPhoto ? "border-2 border-brand-accent" : "border-2 border-transparent",
                  )}
                >
                  <img src={urlOf(ph)} alt={ph.file_name} loading="lazy" className="h-full w-full object-cover" />
                </span>
                {formatTime(ph.time, offset)}
              </button>
            ))}
          </div>
        </Card>
      ) : null}
    </div>
  );
}
