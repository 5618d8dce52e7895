#!/usr/bin/env python3
"""check_pdf_text.py TEXT EXPECTED SITE ROUTE: the certificate's text (pdftotext -layout)
against what the memory card holds. The hotspot table must list every plume with its peak at
its place; the distance to the route of each hotspot is measured again here by GDAL, from the
route file itself (Gauss-Kruger zone 7 on SK-42) and the hotspot's WGS 84 position, both in
UTM zone 37."""
import json
import re
import sys

from osgeo import ogr, osr

text_path, expected_path, site, route_path = sys.argv[1:5]
text = open(text_path, encoding="utf-8").read()
flat = re.sub(r"\s+", " ", text)
expected = json.load(open(expected_path))


def check(cond, name, why=""):
    print(("ok   " if cond else "FAIL ") + name + ("" if cond else ": " + str(why)[:400]))


check(site in flat, "pdf: names the site")
check("17/34" in flat, "pdf: carries the certificate's number")
check("Газконтроль" in flat and "Требуется ремонт" in flat, "pdf: carries the requisites and the conclusion")
check("route.shp" in flat, "pdf: names the route file")

# Rows of the hotspot table: number, latitude, longitude, peak, level, time, points, accuracy,
# distance to the route.
row = re.compile(r"^\s*(\d+)\s+(\d+\.\d{6})\s+(\d+\.\d{6})\s+(\d[\d ]*?)\s+(повышенная|высокая|очень высокая)\s+"
                 r"(\d\d:\d\d:\d\d)\s+(\d+)\s+(±\d+|—)\s+(\d[\d ]*|—)\s*$", re.M)
rows = [dict(n=int(m[1]), lat=float(m[2]), lon=float(m[3]), ppm=int(m[4].replace(" ", "")),
             dist=None if m[9] == "—" else int(m[9].replace(" ", ""))) for m in row.finditer(text)]
plumes = expected["plumes"]
said = re.search(r"Выявлено очагов повышенной концентрации: (\d+)", flat)
check(said is not None and int(said[1]) == len(plumes), "pdf: the number of hotspots", said and said[1])
check(len(rows) == len(plumes), "pdf: the hotspot table has a row for each plume", "%d rows" % len(rows))
missing = [p for p in plumes
           if not any(abs(r["lat"] - p["lat"]) < 2e-4 and abs(r["lon"] - p["lon"]) < 2e-4 and r["ppm"] == p["ppm"]
                      for r in rows)]
check(not missing, "pdf: every plume's peak at its place", missing[:3])

# The hotspot cards carry the photos taken at each peak, and only those.
absent = [name for name in expected["photos"] if name not in flat]
check(not absent, "pdf: the cards show every photo taken at a peak", absent[:3])
check(expected["outside"] not in flat, "pdf: the photo taken between flights is not shown")

# The distance to the route, by GDAL.
wgs = osr.SpatialReference()
wgs.ImportFromEPSG(4326)
wgs.SetAxisMappingStrategy(osr.OAMS_TRADITIONAL_GIS_ORDER)
gk = osr.SpatialReference()
gk.ImportFromEPSG(28407)
gk.SetAxisMappingStrategy(osr.OAMS_TRADITIONAL_GIS_ORDER)
utm = osr.SpatialReference()
utm.ImportFromEPSG(32637)
utm.SetAxisMappingStrategy(osr.OAMS_TRADITIONAL_GIS_ORDER)
source = ogr.Open(route_path)
layer = source.GetLayer(0)
feature = layer.GetNextFeature()
line = feature.GetGeometryRef().Clone()
line.AssignSpatialReference(gk)
line.TransformTo(utm)
off = []
worst = 0.0
for r in rows:
    point = ogr.CreateGeometryFromWkt("POINT (%f %f)" % (r["lon"], r["lat"]))
    point.AssignSpatialReference(wgs)
    point.TransformTo(utm)
    d = point.Distance(line)
    if r["dist"] is not None:
        worst = max(worst, abs(r["dist"] - d))
    if r["dist"] is None or abs(r["dist"] - d) > 2.5:
        off.append((r["n"], r["dist"], round(d, 1)))
check(rows and not off, "pdf: each hotspot's distance to the route, as GDAL measures it", off[:5])
print("figure distances to the route: at most %.1f m from GDAL's over %d hotspots" % (worst, len(rows)))
