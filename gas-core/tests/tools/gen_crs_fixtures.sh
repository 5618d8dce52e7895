#!/usr/bin/env bash
# Writes the .prj texts the coordinate-system tests read, as PROJ's projinfo (Debian
# proj-bin) prints them for a few EPSG systems, in the three WKT dialects route files carry.
# Run from anywhere; the output lands in gas-core/tests/data/crs/ and is committed.
set -euo pipefail
out="$(cd "$(dirname "$0")/.." && pwd)/data/crs"
mkdir -p "$out"
command -v projinfo >/dev/null || { echo "projinfo not found: install proj-bin" >&2; exit 1; }

write() {  # write <file> <EPSG code> <projinfo output format>
  projinfo -q "EPSG:$2" -o "$3" --single-line > "$out/$1"
  # projinfo ends the text with a newline; a .prj file has none.
  printf '%s' "$(cat "$out/$1")" > "$out/$1"
}

write pulkovo42_gk7_gdal.prj 28407 WKT1_GDAL
write pulkovo42_gk7_esri.prj 28407 WKT1_ESRI
write pulkovo42_gk7_wkt2.prj 28407 WKT2_2019
write pulkovo95_gk7_esri.prj 20007 WKT1_ESRI
write gsk2011_gk7_esri.prj 20907 WKT1_ESRI
write wgs84_utm37_gdal.prj 32637 WKT1_GDAL
write wgs84_gdal.prj 4326 WKT1_GDAL
write pulkovo42_geographic_esri.prj 4284 WKT1_ESRI
write etrs89_laea_esri.prj 3035 WKT1_ESRI
