#!/usr/bin/env bash
# Builds the overview map shipped with the program: vector tiles of Russia and its
# neighbours for zooms 0 to 7 (a coarse world below zoom 4), from Debian's GMT data
# (gmt-gshhg-low: coasts, lakes, rivers, borders; gmt-dcw: countries and Russia's regions).
#
#   build-overview-map.sh OUT.pmtiles PMTILES_FROM_MBTILES
#
# The layers are made by scripts/overview/layers.py, written as MVT by GDAL into MBTiles and
# turned into a PMTiles version 3 archive by the project's converter. Takes about half a
# minute; the output (a few MB) is not kept in the repository.
set -euo pipefail
out=$1
convert=$2
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Debian's python has GDAL's bindings; another python first on PATH may not.
(cd "$work" && /usr/bin/python3 "$here/overview/layers.py" "$work" "$work/layers.gpkg")
ogr2ogr -f MBTiles "$work/overview.mbtiles" "$work/layers.gpkg" \
  -dsco MINZOOM=0 -dsco MAXZOOM=7 -dsco CONF="$here/overview/overview.json" \
  -dsco MAX_SIZE=2000000 -dsco MAX_FEATURES=500000 \
  -dsco NAME="Обзорная карта" \
  -dsco DESCRIPTION="Береговые линии, озёра, реки и границы: GSHHG 2.3.7; страны и регионы: DCW 2.1.1 (GMT)"
# Whose data it is, as the map view credits it (GDAL has no creation option for this key).
/usr/bin/python3 -c 'import sqlite3, sys
db = sqlite3.connect(sys.argv[1])
db.execute("INSERT INTO metadata (name, value) VALUES (?, ?)", ("attribution", "GSHHG, DCW (GMT)"))
db.commit()' "$work/overview.mbtiles"
"$convert" "$work/overview.mbtiles" "$out.tmp"
mv "$out.tmp" "$out"
