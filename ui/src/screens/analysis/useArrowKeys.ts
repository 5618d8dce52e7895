import { useEffect } from "react";

import { useAppStore } from "../../store/appStore";
import type { AnalysisStore } from "./analysisStore";
import { hotspotStep } from "./navigation";
import { pointPhotos, shownHotspots } from "./shown";

// Left and right step through the photos of the selected reading's flight, up and down through
// the hotspots, while the screen is shown; not while a dialog is open or a field has the keys.
// The key reads the state it finds, so the listener is set once.
export function useArrowKeys(store: AnalysisStore) {
  useEffect(() => {
    const onKey = (e: KeyboardEvent) => {
      const app = useAppStore.getState();
      if (!app.survey || !app.objectId || !app.analysis) return;
      const s = store.getState();
      if (s.viewer !== null || s.settingsOpen) return;
      const target = e.target as HTMLElement | null;
      if (target && ["INPUT", "SELECT", "TEXTAREA"].includes(target.tagName)) return;
      const analysis = app.analysis;
      if (e.key === "ArrowLeft" || e.key === "ArrowRight") {
        e.preventDefault();
        const { prev, next } = pointPhotos(analysis, app.selected, s.pinned);
        const ph = e.key === "ArrowLeft" ? prev : next;
        if (ph) s.goPhoto(ph, true);
      } else if (e.key === "ArrowUp" || e.key === "ArrowDown") {
        e.preventDefault();
        const shown = shownHotspots(analysis, s.flight).map((h) => h.number);
        const n = hotspotStep(shown, s.current, e.key);
        if (n !== null) s.goHotspot(n);
      }
    };
    window.addEventListener("keydown", onKey);
    return () => window.removeEventListener("keydown", onKey);
  }, [store]);
}
