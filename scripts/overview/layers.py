"""Builds the layers of the overview map from Debian's GMT data into one GeoPackage.

usage: layers.py WORK_DIR OUT.gpkg

Layer and property names are those of the basemap tile schema the map style reads:
earth (land polygons), water (ocean and lake polygons, river lines), boundaries (country
and region lines with kind_detail 2 and 4) and places (points with name, name:ru, kind,
min_zoom, population_rank). The detailed land and Russia's regions come from the Digital
Chart of the World (gmt-dcw); the world's coasts, lakes, rivers and national borders from
GSHHG (gmt-gshhg).
Land and water come twice: a coarse world copy for zooms 0-3 and a detailed copy of Russia
and its neighbours for zooms 4-7. The tile writer's configuration (overview.json beside
this file) maps these source layers onto the schema's names and zooms.
"""
import csv
import multiprocessing
import os
import struct
import subprocess
import sys

import numpy
from osgeo import gdal, ogr, osr

gdal.UseExceptions()
ogr.UseExceptions()
# Simplified outlines touch themselves here and there; GEOS mends them and says so.
gdal.PushErrorHandler("CPLQuietErrorHandler")

DCW = "/usr/share/gmt-dcw/dcw-gmt.nc"
# Russia and its neighbours, in longitudes that run past 180 through Chukotka.
AREA = (19.0, 38.0, 191.0, 84.0)
WORLD = (-180.0, -85.0511287, 180.0, 85.0511287)
HERE = os.path.dirname(os.path.abspath(__file__))


def box(w, s, e, n):
    ring = ogr.Geometry(ogr.wkbLinearRing)
    for x, y in ((w, s), (e, s), (e, n), (w, n), (w, s)):
        ring.AddPoint_2D(x, y)
    poly = ogr.Geometry(ogr.wkbPolygon)
    poly.AddGeometry(ring)
    return poly


class Dcw:
    """Polygons of the Digital Chart of the World: each entity is a pair of 16-bit arrays
    (longitudes and latitudes scaled into its bounding box), segments split by 65535."""

    def __init__(self):
        self.root = gdal.OpenEx(DCW, gdal.OF_MULTIDIM_RASTER).GetRootGroup()
        self.names = set(self.root.GetMDArrayNames())

    def extent(self, code):
        lon = self.root.OpenMDArray(code + "_lon")
        lat = self.root.OpenMDArray(code + "_lat")
        return (lon.GetAttribute("min").Read(), lat.GetAttribute("min").Read(),
                lon.GetAttribute("max").Read(), lat.GetAttribute("max").Read())

    def polygon(self, code, within=None):
        """The entity's rings as polygons; with `within` (boxes), only rings that reach one."""
        arrays = []
        for axis in ("lon", "lat"):
            a = self.root.OpenMDArray(code + "_" + axis)
            arrays.append((a.ReadAsArray(), a.GetAttribute("min").Read(), a.GetAttribute("scale").Read()))
        (xs, x0, xscale), (ys, y0, yscale) = arrays
        cuts = numpy.flatnonzero(xs == 65535)
        starts = numpy.concatenate(([0], cuts + 1))
        ends = numpy.concatenate((cuts, [len(xs)]))
        parts = ogr.Geometry(ogr.wkbMultiPolygon)
        for a, b in zip(starts.tolist(), ends.tolist()):
            if b - a < 3:
                continue
            pts = numpy.empty((b - a + 1, 2))
            pts[:-1, 0] = x0 + xs[a:b] / xscale
            pts[:-1, 1] = y0 + ys[a:b] / yscale
            pts[-1] = pts[0]
            if within is not None:
                x0_, y0_ = pts.min(axis=0)
                x1_, y1_ = pts.max(axis=0)
                if not any(x1_ > w and x0_ < e and y1_ > s and y0_ < n for w, s, e, n in within):
                    continue
            # Well-known binary of one polygon with one ring: built whole, not point by point.
            wkb = struct.pack("<BIII", 1, 3, 1, len(pts)) + pts.astype("<f8").tobytes()
            parts.AddGeometry(ogr.CreateGeometryFromWkb(wkb))
        return parts


