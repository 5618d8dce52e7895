// The readings' dots, drawn by the map as a layer of our own: one buffer upload per analysis,
// one draw call of round points per frame. Colours follow the levels through three positions
// in the value-sorted buffer, the flight and visibility through uniforms, so none of them
// touches the buffer.
import type { CustomLayerInterface, CustomRenderMethodInput, Map as MapLibreMap } from "maplibre-gl";
import { LevelColors } from "../lib/format";
import type { Levels } from "../lib/types";
import { classCuts, dotRadius, dotStroke, mercatorX, mercatorY, type Readings } from "./readings";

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

// A picture of the dots in mercator, in whole device pixels of the view, shown while the zoom
// holds: drawing 200,000 dots costs a software renderer many milliseconds a frame, a textured
// square next to nothing. At rest it lies pixel on pixel over the view, as the dots would.
const QUAD_VERTEX = `
attribute vec2 a_pos;
attribute vec2 a_uv;
uniform mat4 u_matrix;
varying vec2 v_uv;
void main() {
  v_uv = a_uv;
  gl_Position = u_matrix * vec4(a_pos, 0.0, 1.0);
}`;

const QUAD_FRAGMENT = `
precision highp float;
uniform sampler2D u_image;
varying vec2 v_uv;
void main() {
  gl_FragColor = texture2D(u_image, v_uv);
}`;

interface Picture {
  key: string;
  // Its place relative to the origin: least x and y, greatest x and y.
  box: [number, number, number, number];
  width: number;
  height: number;
}

function rgb(hex: string): [number, number, number] {
  const n = parseInt(hex.slice(1), 16);
  return [((n >> 16) & 255) / 255, ((n >> 8) & 255) / 255, (n & 255) / 255];
}

const LEVEL_RGB = [LevelColors.background, LevelColors.elevated, LevelColors.high, LevelColors.extreme].flatMap(rgb);
const INVALID = ((c) => [c[0] * 0.8, c[1] * 0.8, c[2] * 0.8, 0.8])(rgb(LevelColors.invalid));

type GL = WebGLRenderingContext | WebGL2RenderingContext;

interface VertexArrays {
  create(): unknown;
  bind(v: unknown): void;
  remove(v: unknown): void;
}

