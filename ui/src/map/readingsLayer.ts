// What the readings' own layers of the map share: one buffer upload per analysis of the
// readings in value order, level classes through three positions in that order, the flight and
// visibility through uniforms, so that none of them touches the buffer; and a picture of the
// drawing shown while the zoom holds.
import type { CustomLayerInterface, CustomRenderMethodInput, Map as MapLibreMap } from "maplibre-gl";
import type { Levels } from "../lib/types";
import { MercatorPicture, compileProgram, vertexArrays, type GL, type VertexArrays } from "./picture";
import { classCuts, type Readings } from "./readings";

// A colour "#RRGGBB" as the shaders take it, each channel from 0 to 1.
export function rgb(hex: string): [number, number, number] {
  const n = parseInt(hex.slice(1), 16);
  return [((n >> 16) & 255) / 255, ((n >> 8) & 255) / 255, (n & 255) / 255];
}

// Four floats a reading: mercator offset from the origin, place in the value order, and flight
// number twice plus the slant flag.
export function vertexData(r: Readings, valid: boolean): Float32Array {
  const from = valid ? 0 : r.nValid,
    to = valid ? r.nValid : r.n;
  const out = new Float32Array((to - from) * 4);
  for (let k = from, o = 0; k < to; k++, o += 4) {
    out[o] = r.x[k]!;
    out[o + 1] = r.y[k]!;
    out[o + 2] = k - from;
    out[o + 3] = r.f[k]! * 2 + r.sl[k]!;
  }
  return out;
}

export interface ReadingsLook {
  levels: Levels;
  flight: number | null;
  visible: boolean;
}

// The start of the layers' vertex shaders: the attributes of `vertexData`, the camera, the
// flight shown (below 0: all) and the places in the value order where the level classes begin.
export const READING_VERTEX_HEAD = `
attribute vec2 a_pos;
attribute vec2 a_meta;
uniform mat4 u_matrix;
uniform float u_flight;
uniform vec3 u_cuts;
const vec4 NOWHERE = vec4(2.0, 2.0, 2.0, 1.0);
float readingFlight() { return floor(a_meta.y / 2.0 + 0.25); }
float readingSlant() { return a_meta.y - 2.0 * readingFlight(); }
bool otherFlight() { return u_flight >= 0.0 && abs(readingFlight() - u_flight) > 0.5; }
`;

export interface ReadingsShaders {
  // Begins with READING_VERTEX_HEAD.
  vertex: string;
  fragment: string;
  // Its own uniforms, besides those of the head.
  uniforms: string[];
  // How the picture of the drawing is shown; as drawn when not given.
  picture?: string;
}

export abstract class ReadingsLayer implements CustomLayerInterface {
  readonly type = "custom" as const;
  readonly renderingMode = "2d" as const;
  protected map: MapLibreMap | null = null;
  protected program: WebGLProgram | null = null;
  protected loc: Record<string, WebGLUniformLocation | null> = {};
  protected readings: Readings | null = null;
  protected count = 0;
  protected cuts: [number, number, number] = [0, 0, 0];
  protected look: ReadingsLook = { levels: { elevated: 0, high: 0 }, flight: null, visible: true };
  // The largest point the renderer draws, in device pixels.
  protected maxSize = 64;
  protected lastZoom = NaN;
  protected readonly picture: MercatorPicture;
  private buffer: WebGLBuffer | null = null;
  private vao: unknown = null;
  private arrays: VertexArrays | null = null;
  private uploaded: Readings | null = null;
  // A zoom ends on a frame drawn anew, a pan on the picture a fraction of a pixel off: one
  // more frame at rest paints the picture anew where needed.
  private readonly settle = () => this.map?.triggerRepaint();

  // `valid`: the "ok" readings, else the others.
  constructor(
    readonly id: string,
    private readonly shaders: ReadingsShaders,
    protected readonly valid: boolean,
  ) {
    this.picture = new MercatorPicture(shaders.picture);
  }

  abstract render(gl: GL, options: CustomRenderMethodInput): void;

  setData(r: Readings) {
    if (r === this.readings) return;
    this.readings = r;
    this.updateCuts();
    this.map?.triggerRepaint();
  }

  setLook(look: ReadingsLook) {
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

  // Point sizes are in device pixels: the map's own ratio of them to CSS pixels.
  protected dpr(): number {
    return this.map?.getPixelRatio() || window.devicePixelRatio || 1;
  }

  onAdd(map: MapLibreMap, gl: GL) {
    this.map = map;
    map.on("moveend", this.settle);
    this.uploaded = null;
    const p = (this.program = compileProgram(gl, this.shaders.vertex, this.shaders.fragment, ["a_pos", "a_meta"]));
    for (const u of ["u_matrix", "u_flight", "u_cuts", ...this.shaders.uniforms]) this.loc[u] = gl.getUniformLocation(p, u);
    this.picture.onAdd(gl);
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
    this.map = null;
  }

  private bindAttributes(gl: GL) {
    gl.bindBuffer(gl.ARRAY_BUFFER, this.buffer);
    gl.enableVertexAttribArray(0);
    gl.vertexAttribPointer(0, 2, gl.FLOAT, false, 16, 0);
    gl.enableVertexAttribArray(1);
    gl.vertexAttribPointer(1, 2, gl.FLOAT, false, 16, 8);
  }

  // The readings of a new analysis into the buffer, once. False when there is nothing to draw.
  protected upload(gl: GL): boolean {
    const r = this.readings;
    if (!r || !this.program || !this.map) return false;
    if (this.uploaded !== r) {
      const data = vertexData(r, this.valid);
      gl.bindBuffer(gl.ARRAY_BUFFER, this.buffer);
      gl.bufferData(gl.ARRAY_BUFFER, data, gl.STATIC_DRAW);
      this.count = data.length / 4;
      this.uploaded = r;
      this.picture.drop();
    }
    return true;
  }

  // The program with the head's uniforms for the camera `matrix`.
  protected useProgram(gl: GL, matrix: Float32Array) {
    const L = this.loc;
    gl.useProgram(this.program);
    gl.uniformMatrix4fv(L.u_matrix!, false, matrix);
    gl.uniform1f(L.u_flight!, this.look.flight ?? -1);
    gl.uniform3f(L.u_cuts!, this.cuts[0], this.cuts[1], this.cuts[2]);
  }

  // One draw call of every reading as a point, with the program and its uniforms in place.
  protected drawPoints(gl: GL) {
    if (this.arrays) this.arrays.bind(this.vao);
    else this.bindAttributes(gl);
    gl.drawArrays(gl.POINTS, 0, this.count);
    if (this.arrays) this.arrays.bind(null);
  }
}
