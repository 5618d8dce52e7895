import { Card } from "../../components/controls";
import type { MapApiRef } from "../../lib/mapApi";

// The certificate screen; its preview and export come in their own module.
export function ReportView(_: { mapApi: MapApiRef }) {
  return (
    <Card>
      <div className="text-[13px] text-ink-muted">Экран акта в этой сборке не подключён.</div>
    </Card>
  );
}
