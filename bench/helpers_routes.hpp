#pragma once
// Generators of route files for the benchmarks: a wandering line of plane coordinates in
// Gauss-Kruger zone 7 (about 300 km for a million vertices, to the millimetre) and its
// shapefile, DXF, GeoJSON and KML texts; a long pipeline of many lines as a GIS exports it,
// as KML and KMZ. The same sizes always give the same bytes.

#include <cstddef>
#include <string>
#include <utility>
#include <vector>

namespace gas_bench {

using Route = std::vector<std::pair<double, double>>;

Route zone7_route(std::size_t n);
std::string shapefile(const Route& pts);
std::string dxf(const Route& pts);
std::string geojson(const Route& pts);
std::string kml(const Route& pts);

// A pipeline of `lines` lines of `per_line` vertices in zone 7, each going on where the last
// ended (90 lines of 100,000 run about 450 km north), and its KML: a placemark per line, each
// tuple on a line of its own with a height, "  x,y,0".
std::vector<Route> pipeline(std::size_t lines, std::size_t per_line);
std::string kml_lines(const std::vector<Route>& lines);
// A KMZ archive holding `kml` as doc.kml, deflated.
std::string kmz(const std::string& kml);

}  // namespace gas_bench
