import { useEffect, useLayoutEffect, useMemo, useRef, useState } from "react";
import { LevelColors, formatPpm, formatTime, levelOf } from "../lib/format";
import type { Levels, FlightView } from "../lib/types";
import {
  CHART_HEIGHT,
  MARGIN,
  clampWindow,
  makeScale,
  nearestIndex,
  span,
  dotSource,
  pixelDots,
  stampDots,
  tickLabel,
  type DotPaint,
  zoomWindow,
  type ChartWindow,
  type Scale,
} from "./scale";
import { Pictures } from "./pictures";

export interface ChartProps {
  flight: FlightView;
  levels: Levels;
  tz: number;
  selectedIndex: number | null;
  onSelect(index: number): void;
  width: number;
}

const GRID = "#E4ECEE";
const AXIS = "#74A0A9";
const CURSOR = "#0C425A";

const rgb = (hex: string): [number, number, number] => [1, 3, 5].map((i) => parseInt(hex.slice(i, i + 2), 16)) as [number, number, number];
const LEVEL_ORDER = ["background", "elevated", "high", "extreme"] as const;
// Paint kinds of the dots, in drawing order: invalid under valid, weak under strong.
const PAINTS: DotPaint[] = [
  { rgb: rgb(LevelColors.invalid), r: 1.3, alpha: 1 },
  ...LEVEL_ORDER.map((l) => ({ rgb: rgb(LevelColors[l]), r: 1.3, alpha: 0.55 })),
  ...LEVEL_ORDER.map((l) => ({ rgb: rgb(LevelColors[l]), r: 1.9, alpha: 1 })),
];

// Pictures kept of the windows drawn last, and how long after a flight's first picture the
// next one is drawn ahead.
const KEPT_PICTURES = 4;
const AHEAD_MS = 300;

