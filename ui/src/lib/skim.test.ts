import { describe, expect, it } from "vitest";

import { skimReader, type Member } from "./skim";

// The value JSON.parse gives, with the named members of objects `depth` deep replaced.
function expected(value: unknown, keys: string[], depth: number, by: (key: string) => unknown = () => null): unknown {
  if (value === null || typeof value !== "object") return value;
  if (Array.isArray(value)) return value.map((v) => (depth > 1 ? expected(v, keys, depth - 1, by) : v));
  return Object.fromEntries(
    Object.entries(value).map(([k, v]) => [k, depth === 1 && keys.includes(k) ? by(k) : depth > 1 ? expected(v, keys, depth - 1, by) : v]),
  );
}

// The text fed in the given pieces.
function skim(pieces: string[], members: Record<string, Member>, depth: number) {
  const r = skimReader(members, depth);
  for (const p of pieces) r.piece(p);
  return r.end();
}

// Every way of cutting `text` in two, and in three around its middle.
function cuts(text: string): string[][] {
  const out: string[][] = [[text]];
  for (let i = 0; i <= text.length; i++) out.push([text.slice(0, i), text.slice(i)]);
  const m = Math.floor(text.length / 2);
  for (let i = 0; i <= m; i++) out.push([text.slice(0, i), text.slice(i, m), text.slice(m)]);
  return out;
}

const track = (id: string, name: string) =>
  `{"id":"${id}","name":${JSON.stringify(name)},"source":${JSON.stringify(name + ".kmz")},` +
  `"lines":[[[37.5,55.7],[37.6,-55.8e-3]],[[1,2],[3,4]]],"points":[[0.5,-0.25]]}`;

const texts: [string, string][] = [
  ["a list of tracks", `[${track("t1", "Трасса 1")},${track("t2", 'с "кавычками" и \\ чертой')}]`],
  ["an empty list", "[]"],
  ["an import's answer", `{"kind":"added","track":${track("t3", "lines")}}`],
  ["a question", `{"kind":"need_crs","message":"В файле «route.dxf» нет сведений о системе координат — укажите её."}`],
  ["laid out with blanks", `[\n  {\n    "id" : "t4",\n    "lines" :\t[ [ [ 1 , 2 ] ] ] ,\n    "points" : [ ]\n  }\n]`],
  ["members of other kinds", `[{"lines":"]}[{\\"","points":null,"x":{"lines":[1]}},{"points":12.5e3,"lines":true}]`],
  ["keys that only look alike", `[{"line":[1],"linesx":[2],"\\u006cines":[3],"lines":[4]}]`],
];

describe("skimReader", () => {
  it.each(texts)("reads %s the way JSON.parse does, wherever the text is cut", (_, text) => {
    const want = expected(JSON.parse(text), ["lines", "points"], 2);
    for (const pieces of cuts(text)) expect(skim(pieces, { lines: null, points: null }, 2).value).toEqual(want);
  });

  it("leaves members of other depths alone", () => {
    const text = `{"lines":[1],"track":{"lines":[2],"more":[{"lines":[3]}]}}`;
    expect(skim([text], { lines: null }, 1).value).toEqual({ lines: null, track: { lines: [2], more: [{ lines: [3] }] } });
    expect(skim([text], { lines: null }, 2).value).toEqual({ lines: [1], track: { lines: null, more: [{ lines: [3] }] } });
  });

  it("hands a member's text to its reader, in order, and marks its place by number", () => {
    const text = `[${track("t1", "a")},${track("t2", "b")}]`;
    const raw = (): { piece(t: string): void; end(): unknown } => {
      const parts: string[] = [];
      return { piece: (t) => parts.push(t), end: () => JSON.parse(parts.join("")) };
    };
    const parsed = JSON.parse(text) as { lines: unknown }[];
    for (const pieces of cuts(text)) {
      const r = skim(pieces, { lines: raw, points: null }, 2);
      const places = expected(parsed, ["lines", "points"], 2) as object[];
      expect(r.value).toEqual(places.map((t, i) => ({ ...t, lines: i })));
      expect(r.taken.lines).toEqual(parsed.map((t) => t.lines));
    }
  });

  it.each([
    ["cut inside a passed-over value", `[{"lines":[[1,2]`],
    ["cut inside a string", `[{"id":"t1`],
    ["a member without a value", `[{"lines":}]`],
    ["not JSON at all", `[{"id":t1}]`],
  ])("fails on a text %s", (_, text) => {
    expect(() => skim([text], { lines: null }, 2)).toThrow(SyntaxError);
  });
});
