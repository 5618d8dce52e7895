// The readings' dots, drawn by the map as a layer of our own: one buffer upload per analysis,
// one draw call of round points per frame. Colours follow the levels through three positions
// in the value-sorted buffer, the flight and visibility through uniforms, so none of them
// touches the buffer.
import type { CustomLayerInterface, CustomRenderMethodInput, Map as MapLibreMap } from "maplibre-gl";
import { LevelColors } from "../lib/format";
import type { Levels } from "../lib/types";
import { MercatorPicture, compileProgram, originMatrix, vertexArrays, type GL, type VertexArrays } from "./picture";
import { classCuts, dotRadius, dotStroke, type Readings } from "./readings";

const VERTEX = `
attribute vec2 a_pos;
attribute vec2 a_meta;
uniform mat4 u_matrix;
uniform float u_flight;
uniform vec3 u_cuts;
uniform vec3 u_level[4];
uniform vec4 u_plain;
uniform float u_valid;
uniform float u_radius;
uniform vec2 u_stroke;
uniform float u_dpr;
uniform float u_max_size;
varying vec4 v_fill;
varying vec4 v_ring;
varying float v_inner;
varying float v_blur;
void main() {
  float f = floor(a_meta.y / 2.0 + 0.25);
  float slant = a_meta.y - 2.0 * f;
  if (u_flight >= 0.0 && abs(f - u_flight) > 0.5) {
    gl_Position = vec4(2.0, 2.0, 2.0, 1.0);
    gl_PointSize = 0.0;
  } else {
    float k = a_meta.x;
    vec3 level = k >= u_cuts.z ? u_level[3] : k >= u_cuts.y ? u_level[2] : k >= u_cuts.x ? u_level[1] : u_level[0];
    vec4 c = vec4(level, 1.0);
    vec4 white = vec4(1.0);
    float stroke = u_valid > 0.5 ? (slant > 0.5 ? u_stroke.y : u_stroke.x) : 0.0;
    float outer = u_radius + stroke;
    v_fill = u_valid > 0.5 ? (slant > 0.5 ? white : c) : u_plain;
    v_ring = stroke < 0.01 ? v_fill : (slant > 0.5 ? c : white);
    v_inner = u_radius / outer;
    float size = min(2.0 * outer * u_dpr, u_max_size);
    v_blur = 2.0 / max(size, 1.0);
    gl_PointSize = size;
    gl_Position = u_matrix * vec4(a_pos, 0.0, 1.0);
  }
}`;

const FRAGMENT = `
precision mediump float;
varying vec4 v_fill;
varying vec4 v_ring;
varying float v_inner;
varying float v_blur;
void main() {
  float d = length(gl_PointCoord * 2.0 - 1.0);
  float edge = 1.0 - smoothstep(-v_blur, 0.0, d - 1.0);
  if (edge <= 0.0) discard;
  float ring = smoothstep(-v_blur, 0.0, d - v_inner);
  gl_FragColor = edge * mix(v_fill, v_ring, ring);
}`;

function rgb(hex: string): [number, number, number] {
  const n = parseInt(hex.slice(1), 16);
  return [((n >> 16) & 255) / 255, ((n >> 8) & 255) / 255, (n & 255) / 255];
}

const LEVEL_RGB = [LevelColors.background, LevelColors.elevated, LevelColors.high, LevelColors.extreme].flatMap(rgb);
const INVALID = ((c) => [c[0] * 0.8, c[1] * 0.8, c[2] * 0.8, 0.8])(rgb(LevelColors.invalid));

// Four floats a reading: mercator offset from the origin, place in the value order, and flight
// number twice plus the slant flag.
export function vertexData(r: Readings, valid: boolean): Float32Array {
  const from = valid ? 0 : r.nValid, to = valid ? r.nValid : r.n;
  const out = new Float32Array((to - from) * 4);
  for (let k = from, o = 0; k < to; k++, o += 4) {
    out[o] = r.x[k]!;
    out[o + 1] = r.y[k]!;
    out[o + 2] = k - from;
    out[o + 3] = r.f[k]! * 2 + r.sl[k]!;
  }
  return out;
}

export interface DotsLook {
  levels: Levels;
  flight: number | null;
  visible: boolean;
}

export class DotsLayer implements CustomLayerInterface {
  readonly type = "custom" as const;
  readonly renderingMode = "2d" as const;
  // The time of the first frame that drew readings of an analysis.
  drawnAt: number | null = null;
  private map: MapLibreMap | null = null;
  private gl: GL | null = null;
  private program: WebGLProgram | null = null;
  private buffer: WebGLBuffer | null = null;
  private vao: unknown = null;
  private arrays: VertexArrays | null = null;
  private loc: Record<string, WebGLUniformLocation | null> = {};
  private readings: Readings | null = null;
  private uploaded: Readings | null = null;
  private count = 0;
  private cuts: [number, number, number] = [0, 0, 0];
  private look: DotsLook = { levels: { elevated: 0, high: 0 }, flight: null, visible: true };
  private maxSize = 64;
  private readonly picture = new MercatorPicture();
  private lastZoom = NaN;
  // A zoom ends on a frame drawn dot by dot, a pan on the picture a fraction of a pixel off:
  // one more frame at rest paints the picture anew where needed.
  private readonly settle = () => this.map?.triggerRepaint();

