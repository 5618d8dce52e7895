import { Card, cx } from "../../components/controls";
import type { SurveyAnalysis, PlacedPhoto } from "../../lib/types";
import { formatTime } from "../../lib/format";
import { useAppStore } from "../../store/appStore";
import { useAnalysis } from "./analysisStore";
import { pointPhotos, stripPhotos } from "./shown";

// The photos of the chart's flight in time order; the one shown with the selected reading has
// an accent edge. A press goes to a photo and opens it in the viewer.
export function PhotoStrip({ analysis, offset, urlOf }: { analysis: SurveyAnalysis; offset: number; urlOf: (p: PlacedPhoto) => string }) {
  const selected = useAppStore((s) => s.selected);
  const chartFlight = useAnalysis((s) => s.chartFlight);
  const pinned = useAnalysis((s) => s.pinned);
  const goPhoto = useAnalysis((s) => s.goPhoto);
  const setViewer = useAnalysis((s) => s.setViewer);
  const photos = stripPhotos(analysis, chartFlight);
  const shown = pointPhotos(analysis, selected, pinned).photo;
  return (
    <Card>
      <h3 className="text-[14px] font-semibold text-brand">
        Снимки полёта <span className="font-normal text-ink-muted">{photos.length}</span>
      </h3>
      <div className="mt-2 flex gap-2 overflow-x-auto pb-1" data-testid="photo-strip">
        {photos.map((ph) => (
          <button
            key={ph.file_name}
            type="button"
            title={ph.file_name}
            className="flex shrink-0 flex-col items-center gap-0.5 text-[11px] text-ink-muted"
            aria-current={ph === shown ? "true" : undefined}
            onClick={() => {
              goPhoto(ph, false);
              setViewer(ph.file_name);
            }}
          >
            <span
              className={cx(
                "block h-20 w-[142px] overflow-hidden rounded bg-ink-line/30",
                ph === shown ? "border-2 border-brand-accent" : "border-2 border-transparent",
              )}
            >
              <img src={urlOf(ph)} alt={ph.file_name} loading="lazy" className="h-full w-full object-cover" />
            </span>
            {formatTime(ph.time, offset)}
          </button>
        ))}
      </div>
    </Card>
  );
}
