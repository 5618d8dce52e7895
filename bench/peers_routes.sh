#!/usr/bin/env bash
# Whole-process figures of the route commands beside GDAL, on generated files, each run pinned
# to one core and interleaved with its peer:
#
#   import   track_import of a route of VERTICES vertices (default 1,000,000) in Gauss-Kruger
#            zone 7 on SK-42, as a shapefile, GeoJSON and KML, against
#            `ogr2ogr -f GeoJSON /vsistdout/` of the same file with the same conversion;
#   sites    tracks_list and survey_analyze of a site whose survey holds one small flight,
#            without a route and with that route stored: what the route adds;
#   pipeline a pipeline as a GIS exports it, 90 lines of 100,000 vertices in zone 7 (LINES and
#            PER_LINE), as a KMZ of a 252 MB KML: track_import beside `ogr2ogr` of the same
#            KMZ, then tracks_list and survey_analyze of a site with it stored.
#
# usage: bench/peers_routes.sh GAS_INVOKE [import|sites|pipeline ...]
# GAS_INVOKE is a release build of app/tools/gas_invoke; BASELINE, when set, is another build
# run beside it on the same files (labels ending in ".baseline"), for a before and after.
# Scratch files go to $PEERS_TMP (default /tmp/gas-peers-routes) and are removed at the end.
# Prints "what seconds user-seconds system-seconds peak-KB": on a busy machine the CPU
# seconds say more than the elapsed ones. At the end, for each "what": the least and the
# median of the elapsed and of the CPU seconds over the runs, and the largest peak.
set -euo pipefail
invoke=${1:?usage: $0 GAS_INVOKE [import|sites|pipeline ...]}
shift
parts=("$@")
[ ${#parts[@]} -gt 0 ] || parts=(import sites pipeline)
tmp=${PEERS_TMP:-/tmp/gas-peers-routes}
vertices=${VERTICES:-1000000}
lines=${LINES:-90}
per_line=${PER_LINE:-100000}
runs=${RUNS:-3}
core=${CORE:-2}
python=${PYTHON:-/usr/bin/python3}
here=$(cd "$(dirname "$0")/.." && pwd)
rm -rf "$tmp"
mkdir -p "$tmp"
trap 'rm -rf "$tmp"' EXIT

# A wandering line of about 300 km in zone 7, as route.shp (with .shx and .dbf, so that GDAL
# reads it too), route.geojson and route.kml.
"$python" - "$vertices" "$tmp" <<'PY'
import struct, sys
n, out = int(sys.argv[1]), sys.argv[2]
M = (1 << 64) - 1
s, x, y = 12345, 7_400_000.0, 6_100_000.0
pts = []
for i in range(n):
    s = (s * 6364136223846793005 + 1442695040888963407) & M
    x += (s >> 40) / (1 << 24) - 0.45
    y += ((s >> 16) & 0xffffff) / (1 << 24) - 0.2
    pts.append((round(x, 3), round(y, 3)))
content = struct.pack('<i4dii', 3, 0, 0, 0, 0, 1, n) + struct.pack('<i', 0) + b''.join(struct.pack('<dd', a, b) for a, b in pts)
def header(length):
    h = bytearray(100)
    h[0:4] = struct.pack('>i', 9994)
    h[24:28] = struct.pack('>i', length // 2)
    h[28:32] = struct.pack('<i', 1000)
    h[32:36] = struct.pack('<i', 3)
    return bytes(h)
open(f'{out}/route.shp', 'wb').write(header(108 + len(content)) + struct.pack('>ii', 1, len(content) // 2) + content)
open(f'{out}/route.shx', 'wb').write(header(108) + struct.pack('>ii', 50, len(content) // 2))
open(f'{out}/route.dbf', 'wb').write(struct.pack('<BBBBIHH20x', 3, 124, 1, 1, 1, 65, 11) +
                                     struct.pack('<11sc4xB15x', b'ID', b'N', 10) + b'\r' + b'          1' + b'\x1a')
with open(f'{out}/route.geojson', 'w') as f:
    f.write('{"type":"FeatureCollection","features":[{"type":"Feature","properties":{},"geometry":{"type":"LineString","coordinates":[')
    f.write(','.join('[%.3f,%.3f]' % p for p in pts))
    f.write(']}}]}')
with open(f'{out}/route.kml', 'w') as f:
    f.write('<?xml version="1.0" encoding="UTF-8"?>\n<kml xmlns="http://www.opengis.net/kml/2.2"><Document><Placemark><LineString><coordinates>')
    f.write(' '.join('%.3f,%.3f,0' % p for p in pts))
    f.write('</coordinates></LineString></Placemark></Document></kml>\n')
PY

# The pipeline, as bench/helpers_routes.cpp makes it: each line goes on where the last ended,
# a placemark per line, a tuple per text line; the same KML bytes, deflated into route.kmz.
if [[ " ${parts[*]} " == *" pipeline "* ]]; then
  "$python" - "$lines" "$per_line" "$tmp" <<'PY'
import sys, zipfile
lines, per, out = int(sys.argv[1]), int(sys.argv[2]), sys.argv[3]
M = (1 << 64) - 1
s, x, y = 777, 7_450_000.0, 6_100_000.0
parts = ['<?xml version="1.0" encoding="UTF-8"?>\n<kml xmlns="http://www.opengis.net/kml/2.2">\n<Document>\n<Folder><name>pipeline</name>\n']
for k in range(lines):
    parts.append(f'<Placemark>\n<name>section {k + 1}</name>\n<LineString>\n<coordinates>\n')
    t = []
    for i in range(per):
        s = (s * 6364136223846793005 + 1442695040888963407) & M
        x += (s >> 40) / (1 << 24) - 0.5
        y += ((s >> 16) & 0xffffff) / (1 << 24) - 0.45
        t.append('  %.3f,%.3f,0\n' % (x, y))
    parts.append(''.join(t))
    parts.append('</coordinates>\n</LineString>\n</Placemark>\n')
parts.append('</Folder>\n</Document>\n</kml>\n')
with zipfile.ZipFile(f'{out}/route.kmz', 'w', zipfile.ZIP_DEFLATED) as z:
    z.writestr('doc.kml', ''.join(parts).encode())
PY
fi

gk7="+proj=tmerc +lat_0=0 +lon_0=39 +k=1 +x_0=7500000 +y_0=0 +ellps=krass +towgs84=23.57,-140.95,-79.8,0,0.35,0.79,-0.22 +units=m +no_defs"
options='{"crs":{"kind":"gauss_kruger","datum":"sk42","zone":null},"swap_axes":false}'
id_of() { "$python" -c 'import json,sys; print(json.load(sys.stdin)["value"]["id"])'; }
timed() {  # timed <what> <command...>: one pinned run, "what seconds user sys peak-KB"
  local what=$1
  shift
  /usr/bin/time -o "$tmp/time" -f '%e %U %S %M' taskset -c "$core" "$@" > "$tmp/out" 2> "$tmp/err" || true
  echo "$what $(tail -1 "$tmp/time")" | tee -a "$tmp/figures"
}
invokers=("$invoke")
[ -n "${BASELINE:-}" ] && invokers+=("$BASELINE")
label_of() { [ "$1" = "$invoke" ] && echo "" || echo ".baseline"; }

data="$tmp/data"
site=$("$invoke" --data "$data" object_create '{"name":"routes"}' | id_of)
for part in "${parts[@]}"; do
  case $part in
    import)
      for run in $(seq "$runs"); do
        for fmt in shp geojson kml; do
          for inv in "${invokers[@]}"; do
            rm -rf "$data/store/objects/$site/tracks"
            timed "track_import.$fmt$(label_of "$inv")" "$inv" --data "$data" track_import \
              "{\"objectId\":\"$site\",\"path\":\"$tmp/route.$fmt\",\"options\":$options}"
            head -c 40 "$tmp/out" | grep -q '"ok":true' || { echo "track_import failed: $(head -c 300 "$tmp/out")"; exit 1; }
          done
          if command -v ogr2ogr > /dev/null; then
            timed "ogr2ogr.$fmt" ogr2ogr -f GeoJSON /vsistdout/ "$tmp/route.$fmt" -s_srs "$gk7" -t_srs EPSG:4326
          fi
        done
      done
      ;;
    sites)
      flight="$here/gas-core/tests/data/analysis/flight.csv"
      ids=()
      for with_route in 0 1; do
        s=$("$invoke" --data "$data" object_create "{\"name\":\"site $with_route\"}" | id_of)
        v=$("$invoke" --data "$data" survey_create "{\"objectId\":\"$s\",\"date\":\"2024-05-01\",\"title\":\"t\"}" | id_of)
        "$invoke" --data "$data" survey_import \
          "{\"request\":{\"object_id\":\"$s\",\"survey_id\":\"$v\",\"files\":[\"$flight\"]}}" > /dev/null
        if [ "$with_route" = 1 ]; then
          "$invoke" --data "$data" track_import "{\"objectId\":\"$s\",\"path\":\"$tmp/route.shp\",\"options\":$options}" > /dev/null
        fi
        ids+=("$s $v")
      done
      for run in $(seq "$runs"); do
        for n in 0 1; do
          set -- ${ids[$n]}
          label=$([ "$n" = 1 ] && echo with-route || echo without-route)
          for inv in "${invokers[@]}"; do
            timed "tracks_list.$label$(label_of "$inv")" "$inv" --data "$data" tracks_list "{\"objectId\":\"$1\"}"
            timed "survey_analyze.$label$(label_of "$inv")" "$inv" --data "$data" survey_analyze \
              "{\"objectId\":\"$1\",\"surveyId\":\"$2\"}"
          done
        done
      done
      ;;
    pipeline)
      flight="$here/gas-core/tests/data/analysis/flight.csv"
      s=$("$invoke" --data "$data" object_create '{"name":"pipeline"}' | id_of)
      v=$("$invoke" --data "$data" survey_create "{\"objectId\":\"$s\",\"date\":\"2024-05-01\",\"title\":\"t\"}" | id_of)
      "$invoke" --data "$data" survey_import \
        "{\"request\":{\"object_id\":\"$s\",\"survey_id\":\"$v\",\"files\":[\"$flight\"]}}" > /dev/null
      for run in $(seq "$runs"); do
        for inv in "${invokers[@]}"; do
          rm -rf "$data/store/objects/$s/tracks"
          timed "track_import.kmz$(label_of "$inv")" "$inv" --data "$data" track_import \
            "{\"objectId\":\"$s\",\"path\":\"$tmp/route.kmz\",\"options\":$options}"
          head -c 40 "$tmp/out" | grep -q '"ok":true' || { echo "track_import failed: $(head -c 300 "$tmp/out")"; exit 1; }
          timed "tracks_list.pipeline$(label_of "$inv")" "$inv" --data "$data" tracks_list "{\"objectId\":\"$s\"}"
          timed "survey_analyze.pipeline$(label_of "$inv")" "$inv" --data "$data" survey_analyze \
            "{\"objectId\":\"$s\",\"surveyId\":\"$v\"}"
        done
        if command -v ogr2ogr > /dev/null; then
          timed "ogr2ogr.kmz" ogr2ogr -f GeoJSON /vsistdout/ "$tmp/route.kmz" -s_srs "$gk7" -t_srs EPSG:4326
        fi
      done
      ;;
    *) echo "unknown part $part" >&2; exit 2 ;;
  esac
done
"$python" - "$tmp/figures" <<'PY'
import collections, statistics, sys
runs = collections.defaultdict(list)
for line in open(sys.argv[1]):
    what, e, u, s, kb = line.split()
    runs[what].append((float(e), float(u) + float(s), int(kb)))
print("what  elapsed-min elapsed-median  cpu-min cpu-median  peak-MB  runs")
for what, r in runs.items():
    e = [x[0] for x in r]
    c = [x[1] for x in r]
    print(f"{what}  {min(e):.2f} {statistics.median(e):.2f}  {min(c):.2f} {statistics.median(c):.2f}  "
          f"{max(x[2] for x in r) / 1024:.0f}  {len(r)}")
PY
