#!/usr/bin/env bash
# Writes the route files the route-reader tests read: one route in WGS 84 written by GDAL
# (ogr2ogr) as KML, KMZ, GeoJSON and DXF, the same route projected by PROJ (cs2cs) into
# Gauss-Kruger zone 7 on SK-42 and written as a shapefile with and without .prj and as DXF,
# the expected WGS 84 values of the projected vertices (cs2cs back again), and a few
# hand-made archives. Needs gdal-bin, proj-bin and zip. The output is committed.
set -euo pipefail
out="$(cd "$(dirname "$0")/.." && pwd)/data/tracks"
mkdir -p "$out"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
for tool in ogr2ogr cs2cs zip; do
  command -v $tool >/dev/null || { echo "$tool not found" >&2; exit 1; }
done

# The route: a pipeline of four vertices, a closed area and two valves, in WGS 84.
line="38.9 55.7
38.95 55.71
39.0 55.75
39.1 55.72"
ring="39.2 55.6
39.25 55.6
39.25 55.65
39.2 55.6"
points="39.05 55.8
38.8 55.65"

geojson_of() {  # geojson_of <line> <ring> <points>: a FeatureCollection of them
  local l r p
  l=$(echo "$1" | awk '{printf "%s[%s,%s]", (NR>1?",":""), $1, $2}')
  r=$(echo "$2" | awk '{printf "%s[%s,%s]", (NR>1?",":""), $1, $2}')
  p=$(echo "$3" | awk '{printf "%s[%s,%s]", (NR>1?",":""), $1, $2}')
  printf '{"type":"FeatureCollection","features":[
{"type":"Feature","properties":{"name":"pipe"},"geometry":{"type":"LineString","coordinates":[%s]}},
{"type":"Feature","properties":{"name":"area"},"geometry":{"type":"Polygon","coordinates":[[%s]]}},
{"type":"Feature","properties":{"name":"valves"},"geometry":{"type":"MultiPoint","coordinates":[%s]}}
]}\n' "$l" "$r" "$p"
}

geojson_of "$line" "$ring" "$points" > "$work/route.geojson"

# WGS 84 files written by GDAL.
rm -f "$out"/route.kml "$out"/route_gdal.kmz "$out"/route.geojson "$out"/route_wgs84.dxf
ogr2ogr -f KML "$out/route.kml" "$work/route.geojson"
ogr2ogr -f LIBKML "$out/route_gdal.kmz" "$work/route.geojson"
ogr2ogr -f GeoJSON "$out/route.geojson" "$work/route.geojson"
ogr2ogr -f DXF -explodecollections "$out/route_wgs84.dxf" "$work/route.geojson"

# Gauss-Kruger zone 7 on SK-42, with the SK-42 shift as PROJ writes it (position vector).
gk7="+proj=tmerc +lat_0=0 +lon_0=39 +k=1 +x_0=7500000 +y_0=0 +ellps=krass +towgs84=23.57,-140.95,-79.8,0,0.35,0.79,-0.22 +units=m +no_defs"
to_gk() { cs2cs -f %.3f +proj=longlat +datum=WGS84 +to $gk7 | awk '{print $1, $2}'; }
back() { cs2cs -f %.12f $gk7 +to +proj=longlat +datum=WGS84 | awk '{print $1, $2}'; }
gline=$(echo "$line" | to_gk)
gring=$(echo "$ring" | to_gk)
gpoints=$(echo "$points" | to_gk)
geojson_of "$gline" "$gring" "$gpoints" > "$work/route_gk.geojson"

rm -f "$out"/route_gk7.* "$out"/route_gk7_noprj.* "$out"/route_gk7.dxf
ogr2ogr -f "ESRI Shapefile" -a_srs EPSG:28407 -nlt LINESTRING -where "name='pipe'" \
  "$out/route_gk7.shp" "$work/route_gk.geojson"
ogr2ogr -f "ESRI Shapefile" -a_srs EPSG:28407 -nlt MULTIPOINT -where "name='valves'" \
  "$out/route_gk7_valves.shp" "$work/route_gk.geojson"
ogr2ogr -f "ESRI Shapefile" -a_srs EPSG:28407 -dim XYZ -nlt POLYGON25D -where "name='area'" \
  "$out/route_gk7_area.shp" "$work/route_gk.geojson"
ogr2ogr -f "ESRI Shapefile" -nlt LINESTRING -where "name='pipe'" \
  "$out/route_gk7_noprj.shp" "$work/route_gk.geojson"