  constructor(readonly id: "valid" | "invalid") {}

  // Point sizes are in device pixels: the map's own ratio of them to CSS pixels.
  private dpr(): number {
    return this.map?.getPixelRatio() || window.devicePixelRatio || 1;
  }

  get valid(): boolean {
    return this.id === "valid";
  }

  setData(r: Readings) {
    if (r === this.readings) return;
    this.readings = r;
    this.drawnAt = null;
    this.updateCuts();
    this.map?.triggerRepaint();
  }

  setLook(look: DotsLook) {
    this.look = look;
    this.updateCuts();
    this.map?.triggerRepaint();
  }

  get visible(): boolean {
    return this.look.visible;
  }

  private updateCuts() {
    const r = this.readings;
    this.cuts = r && this.valid ? classCuts(r.v, r.nValid, this.look.levels) : [0, 0, 0];
  }

  onAdd(map: MapLibreMap, gl: GL) {
    this.map = map;
    map.on("moveend", this.settle);
    this.gl = gl;
    this.uploaded = null;
    const p = (this.program = compileProgram(gl, VERTEX, FRAGMENT, ["a_pos", "a_meta"]));
    this.picture.onAdd(gl);
    for (const u of ["u_matrix", "u_flight", "u_cuts", "u_level", "u_plain", "u_valid", "u_radius", "u_stroke", "u_dpr", "u_max_size"])
      this.loc[u] = gl.getUniformLocation(p, u);
    const range = gl.getParameter(gl.ALIASED_POINT_SIZE_RANGE) as Float32Array | null;
    this.maxSize = range && range[1]! > 0 ? range[1]! : 64;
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
    this.map = this.gl = null;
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
    if (!r || !this.program || !this.map) return;
    if (this.uploaded !== r) {
      const data = vertexData(r, this.valid);
      gl.bindBuffer(gl.ARRAY_BUFFER, this.buffer);
      gl.bufferData(gl.ARRAY_BUFFER, data, gl.STATIC_DRAW);
      this.count = data.length / 4;
      this.uploaded = r;
      this.picture.drop();
    }
    const zoom = this.map.getZoom();
    // The picture holds for a flat, north-up map whose zoom stands: the same as at the last
    // frame, or the map at rest (its first frame, say).
    const still = zoom === this.lastZoom || !this.map.isMoving();
    const steady = still && this.map.getPitch() === 0 && this.map.getBearing() === 0;
    this.lastZoom = zoom;
    if (!this.look.visible || this.count === 0) return;
    const t = originMatrix(options.defaultProjectionData.mainMatrix as ArrayLike<number>, r.ox, r.oy);
    // While the zoom changes the dots are drawn themselves, else their picture.
    const view = { zoom, key: [this.look.flight, this.cuts.join()].join("|"), pad: 16, span: 2, matrix: t, moving: this.map.isMoving() };
    if (!steady || !this.picture.show(gl, this.map, r, view, (g, m) => this.drawDots(g, m, zoom))) this.drawDots(gl, t, zoom);
  }

  private drawDots(gl: GL, matrix: Float32Array, zoom: number) {
    const L = this.loc;
    gl.useProgram(this.program);
    gl.uniformMatrix4fv(L.u_matrix!, false, matrix);
    gl.uniform1f(L.u_flight!, this.look.flight ?? -1);
    gl.uniform3f(L.u_cuts!, this.cuts[0], this.cuts[1], this.cuts[2]);
    gl.uniform3fv(L.u_level!, LEVEL_RGB);
    gl.uniform4fv(L.u_plain!, INVALID);
    gl.uniform1f(L.u_valid!, this.valid ? 1 : 0);
    gl.uniform1f(L.u_radius!, dotRadius(zoom, this.valid));
    gl.uniform2f(L.u_stroke!, dotStroke(zoom, true, false), dotStroke(zoom, true, true));
    gl.uniform1f(L.u_dpr!, this.dpr());
    gl.uniform1f(L.u_max_size!, this.maxSize);
    if (this.arrays) this.arrays.bind(this.vao);
    else this.bindAttributes(gl);
    gl.drawArrays(gl.POINTS, 0, this.count);
    if (this.arrays) this.arrays.bind(null);
    if (this.drawnAt === null) this.drawnAt = performance.now();
  }
}
