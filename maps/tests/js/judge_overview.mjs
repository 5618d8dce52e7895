// node judge_overview.mjs GAS_INVOKE DATA_DIR
//
// Fetches tiles of the built overview map through gas_invoke's `pmt` form, exactly as the
// window would ask for them, and decodes them with @mapbox/vector-tile: the layers and
// properties the map style reads are there, Moscow lies on land at zoom 7 and the Barents
// Sea is water.
import { execFileSync } from "node:child_process";
import { VectorTile } from "@mapbox/vector-tile";
import { PbfReader as Pbf } from "pbf";

const [invoke, data] = process.argv.slice(2);
let passed = 0;
const failures = [];
const check = (ok, what) => (ok ? passed++ : failures.push(what));

function tileOf(z, lon, lat) {
  const n = 2 ** z;
  const r = (lat * Math.PI) / 180;
  const fx = ((lon + 180) / 360) * n;
  const fy = ((1 - Math.log(Math.tan(r) + 1 / Math.cos(r)) / Math.PI) / 2) * n;
  return { x: Math.floor(fx), y: Math.floor(fy), fx: fx % 1, fy: fy % 1 };
}

function fetchTile(path) {
  const line = execFileSync(invoke, ["--data", data, "pmt", path], { encoding: "utf8" }).trim();
  const answer = JSON.parse(line);
  return { answer, tile: new VectorTile(new Pbf(Buffer.from(answer.body_base64, "base64"))) };
}

// Is tile-local point (px, py) inside a polygon feature (even-odd over all its rings)?
function covers(feature, px, py) {
  let inside = false;
  for (const ring of feature.loadGeometry()) {
    for (let i = 0, j = ring.length - 1; i < ring.length; j = i++) {
      const a = ring[i], b = ring[j];
      if (a.y > py !== b.y > py && px < ((b.x - a.x) * (py - a.y)) / (b.y - a.y) + a.x) inside = !inside;
    }
  }
  return inside;
}

function featuresAt(tile, layer, place) {
  const l = tile.layers[layer];
  if (!l) return [];
  const found = [];
  for (let i = 0; i < l.length; i++) {
    const f = l.feature(i);
    if (f.type === 3 && covers(f, place.fx * l.extent, place.fy * l.extent)) found.push(f);
  }
  return found;
}

const seenLayers = new Set();
const seenKinds = {};
function note(tile) {
  for (const [name, layer] of Object.entries(tile.layers)) {
    seenLayers.add(name);
    for (let i = 0; i < layer.length; i++) {
      const p = layer.feature(i).properties;
      (seenKinds[name] ||= new Set()).add(`${p.kind}${p.kind_detail !== undefined ? "/" + p.kind_detail : ""}`);
      if (name === "places") check(p["name:ru"] && p.name && p.script === "Cyrillic", `place without names: ${JSON.stringify(p)}`);
    }
  }
}

const world = fetchTile("/overview/0/0/0");
check(world.answer.status === 200, "0/0/0 status " + world.answer.status);
check(world.answer.headers["Content-Type"] === "application/x-protobuf", "0/0/0 content type");
check(world.answer.headers["Access-Control-Allow-Origin"] === "*", "0/0/0 cross-origin header");
note(world.tile);

const moscow = [55.7558, 37.6173];
for (const z of [2, 4, 5, 7]) {
  const t = tileOf(z, moscow[1], moscow[0]);
  const { answer, tile } = fetchTile(`/overview/${z}/${t.x}/${t.y}`);
  check(answer.status === 200 && answer.body_base64.length > 0, `Moscow z${z} tile is empty`);
  note(tile);
  const land = featuresAt(tile, "earth", t);
  check(land.length > 0, `Moscow is not on land at zoom ${z}`);
  const water = featuresAt(tile, "water", t).filter((f) => f.properties.kind === "ocean");
  check(water.length === 0, `Moscow is in the ocean at zoom ${z}`);
  const names = [];
  const places = tile.layers.places;
  for (let i = 0; places && i < places.length; i++) names.push(places.feature(i).properties["name:ru"]);
  check(names.includes("Москва"), `no "Москва" among the places at zoom ${z}: ${names.join(", ")}`);
}

const sea = tileOf(7, 40.0, 73.0);
const barents = fetchTile(`/overview/7/${sea.x}/${sea.y}`);
note(barents.tile);
check(featuresAt(barents.tile, "water", sea).some((f) => f.properties.kind === "ocean"), "the Barents Sea is no ocean");
check(featuresAt(barents.tile, "earth", sea).length === 0, "the Barents Sea is land");

const baikal = tileOf(7, 108.0, 53.2);
const lake = fetchTile(`/overview/7/${baikal.x}/${baikal.y}`);
note(lake.tile);
check(featuresAt(lake.tile, "water", baikal).some((f) => f.properties.kind === "lake"), "Baikal is no lake");

// Beyond the overview's zooms the answer is empty, and the detail source has no map here.
check(fetchTile("/overview/8/154/79").answer.body_base64 === "", "zoom 8 is not empty");
check(fetchTile("/detail/7/79/40").answer.body_base64 === "", "detail answers from the overview");

for (const layer of ["earth", "water", "boundaries", "places"]) check(seenLayers.has(layer), `no layer ${layer}`);
for (const kind of ["ocean", "lake", "river"]) check(seenKinds.water?.has(kind), `no water of kind ${kind}`);
for (const kind of ["country/2", "region/4"]) check(seenKinds.boundaries?.has(kind), `no boundary ${kind}`);
for (const kind of ["locality", "country"]) check(seenKinds.places?.has(kind), `no place of kind ${kind}`);

for (const f of failures) console.log("FAIL " + f);
console.log(`judge_overview: ${passed} passed, ${failures.length} failed`);
process.exit(failures.length === 0 ? 0 : 1);
