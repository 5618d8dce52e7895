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
import type { CustomLayerInterface, CustomRenderMethodInput, Map as MapLibreMap } from "maplibre-gl";
import { LevelColors } from "../lib/format";
import type { Levels } from "../lib/types";
import { vertexData } from "./dotsLayer";
import { MercatorPicture, compileProgram, originMatrix, vertexArrays, type Extent, type GL, type VertexArrays } from "./picture";
import { classCuts, type Readings } from "./readings";

// The colour ramp, from no heat to the strongest class: transparent, then the background green
// half covering, then the level colours. A place is painted with the stops of the classes that
// reach it; the soft edges of the discs pass through the stops between.
export const HEAT_RAMP: [number, string, number][] = [
  [0, LevelColors.background, 0],
  [0.2, LevelColors.background, 0.5],
  [0.45, LevelColors.elevated, 1],
  [0.7, LevelColors.high, 1],
  [1, LevelColors.extreme, 1],
];
export const HEAT_OPACITY = 0.8;

// The heat radius in CSS pixels: zoom 12 → 6, 16 → 18, 19 → 40, linear between, constant outside.
export function heatRadius(zoom: number): number {
  const stops = [[12, 6], [16, 18], [19, 40]] as const;
  if (zoom <= stops[0][0]) return stops[0][1];
  for (let i = 1; i < stops.length; i++) {
    const [z0, r0] = stops[i - 1]!, [z1, r1] = stops[i]!;
    if (zoom <= z1) return r0 + ((r1 - r0) * (zoom - z0)) / (z1 - z0);
  }
  return stops[stops.length - 1]![1];
}

