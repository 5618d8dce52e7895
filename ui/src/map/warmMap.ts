import * as maplibregl from "maplibre-gl";
import workerUrl from "maplibre-gl/dist/maplibre-gl-worker.mjs?url";
import { buildMapStyle } from "./style";

maplibregl.setWorkerUrl(workerUrl);

// A map takes most of a second before it can draw anything: the GL context and its shaders,
// the workers, the style's two hundred layers, the sprite. While the core reads a survey's
// records and searches them, one map is made out of sight; the analysis screen takes it when
// the answer comes and only has to put the survey in.

const CENTER: [number, number] = [37.6, 55.75];
const LOCALE = {
  "NavigationControl.ZoomIn": "Приблизить",
  "NavigationControl.ZoomOut": "Отдалить",
  "ScaleControl.Meters": "м",
  "ScaleControl.Kilometers": "км",
};

// How a survey is framed: its extent with a margin, never closer than zoom 18.
export const FRAMING = { padding: 50, maxZoom: 18 };

// A map in `container`, opening on `bounds` when given, on central Russia when not.
export function newMap(container: HTMLElement, bounds?: maplibregl.LngLatBoundsLike): maplibregl.Map {
  const map = new maplibregl.Map({
    container,
    style: buildMapStyle(),
    ...(bounds ? { bounds, fitBoundsOptions: FRAMING } : { center: CENTER, zoom: 4 }),
    maxZoom: 20,
    dragRotate: false,
    touchPitch: false,
    pitchWithRotate: false,
    // Arrow keys belong to the analysis screen's own navigation.
    keyboard: false,
    // Ours, in full: it names OpenStreetMap only while a regional map lies in view.
    attributionControl: false,
    canvasContextAttributes: { preserveDrawingBuffer: true },
    locale: LOCALE,
  });
  map.touchZoomRotate.disableRotation();
  // Icons the basemap names but our small sprite lacks stay blank instead of erroring.
  map.on("styleimagemissing", (e) => {
    if (!map.hasImage(e.id)) map.addImage(e.id, { width: 1, height: 1, data: new Uint8Array(4) });
  });
  map.once("style.load", () => readStyle.add(map));
  return map;
}

// Whether a map's style has been read (its "style.load" has passed).
const readStyle = new WeakSet<maplibregl.Map>();
export const hasReadStyle = (map: maplibregl.Map) => readStyle.has(map);

let spare: { map: maplibregl.Map; box: HTMLDivElement } | null = null;

// Makes the spare map, unless there is one. Where no map can be made (no WebGL), there is
// none, and the screen makes its own as before.
export function warmMap(): void {
  if (spare) return;
  const box = document.createElement("div");
  box.setAttribute("aria-hidden", "true");
  // Out of sight, small: it fetches next to no tiles before it is moved and framed.
  box.style.cssText = "position:fixed;left:-10000px;top:0;width:64px;height:64px;visibility:hidden;pointer-events:none";
  document.body.appendChild(box);
  try {
    spare = { map: newMap(box), box };
  } catch {
    box.remove();
  }
}

// Hands the spare map over, its box moved into `into` to fill it, or null when there is none.
export function takeSpareMap(into: HTMLElement): maplibregl.Map | null {
  if (!spare) return null;
  const { map, box } = spare;
  spare = null;
  box.removeAttribute("aria-hidden");
  box.style.cssText = "position:absolute;inset:0";
  into.appendChild(box);
  map.resize();
  return map;
}

// Drops the spare map, when the survey it was made for is closed before its answer.
export function dropSpareMap(): void {
  if (!spare) return;
  spare.map.remove();
  spare.box.remove();
  spare = null;
}
