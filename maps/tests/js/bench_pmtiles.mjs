// node bench_pmtiles.mjs ARCHIVE TILES.txt
//
// The npm PMTiles reader reading the tiles listed in TILES.txt ("z x y" a line) from
// ARCHIVE, one after another as a map view would await them, through a positional-read file
// source; prints "tiles_per_second N bytes M". The benchmark of our reader runs this on the
// same archive and tiles in the same run.
import { readFileSync, openSync, readSync } from "node:fs";
import { PMTiles } from "pmtiles";

class FileSource {
  constructor(path) {
    this.path = path;
    this.fd = openSync(path, "r");
  }
  getKey() {
    return this.path;
  }
  async getBytes(offset, length) {
    const buf = Buffer.allocUnsafe(length);
    const n = readSync(this.fd, buf, 0, length, offset);
    return { data: buf.buffer.slice(buf.byteOffset, buf.byteOffset + n) };
  }
}

const [archivePath, listPath] = process.argv.slice(2);
const tiles = readFileSync(listPath, "utf8").trim().split("\n").map((l) => l.split(" ").map(Number));
const archive = new PMTiles(new FileSource(archivePath));
await archive.getHeader();
// Warm the directory cache as our benchmark's warm-up does.
for (const [z, x, y] of tiles.slice(0, 2000)) await archive.getZxy(z, x, y);
let bytes = 0;
const start = process.hrtime.bigint();
for (const [z, x, y] of tiles) {
  const r = await archive.getZxy(z, x, y);
  bytes += r ? r.data.byteLength : 0;
}
const seconds = Number(process.hrtime.bigint() - start) / 1e9;
console.log(`tiles_per_second ${Math.round(tiles.length / seconds)} bytes ${bytes}`);