// The valid readings as the dots have them: place in the value order, flight × 2 + slant.
const VERTEX = `
attribute vec2 a_pos;
attribute vec2 a_meta;
uniform mat4 u_matrix;
uniform float u_flight;
uniform vec3 u_cuts;
uniform float u_size;
varying vec4 v_class;
void main() {
  float f = floor(a_meta.y / 2.0 + 0.25);
  float slant = a_meta.y - 2.0 * f;
  if (slant > 0.5 || (u_flight >= 0.0 && abs(f - u_flight) > 0.5)) {
    v_class = vec4(0.0);
    gl_Position = vec4(2.0, 2.0, 2.0, 1.0);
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

// The class colours, the ramp's stops past none, with their alpha multiplied in as the map
// blends them.
const CLASS_COLORS = HEAT_RAMP.slice(1).flatMap(([, hex, a]) => {
  const n = parseInt(hex.slice(1), 16);
  return [((n >> 16) & 255) / 255, ((n >> 8) & 255) / 255, (n & 255) / 255].map((c) => c * a).concat(a);
});

// The largest of the source and the picture, per channel.
function maxBlend(gl: GL): number | null {
  if ("MAX" in gl && typeof gl.MAX === "number") return gl.MAX;
  return gl.getExtension("EXT_blend_minmax")?.MAX_EXT ?? null;
}

export interface HeatLook {
  levels: Levels;
  flight: number | null;
  visible: boolean;
}

export class HeatLayer implements CustomLayerInterface {
  readonly id = "heat";
  readonly type = "custom" as const;
  readonly renderingMode = "2d" as const;
  private map: MapLibreMap | null = null;
  private program: WebGLProgram | null = null;
  private buffer: WebGLBuffer | null = null;
  private vao: unknown = null;
  private arrays: VertexArrays | null = null;
  private loc: Record<string, WebGLUniformLocation | null> = {};
  private readings: Readings | null = null;
  private uploaded: Readings | null = null;
  private extent: Extent = { ox: 0, oy: 0, box: [0, 0, 0, 0] };
  private count = 0;
  private cuts: [number, number, number] = [0, 0, 0];
  private look: HeatLook = { levels: { elevated: 0, high: 0 }, flight: null, visible: false };
  private maxSize = 64;
  private max: number | null = null;
  private readonly picture = new MercatorPicture(SHOW);
  private lastZoom = NaN;
  // A zoom ends on a picture made for the view alone: one more frame at rest makes it anew.
  private readonly settle = () => this.map?.triggerRepaint();

  setData(r: Readings) {
    if (r === this.readings) return;
    this.readings = r;
    this.updateCuts();
    this.map?.triggerRepaint();
  }

  setLook(look: HeatLook) {
    this.look = look;
    this.updateCuts();
    this.map?.triggerRepaint();
  }

  private updateCuts() {
    const r = this.readings;
    this.cuts = r ? classCuts(r.v, r.nValid, this.look.levels) : [0, 0, 0];
  }

  onAdd(map: MapLibreMap, gl: GL) {
    this.map = map;
    map.on("moveend", this.settle);
    this.uploaded = null;
    const p = (this.program = compileProgram(gl, VERTEX, FRAGMENT, ["a_pos", "a_meta"]));
    for (const u of ["u_matrix", "u_flight", "u_cuts", "u_size"]) this.loc[u] = gl.getUniformLocation(p, u);
    this.picture.onAdd(gl);
    const range = gl.getParameter(gl.ALIASED_POINT_SIZE_RANGE) as Float32Array | null;
    this.maxSize = range && range[1]! > 0 ? range[1]! : 64;
    this.max = maxBlend(gl);
    this.buffer = gl.createBuffer();
    this.arrays = vertexArrays(gl);
    if (this.arrays) {
      this.vao = this.arrays.create();
      this.arrays.bind(this.vao);
      this.bindAttributes(gl);
      this.arrays.bind(null);
    }
  }

  onRemove(map: MapLibreMap, gl: GL) {
    map.off("moveend", this.settle);
    if (this.vao && this.arrays) this.arrays.remove(this.vao);
    if (this.buffer) gl.deleteBuffer(this.buffer);
    if (this.program) gl.deleteProgram(this.program);
    this.picture.onRemove(gl);
    this.vao = this.buffer = this.program = null;
    this.map = null;
  }

  private bindAttributes(gl: GL) {
    gl.bindBuffer(gl.ARRAY_BUFFER, this.buffer);
    gl.enableVertexAttribArray(0);
    gl.vertexAttribPointer(0, 2, gl.FLOAT, false, 16, 0);
    gl.enableVertexAttribArray(1);
    gl.vertexAttribPointer(1, 2, gl.FLOAT, false, 16, 8);
  }

  render(gl: GL, options: CustomRenderMethodInput) {
    const r = this.readings;
    if (!r || !this.program || !this.map || !this.look.visible) return;
    if (this.uploaded !== r) {
      const data = vertexData(r, true);
      gl.bindBuffer(gl.ARRAY_BUFFER, this.buffer);
      gl.bufferData(gl.ARRAY_BUFFER, data, gl.STATIC_DRAW);
      this.count = data.length / 4;
      this.uploaded = r;
      this.extent = { ox: r.ox, oy: r.oy, box: r.box };
      this.picture.drop();
    }
    if (this.count === 0) return;
    const zoom = this.map.getZoom();
    const moving = this.map.isMoving();
    const zooming = moving && zoom !== this.lastZoom;
    this.lastZoom = zoom;
    const dpr = this.map.getPixelRatio() || window.devicePixelRatio || 1;
    const size = Math.min(2 * heatRadius(zoom) * dpr, this.maxSize);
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
    this.picture.show(
      gl,
      this.map,
      this.extent,
      view,
      (g, m) => this.paint(g, m, size),
      (g, p) => {
        g.uniform1f(g.getUniformLocation(p, "u_opacity"), HEAT_OPACITY);
        g.uniform4fv(g.getUniformLocation(p, "u_color"), CLASS_COLORS);
      },
    );
  }

  // The readings' discs into the picture, each pixel keeping the largest of each channel.
  private paint(gl: GL, matrix: Float32Array, size: number) {
    const L = this.loc;
    const blend = gl.isEnabled(gl.BLEND);
    const equation = [gl.getParameter(gl.BLEND_EQUATION_RGB) as number, gl.getParameter(gl.BLEND_EQUATION_ALPHA) as number] as const;
    const factors = [gl.BLEND_SRC_RGB, gl.BLEND_DST_RGB, gl.BLEND_SRC_ALPHA, gl.BLEND_DST_ALPHA].map((p) => gl.getParameter(p) as number);
    gl.useProgram(this.program);
    gl.uniformMatrix4fv(L.u_matrix!, false, matrix);
    gl.uniform1f(L.u_flight!, this.look.flight ?? -1);
    gl.uniform3f(L.u_cuts!, this.cuts[0], this.cuts[1], this.cuts[2]);
    gl.uniform1f(L.u_size!, size);
    if (this.max !== null) {
      gl.enable(gl.BLEND);
      gl.blendEquation(this.max);
      gl.blendFunc(gl.ONE, gl.ONE);
    } else {
      // Without a max blend the readings, drawn by ascending value, cover the weaker ones.
      gl.disable(gl.BLEND);
    }
    if (this.arrays) this.arrays.bind(this.vao);
    else this.bindAttributes(gl);
    gl.drawArrays(gl.POINTS, 0, this.count);
    if (this.arrays) this.arrays.bind(null);
    if (blend) gl.enable(gl.BLEND);
    else gl.disable(gl.BLEND);
    gl.blendEquationSeparate(equation[0], equation[1]);
    gl.blendFuncSeparate(factors[0]!, factors[1]!, factors[2]!, factors[3]!);
  }
}
