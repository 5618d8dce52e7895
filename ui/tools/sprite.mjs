// Draws the map's small icon set ("light" sprite, single and double resolution) procedurally
// and writes the sheet and its index: OUTDIR/light{,@2x}.{png,json}.
import { deflateSync } from "node:zlib";
import { mkdirSync, writeFileSync } from "node:fs";
import { join } from "node:path";

// Each icon: size in CSS pixels and a coverage function giving RGBA at a point (in CSS px).
const GREY = [110, 110, 110];
const WHITE = [255, 255, 255];
const disc = (cx, cy, r, x, y) => Math.min(1, Math.max(0, r - Math.hypot(x - cx, y - cy) + 0.5));
const ring = (cx, cy, r, w, x, y) => Math.min(1, Math.max(0, w / 2 - Math.abs(Math.hypot(x - cx, y - cy) - r) + 0.5));

const ICONS = {
  townspot: {
    w: 10,
    h: 10,
    at: (x, y) =>
      layer([
        [WHITE, disc(5, 5, 4.5, x, y)],
        [GREY, disc(5, 5, 3, x, y)],
      ]),
  },
  capital: {
    w: 14,
    h: 14,
    at: (x, y) =>
      layer([
        [WHITE, disc(7, 7, 6.5, x, y)],
        [GREY, ring(7, 7, 5, 1.5, x, y)],
        [GREY, disc(7, 7, 2.5, x, y)],
      ]),
  },
  // A chevron pointing right; the renderer rotates it along one-way streets.
  arrow: {
    w: 10,
    h: 10,
    at: (x, y) => {
      const d = Math.abs(Math.abs(y - 5) - (7 - x) * 0.8);
      return layer([[GREY, x > 2 && x < 8 ? Math.min(1, Math.max(0, 1 - d + 0.3)) : 0]]);
    },
  },
  poi: {
    w: 12,
    h: 12,
    at: (x, y) =>
      layer([
        [WHITE, disc(6, 6, 5.5, x, y)],
        [[140, 120, 100], disc(6, 6, 4, x, y)],
      ]),
  },
};

function layer(parts) {
  let r = 0,
    g = 0,
    b = 0,
    a = 0;
  for (const [[cr, cg, cb], cov] of parts) {
    r = cr * cov + r * (1 - cov);
    g = cg * cov + g * (1 - cov);
    b = cb * cov + b * (1 - cov);
    a = cov + a * (1 - cov);
  }
  return a > 0 ? [r / 1, g / 1, b / 1, a] : [0, 0, 0, 0];
}

function crc32(buf) {
  let c,
    crc = 0xffffffff;
  for (const byte of buf) {
    c = (crc ^ byte) & 0xff;
    for (let k = 0; k < 8; k++) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
    crc = (crc >>> 8) ^ c;
  }
  return (crc ^ 0xffffffff) >>> 0;
}

function chunk(type, data) {
  const len = Buffer.alloc(4);
  len.writeUInt32BE(data.length);
  const body = Buffer.concat([Buffer.from(type, "ascii"), data]);
  const crc = Buffer.alloc(4);
  crc.writeUInt32BE(crc32(body));
  return Buffer.concat([len, body, crc]);
}

function png(w, h, rgba) {
  const raw = Buffer.alloc((w * 4 + 1) * h);
  for (let y = 0; y < h; y++) rgba.copy(raw, y * (w * 4 + 1) + 1, y * w * 4, (y + 1) * w * 4);
  const ihdr = Buffer.alloc(13);
  ihdr.writeUInt32BE(w, 0);
  ihdr.writeUInt32BE(h, 4);
  ihdr[8] = 8; // bit depth
  ihdr[9] = 6; // RGBA
  return Buffer.concat([
    Buffer.from([137, 80, 78, 71, 13, 10, 26, 10]),
    chunk("IHDR", ihdr),
    chunk("IDAT", deflateSync(raw)),
    chunk("IEND", Buffer.alloc(0)),
  ]);
}

function sheet(ratio) {
  const names = Object.keys(ICONS);
  const width = names.reduce((s, n) => s + ICONS[n].w * ratio + ratio, 0);
  const height = Math.max(...names.map((n) => ICONS[n].h)) * ratio;
  const rgba = Buffer.alloc(width * height * 4);
  const index = {};
  let x0 = 0;
  for (const name of names) {
    const icon = ICONS[name];
    const w = icon.w * ratio,
      h = icon.h * ratio;
    for (let y = 0; y < h; y++)
      for (let x = 0; x < w; x++) {
        // Four samples per device pixel smooth the edges.
        let acc = [0, 0, 0, 0];
        for (const [dx, dy] of [
          [0.25, 0.25],
          [0.75, 0.25],
          [0.25, 0.75],
          [0.75, 0.75],
        ]) {
          const [r, g, b, a] = icon.at((x + dx) / ratio, (y + dy) / ratio);
          acc = [acc[0] + r * a, acc[1] + g * a, acc[2] + b * a, acc[3] + a];
        }
        const a = acc[3] / 4;
        const j = (y * width + x0 + x) * 4;
        if (a > 0) {
          rgba[j] = Math.round(acc[0] / acc[3]);
          rgba[j + 1] = Math.round(acc[1] / acc[3]);
          rgba[j + 2] = Math.round(acc[2] / acc[3]);
        }
        rgba[j + 3] = Math.round(a * 255);
      }
    index[name] = { x: x0, y: 0, width: w, height: h, pixelRatio: ratio };
    x0 += w + ratio;
  }
  return { png: png(width, height, rgba), json: JSON.stringify(index) };
}

const out = process.argv[2];
mkdirSync(out, { recursive: true });
for (const [ratio, suffix] of [
  [1, ""],
  [2, "@2x"],
]) {
  const s = sheet(ratio);
  writeFileSync(join(out, `light${suffix}.png`), s.png);
  writeFileSync(join(out, `light${suffix}.json`), s.json);
}
