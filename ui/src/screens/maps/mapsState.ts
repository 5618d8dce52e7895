// The page-wide copy of the core's offline-maps state, shared by the analysis screen's map and
// the offline maps dialog.
import { useCallback, useEffect, useState, useSyncExternalStore } from "react";
import { call, listen, type Result } from "../../bridge/shell";
import type { MapsProgress, MapsState } from "../../lib/wire";

export type { CatalogRegion, MapsState } from "../../lib/wire";

let cached: MapsState | null = null;
let loading: Promise<void> | null = null;
const subscribers = new Set<() => void>();

export function publishMapsState(s: MapsState): void {
  cached = s;
  for (const f of subscribers) f();
}

function subscribe(f: () => void): () => void {
  subscribers.add(f);
  return () => subscribers.delete(f);
}

// Loads the state on first use; a failure leaves it unloaded (every place counts as uncovered).
export function ensureMapsState(): Promise<void> {
  if (cached || loading) return loading ?? Promise.resolve();
  loading = call("maps_state").then((r) => {
    loading = null;
    if (r.ok) publishMapsState(r.value);
  });
  return loading;
}

export function useMapsState(): MapsState | null {
  useEffect(() => {
    void ensureMapsState();
  }, []);
  return useSyncExternalStore(subscribe, () => cached);
}

export type { MapsProgress } from "../../lib/wire";

// One component's handle: the shared state, its own progress and error, and the actions.
export function useOfflineMaps() {
  const [error, setError] = useState<string | null>(null);
  const [progress, setProgress] = useState<Record<string, MapsProgress>>({});
  const state = useSyncExternalStore(subscribe, () => cached);
  useEffect(() => {
    if (!cached)
      void call("maps_state").then((r) => {
        if (r.ok) publishMapsState(r.value);
        else setError(r.error);
      });
    let unlisten: (() => void) | null = null;
    let gone = false;
    void listen("maps:progress", (p) => {
      const m = p as MapsProgress;
      setProgress((old) => ({ ...old, [m.id]: m }));
    }).then((u) => {
      if (gone) u();
      else unlisten = u;
    });
    return () => {
      gone = true;
      unlisten?.();
    };
  }, []);

  // A command that answers the new state.
  const run = useCallback(async (request: () => Promise<Result<MapsState>>) => {
    setError(null);
    const r = await request();
    if (r.ok) {
      publishMapsState(r.value);
      return true;
    }
    setError(r.error);
    const again = await call("maps_state");
    if (again.ok) publishMapsState(again.value);
    return false;
  }, []);

  return {
    state,
    progress,
    error,
    clearError: () => setError(null),
    refreshCatalog: () => run(() => call("maps_refresh_catalog")),
    importFiles: (paths: string[]) => run(() => call("maps_import", { paths })),
    remove: (id: string) => run(() => call("maps_remove", { id })),
    cancel: (id: string) => void call("maps_cancel", { id }),
    download: async (id: string) => {
      if (cached) publishMapsState({ ...cached, downloading: [...cached.downloading, id] });
      try {
        return await run(() => call("maps_download", { id }));
      } finally {
        setProgress((old) => {
          const { [id]: _, ...rest } = old;
          return rest;
        });
      }
    },
  };
}

export type OfflineMaps = ReturnType<typeof useOfflineMaps>;

export function formatMapSize(bytes: number): string {
  const m = bytes / 1048576;
  if (m >= 1024) return `${(m / 1024).toFixed(1)} ГБ`;
  return `${Math.floor(m + 0.5)} МБ`;
}
