// A picture of a layer's drawing in mercator, in whole device pixels of the view, shown while
// the zoom holds: drawing 200,000 readings costs a software renderer many milliseconds a frame,
// a textured square next to nothing. At rest it lies pixel on pixel over the view, as the
// drawing itself would. The readings' layers of our own share it.
import type { Map as MapLibreMap } from "maplibre-gl";
import { mercatorX, mercatorY } from "./readings";

export type GL = WebGLRenderingContext | WebGL2RenderingContext;

export function compileProgram(gl: GL, vertex: string, fragment: string, attributes: string[]): WebGLProgram {
  const shader = (type: number, src: string) => {
    const s = gl.createShader(type)!;
    gl.shaderSource(s, src);
    gl.compileShader(s);
    if (!gl.getShaderParameter(s, gl.COMPILE_STATUS)) console.error(gl.getShaderInfoLog(s));
    return s;
  };
  const p = gl.createProgram()!;
  gl.attachShader(p, shader(gl.VERTEX_SHADER, vertex));
  gl.attachShader(p, shader(gl.FRAGMENT_SHADER, fragment));
  attributes.forEach((a, i) => gl.bindAttribLocation(p, i, a));
  gl.linkProgram(p);
  if (!gl.getProgramParameter(p, gl.LINK_STATUS)) console.error(gl.getProgramInfoLog(p));
  return p;
}

export interface VertexArrays {
  create(): unknown;
  bind(v: unknown): void;
  remove(v: unknown): void;
}

