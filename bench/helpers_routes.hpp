#pragma once
// Generators of route files for the benchmarks: a wandering line of plane coordinates in
// Gauss-Kruger zone 7 (about 300 km for a million vertices, to the millimetre) and its
// shapefile, DXF, GeoJSON and KML texts. The same size always gives the same bytes.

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

}  // namespace gas_bench