function vertexArrays(gl: GL): VertexArrays | null {
  if ("createVertexArray" in gl)
    return {
      create: () => gl.createVertexArray(),
      bind: (v) => gl.bindVertexArray(v as WebGLVertexArrayObject | null),
      remove: (v) => gl.deleteVertexArray(v as WebGLVertexArrayObject),
    };
  const ext = gl.getExtension("OES_vertex_array_object");
  if (!ext) return null;
  return {
    create: () => ext.createVertexArrayOES(),
    bind: (v) => ext.bindVertexArrayOES(v as WebGLVertexArrayObjectOES | null),
    remove: (v) => ext.deleteVertexArrayOES(v as WebGLVertexArrayObjectOES),
  };
}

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
  private maxTexture = 4096;
  private quad: WebGLProgram | null = null;
  private quadBuffer: WebGLBuffer | null = null;
  private texture: WebGLTexture | null = null;
  private framebuffer: WebGLFramebuffer | null = null;
  private picture: Picture | null = null;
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
    const shader = (type: number, src: string) => {
      const s = gl.createShader(type)!;
      gl.shaderSource(s, src);
      gl.compileShader(s);
      if (!gl.getShaderParameter(s, gl.COMPILE_STATUS)) console.error(gl.getShaderInfoLog(s));
      return s;
    };
    const program = (vertex: string, fragment: string, attributes: string[]) => {
      const p = gl.createProgram()!;
      gl.attachShader(p, shader(gl.VERTEX_SHADER, vertex));
      gl.attachShader(p, shader(gl.FRAGMENT_SHADER, fragment));
      attributes.forEach((a, i) => gl.bindAttribLocation(p, i, a));
      gl.linkProgram(p);
      if (!gl.getProgramParameter(p, gl.LINK_STATUS)) console.error(gl.getProgramInfoLog(p));
      return p;
    };
    const p = (this.program = program(VERTEX, FRAGMENT, ["a_pos", "a_meta"]));
    this.quad = program(QUAD_VERTEX, QUAD_FRAGMENT, ["a_pos", "a_uv"]);
    this.quadBuffer = gl.createBuffer();
    this.maxTexture = Math.min(8192, Number(gl.getParameter(gl.MAX_TEXTURE_SIZE)) || 2048);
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
    if (this.quad) gl.deleteProgram(this.quad);
    if (this.quadBuffer) gl.deleteBuffer(this.quadBuffer);
    if (this.texture) gl.deleteTexture(this.texture);
    if (this.framebuffer) gl.deleteFramebuffer(this.framebuffer);
    this.vao = this.buffer = this.program = this.quad = this.quadBuffer = this.texture = this.framebuffer = null;
    this.picture = null;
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
      this.picture = null;
    }
    const zoom = this.map.getZoom();
    // The picture holds for a flat, north-up map whose zoom stands: the same as at the last
    // frame, or the map at rest (its first frame, say).
    const still = zoom === this.lastZoom || !this.map.isMoving();
    const steady = still && this.map.getPitch() === 0 && this.map.getBearing() === 0;
    this.lastZoom = zoom;
    if (!this.look.visible || this.count === 0) return;
    // The camera's matrix of the mercator unit square, moved to the origin in double precision.
    const m = options.defaultProjectionData.mainMatrix as ArrayLike<number>;
    const t = new Float32Array(16);
    for (let c = 0; c < 12; c++) t[c] = m[c]!;
    for (let row = 0; row < 4; row++) t[12 + row] = m[row]! * r.ox + m[4 + row]! * r.oy + m[12 + row]!;
    // While the zoom changes the dots are drawn themselves, else their picture.
    if (!steady || !this.showPicture(gl, r, zoom, t, this.map.isMoving())) this.drawDots(gl, t, zoom);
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

  // The picture covers the readings' extent within a view's width and height around the
  // view, in whole device pixels; it is drawn again when the view leaves it.
  private showPicture(gl: GL, r: Readings, zoom: number, matrix: Float32Array, moving: boolean): boolean {
    if (!this.quad || !this.map) return false;
    const dpr = this.dpr();
    const scale = 512 * 2 ** zoom * dpr; // device pixels to the mercator unit
    const canvas = this.map.getCanvas();
    const c = this.map.getCenter();
    const cx = mercatorX(c.lng) - r.ox, cy = mercatorY(c.lat) - r.oy;
    const hw = (canvas.width / scale) / 2, hh = (canvas.height / scale) / 2;
    const pad = 16 / scale;
    const [bx0, by0, bx1, by1] = [r.box[0] - pad, r.box[1] - pad, r.box[2] + pad, r.box[3] + pad];
    const seen = [Math.max(bx0, cx - hw), Math.max(by0, cy - hh), Math.min(bx1, cx + hw), Math.min(by1, cy + hh)];
    const key = [zoom, dpr, this.look.flight, this.cuts.join(), canvas.width, canvas.height].join("|");
    let pic = this.picture;
    const inside = (p: Picture) => seen[0]! >= p.box[0] && seen[1]! >= p.box[1] && seen[2]! <= p.box[2] && seen[3]! <= p.box[3];
    const left = cx - hw, top = cy - hh;
    const off = (t: number) => Math.abs(t * scale - Math.round(t * scale)) > 0.01;
    const aligned = (p: Picture) => moving || !(off(p.box[0] - left) || off(p.box[1] - top));
    if (!pic || pic.key !== key || (seen[0]! < seen[2]! && seen[1]! < seen[3]! && !inside(pic)) || !aligned(pic)) {
      // Whole device pixels from the view's top left corner, so that texels meet pixels.
      const x0 = left + Math.floor((Math.max(bx0, cx - 2 * hw) - left) * scale) / scale;
      const y0 = top + Math.floor((Math.max(by0, cy - 2 * hh) - top) * scale) / scale;
      const width = Math.ceil((Math.min(bx1, cx + 2 * hw) - x0) * scale);
      const height = Math.ceil((Math.min(by1, cy + 2 * hh) - y0) * scale);
      if (width <= 0 || height <= 0 || width > this.maxTexture || height > this.maxTexture) return false;
      pic = { key, box: [x0, y0, x0 + width / scale, y0 + height / scale], width, height };
      if (!this.paintPicture(gl, pic, zoom)) return false;
      this.picture = pic;
    }
    const [x0, y0, x1, y1] = pic.box;
    gl.bindBuffer(gl.ARRAY_BUFFER, this.quadBuffer);
    gl.bufferData(gl.ARRAY_BUFFER, new Float32Array([x0, y0, 0, 1, x1, y0, 1, 1, x0, y1, 0, 0, x1, y1, 1, 0]), gl.STREAM_DRAW);
    gl.useProgram(this.quad);
    gl.uniformMatrix4fv(gl.getUniformLocation(this.quad, "u_matrix"), false, matrix);
    gl.uniform1i(gl.getUniformLocation(this.quad, "u_image"), 0);
    gl.activeTexture(gl.TEXTURE0);
    gl.bindTexture(gl.TEXTURE_2D, this.texture);
    if (this.arrays) this.arrays.bind(null);
    gl.enableVertexAttribArray(0);
    gl.vertexAttribPointer(0, 2, gl.FLOAT, false, 16, 0);
    gl.enableVertexAttribArray(1);
    gl.vertexAttribPointer(1, 2, gl.FLOAT, false, 16, 8);
    gl.drawArrays(gl.TRIANGLE_STRIP, 0, 4);
    gl.disableVertexAttribArray(1);
    gl.disableVertexAttribArray(0);
    return true;
  }

  private paintPicture(gl: GL, pic: Picture, zoom: number): boolean {
    if (!this.texture) this.texture = gl.createTexture();
    if (!this.framebuffer) this.framebuffer = gl.createFramebuffer();
    gl.bindTexture(gl.TEXTURE_2D, this.texture);
    gl.texImage2D(gl.TEXTURE_2D, 0, gl.RGBA, pic.width, pic.height, 0, gl.RGBA, gl.UNSIGNED_BYTE, null);
    for (const [k, v] of [[gl.TEXTURE_MIN_FILTER, gl.NEAREST], [gl.TEXTURE_MAG_FILTER, gl.NEAREST], [gl.TEXTURE_WRAP_S, gl.CLAMP_TO_EDGE], [gl.TEXTURE_WRAP_T, gl.CLAMP_TO_EDGE]] as const)
      gl.texParameteri(gl.TEXTURE_2D, k, v);
    const before = gl.getParameter(gl.FRAMEBUFFER_BINDING) as WebGLFramebuffer | null;
    const view = gl.getParameter(gl.VIEWPORT) as Int32Array;
    gl.bindFramebuffer(gl.FRAMEBUFFER, this.framebuffer);
    gl.framebufferTexture2D(gl.FRAMEBUFFER, gl.COLOR_ATTACHMENT0, gl.TEXTURE_2D, this.texture, 0);
    const complete = gl.checkFramebufferStatus(gl.FRAMEBUFFER) === gl.FRAMEBUFFER_COMPLETE;
    if (complete) {
      gl.viewport(0, 0, pic.width, pic.height);
      gl.clearColor(0, 0, 0, 0);
      gl.clear(gl.COLOR_BUFFER_BIT);
      // Mercator relative to the origin onto the picture: x to the right, y downwards.
      const [x0, y0, x1, y1] = pic.box;
      const sx = 2 / (x1 - x0), sy = -2 / (y1 - y0);
      const ortho = new Float32Array([sx, 0, 0, 0, 0, sy, 0, 0, 0, 0, 1, 0, -1 - x0 * sx, 1 - y0 * sy, 0, 1]);
      this.drawDots(gl, ortho, zoom);
    }
    gl.bindFramebuffer(gl.FRAMEBUFFER, before);
    gl.viewport(view[0]!, view[1]!, view[2]!, view[3]!);
    return complete;
  }
}
