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

# Systems given by PROJ strings rather than EPSG codes, as GDAL's gdalsrsinfo writes them:
# GDAL names the ellipsoid of +ellps=krass "Krassovsky, 1942", a name with a comma and a
# number inside its quotes.
if command -v gdalsrsinfo >/dev/null; then
  sk42_gk7="+proj=tmerc +lat_0=0 +lon_0=39 +k=1 +x_0=7500000 +y_0=0 +ellps=krass +towgs84=23.57,-140.95,-79.8,0,0.35,0.79,-0.22 +units=m +no_defs"
  gdal_write() {  # gdal_write <file> <format> <PROJ string>
    gdalsrsinfo -o "$2" "$3" | sed '/^$/d' > "$out/$1"
  }
  gdal_write krass1942_gk7_gdal.prj wkt1 "$sk42_gk7"
  gdal_write krass1942_gk7_wkt2.prj wkt2_2019 "+proj=tmerc +lat_0=0 +lon_0=39 +k=1 +x_0=7500000 +y_0=0 +ellps=krass +units=m +no_defs"
  gdal_write krass1942_geographic_gdal.prj wkt1 "+proj=longlat +ellps=krass +towgs84=23.57,-140.95,-79.8,0,0.35,0.79,-0.22 +no_defs"
  gdal_write gsk2011_custom_gk7_gdal.prj wkt1 "+proj=tmerc +lat_0=0 +lon_0=39 +k=1 +x_0=7500000 +y_0=0 +a=6378136.5 +rf=298.2564151 +towgs84=0,0,0,0,0,0,0 +units=m +no_defs"
else
  echo "gdalsrsinfo not found (gdal-bin): GDAL-written texts left as they are" >&2
fi
