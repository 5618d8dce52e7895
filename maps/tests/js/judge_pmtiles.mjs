// node judge_pmtiles.mjs MANIFEST.json
//
// The npm PMTiles reader as the outside judge of ours. The manifest lists fixture archives
// and, for each asked tile, what our reader answered: its id, its bytes (hex), no tile, or
// an error. Every tile we return must be byte-equal to the npm reader's, every absent tile
// absent there too, every id equal to zxyToTileId, and an archive we refuse must be refused
// (or, by the header as npm reads it, end before its leaves or its tile data do).
import { readFileSync, openSync, readSync, fstatSync } from "node:fs";
import { PMTiles, zxyToTileId } from "pmtiles";

class FileSource {
  constructor(path) {
    this.path = path;
    this.fd = openSync(path, "r");
  }
  getKey() {
    return this.path;
  }
  async getBytes(offset, length) {
    const size = fstatSync(this.fd).size;
    const n = Math.max(0, Math.min(length, size - offset));
    // The header read asks for more than a small file holds; any later range must be whole,
    // or the archive is cut short (the npm reader itself does not check).
    if (offset > 0 && n < length) throw new Error(`range ${offset}+${length} past the end of the file`);
    const buf = Buffer.alloc(n);
    if (n > 0) readSync(this.fd, buf, 0, n, offset);
    return { data: buf.buffer.slice(buf.byteOffset, buf.byteOffset + n) };
  }
}

const manifest = JSON.parse(readFileSync(process.argv[2], "utf8"));
let passed = 0;
const failures = [];
const fail = (what) => failures.push(what);

for (const fixture of manifest.fixtures) {
  const archive = new PMTiles(new FileSource(fixture.path));
  if (fixture.open_error) {
    let refused = false;
    try {
      // An older version may be readable to npm, but it is no version 3 archive.
      const h = await archive.getHeader();
      const size = fstatSync(openSync(fixture.path, "r")).size;
      const past = (offset, length) => length > 0 && offset + length > size;
      refused = h.specVersion !== 3 || past(h.leafDirectoryOffset, h.leafDirectoryLength) ||
        past(h.tileDataOffset, h.tileDataLength);
    } catch {
      refused = true;
    }
    if (refused) passed++;
    else fail(`${fixture.name}: we refuse the archive (${fixture.open_error}), npm pmtiles opens it`);
    continue;
  }
  for (const t of fixture.tiles) {
    const where = `${fixture.name} ${t.z}/${t.x}/${t.y}`;
    if (t.z <= 26 && String(zxyToTileId(t.z, t.x, t.y)) !== t.id) {
      fail(`${where}: id ${t.id}, npm zxyToTileId ${zxyToTileId(t.z, t.x, t.y)}`);
      continue;
    }
    let theirs;
    let threw = null;
    try {
      const r = await archive.getZxy(t.z, t.x, t.y);
      theirs = r ? Buffer.from(r.data) : undefined;
    } catch (e) {
      threw = e;
    }
    if (t.error !== undefined) {
      // We fail this tile: the judge must not hand out bytes for it either.
      if (threw || theirs === undefined) passed++;
      else fail(`${where}: we fail (${t.error}), npm pmtiles returns ${theirs.length} bytes`);
    } else if (t.hex === undefined) {
      if (!threw && theirs === undefined) passed++;
      else fail(`${where}: we have no tile, npm pmtiles ${threw ? "throws " + threw : "returns " + theirs.length + " bytes"}`);
    } else if (threw) {
      fail(`${where}: npm pmtiles throws ${threw}`);
    } else if (theirs === undefined || theirs.toString("hex") !== t.hex) {
      fail(`${where}: bytes differ (ours ${t.hex.length / 2}, npm ${theirs ? theirs.length : "none"})`);
    } else {
      passed++;
    }
  }
}
for (const f of failures.slice(0, 40)) console.log("FAIL " + f);
console.log(`judge_pmtiles: ${passed} passed, ${failures.length} failed`);
process.exit(failures.length === 0 && passed > 0 ? 0 : 1);
