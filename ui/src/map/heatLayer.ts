// The heat map, drawn by the map as a layer of our own: a place takes the colour of the
// strongest class among the readings whose heat reaches it, so it shows how much gas there is,
// not how densely the readings were taken. A survey flown at 10 Hz looks as it does at 1 Hz,
// a background never climbs into the upper classes, and a weak leak beside a strong one keeps
// its own colour.
//
// Two passes. Every nadir "ok" reading paints a disc into a picture of the map: full out to
// half the heat radius, fading to nothing at its edge; the blend keeps per pixel the largest
// cover of each class and above (red: elevated, green: high, blue: extreme, alpha: any).
// Showing the picture lays the class colours one over the other, each by its cover. The
// picture is made once per zoom, level or flight change and shown as one textured square while
// the map pans.
import type { CustomRenderMethodInput, Map as MapLibreMap } from "maplibre-gl";
import { LevelColors } from "../lib/format";
import { originMatrix, type GL } from "./picture";
import { zoomLinear } from "./readings";
import { READING_VERTEX_HEAD, ReadingsLayer, rgb } from "./readingsLayer";

export const HEAT_OPACITY = 0.8;

// The heat radius in CSS pixels: zoom 12 → 6, 16 → 18, 19 → 40, linear between, constant outside.
export function heatRadius(zoom: number): number {
  return zoom <= 16 ? zoomLinear(zoom, 12, 6, 16, 18) : zoomLinear(zoom, 16, 18, 19, 40);
}

// The valid readings as the dots have them: place in the value order, flight × 2 + slant.
const VERTEX = `${READING_VERTEX_HEAD}
uniform float u_size;
varying vec4 v_class;
void main() {
  if (readingSlant() > 0.5 || otherFlight()) {
    v_class = vec4(0.0);
    gl_Position = NOWHERE;
    gl_PointSize = 0.0;
  } else {
    float k = a_meta.x;
    v_class = vec4(step(u_cuts.x, k), step(u_cuts.y, k), step(u_cuts.z, k), 1.0);
    gl_PointSize = u_size;
    gl_Position = u_matrix * vec4(a_pos, 0.0, 1.0);
  }
}`;

const FRAGMENT = `
precision mediump float;
varying vec4 v_class;
void main() {
  float d = length(gl_PointCoord * 2.0 - 1.0);
  if (d >= 1.0) discard;
  gl_FragColor = v_class * (1.0 - smoothstep(0.5, 1.0, d));
}`;

// Background, then elevated, high and extreme over it, each by its cover.
const SHOW = `
precision highp float;
uniform sampler2D u_image;
uniform float u_opacity;
uniform vec4 u_color[4];
varying vec2 v_uv;
void main() {
  vec4 s = texture2D(u_image, v_uv);
  if (s.a <= 0.0) discard;
  vec4 c = u_color[0] * s.a;
  c = u_color[1] * s.r + c * (1.0 - s.r);
  c = u_color[2] * s.g + c * (1.0 - s.g);
  c = u_color[3] * s.b + c * (1.0 - s.b);
  gl_FragColor = c * u_opacity;
}`;

// The class colours the picture is shown with, the background half covering so that the map
// shows through it, with their alpha multiplied in as the map blends them.
const CLASS_COLORS = (
  [
    [LevelColors.background, 0.5],
    [LevelColors.elevated, 1],
    [LevelColors.high, 1],
    [LevelColors.extreme, 1],
  ] as const
).flatMap(([hex, a]) => [...rgb(hex).map((c) => c * a), a]);

// The largest of the source and the picture, per channel.
function maxBlend(gl: GL): number | null {
  if ("MAX" in gl && typeof gl.MAX === "number") return gl.MAX;
  return gl.getExtension("EXT_blend_minmax")?.MAX_EXT ?? null;
}

export class HeatLayer extends ReadingsLayer {
  private max: number | null = null;

  constructor() {
    super("heat", { vertex: VERTEX, fragment: FRAGMENT, uniforms: ["u_size"], picture: SHOW }, true);
  }

  override onAdd(map: MapLibreMap, gl: GL) {
    super.onAdd(map, gl);
    this.max = maxBlend(gl);
  }

  render(gl: GL, options: CustomRenderMethodInput) {
    if (!this.look.visible || !this.upload(gl) || !this.map || this.count === 0) return;
    const r = this.readings!;
    const map = this.map;
    const zoom = map.getZoom();
    const moving = map.isMoving();
    const zooming = moving && zoom !== this.lastZoom;
    this.lastZoom = zoom;
    const size = Math.min(2 * heatRadius(zoom) * this.dpr(), this.maxSize);
    const view = {
      zoom,
      key: [this.look.flight, this.cuts.join()].join("|"),
      pad: size / 2 + 1,
      // The picture reaches beyond the view, so that a pan shows it; while the zoom changes it
      // is made anew every frame, for the view alone.
      span: zooming ? 1 : 2,
      matrix: originMatrix(options.defaultProjectionData.mainMatrix as ArrayLike<number>, r.ox, r.oy),
      moving,
    };
    const show = (span: number) =>
      this.picture.show(
        gl,
        map,
        r,
        { ...view, span },
        (g, m) => this.paint(g, m, size),
        (g, p) => {
          g.uniform1f(g.getUniformLocation(p, "u_opacity"), HEAT_OPACITY);
          g.uniform4fv(g.getUniformLocation(p, "u_color"), CLASS_COLORS);
        },
      );
    // The heat is seen only through its picture: where one spanning beyond a wide view would
    // pass the texture limit, one of the view alone still shows it.
    if (!show(view.span) && view.span > 1) show(1);
  }

  // The readings' discs into the picture, each pixel keeping the largest of each channel.
  private paint(gl: GL, matrix: Float32Array, size: number) {
    const L = this.loc;
    const blend = gl.isEnabled(gl.BLEND);
    const equation = [gl.getParameter(gl.BLEND_EQUATION_RGB) as number, gl.getParameter(gl.BLEND_EQUATION_ALPHA) as number] as const;
    const factors = [gl.BLEND_SRC_RGB, gl.BLEND_DST_RGB, gl.BLEND_SRC_ALPHA, gl.BLEND_DST_ALPHA].map((p) => gl.getParameter(p) as number);
    this.useProgram(gl, matrix);
    gl.uniform1f(L.u_size!, size);
    if (this.max !== null) {
      gl.enable(gl.BLEND);
      gl.blendEquation(this.max);
      gl.blendFunc(gl.ONE, gl.ONE);
    } else {
      // Without a max blend the readings, drawn by ascending value, cover the weaker ones.
      gl.disable(gl.BLEND);
    }
    this.drawPoints(gl);
    if (blend) gl.enable(gl.BLEND);
    else gl.disable(gl.BLEND);
    gl.blendEquationSeparate(equation[0], equation[1]);
    gl.blendFuncSeparate(factors[0]!, factors[1]!, factors[2]!, factors[3]!);
  }
}