def wrap(geom):
    """Longitudes past 180 moved to the western side of the antimeridian."""
    west = geom.Intersection(box(-180, -90, 180, 90))
    east = geom.Intersection(box(180, -90, 360, 90))
    if east.IsEmpty():
        return west
    return west.Union(_shift(east, -360.0))


def _shift(geom, dx):
    g = ogr.CreateGeometryFromWkb(geom.ExportToWkb())

    def walk(x):
        if x.GetGeometryCount():
            for i in range(x.GetGeometryCount()):
                walk(x.GetGeometryRef(i))
        else:
            for i in range(x.GetPointCount()):
                px, py = x.GetX(i), x.GetY(i)
                x.SetPoint_2D(i, px + dx, py)

    walk(g)
    return g


def polygons_only(geom):
    out = ogr.Geometry(ogr.wkbMultiPolygon)

    def walk(g):
        t = ogr.GT_Flatten(g.GetGeometryType())
        if t == ogr.wkbPolygon:
            out.AddGeometry(g)
        elif t in (ogr.wkbMultiPolygon, ogr.wkbGeometryCollection):
            for i in range(g.GetGeometryCount()):
                walk(g.GetGeometryRef(i))

    walk(geom)
    return out


def lines_only(geom):
    out = ogr.Geometry(ogr.wkbMultiLineString)

    def walk(g):
        t = ogr.GT_Flatten(g.GetGeometryType())
        if t == ogr.wkbLineString:
            out.AddGeometry(g)
        elif t in (ogr.wkbMultiLineString, ogr.wkbGeometryCollection):
            for i in range(g.GetGeometryCount()):
                walk(g.GetGeometryRef(i))

    walk(geom)
    return out


def gmt_lines(flag, resolution, region):
    """Line features dumped by `gmt coast` (borders, rivers), one per segment."""
    w, s, e, n = region
    text = subprocess.run(["gmt", "coast", f"-R{w}/{e}/{s}/{n}", f"-D{resolution}", flag, "-M"],
                          check=True, capture_output=True, text=True).stdout
    lines = ogr.Geometry(ogr.wkbMultiLineString)
    current = None
    for row in text.splitlines():
        if row.startswith(">"):
            current = None
            continue
        x, y = (float(v) for v in row.split()[:2])
        if current is None:
            current = ogr.Geometry(ogr.wkbLineString)
            lines.AddGeometry(current)
            current = lines.GetGeometryRef(lines.GetGeometryCount() - 1)
        current.AddPoint_2D(x, y)
    return lines


def points(g):
    n = g.GetPointCount()
    for i in range(g.GetGeometryCount()):
        n += points(g.GetGeometryRef(i))
    return n


def pieces(geom, bounds, limit=2000):
    """The geometry cut by halving its box until each piece has at most `limit` points, so
    that the tile writer clips small features tile by tile instead of a continent each time."""
    if geom.IsEmpty():
        return []
    if points(geom) <= limit:
        return [geom]
    w, s, e, n = bounds
    if e - w >= n - s:
        m = (w + e) / 2
        halves = ((w, s, m, n), (m, s, e, n))
    else:
        m = (s + n) / 2
        halves = ((w, s, e, m), (w, m, e, n))
    out = []
    for b in halves:
        out += pieces(geom.Intersection(box(*b)), b, limit)
    return out


