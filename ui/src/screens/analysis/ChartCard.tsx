import { ConcentrationChart } from "../../chart/ConcentrationChart";
import { Card } from "../../components/controls";
import { formatTime } from "../../lib/format";
import type { Levels, SurveyAnalysis } from "../../lib/types";
import { useAppStore } from "../../store/appStore";
import { useAnalysis } from "./analysisStore";

// One flight's concentration over time, with the choice of the flight when there are several.
// The chart's box and its width come from the screen, which keeps the width while a new
// analysis is worked out: the new chart is then drawn at once.
export function ChartCard({
  analysis,
  levels,
  offset,
  box,
  width,
}: {
  analysis: SurveyAnalysis;
  levels: Levels;
  offset: number;
  box: React.RefCallback<HTMLDivElement>;
  width: number;
}) {
  const selected = useAppStore((s) => s.selected);
  const chartFlight = useAnalysis((s) => s.chartFlight);
  const chooseChartFlight = useAnalysis((s) => s.chooseChartFlight);
  const pick = useAnalysis((s) => s.pick);
  const flight = analysis.flights[chartFlight];
  return (
    <Card>
      <div className="flex flex-wrap items-center gap-3">
        <h3 className="text-[14px] font-semibold text-brand">Концентрация по времени</h3>
        {analysis.flights.length > 1 ? (
          <select
            className="rounded border border-ink-line px-2 py-1 text-[13px]"
            aria-label="Полёт на графике"
            value={chartFlight}
            onChange={(e) => chooseChartFlight(Number(e.target.value))}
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
      <div ref={box} className="mt-2">
        {flight && width > 0 ? (
          <ConcentrationChart
            flight={flight}
            levels={levels}
            tz={offset}
            selectedIndex={selected?.flight === chartFlight ? selected.index : null}
            onSelect={(index) => pick({ flight: chartFlight, index })}
            width={width}
          />
        ) : null}
      </div>
    </Card>
  );
}
