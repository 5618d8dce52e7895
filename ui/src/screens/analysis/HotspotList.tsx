import { cx } from "../../components/controls";
import { LevelColors, LevelLabels, formatNumber, formatPpm, formatTime, pluralRu } from "../../lib/format";
import type { Levels, SurveyAnalysis } from "../../lib/types";
import { useAnalysis } from "./analysisStore";
import { shownHotspots, shownRings, shownSpikes } from "./shown";

// The side panel's list: the slant-beam circles not resolved to a place, then the hotspots of
// the flights on the map, strongest first.
export function HotspotList({ analysis, levels, offset }: { analysis: SurveyAnalysis; levels: Levels; offset: number }) {
  const flight = useAnalysis((s) => s.flight);
  const current = useAnalysis((s) => s.current);
  const goHotspot = useAnalysis((s) => s.goHotspot);
  const goRing = useAnalysis((s) => s.goRing);
  const hotspots = shownHotspots(analysis, flight);
  const spikes = shownSpikes(analysis, flight);
  const rings = shownRings(analysis, flight);
  return (
    <>
      {rings.length > 0 ? (
        <div className="mb-2 flex flex-col gap-1">
          <p className="text-[12px] text-ink-muted">
            Газ виден наклонным лучом с одного места — он где-то на пунктирной окружности, точнее по этим данным не определить. Пролетите
            над окружностью или посмотрите на неё с другой точки.
          </p>
          {rings.map((r, k) => (
            <button
              key={k}
              type="button"
              className="flex flex-col rounded px-2 py-1 text-left hover:bg-brand-tint/40"
              onClick={() => goRing(r)}
            >
              <span className="flex items-center gap-2">
                <span className="inline-block h-6 w-6 rounded-full bg-white" style={{ border: `2px dotted ${LevelColors[r.level]}` }} />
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
                style={{ border: `2px solid ${LevelColors[h.level]}`, color: LevelColors[h.level] }}
              >
                {h.number}
              </span>
              <span className="font-semibold">{formatPpm(h.peak_ppm_m)}</span>
              <span className="ml-auto text-ink-muted">{formatTime(h.peak_time, offset)}</span>
            </span>
            <span className="pl-8 text-[12px] text-ink-muted">
              {LevelLabels[h.level]} · {h.points} {pluralRu(h.points, "точка", "точки", "точек")}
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
  );
}
