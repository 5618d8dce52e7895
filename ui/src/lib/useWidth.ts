import { useCallback, useRef, useState } from "react";

// The width of an element, followed as it changes: a callback ref to put on it, and its width
// in whole pixels (0 until first measured).
export function useWidth(): [React.RefCallback<HTMLDivElement>, number] {
  const [width, setWidth] = useState(0);
  const observer = useRef<ResizeObserver | null>(null);
  const ref = useCallback((el: HTMLDivElement | null) => {
    observer.current?.disconnect();
    if (!el) return;
    observer.current = new ResizeObserver(([e]) => setWidth(Math.floor(e?.contentRect.width ?? 0)));
    observer.current.observe(el);
  }, []);
  return [ref, width];
}
