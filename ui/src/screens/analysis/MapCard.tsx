import { useState } from "react";

import { Card } from "../../components/controls";
import type { MapApiRef } from "../../lib/mapApi";
import type { Levels, SurveyAnalysis } from "../../lib/types";
import { MapLegend } from "../../map/MapLegend";
import { MapView } from "../../map/MapView";
import { useAppStore } from "../../store/appStore";
import { OfflineMapsDialog } from "../maps/OfflineMapsDialog";
import { useMapsState } from "../maps/mapsState";
import { useAnalysis } from "./analysisStore";
import { MapToolbar } from "./MapToolbar";

// The survey's map with its toolbar and legend; the offline maps dialog opens from the map's
// hint where the view has no regional map.
export function MapCard({
  analysis,
  levels,
  offset,
  mapApi,
}: {
  analysis: SurveyAnalysis;
  levels: Levels;
  offset: number;
  mapApi: MapApiRef;
}) {
  const selected = useAppStore((s) => s.selected);
  const setMapSnapshot = useAppStore((s) => s.setMapSnapshot);
  const flight = useAnalysis((s) => s.flight);
  const mode = useAnalysis((s) => s.mode);
  const showInvalid = useAnalysis((s) => s.showInvalid);
  const showPhotos = useAnalysis((s) => s.showPhotos);
  const pick = useAnalysis((s) => s.pick);
  const goHotspot = useAnalysis((s) => s.goHotspot);
  const goPhoto = useAnalysis((s) => s.goPhoto);
  const regional = useMapsState();
  const [mapsOpen, setMapsOpen] = useState(false);
  return (
    <Card className="flex min-w-0 flex-1 flex-col overflow-hidden !p-0">
      <div className="relative h-[52vh] min-h-[320px] grow">
        <MapToolbar analysis={analysis} offset={offset} />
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
          regional={regional}
          onOpenMaps={() => setMapsOpen(true)}
        />
      </div>
      <MapLegend levels={levels} pipes={analysis.tracks.length > 0} />
      {mapsOpen ? <OfflineMapsDialog onClose={() => setMapsOpen(false)} /> : null}
    </Card>
  );
}