rm -f "$out"/route_gk7_noprj.prj
ogr2ogr -f DXF -explodecollections "$out/route_gk7.dxf" "$work/route_gk.geojson"
# Only the geometry file matters to the reader.
rm -f "$out"/*.dbf "$out"/*.shx "$out"/*.cpg

# Expected WGS 84 of the projected vertices, as PROJ converts them back:
# "line", "ring" and "point" rows of lon lat.
{
  echo "$gline" | back | sed 's/^/line /'
  echo "$gring" | back | sed 's/^/ring /'
  echo "$gpoints" | back | sed 's/^/point /'
} > "$out/route_gk7_expected.txt"
{
  echo "$gline" | sed 's/^/line /'
  echo "$gring" | sed 's/^/ring /'
  echo "$gpoints" | sed 's/^/point /'
} > "$out/route_gk7_plane.txt"

# The pipe on the other datums, from their .prj (SK-95 and GSK-2011, zone 7), and in zone 13
# on SK-42 (the route moved 36 degrees east) as DXF without any system.
datum_route() {  # datum_route <name> <EPSG or -> <PROJ string> <lon shift> <format>
  local name=$1 epsg=$2 proj=$3 shift=$4 format=$5 wline gl
  wline=$(echo "$line" | awk -v d="$shift" '{printf "%.10g %s\n", $1 + d, $2}')
  gl=$(echo "$wline" | cs2cs -f %.3f +proj=longlat +datum=WGS84 +to $proj | awk '{print $1, $2}')
  geojson_of "$gl" "$ring" "$points" > "$work/$name.geojson"
  rm -f "$out/$name".*
  if [ "$format" = shp ]; then
    ogr2ogr -f "ESRI Shapefile" -a_srs "EPSG:$epsg" -nlt LINESTRING -where "name='pipe'" \
      "$out/$name.shp" "$work/$name.geojson"
    rm -f "$out/$name".dbf "$out/$name".shx "$out/$name".cpg
  else
    ogr2ogr -f DXF -explodecollections -where "name='pipe'" "$out/$name.dxf" "$work/$name.geojson" 2>/dev/null
  fi
  echo "$gl" | cs2cs -f %.12f $proj +to +proj=longlat +datum=WGS84 | awk '{print "line", $1, $2}' \
    > "$out/${name}_expected.txt"
}
datum_route route_sk95_gk7 20007 \
  "+proj=tmerc +lat_0=0 +lon_0=39 +k=1 +x_0=7500000 +y_0=0 +ellps=krass +towgs84=24.47,-130.89,-81.56,0,0,0.13,-0.22 +units=m +no_defs" 0 shp
datum_route route_gsk2011_gk7 20907 \
  "+proj=tmerc +lat_0=0 +lon_0=39 +k=1 +x_0=7500000 +y_0=0 +a=6378136.5 +rf=298.2564151 +towgs84=0,0,0 +units=m +no_defs" 0 shp
datum_route route_sk42_gk13 - \
  "+proj=tmerc +lat_0=0 +lon_0=75 +k=1 +x_0=13500000 +y_0=0 +ellps=krass +towgs84=23.57,-140.95,-79.8,0,0.35,0.79,-0.22 +units=m +no_defs" 36 dxf

# Hand-made archives: a KML document in a sub-folder with a capital extension followed by
# another KML; an archive without KML; a file that is no archive.
rm -rf "$work/kmz" && mkdir -p "$work/kmz/files"
cat > "$work/kmz/files/doc.KML" <<'KML'
<kml><Placemark><Point><coordinates>37.5,55.5</coordinates></Point></Placemark></kml>
KML
cat > "$work/kmz/other.kml" <<'KML'
<kml><Placemark><Point><coordinates>10,10</coordinates></Point></Placemark></kml>
KML
echo "readme" > "$work/kmz/readme.txt"
rm -f "$out/sub_folder.kmz" "$out/no_kml.kmz"
(cd "$work/kmz" && zip -q -X "$out/sub_folder.kmz" files/doc.KML other.kml)
(cd "$work/kmz" && zip -q -X "$out/no_kml.kmz" readme.txt)
printf 'this is not a zip archive' > "$out/not_zip.kmz"

# A bomb: a KML entry that inflates to 300 MiB of blanks from well under 1 MiB.
head -c $((300 * 1024 * 1024)) /dev/zero | tr '\0' ' ' > "$work/big.kml"
rm -f "$out/bomb.kmz"
(cd "$work" && zip -q -9 -X "$out/bomb.kmz" big.kml)
echo "fixtures written to $out"
