import { Button, Card, Stat } from "../../components/controls";
import type { SurveyAnalysis } from "../../lib/types";
import { formatNumber } from "../../lib/format";
import { SURVEY_SETTINGS_BUTTON } from "../../lib/settingLabels";
import { useAppStore } from "../../store/appStore";
import { useAnalysis } from "./analysisStore";
import { flightTotals, hotspotTone, shownHotspots, shownSpikes } from "./shown";

// The survey's figures for the flights on the map, the way to its thresholds and on to the
// report, and why a flight's readings were mostly refused.
export function SurveyStats({ analysis }: { analysis: SurveyAnalysis }) {
  const setView = useAppStore((s) => s.setView);
  const flight = useAnalysis((s) => s.flight);
  const setSettingsOpen = useAnalysis((s) => s.setSettingsOpen);
  const hotspots = shownHotspots(analysis, flight);
  const spikes = shownSpikes(analysis, flight);
  const { records, valid, share, rejections } = flightTotals(analysis, flight);
  return (
    <Card>
      <div className="flex flex-wrap items-end gap-8">
        <Stat label="Записей" value={formatNumber(records)} />
        <Stat label="Достоверных" value={`${formatNumber(valid)} (${share} %)`} />
        <Stat label="Очагов" value={hotspots.length} tone={hotspotTone(hotspots)} />
        <Stat label="Одиночных выбросов" value={spikes.length} />
        <Stat label="Снимков" value={analysis.photos.length} />
        <div className="ml-auto flex gap-2">
          <Button onClick={() => setSettingsOpen(true)}>{SURVEY_SETTINGS_BUTTON}</Button>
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
  );
}
