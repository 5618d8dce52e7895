// The page-wide copy of the core's offline-maps state, shared by the map view and the
// offline maps dialog.
import { useEffect, useSyncExternalStore } from "react";
import { call } from "../../bridge/shell";

export interface CatalogRegion {
  id: string;
  name: string;
  district: string;
  size: number;
}
export interface InstalledMap {
  id: string;
  size: number;
  bounds: [number, number, number, number];
}
export interface MapsState {
  catalog: { regions: CatalogRegion[]; [k: string]: unknown };
  installed: InstalledMap[];
  downloading: string[];
  folder: string;
  [k: string]: unknown;
}

let cached: MapsState | null = null;
let loading: Promise<void> | null = null;
const subscribers = new Set<() => void>();

export function publishMapsState(s: MapsState): void {
  cached = s;
  for (const f of subscribers) f();
}

export function cachedMapsState(): MapsState | null {
  return cached;
}

function subscribe(f: () => void): () => void {
  subscribers.add(f);
  return () => subscribers.delete(f);
}

// Loads the state on first use; a failure leaves it unloaded (every place counts as uncovered).
export function ensureMapsState(): Promise<void> {
  if (cached || loading) return loading ?? Promise.resolve();
  loading = call<MapsState>("maps_state").then((r) => {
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

export function hasDetailAt(state: MapsState | null, lon: number, lat: number): boolean {
  if (!state) return false;
  return state.installed.some(
    ({ bounds: [w, s, e, n] }) => w <= lon && lon <= e && s <= lat && lat <= n,
  );
}
