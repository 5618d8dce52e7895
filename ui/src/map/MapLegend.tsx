import { LevelColors, formatNumber } from "../lib/format";
import type { Levels } from "../lib/types";

function Disc({ size, fill, edge, width }: { size: number; fill: string; edge?: string; width?: number }) {
  return (
    <span
      className="inline-block shrink-0 rounded-full"
      style={{
        width: size,
        height: size,
        background: fill,
        border: edge ? `${width}px solid ${edge}` : undefined,
        boxSizing: "border-box",
      }}
    />
  );
}

export function MapLegend({ levels, pipes }: { levels: Levels; pipes: boolean }) {
  const n = (v: number) => formatNumber(v, 0);
  const item = "inline-flex items-center gap-1.5";
  return (
    <div
      className="flex flex-wrap items-center gap-x-4 gap-y-1 border-t border-ink-line px-3 py-2 text-[11px] text-ink"
      data-testid="legend"
    >
      <span className={item}>
        <Disc size={10} fill={LevelColors.background} />
        фон, до {n(levels.elevated)}
      </span>
      <span className={item}>
        <Disc size={10} fill={LevelColors.elevated} />
        повышенная, {n(levels.elevated)}–{n(levels.high)}
      </span>
      <span className={item}>
        <Disc size={10} fill={LevelColors.high} />
        высокая, от {n(levels.high)}
      </span>
      <span className={item}>
        <Disc size={10} fill={LevelColors.extreme} />
        от {n(5 * levels.high)}
      </span>
      <span className={item}>
        <Disc size={14} fill="#FFFFFF" edge={LevelColors.high} width={2} />
        очаг
      </span>
      <span className={item}>
        <Disc size={10} fill="#FFFFFF" edge={LevelColors.extreme} width={1} />
        одиночный выброс
      </span>
      <span className={item}>
        <Disc size={10} fill="#FFFFFF" edge={LevelColors.elevated} width={2} />
        наклонный луч
      </span>
      {pipes ? (
        <span className={item}>
          <span className="inline-block h-1 w-4" style={{ background: LevelColors.pipe }} />
          трасса
        </span>
      ) : null}
      <span className="text-ink-muted">ppm·m · пунктир — куда мог смотреть луч</span>
    </div>
  );
}