export function ConcentrationChart({ flight, levels, tz, selectedIndex, onSelect, width }: ChartProps) {
  const points = flight.points;
  const [win, setWin] = useState<ChartWindow>(null);
  const [hover, setHover] = useState<number | null>(null);
  const drag = useRef<{ x: number; win: [number, number]; moved: boolean } | null>(null);
  const box = useRef<HTMLDivElement>(null);
  const canvas = useRef<HTMLCanvasElement>(null);
  const [kept] = useState(() => new Pictures(KEPT_PICTURES));
  const [T0, T1] = span(points);
  const s = useMemo(() => makeScale(points, levels, width, win), [points, levels, width, win]);
  const setClamped = (a: number, b: number) => setWin(clampWindow(a, b, T0, T1));

  // A new flight is shown whole. A new selection outside the window moves the window to it,
  // keeping its width, also onto a new flight when the selection brought the chart there.
  const [seen, setSeen] = useState({ stored: flight.stored, index: selectedIndex });
  if (seen.stored !== flight.stored || seen.index !== selectedIndex) {
    setSeen({ stored: flight.stored, index: selectedIndex });
    let next = seen.stored !== flight.stored ? null : win;
    const t = selectedIndex !== null && win ? points[selectedIndex]?.t : undefined;
    if (seen.index !== selectedIndex && win && t !== undefined && (t < win[0] || t > win[1])) {
      const w = win[1] - win[0];
      next = clampWindow(t - w / 2, t + w / 2, T0, T1);
    }
    if (next !== win) setWin(next);
  }

  // Wheel zoom around the pointer's time; the page must not scroll meanwhile.
  useEffect(() => {
    const el = box.current;
    if (!el) return;
    const onWheel = (e: WheelEvent) => {
      e.preventDefault();
      const left = el.getBoundingClientRect().left;
      const p = s.t0 + ((e.clientX - left - MARGIN.left) / s.P) * (s.t1 - s.t0);
      const [a, b] = zoomWindow(s.t0, s.t1, e.deltaY > 0 ? 1.25 : 0.8, p);
      setClamped(a, b);
    };
    el.addEventListener("wheel", onWheel, { passive: false });
    return () => el.removeEventListener("wheel", onWheel);
  });

  const source = useMemo(
    () =>
      dotSource(points, (p) => {
        if (p.q !== "ok") return 0;
        // The classes of levelColor: extreme from five times the high level.
        const cls = p.v >= 5 * levels.high ? 3 : LEVEL_ORDER.indexOf(levelOf(p.v, levels));
        return (p.v >= levels.elevated ? 5 : 1) + cls;
      }),
    [points, levels],
  );

  // The dots are painted into the canvas' pixels directly: a long flight holds far more
  // readings than either SVG or canvas paths redraw at the pace of a zoom step.
  useLayoutEffect(() => {
    const c = canvas.current;
    if (!c) return;
    const dpr = window.devicePixelRatio || 1;
    const w = Math.round(width * dpr),
      h = Math.round(CHART_HEIGHT * dpr);
    // Giving the canvas its size again would throw its backing store away on every redraw.
    if (c.width !== w) c.width = w;
    if (c.height !== h) c.height = h;
    const g = c.getContext("2d");
    if (!g) return;
    const fresh = kept.use([source, w, h, dpr, s.L, s.P]);
    const draw = (sc: Scale) => {
      let img = kept.get(sc.t0, sc.t1);
      if (img) return img;
      // A kept picture is painted over rather than a new one taken: fresh memory costs its
      // pages again on every step.
      img = kept.recycle(T0, T1) ?? g.createImageData(w, h);
      stampDots(
        img,
        pixelDots(source, sc, PAINTS.length, width, dpr),
        PAINTS,
        dpr,
        Math.round(MARGIN.left * dpr),
        Math.round((MARGIN.left + sc.P + 2) * dpr),
      );
      kept.put(sc.t0, sc.t1, img);
      return img;
    };
    g.putImageData(draw(s), 0, 0);
    if (!fresh) return;
    // A moment after a flight's first picture, the first zoom step's is drawn ahead: that step
    // finds it ready, and the drawing code is already compiled for the steps after it.
    const next = clampWindow(...zoomWindow(s.t0, s.t1, 0.5), T0, T1);
    if (!next) return;
    const id = setTimeout(() => draw(makeScale(points, levels, width, next)), AHEAD_MS);
    return () => clearTimeout(id);
  }, [source, s, width, kept, points, levels, T0, T1]);

  const timeAt = (clientX: number) => {
    const left = box.current!.getBoundingClientRect().left;
    return s.t0 + ((clientX - left - MARGIN.left) / s.P) * (s.t1 - s.t0);
  };
  const shown = hover ?? selectedIndex;
  const sp = shown !== null ? points[shown] : undefined;
  const inWin = sp && sp.t >= s.t0 && sp.t <= s.t1;
  const btn = "h-6 rounded border border-ink-line bg-white px-2 text-[11px] disabled:opacity-30";

  return (
    <div
      ref={box}
      className="relative select-none"
      style={{ width, height: CHART_HEIGHT, cursor: win ? "grab" : "crosshair" }}
      data-testid="chart"
      onMouseDown={(e) => {
        drag.current = { x: e.clientX, win: [s.t0, s.t1], moved: false };
      }}
      onMouseMove={(e) => {
        const d = drag.current;
        if (d && win && Math.abs(e.clientX - d.x) > 3) {
          d.moved = true;
          const shift = ((e.clientX - d.x) / s.P) * (d.win[1] - d.win[0]);
          setClamped(d.win[0] - shift, d.win[1] - shift);
          setHover(null);
          return;
        }
        setHover(nearestIndex(points, timeAt(e.clientX)));
      }}
      onMouseUp={() => {
        // The click that follows still needs to know whether this was a drag.
        setTimeout(() => {
          drag.current = null;
        }, 0);
      }}
      onMouseLeave={() => {
        drag.current = null;
        setHover(null);
      }}
      onClick={(e) => {
        if (drag.current?.moved) return;
        const i = nearestIndex(points, timeAt(e.clientX));
        if (i !== null) onSelect(i);
      }}
      onDoubleClick={() => setWin(null)}
    >
      <svg width={width} height={CHART_HEIGHT} className="absolute inset-0">
        {s.ticks.map((k) => (
          <g key={k}>
            <line x1={MARGIN.left} x2={width - MARGIN.right} y1={s.y(k)} y2={s.y(k)} stroke={GRID} />
            <text x={46} y={s.y(k) + 3} textAnchor="end" fontSize={10} fill={AXIS}>
              {tickLabel(k)}
            </text>
          </g>
        ))}
        {(
          [
            ["elevated", levels.elevated],
            ["high", levels.high],
          ] as const
        ).map(([name, v]) => (
          <line
            key={name}
            x1={MARGIN.left}
            x2={width - MARGIN.right}
            y1={s.y(v)}
            y2={s.y(v)}
            stroke={LevelColors[name]}
            strokeWidth={1}
            strokeDasharray="4 3"
          />
        ))}
        {[0, 0.25, 0.5, 0.75, 1].map((f, k) => {
          const t = s.t0 + f * (s.t1 - s.t0);
          return (
            <text
              key={f}
              x={s.x(t)}
              y={CHART_HEIGHT - 6}
              fontSize={10}
              fill={AXIS}
              textAnchor={k === 0 ? "start" : k === 4 ? "end" : "middle"}
            >
              {formatTime(t, tz)}
            </text>
          );
        })}
        {sp && inWin ? (
          <line x1={s.x(sp.t)} x2={s.x(sp.t)} y1={10} y2={168} stroke={CURSOR} strokeWidth={1} data-testid="chart-cursor" />
        ) : null}
      </svg>
      <canvas ref={canvas} className="pointer-events-none absolute inset-0" style={{ width, height: CHART_HEIGHT }} />
      {sp && inWin ? (
        <div
          className="pointer-events-none absolute rounded bg-white px-2 py-0.5 text-[11px] text-ink shadow"
          style={{ top: 32, left: Math.min(Math.max(s.x(sp.t) + 8, 52), width - 190) }}
          data-testid="chart-tip"
        >
          {formatTime(sp.t, tz)} · {sp.q === "ok" ? formatPpm(sp.v) : `недостоверно (${formatPpm(sp.v)})`}
          <span className="text-ink-muted">
            {sp.s !== null ? ` · сигнал ${Math.round(sp.s)}` : ""}
            {sp.r !== null ? ` · ${String(sp.r)} м` : ""}
          </span>
        </div>
      ) : null}
      <div className="absolute top-0 right-3 flex gap-1" onMouseDown={(e) => e.stopPropagation()} onClick={(e) => e.stopPropagation()}>
        <button type="button" className={btn} title="Приблизить (колесо мыши)" onClick={() => setClamped(...zoomWindow(s.t0, s.t1, 0.5))}>
          +
        </button>
        <button type="button" className={btn} title="Отдалить" disabled={!win} onClick={() => setClamped(...zoomWindow(s.t0, s.t1, 2))}>
          −
        </button>
        <button type="button" className={btn} title="Весь полёт (двойной щелчок)" disabled={!win} onClick={() => setWin(null)}>
          весь полёт
        </button>
      </div>
    </div>
  );
}