def mask_polygons(work, name, region, spacing, resolution, levels, area_limit):
    """Polygons of one class of GSHHG's mask (GMT's grdlandmask with `levels` for ocean,
    land, lake, island, pond), outlined by GDAL: the parts of the grid valued 1."""
    w, s, e, n = region
    grid = os.path.join(work, name + ".nc")
    subprocess.run(["gmt", "grdlandmask", f"-R{w}/{e}/{s}/{n}", f"-I{spacing}", f"-D{resolution}", f"-N{levels}",
                    f"-A{area_limit}", f"-G{grid}=nb"], check=True, capture_output=True)
    out = os.path.join(work, name + ".shp")
    subprocess.run(["gdal_contour", "-q", "-p", "-amin", "v", "-fl", "0.5", grid, out], check=True)
    ds = ogr.Open(out)
    merged = ogr.Geometry(ogr.wkbMultiPolygon)
    for f in ds.GetLayer(0):
        if f.GetField("v") >= 0.5:
            for p in polygons_only(f.GetGeometryRef()):
                merged.AddGeometry(p)
    return merged


class Writer:
    def __init__(self, path):
        if os.path.exists(path):
            os.remove(path)
        self.ds = ogr.GetDriverByName("GPKG").CreateDataSource(path)
        self.srs = osr.SpatialReference()
        self.srs.ImportFromEPSG(4326)
        self.srs.SetAxisMappingStrategy(osr.OAMS_TRADITIONAL_GIS_ORDER)
        self.layers = {}

    def add(self, layer, geom, **props):
        if geom is None or geom.IsEmpty():
            return
        if layer not in self.layers:
            lyr = self.ds.CreateLayer(layer, self.srs, ogr.wkbUnknown)
            self.layers[layer] = (lyr, {})
        lyr, fields = self.layers[layer]
        for k, v in props.items():
            if k not in fields:
                kind = ogr.OFTInteger if isinstance(v, int) else ogr.OFTString
                lyr.CreateField(ogr.FieldDefn(k, kind))
                fields[k] = kind
        f = ogr.Feature(lyr.GetLayerDefn())
        for k, v in props.items():
            f.SetField(k, v)
        f.SetGeometry(geom)
        lyr.CreateFeature(f)


# The countries whose land the detailed copy draws: Russia and those near it.
NEIGHBOURS = ("RU KZ MN CN BY UA FI EE LV LT PL NO SE SJ GE AM AZ TR IR UZ TM KG TJ AF JP KP KR MD RO "
              "SK HU RS BG GR MK AL ME XK BA HR US").split()


def valid(g):
    return g if g.IsValid() else g.Buffer(0)


# Each task below runs in a process of its own and hands back its features as
# (layer, well-known binary, properties), so that the slow geometry work runs side by side.


def features(layer, geoms, **props):
    return [(layer, g.ExportToWkb(), props) for g in geoms if g is not None and not g.IsEmpty()]


def each(lines):
    # Clones: a child reference dies with its parent.
    return [lines.GetGeometryRef(i).Clone() for i in range(lines.GetGeometryCount())]


def cut(geom):
    env = geom.GetEnvelope()
    return pieces(geom, (env[0], env[2], env[1], env[3]))


def task_world(work):
    # GSHHG's crude coast, outlined from a quarter-degree mask, for zooms 0-3.
    land = mask_polygons(work, "world", WORLD, "15m", "c", "0/1/0/1/0", "5000/0/1")
    land = valid(land.SimplifyPreserveTopology(0.05))
    world_box = box(*WORLD)
    return (features("earth_world", [polygons_only(land)], kind="earth")
            + features("water_world", [polygons_only(world_box.Difference(land))], kind="ocean")
            + features("boundaries_world", each(gmt_lines("-N1", "c", WORLD)), kind="country", kind_detail=2))


def task_country(code):
    # The part inside the area, Alaska's end of it moved past 180 like Chukotka's.
    aw, as_, ae, an = AREA
    far = (-180.0, as_, ae - 360.0, an)
    poly = valid(Dcw().polygon(code, within=(AREA, far)))
    inside = poly.Intersection(box(*AREA))
    beyond = poly.Intersection(box(*far))
    if not beyond.IsEmpty():
        inside = inside.Union(_shift(beyond, 360.0))
    return valid(inside.SimplifyPreserveTopology(0.004)).ExportToWkb()


