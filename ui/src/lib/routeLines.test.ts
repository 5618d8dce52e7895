import { describe, expect, it } from "vitest";

import type { AnswerReader } from "../bridge/shell";
import { analysisReader, pairsReader, thinLine, tracksReader } from "./routeLines";

function read<T>(reader: AnswerReader<T>, pieces: string[]): T {
  for (const p of pieces) reader.piece(p);
  return reader.end();
}

// The text in pieces of `size` characters.
const cut = (text: string, size: number) =>
  Array.from({ length: Math.ceil(text.length / size) }, (_, i) => text.slice(i * size, (i + 1) * size));

// Numbers as the core writes them (shortest round trip) and as other writers might.
const numbers = [
  "37.59959431",
  "-55.1",
  "0",
  "-0",
  "180",
  "0.000012345",
  "55.749704821234567",
  "37.123456789012345678",
  "1e-7",
  "-2.5E+3",
  "123456789012345",
  "1234567890123456",
  "0.1",
  "9.999999999999999",
  "5e-324",
];

describe("pairsReader", () => {
  it("reads every number as JSON.parse does, wherever the text is cut", () => {
    const points = numbers.map((x, i) => [x, numbers[(i + 3) % numbers.length]!]);
    const text = "[" + points.map(([a, b]) => `[${a},${b}]`).join(",") + "]";
    const want = JSON.parse(text) as number[][];
    for (let size = 1; size <= text.length; size += 1) {
      const got = read(pairsReader(2), cut(text, size));
      expect(got.map(([a, b]) => [Object.is(a, -0) ? "-0" : a, b])).toEqual(want.map(([a, b]) => [Object.is(a, -0) ? "-0" : a, b]));
    }
  });

  it("thins each line as the map would", () => {
    const wobble = Array.from({ length: 300 }, (_, i) => [37.6 + i * 1e-5, 55.75 + ((i % 3) - 1) * (i % 7 === 0 ? 2e-5 : 1e-8)]);
    const straight = [
      [0, 0],
      [0.5, 0],
      [1, 0],
    ];
    const lines = [
      wobble,
      straight,
      [
        [1, 2],
        [3, 4],
      ],
    ];
    const text = JSON.stringify(lines);
    for (const size of [1, 7, 100, text.length]) expect(read(pairsReader(3), cut(text, size))).toEqual(lines.map((l) => thinLine(l)));
  });

  it("drops a pair of fewer than two numbers and keeps the first two of more", () => {
    expect(read(pairsReader(2), ["[[1],[2,3,4],[ 5 , 6 ]]"])).toEqual([
      [2, 3],
      [5, 6],
    ]);
  });
});

const track = (id: string, lines: number[][][], points: number[][]) => ({ id, name: `Трасса ${id}`, source: `${id}.kmz`, lines, points });

describe("tracksReader and analysisReader", () => {
  const tracks = [
    track(
      "t1",
      [
        [
          [37.6, 55.7],
          [37.6001, 55.7001],
          [37.6002, 55.7002],
        ],
      ],
      [[37.5, 55.5]],
    ),
    track("t2", [], []),
    track(
      "t3",
      [
        [
          [1, 2],
          [3, 4],
        ],
        [
          [5, 6],
          [7, 8],
          [9, 10],
        ],
      ],
      [],
    ),
  ];
  const thinned = tracks.map((t) => ({ ...t, lines: t.lines.map((l) => thinLine(l)) }));

  it("reads a list of tracks with their lines thinned", () => {
    const text = JSON.stringify(tracks);
    for (const size of [1, 13, text.length]) expect(read(tracksReader(), cut(text, size))).toEqual(thinned);
  });

  it("reads an analysis as JSON.parse does but for its routes' lines", () => {
    const analysis = {
      flights: [{ points: [{ seq: 1, lat: 55.7, lon: 37.6, v: 12.5, q: "ok", lines: [1] }] }],
      search: { hotspots: [], spikes: [], rings: [] },
      photos: [],
      photos_unplaced: 0,
      tracks,
      bounds: [37.6, 55.7, 37.7, 55.8],
    };
    const text = JSON.stringify(analysis);
    for (const size of [1, 29, text.length]) expect(read(analysisReader(), cut(text, size))).toEqual({ ...analysis, tracks: thinned });
  });
});
