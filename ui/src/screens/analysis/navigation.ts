// Which photo goes with the selected reading, and where the arrow keys lead from it.
import type { PlacedPhoto } from "../../lib/types";

const ms = (p: PlacedPhoto) => Date.parse(p.time);

// Grouped once per photos array: several parts of the screen ask for it on every render, and an
// analysis is replaced, never changed in place.
const byFlight = new WeakMap<readonly PlacedPhoto[], ReadonlyMap<number, readonly PlacedPhoto[]>>();

// The photos of each flight in time order.
export function photosByFlight(photos: readonly PlacedPhoto[]): ReadonlyMap<number, readonly PlacedPhoto[]> {
  let out = byFlight.get(photos);
  if (!out) byFlight.set(photos, (out = groupByFlight(photos)));
  return out;
}

function groupByFlight(photos: readonly PlacedPhoto[]): Map<number, PlacedPhoto[]> {
  const out = new Map<number, PlacedPhoto[]>();
  for (const p of photos) {
    const list = out.get(p.flight);
    if (list) list.push(p);
    else out.set(p.flight, [p]);
  }
  for (const list of out.values()) list.sort((a, b) => ms(a) - ms(b));
  return out;
}

export const PHOTO_REACH_MS = 15_000;

// The pinned photo when it belongs to the reading's flight, else the flight's photo nearest in
// time within 15 s (the earlier one at equal distance).
export function nearPhoto(flightPhotos: readonly PlacedPhoto[], pinned: string | null, t: number | null): PlacedPhoto | null {
  if (t === null) return null;
  if (pinned !== null) {
    const p = flightPhotos.find((x) => x.file_name === pinned);
    if (p) return p;
  }
  let best: PlacedPhoto | null = null;
  let bestD = Infinity;
  for (const p of flightPhotos) {
    const d = Math.abs(ms(p) - t);
    if (d <= PHOTO_REACH_MS && d < bestD) [best, bestD] = [p, d];
  }
  return best;
}

// The neighbours of the shown photo in its flight, or, without one, the last photo strictly
// before and the first strictly after the reading.
export function photoNeighbours(
  flightPhotos: readonly PlacedPhoto[],
  shown: PlacedPhoto | null,
  t: number | null,
): { prev: PlacedPhoto | null; next: PlacedPhoto | null } {
  const k = shown ? flightPhotos.indexOf(shown) : -1;
  if (k >= 0) return { prev: flightPhotos[k - 1] ?? null, next: flightPhotos[k + 1] ?? null };
  const t0 = shown ? ms(shown) : t;
  if (t0 === null) return { prev: null, next: null };
  return {
    prev: flightPhotos.filter((p) => ms(p) < t0).at(-1) ?? null,
    next: flightPhotos.find((p) => ms(p) > t0) ?? null,
  };
}

// The hotspot an arrow key moves to among the shown ones (their numbers in list order).
export function hotspotStep(shown: readonly number[], current: number | null, key: "ArrowUp" | "ArrowDown"): number | null {
  const p = current === null ? -1 : shown.indexOf(current);
  if (key === "ArrowDown") {
    if (current === null) return shown[0] ?? null;
    return p >= 0 ? (shown[p + 1] ?? null) : null;
  }
  return p > 0 ? shown[p - 1]! : null;
}
