import { Card, TabBar } from "../../components/controls";
import { useAnalysis, type Tab } from "./analysisStore";
import { HotspotList } from "./HotspotList";
import { PointPanel, type PanelProps } from "./PointPanel";
import { shownHotspots } from "./shown";

// Beside the map: the hotspot list and the selected point, one tab each.
export function SidePanel({ analysis, levels, offset, urlOf }: PanelProps) {
  const tab = useAnalysis((s) => s.tab);
  const setTab = useAnalysis((s) => s.setTab);
  const flight = useAnalysis((s) => s.flight);
  const count = shownHotspots(analysis, flight).length;
  return (
    <Card className="flex w-[320px] shrink-0 flex-col !p-4">
      <TabBar<Tab>
        tabs={[
          ["hotspots", `Очаги (${count})`],
          ["point", "Точка и снимок"],
        ]}
        current={tab}
        onChoose={setTab}
      />
      <div className="mt-2 flex max-h-[calc(52vh+32px)] flex-col gap-1 overflow-y-auto text-[13px]" data-testid="side-panel">
        {tab === "hotspots" ? (
          <HotspotList analysis={analysis} levels={levels} offset={offset} />
        ) : (
          <PointPanel analysis={analysis} levels={levels} offset={offset} urlOf={urlOf} />
        )}
      </div>
    </Card>
  );
}
