import { Button, cx } from "../../components/controls";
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
  zoneLabel,
} from "../../lib/format";
import type { Levels, SurveyAnalysis, PlacedPhoto } from "../../lib/types";
import { useAppStore } from "../../store/appStore";
import { useAnalysis } from "./analysisStore";
import { pointPhotos, shownHotspots } from "./shown";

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

// What the side panel and its tabs are drawn from.
export interface PanelProps {
  analysis: SurveyAnalysis;
  levels: Levels;
  offset: number;
  urlOf: (p: PlacedPhoto) => string;
}

// The side panel's point tab: the selected reading with its details, the step between hotspots
// when one is being stepped through, and the photo taken nearest to the reading.
export function PointPanel({ analysis, levels, offset, urlOf }: PanelProps) {
  const selected = useAppStore((s) => s.selected);
  const flight = useAnalysis((s) => s.flight);
  const current = useAnalysis((s) => s.current);
  const pinned = useAnalysis((s) => s.pinned);
  const goHotspot = useAnalysis((s) => s.goHotspot);
  const goPhoto = useAnalysis((s) => s.goPhoto);
  const setViewer = useAnalysis((s) => s.setViewer);
  const { point, flightPhotos, photo, place, prev: earlier, next: later } = pointPhotos(analysis, selected, pinned);
  if (!point || !selected) return <p className="text-ink-muted">Щёлкните точку на карте или на графике.</p>;

  const hotspots = shownHotspots(analysis, flight);
  const currentHotspot = hotspots.find((h) => h.number === current);
  const pos = currentHotspot ? hotspots.indexOf(currentHotspot) : -1;
  return (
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
          <Button title="Следующий очаг (↓)" disabled={pos >= hotspots.length - 1} onClick={() => goHotspot(hotspots[pos + 1]!.number)}>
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
        {point.q === "ok" ? LevelLabels[levelOf(point.v, levels)] : `не учитывается: ${QualityReasons[point.q]}`}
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
      {photo ? (
        <div className="flex flex-col gap-1">
          <div className="relative aspect-video overflow-hidden rounded bg-ink-line/30">
            <button type="button" title="Открыть крупно" className="h-full w-full" onClick={() => setViewer(photo.file_name)}>
              <img src={urlOf(photo)} alt={photo.file_name} className="h-full w-full object-cover" />
            </button>
            <PhotoArrow side="left" title="Предыдущий снимок (←)" off={!earlier} onClick={() => earlier && goPhoto(earlier, true)} />
            <PhotoArrow side="right" title="Следующий снимок (→)" off={!later} onClick={() => later && goPhoto(later, true)} />
          </div>
          <div className="flex text-[12px]">
            <span className="flex-1">
              {photo.file_name} · {formatTime(photo.time, offset)}
            </span>
            {place >= 0 ? (
              <span className="text-ink-muted">
                {place + 1} из {flightPhotos.length}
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
  );
}
