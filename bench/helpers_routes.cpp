/*
 * Builds one long random route and prints it as text or bytes in four route formats. zone7_route()
 * makes the points from a fixed seed, so each run gets the same ones; the four format functions
 * take such a list and return a whole file in memory. They wrap the points in a small fixed frame,
 * so the size of a large file comes almost entirely from its vertices.
 */
#include "helpers_routes.hpp"

#include <fmt/format.h>

#include <bit>
#include <cstdint>

namespace gas_bench {

namespace {

void be32(std::string& s, std::uint32_t v) {
    for (int i = 3; i >= 0; --i) s.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}
void le32(std::string& s, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) s.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}
void le64(std::string& s, double d) {
    auto v = std::bit_cast<std::uint64_t>(d);
    for (int i = 0; i < 8; ++i) s.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}

}  // namespace

// A wandering line in zone 7, about 300 km long.
Route zone7_route(std::size_t n) {
    Route pairs;
    pairs.reserve(n);
    std::uint64_t state = 12345;
    double x = 7'400'000;
    double y = 6'100'000;
    for (std::size_t i = 0; i < n; ++i) {
        state = state * 6364136223846793005ULL + 1442695040888963407ULL;
        // The average step is +0.05 m east and +0.3 m north, so a million points reach about 50 km
        // east and 300 km north.
        x += static_cast<double>(state >> 40) / (1 << 24) - 0.45;
        y += static_cast<double>((state >> 16) & 0xffffff) / (1 << 24) - 0.2;
        pairs.emplace_back(x, y);
    }
    return pairs;
}

std::string shapefile(const Route& pts) {
    std::string content;
    le32(content, 3);
    for (int i = 0; i < 4; ++i) le64(content, 0);
    le32(content, 1);
    le32(content, static_cast<std::uint32_t>(pts.size()));
    le32(content, 0);
    for (auto [x, y] : pts) le64(content, x), le64(content, y);
    std::string file(100, '\0');
    file[2] = 0x27;
    file[3] = 0x0A;
    be32(file, 1);
    // The format counts this length in 16-bit words: a million points give 48 + 16,000,000 bytes,
    // so 8,000,024 goes in.
    be32(file, static_cast<std::uint32_t>(content.size() / 2));
    return file + content;
}

std::string dxf(const Route& pts) {
    // Group 90 carries the vertex count, and 70 with value 0 marks the polyline as open.
    std::string s = "0\nSECTION\n2\nENTITIES\n0\nLWPOLYLINE\n8\n0\n90\n" + std::to_string(pts.size()) + "\n70\n0\n";
    for (auto [x, y] : pts) s += fmt::format("10\n{:.3f}\n20\n{:.3f}\n", x, y);
    return s + "0\nENDSEC\n0\nEOF\n";
}

std::string geojson(const Route& pts) {
    std::string s = R"({"type":"FeatureCollection","features":[{"type":"Feature","properties":{},"geometry":{"type":"LineString","coordinates":[)";
    for (std::size_t i = 0; i < pts.size(); ++i) s += fmt::format("{}[{:.3f},{:.3f}]", i ? "," : "", pts[i].first, pts[i].second);
    return s + "]}}]}";
}

std::string kml(const Route& pts) {
    std::string s = "<kml><Placemark><LineString><coordinates>";
    for (auto [x, y] : pts) s += fmt::format("{:.3f},{:.3f},0 ", x, y);
    return s + "</coordinates></LineString></Placemark></kml>";
}

}  // namespace gas_bench