def task_strip(args):
    # One band of longitudes of the detailed land, and the ocean it leaves, cut small.
    land_wkb, bounds = args
    band = box(*bounds)
    land = ogr.CreateGeometryFromWkb(land_wkb).Intersection(band)
    ocean = band.Difference(land)
    return (features("earth", cut(polygons_only(wrap(land))), kind="earth")
            + features("water", cut(polygons_only(wrap(ocean))), kind="ocean"))


def task_lakes(work):
    aw, as_, ae, an = AREA
    lakes = mask_polygons(work, "lakes", (aw, as_, 180.0, an), "2m", "l", "0/0/1/0/0", "300/2/2")
    return features("water", cut(polygons_only(valid(lakes.SimplifyPreserveTopology(0.01)))), kind="lake")


def task_lines(_):
    # Rivers and national borders from GSHHG, as the many short pieces `gmt coast` dumps.
    aw, as_, ae, an = AREA
    region = (aw, as_, 180.0, an)
    out = features("boundaries", each(gmt_lines("-N1", "i", region)), kind="country", kind_detail=2)
    for flag in ("-I1", "-I2"):
        out += features("water", each(gmt_lines(flag, "i", region)), kind="river")
    return out


def task_regions(_):
    # The borders of Russia's regions, kept only inside the country so that coasts are not
    # drawn as borders.
    dcw = Dcw()
    russia = dcw.polygon("RU").SimplifyPreserveTopology(0.02).Buffer(-0.03)
    edges = ogr.Geometry(ogr.wkbMultiLineString)
    for code in sorted(n[:-4] for n in dcw.names if n.startswith("RU") and n.endswith("_lon") and len(n) > 6):
        for line in lines_only(dcw.polygon(code).SimplifyPreserveTopology(0.01).Boundary()):
            edges.AddGeometry(line)
    return features("boundaries", cut(lines_only(wrap(lines_only(edges.Intersection(russia))))),
                    kind="region", kind_detail=4)


def places():
    out = []
    with open(os.path.join(HERE, "places.csv"), encoding="utf-8") as f:
        for row in csv.DictReader(f):
            p = ogr.Geometry(ogr.wkbPoint)
            p.AddPoint_2D(float(row["lon"]), float(row["lat"]))
            min_zoom = int(row["min_zoom"])
            props = {"kind": row["kind"], "name": row["name"], "name:ru": row["name"], "script": "Cyrillic",
                     "min_zoom": min_zoom, "population_rank": int(row["population_rank"]), "sort_key": min_zoom}
            if row["capital"]:
                props["capital"] = "yes"
            # One layer per first zoom: the tiles of a zoom carry only the places shown there.
            out += features(f"places_{min(max(min_zoom, 0), 7)}", [p], **props)
    return out


def main():
    work, out = sys.argv[1], sys.argv[2]
    aw, as_, ae, an = AREA
    # Spawned, not forked: the netCDF and GEOS libraries are not safe to fork mid-use.
    with multiprocessing.get_context("spawn").Pool(int(os.environ.get("OVERVIEW_JOBS", "4"))) as pool:
        side = [pool.apply_async(task_world, (work,)), pool.apply_async(task_lakes, (work,)),
                pool.apply_async(task_lines, (None,)), pool.apply_async(task_regions, (None,))]
        parts = ogr.Geometry(ogr.wkbMultiPolygon)
        for wkb in pool.map(task_country, NEIGHBOURS):
            for g in polygons_only(ogr.CreateGeometryFromWkb(wkb)):
                parts.AddGeometry(g)
        land = parts.UnionCascaded().ExportToWkb()
        step = (ae - aw) / 6
        bands = [(land, (aw + i * step, as_, aw + (i + 1) * step, an)) for i in range(6)]
        found = places()
        for result in pool.map(task_strip, bands):
            found += result
        for r in side:
            found += r.get()
    w = Writer(out)
    for layer, wkb, props in found:
        w.add(layer, ogr.CreateGeometryFromWkb(wkb), **props)


if __name__ == "__main__":
    main()
