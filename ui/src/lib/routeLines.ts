// The site's routes as the map draws them, read straight from the analysis answer's text: each
// line's pairs go into a typed buffer as they stream by and only the line as it can be seen
// (thinLine) is kept, so that a route of millions of vertices is never held as millions of
// little arrays, nor whole.
import type { AnswerReader } from "../bridge/shell";
import { skimReader } from "./skim";
import type { Track } from "./types";

const METRES_PER_DEGREE = 111195;

// The line as it can be seen: a vertex is left out while every vertex left out since the last
// kept one lies within `tolerance` metres of the straight line from that one to the next.
// Runs are cut at 64 vertices so that a long straight flight costs linear time.
export function thinLine(line: number[][], tolerance = 0.05): number[][] {
  if (line.length <= 2) return line;
  const xy = new Float64Array(2 * line.length);
  line.forEach(([lon = 0, lat = 0], i) => {
    xy[2 * i] = lon;
    xy[2 * i + 1] = lat;
  });
  return thinPairs(xy, line.length, tolerance);
}

// `thinLine` of the first `n` pairs of longitude and latitude in `xy`, one after the other.
export function thinPairs(xy: Float64Array, n: number, tolerance = 0.05): [number, number][] {
  const pair = (i: number): [number, number] => [xy[2 * i]!, xy[2 * i + 1]!];
  if (n <= 2) return Array.from({ length: n }, (_, i) => pair(i));
  const k = Math.cos((xy[1]! * Math.PI) / 180) * METRES_PER_DEGREE;
  const tol2 = tolerance * tolerance;
  const out = [pair(0)];
  let anchor = 0;
  // Squared distances: no root per vertex, and a place that is no number never fits.
  const fits = (to: number) => {
    const ax = xy[2 * anchor]! * k,
      ay = xy[2 * anchor + 1]! * METRES_PER_DEGREE;
    const dx = xy[2 * to]! * k - ax,
      dy = xy[2 * to + 1]! * METRES_PER_DEGREE - ay,
      len2 = dx * dx + dy * dy;
    for (let j = anchor + 1; j < to; j++) {
      const px = xy[2 * j]! * k - ax,
        py = xy[2 * j + 1]! * METRES_PER_DEGREE - ay;
      const t = len2 > 0 ? Math.max(0, Math.min(1, (px * dx + py * dy) / len2)) : 0;
      const ex = px - t * dx,
        ey = py - t * dy;
      if (!(ex * ex + ey * ey <= tol2)) return false;
    }
    return true;
  };
  for (let i = 1; i < n - 1; i++) {
    if (i - anchor < 64 && fits(i + 1)) continue;
    out.push(pair(i));
    anchor = i;
  }
  out.push(pair(n - 1));
  return out;
}

const POWERS = Array.from({ length: 23 }, (_, i) => 10 ** i);

// The pairs of a JSON array of lines of [lon, lat] (`nesting` 3), each line thinned, or of an
// array of [lon, lat] points (`nesting` 2), kept whole. Anything but numbers and brackets
// between them (blanks, commas) is passed over; a pair of fewer than two numbers is dropped.
export function pairsReader(nesting: 3): AnswerReader<[number, number][][]>;
export function pairsReader(nesting: 2): AnswerReader<[number, number][]>;
export function pairsReader(nesting: 2 | 3): AnswerReader<[number, number][][] | [number, number][]> {
  const lines: [number, number][][] = [];
  let xy = new Float64Array(2048);
  let n = 0; // pairs in `xy`
  let depth = 0;
  let count = 0; // numbers of the pair so far
  // The number being read: its digits while they fit a double exactly, else its text.
  let inNumber = false;
  let mantissa = 0;
  let digits = 0;
  let fraction = 0;
  let point = false;
  let negative = false;
  let exact = true;
  let from = 0;
  let head = "";

  const put = (v: number) => {
    if (count === 0) xy[2 * n] = v;
    else if (count === 1) xy[2 * n + 1] = v;
    count++;
  };
  const numberEnd = (text: string, at: number) => {
    inNumber = false;
    // Fifteen digits and a power of ten are both exact doubles, so their quotient is the
    // nearest double to the decimal, as JSON.parse reads it.
    if (exact && digits > 0) put(negative ? -(mantissa / POWERS[fraction]!) : mantissa / POWERS[fraction]!);
    else put(Number(head + text.slice(from, at)));
    head = "";
  };

  return {
    piece(text: string) {
      for (let i = 0; i < text.length; i++) {
        const c = text.charCodeAt(i);
        if (c >= 48 && c <= 57) {
          if (!inNumber) {
            inNumber = true;
            mantissa = digits = fraction = 0;
            point = negative = false;
            exact = true;
            from = i;
          }
          if (digits < 15) {
            mantissa = mantissa * 10 + (c - 48);
            digits++;
            if (point) fraction++;
          } else {
            exact = false;
          }
          continue;
        }
        if (c === 45 || c === 46 || c === 43 || c === 101 || c === 69) {
          // - . + e E
          if (!inNumber) {
            inNumber = true;
            mantissa = digits = fraction = 0;
            point = false;
            negative = c === 45;
            exact = c === 45;
            from = i;
          } else if (c === 46 && !point) {
            point = true;
          } else {
            exact = false;
          }
          continue;
        }
        if (inNumber) numberEnd(text, i);
        if (c === 91) {
          depth++;
          if (depth === nesting) count = 0;
        } else if (c === 93) {
          if (depth === nesting) {
            if (count >= 2) {
              n++;
              if (2 * n + 2 > xy.length) {
                const grown = new Float64Array(xy.length * 2);
                grown.set(xy);
                xy = grown;
              }
            }
          } else if (depth === nesting - 1 && nesting === 3) {
            lines.push(thinPairs(xy, n));
            n = 0;
          }
          depth--;
        }
      }
      if (inNumber) {
        head += text.slice(from);
        from = 0;
      }
    },
    end() {
      if (nesting === 3) return lines;
      return Array.from({ length: n }, (_, i): [number, number] => [xy[2 * i]!, xy[2 * i + 1]!]);
    },
  };
}

// A `tracks_list` text (a JSON array of tracks) read into tracks whose lines are thinned.
export function tracksReader(): AnswerReader<Track[]> {
  const r = skimReader<Track[]>({ lines: () => pairsReader(3), points: () => pairsReader(2) }, 2);
  return {
    piece: (text) => r.piece(text),
    end: () => {
      const { value, taken } = r.end();
      for (const t of value) {
        t.lines = (taken.lines?.[t.lines as unknown as number] ?? []) as Track["lines"];
        t.points = (taken.points?.[t.points as unknown as number] ?? []) as Track["points"];
      }
      return value;
    },
  };
}

// The answer of `survey_analyze` with its routes read by `tracksReader`; everything else as
// JSON.parse reads it.
export function analysisReader<T extends object>(): AnswerReader<T> {
  const r = skimReader<T>({ tracks: tracksReader }, 1);
  return {
    piece: (text) => r.piece(text),
    end: () => {
      const { value, taken } = r.end();
      const a = value as { tracks?: unknown };
      if (typeof a.tracks === "number") a.tracks = taken.tracks![a.tracks];
      return value;
    },
  };
}