export function vertexArrays(gl: GL): VertexArrays | null {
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

// The camera's matrix of the mercator unit square, moved to the origin (ox, oy) in double
// precision, so that single-precision offsets from it stay exact at the deepest zoom.
export function originMatrix(m: ArrayLike<number>, ox: number, oy: number): Float32Array {
  const t = new Float32Array(16);
  for (let c = 0; c < 12; c++) t[c] = m[c]!;
  for (let row = 0; row < 4; row++) t[12 + row] = m[row]! * ox + m[4 + row]! * oy + m[12 + row]!;
  return t;
}

const QUAD_VERTEX = `
attribute vec2 a_pos;
attribute vec2 a_uv;
uniform mat4 u_matrix;
varying vec2 v_uv;
void main() {
  v_uv = a_uv;
  gl_Position = u_matrix * vec4(a_pos, 0.0, 1.0);
}`;

// The picture as it was drawn; a layer may give its own way of showing it.
export const PLAIN_PICTURE = `
precision highp float;
uniform sampler2D u_image;
varying vec2 v_uv;
void main() {
  gl_FragColor = texture2D(u_image, v_uv);
}`;

// Where a drawing lies: the origin of its mercator offsets and its extent relative to it
// (least x and y, greatest x and y).
export interface Extent {
  ox: number;
  oy: number;
  box: [number, number, number, number];
}

export interface PictureView {
  zoom: number;
  // What the drawing depends on besides the place: a new key paints the picture anew.
  key: string;
  // Device pixels the drawing reaches beyond its extent.
  pad: number;
  // Half-widths of the view that the picture spans from the view's centre either way, where
  // the extent reaches so far: 1 the view alone.
  span: number;
  // The camera's matrix relative to the extent's origin.
  matrix: Float32Array;
  moving: boolean;
}

interface Picture {
  key: string;
  box: [number, number, number, number];
  width: number;
  height: number;
}

export class MercatorPicture {
  private program: WebGLProgram | null = null;
  private buffer: WebGLBuffer | null = null;
  private texture: WebGLTexture | null = null;
  private framebuffer: WebGLFramebuffer | null = null;
  private picture: Picture | null = null;
  private maxTexture = 4096;
  private arrays: VertexArrays | null = null;

  constructor(private readonly fragment: string = PLAIN_PICTURE) {}

  onAdd(gl: GL) {
    this.program = compileProgram(gl, QUAD_VERTEX, this.fragment, ["a_pos", "a_uv"]);
    this.buffer = gl.createBuffer();
    this.maxTexture = Math.min(8192, Number(gl.getParameter(gl.MAX_TEXTURE_SIZE)) || 2048);
    this.arrays = vertexArrays(gl);
    this.picture = null;
  }

  onRemove(gl: GL) {
    if (this.program) gl.deleteProgram(this.program);
    if (this.buffer) gl.deleteBuffer(this.buffer);
    if (this.texture) gl.deleteTexture(this.texture);
    if (this.framebuffer) gl.deleteFramebuffer(this.framebuffer);
    this.program = this.buffer = this.texture = this.framebuffer = null;
    this.picture = null;
  }

  // The drawing changed where the key cannot tell (new data).
  drop() {
    this.picture = null;
  }

  // Shows the picture for the view, painted anew through `paint` (with the matrix of mercator
  // relative to the origin onto the picture) when the key changed or the view left it; then
  // `uniforms` sets the showing program's own uniforms. False when no picture can be made.
  show(
    gl: GL,
    map: MapLibreMap,
    extent: Extent,
    view: PictureView,
    paint: (gl: GL, matrix: Float32Array) => void,
    uniforms?: (gl: GL, program: WebGLProgram) => void,
  ): boolean {
    if (!this.program) return false;
    const dpr = map.getPixelRatio() || window.devicePixelRatio || 1;
    const scale = 512 * 2 ** view.zoom * dpr; // device pixels to the mercator unit
    const canvas = map.getCanvas();
    const c = map.getCenter();
    const cx = mercatorX(c.lng) - extent.ox,
      cy = mercatorY(c.lat) - extent.oy;
    const hw = canvas.width / scale / 2,
      hh = canvas.height / scale / 2;
    const pad = view.pad / scale;
    const [bx0, by0, bx1, by1] = [extent.box[0] - pad, extent.box[1] - pad, extent.box[2] + pad, extent.box[3] + pad];
    const seen = [Math.max(bx0, cx - hw), Math.max(by0, cy - hh), Math.min(bx1, cx + hw), Math.min(by1, cy + hh)];
    const key = [view.key, view.zoom, dpr, canvas.width, canvas.height].join("|");
    let pic = this.picture;
    const inside = (p: Picture) => seen[0]! >= p.box[0] && seen[1]! >= p.box[1] && seen[2]! <= p.box[2] && seen[3]! <= p.box[3];
    const left = cx - hw,
      top = cy - hh;
    const off = (t: number) => Math.abs(t * scale - Math.round(t * scale)) > 0.01;
    const aligned = (p: Picture) => view.moving || !(off(p.box[0] - left) || off(p.box[1] - top));
    if (!pic || pic.key !== key || (seen[0]! < seen[2]! && seen[1]! < seen[3]! && !inside(pic)) || !aligned(pic)) {
      // Whole device pixels from the view's top left corner, so that texels meet pixels.
      const r = view.span;
      const x0 = left + Math.floor((Math.max(bx0, cx - r * hw) - left) * scale) / scale;
      const y0 = top + Math.floor((Math.max(by0, cy - r * hh) - top) * scale) / scale;
      const width = Math.ceil((Math.min(bx1, cx + r * hw) - x0) * scale);
      const height = Math.ceil((Math.min(by1, cy + r * hh) - y0) * scale);
      if (width <= 0 || height <= 0 || width > this.maxTexture || height > this.maxTexture) return false;
      pic = { key, box: [x0, y0, x0 + width / scale, y0 + height / scale], width, height };
      if (!this.paint(gl, pic, paint)) return false;
      this.picture = pic;
    }
    const [x0, y0, x1, y1] = pic.box;
    gl.bindBuffer(gl.ARRAY_BUFFER, this.buffer);
    gl.bufferData(gl.ARRAY_BUFFER, new Float32Array([x0, y0, 0, 1, x1, y0, 1, 1, x0, y1, 0, 0, x1, y1, 1, 0]), gl.STREAM_DRAW);
    gl.useProgram(this.program);
    gl.uniformMatrix4fv(gl.getUniformLocation(this.program, "u_matrix"), false, view.matrix);
    gl.uniform1i(gl.getUniformLocation(this.program, "u_image"), 0);
    uniforms?.(gl, this.program);
    gl.activeTexture(gl.TEXTURE0);
    gl.bindTexture(gl.TEXTURE_2D, this.texture);
    this.arrays?.bind(null);
    gl.enableVertexAttribArray(0);
    gl.vertexAttribPointer(0, 2, gl.FLOAT, false, 16, 0);
    gl.enableVertexAttribArray(1);
    gl.vertexAttribPointer(1, 2, gl.FLOAT, false, 16, 8);
    gl.drawArrays(gl.TRIANGLE_STRIP, 0, 4);
    gl.disableVertexAttribArray(1);
    gl.disableVertexAttribArray(0);
    return true;
  }

  private paint(gl: GL, pic: Picture, paint: (gl: GL, matrix: Float32Array) => void): boolean {
    if (!this.texture) this.texture = gl.createTexture();
    if (!this.framebuffer) this.framebuffer = gl.createFramebuffer();
    gl.bindTexture(gl.TEXTURE_2D, this.texture);
    gl.texImage2D(gl.TEXTURE_2D, 0, gl.RGBA, pic.width, pic.height, 0, gl.RGBA, gl.UNSIGNED_BYTE, null);
    for (const [k, v] of [
      [gl.TEXTURE_MIN_FILTER, gl.NEAREST],
      [gl.TEXTURE_MAG_FILTER, gl.NEAREST],
      [gl.TEXTURE_WRAP_S, gl.CLAMP_TO_EDGE],
      [gl.TEXTURE_WRAP_T, gl.CLAMP_TO_EDGE],
    ] as const)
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
      const sx = 2 / (x1 - x0),
        sy = -2 / (y1 - y0);
      paint(gl, new Float32Array([sx, 0, 0, 0, 0, sy, 0, 0, 0, 0, 1, 0, -1 - x0 * sx, 1 - y0 * sy, 0, 1]));
    }
    gl.bindFramebuffer(gl.FRAMEBUFFER, before);
    gl.viewport(view[0]!, view[1]!, view[2]!, view[3]!);
    return complete;
  }
}
