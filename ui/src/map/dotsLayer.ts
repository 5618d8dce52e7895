// The readings' dots, drawn by the map as a layer of our own: one draw call of round points per
// frame while the zoom changes, else their picture.
import type { CustomRenderMethodInput } from "maplibre-gl";
import { LevelColors } from "../lib/format";
import { originMatrix, type GL } from "./picture";
import { dotRadius, dotStroke, type Readings } from "./readings";
import { READING_VERTEX_HEAD, ReadingsLayer, rgb } from "./readingsLayer";

const VERTEX = `${READING_VERTEX_HEAD}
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
  float slant = readingSlant();
  if (otherFlight()) {
    gl_Position = NOWHERE;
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

const LEVEL_RGB = [LevelColors.background, LevelColors.elevated, LevelColors.high, LevelColors.extreme].flatMap(rgb);
const INVALID = ((c) => [c[0] * 0.8, c[1] * 0.8, c[2] * 0.8, 0.8])(rgb(LevelColors.invalid));

export class DotsLayer extends ReadingsLayer {
  // The time of the first frame that drew readings of an analysis.
  drawnAt: number | null = null;

  constructor(id: "valid" | "invalid") {
    super(
      id,
      { vertex: VERTEX, fragment: FRAGMENT, uniforms: ["u_level", "u_plain", "u_valid", "u_radius", "u_stroke", "u_dpr", "u_max_size"] },
      id === "valid",
    );
  }

  override setData(r: Readings) {
    if (r !== this.readings) this.drawnAt = null;
    super.setData(r);
  }

  render(gl: GL, options: CustomRenderMethodInput) {
    if (!this.upload(gl) || !this.map) return;
    const r = this.readings!;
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
    this.useProgram(gl, matrix);
    gl.uniform3fv(L.u_level!, LEVEL_RGB);
    gl.uniform4fv(L.u_plain!, INVALID);
    gl.uniform1f(L.u_valid!, this.valid ? 1 : 0);
    gl.uniform1f(L.u_radius!, dotRadius(zoom, this.valid));
    gl.uniform2f(L.u_stroke!, dotStroke(zoom, true, false), dotStroke(zoom, true, true));
    gl.uniform1f(L.u_dpr!, this.dpr());
    gl.uniform1f(L.u_max_size!, this.maxSize);
    this.drawPoints(gl);
    if (this.drawnAt === null) this.drawnAt = performance.now();
  }
}
