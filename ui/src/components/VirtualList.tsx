import { useEffect, useEffectEvent, useLayoutEffect, useMemo, useRef, useState, type ReactNode } from "react";

import { useScrollContainer } from "../app/scroll";

// Draws only the items near the visible part of the layout's scrolling area; the others are
// stood in for by two spacers of their (measured or estimated) height.
export function VirtualList<T>({
  items,
  itemKey,
  estimate,
  render,
  gap = 16,
  overscanPx = 900,
}: {
  items: T[];
  itemKey: (item: T) => string;
  estimate: (item: T) => number;
  render: (item: T) => ReactNode;
  gap?: number;
  overscanPx?: number;
}) {
  const scroller = useScrollContainer();
  const list = useRef<HTMLDivElement>(null);
  // Heights measured so far, by item key; a new map whenever one changes.
  const [measured, setMeasured] = useState<ReadonlyMap<string, number>>(() => new Map());
  // The first draw already holds only what fits the window, by the estimates.
  const [range, setRange] = useState<[number, number]>(() => {
    let h = 0;
    let n = 0;
    while (n < items.length && h < window.innerHeight + overscanPx) h += estimate(items[n++] as T) + gap;
    return [0, n];
  });

  const offsets = useMemo(() => {
    const o = new Float64Array(items.length + 1);
    for (let i = 0; i < items.length; i++) {
      const it = items[i] as T;
      o[i + 1] = (o[i] as number) + (measured.get(itemKey(it)) ?? estimate(it) + gap);
    }
    return o;
  }, [items, measured, itemKey, estimate, gap]);

  // Which items to draw for where the list stands in the scrolling area now.
  const update = useEffectEvent(() => {
    const el = list.current;
    const sc = scroller?.current;
    if (!el) return;
    const n = items.length;
    let top = 0;
    let height = window.innerHeight;
    if (sc) {
      top = sc.scrollTop - (el.getBoundingClientRect().top - sc.getBoundingClientRect().top + sc.scrollTop);
      height = sc.clientHeight;
    }
    const from = Math.max(0, top - overscanPx);
    const to = top + height + overscanPx;
    let a = upperBound(offsets, from) - 1;
    let b = upperBound(offsets, to);
    a = Math.max(0, Math.min(a, n));
    b = Math.max(a, Math.min(b, n));
    setRange((r) => (r[0] === a && r[1] === b ? r : [a, b]));
  });

  // Looked at again before painting whenever the items, their heights or the area change.
  useLayoutEffect(() => update(), [scroller, items.length, offsets, overscanPx]);
  useEffect(() => {
    const sc = scroller?.current;
    if (!sc) return;
    // At most one look at the layout per frame, however many scroll events arrive.
    let frame = 0;
    const onScroll = () => {
      if (!frame)
        frame = requestAnimationFrame(() => {
          frame = 0;
          update();
        });
    };
    sc.addEventListener("scroll", onScroll, { passive: true });
    window.addEventListener("resize", onScroll);
    return () => {
      cancelAnimationFrame(frame);
      sc.removeEventListener("scroll", onScroll);
      window.removeEventListener("resize", onScroll);
    };
  }, [scroller]);

  const [observer] = useState(
    () =>
      new ResizeObserver((entries) => {
        // The heights are read here, as the observer reports them; the map is copied only
        // when one of them is new.
        const heights: [string, number][] = [];
        for (const e of entries) {
          const key = (e.target as HTMLElement).dataset.vkey;
          if (key !== undefined) heights.push([key, (e.target as HTMLElement).offsetHeight]);
        }
        setMeasured((old) => {
          let next: Map<string, number> | null = null;
          for (const [key, h] of heights) {
            if ((next ?? old).get(key) === h) continue;
            next ??= new Map(old);
            next.set(key, h);
          }
          return next ?? old;
        });
      }),
  );
  useEffect(() => () => observer.disconnect(), [observer]);

  const [a, b] = range;
  const shown = items.slice(a, b);
  return (
    <div ref={list}>
      <div style={{ height: offsets[a] }} />
      {shown.map((item) => {
        const key = itemKey(item);
        return (
          <div
            key={key}
            data-vkey={key}
            style={{ paddingBottom: gap, contain: "layout paint style" }}
            ref={(el) => {
              if (!el) return;
              observer.observe(el);
              return () => observer.unobserve(el);
            }}
          >
            {render(item)}
          </div>
        );
      })}
      <div style={{ height: (offsets[items.length] as number) - (offsets[b] as number) }} />
    </div>
  );
}

// The first index whose value is above x.
function upperBound(a: Float64Array, x: number): number {
  let lo = 0;
  let hi = a.length;
  while (lo < hi) {
    const mid = (lo + hi) >> 1;
    if ((a[mid] as number) <= x) lo = mid + 1;
    else hi = mid;
  }
  return lo;
}
