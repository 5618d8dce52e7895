import { Card } from "../../components/controls";
import type { MapApiRef } from "../../lib/mapApi";

// The analysis screen; its map, chart and lists come in their own module.
export function AnalysisView(_: { mapApi: MapApiRef }) {
  return (
    <Card>
      <div className="text-[13px] text-ink-muted">Экран анализа в этой сборке не подключён.</div>
    </Card>
  );
}
