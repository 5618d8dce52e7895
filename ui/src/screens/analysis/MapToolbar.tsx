import { cx } from "../../components/controls";
import type { SurveyAnalysis } from "../../lib/types";
import { LevelColors, formatTime } from "../../lib/format";
import { FlightColors } from "../../map/geo";
import { useAnalysis } from "./analysisStore";

// "1. 10:02–10:17 · flight.csv": the flight's number, its start and end (hours and minutes)
// and its stored name.
export function flightLabel(a: SurveyAnalysis, i: number, offset: number): string {
  const s = a.flights[i]?.summary;
  const hm = (t: string | null | undefined) => (t ? formatTime(t, offset).slice(0, 5) : "");
  const start = hm(s?.started);
  const end = s?.ended ? `–${hm(s.ended)}` : "";
  return `${i + 1}. ${start}${end} · ${a.flights[i]?.stored ?? ""}`;
}

// Over the map's top left corner: the flight shown, dots or heat map, and the two switches.
export function MapToolbar({ analysis, offset }: { analysis: SurveyAnalysis; offset: number }) {
  const flight = useAnalysis((s) => s.flight);
  const mode = useAnalysis((s) => s.mode);
  const showInvalid = useAnalysis((s) => s.showInvalid);
  const showPhotos = useAnalysis((s) => s.showPhotos);
  const chooseMapFlight = useAnalysis((s) => s.chooseMapFlight);
  const setMode = useAnalysis((s) => s.setMode);
  const setShowInvalid = useAnalysis((s) => s.setShowInvalid);
  const setShowPhotos = useAnalysis((s) => s.setShowPhotos);
  return (
    <div
      className="absolute top-2 left-2 z-10 flex max-w-[calc(100%-64px)] flex-wrap items-center gap-x-4 gap-y-1 rounded-md bg-white/95 px-3 py-1.5 text-[13px] shadow"
      data-testid="map-toolbar"
    >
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
            onChange={(e) => chooseMapFlight(e.target.value === "all" ? null : Number(e.target.value))}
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
  );
}
