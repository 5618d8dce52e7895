// Route import of a 1,000,000-vertex file in Gauss-Kruger coordinates (shapefile, DXF,
// GeoJSON, KML), and the distance from a point to a route of 100,000 segments.

#include <benchmark/benchmark.h>

#include <gas_core/base/files.hpp>
#include <gas_core/tracks/track.hpp>
#include <gas_core/tracks/tracks.hpp>

#include <fmt/format.h>

#include <bit>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace {

namespace tracks = gas_core::tracks;

constexpr std::size_t kVertices = 1'000'000;

// A wandering line in zone 7, about 300 km long.
std::vector<std::pair<double, double>> zone7_route(std::size_t n) {
    std::vector<std::pair<double, double>> pairs;
    pairs.reserve(n);
    std::uint64_t state = 12345;
    double x = 7'400'000;
    double y = 6'100'000;
    for (std::size_t i = 0; i < n; ++i) {
        state = state * 6364136223846793005ULL + 1442695040888963407ULL;
        x += static_cast<double>(state >> 40) / (1 << 24) - 0.45;
        y += static_cast<double>((state >> 16) & 0xffffff) / (1 << 24) - 0.2;
        pairs.emplace_back(x, y);
    }
    return pairs;
}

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

std::string shapefile(const std::vector<std::pair<double, double>>& pts) {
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
    be32(file, static_cast<std::uint32_t>(content.size() / 2));
    return file + content;
}

std::string dxf(const std::vector<std::pair<double, double>>& pts) {
    std::string s = "0\nSECTION\n2\nENTITIES\n0\nLWPOLYLINE\n8\n0\n90\n" + std::to_string(pts.size()) + "\n70\n0\n";
    for (auto [x, y] : pts) s += fmt::format("10\n{:.3f}\n20\n{:.3f}\n", x, y);
    return s + "0\nENDSEC\n0\nEOF\n";
}

std::string geojson(const std::vector<std::pair<double, double>>& pts) {
    std::string s = R"({"type":"FeatureCollection","features":[{"type":"Feature","properties":{},"geometry":{"type":"LineString","coordinates":[)";
    for (std::size_t i = 0; i < pts.size(); ++i) s += fmt::format("{}[{:.3f},{:.3f}]", i ? "," : "", pts[i].first, pts[i].second);
    return s + "]}}]}";
}

std::string kml(const std::vector<std::pair<double, double>>& pts) {
    std::string s = "<kml><Placemark><LineString><coordinates>";
    for (auto [x, y] : pts) s += fmt::format("{:.3f},{:.3f},0 ", x, y);
    return s + "</coordinates></LineString></Placemark></kml>";
}

void import_file(benchmark::State& state, const char* name, std::string (*make)(const std::vector<std::pair<double, double>>&)) {
    const auto dir = std::filesystem::temp_directory_path() / "bench_tracks";
    std::filesystem::create_directories(dir);
    const auto path = dir / name;
    if (!gas_core::files::write_in_place(path, make(zone7_route(kVertices)))) {
        state.SkipWithError("cannot write the route file");
        return;
    }
    const tracks::TrackOptions options{tracks::CrsGaussKruger{gas_core::crs::DatumName::Sk42, std::nullopt}, false};
    for (auto _ : state) {
        auto track = tracks::read(path, options);
        if (!track) {
            state.SkipWithError(track.error().message().c_str());
            break;
        }
        benchmark::DoNotOptimize(track->lines.front().back());
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * kVertices));
    std::filesystem::remove(path);
}

void BM_ImportShapefile(benchmark::State& state) { import_file(state, "route.shp", shapefile); }
void BM_ImportDxf(benchmark::State& state) { import_file(state, "route.dxf", dxf); }
void BM_ImportGeoJson(benchmark::State& state) { import_file(state, "route.geojson", geojson); }
void BM_ImportKml(benchmark::State& state) { import_file(state, "route.kml", kml); }
BENCHMARK(BM_ImportShapefile)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ImportDxf)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ImportGeoJson)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ImportKml)->Unit(benchmark::kMillisecond);

// A route of 100,000 segments in WGS 84 (about 55.7 N, 38.9 E), one query point per run.
void BM_DistanceToTracks(benchmark::State& state) {
    tracks::Track track;
    tracks::Polyline line;
    std::uint64_t s = 99;
    double lon = 38.9, lat = 55.7;
    for (int i = 0; i <= 100'000; ++i) {
        s = s * 6364136223846793005ULL + 1442695040888963407ULL;
        lon += (static_cast<double>(s >> 40) / (1 << 24) - 0.45) * 1e-4;
        lat += (static_cast<double>((s >> 16) & 0xffffff) / (1 << 24) - 0.5) * 1e-4;
        line.push_back({lon, lat});
    }
    track.lines.push_back(std::move(line));
    const std::vector<tracks::Track> list{track};
    double qlat = 55.71, qlon = 39.0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(tracks::distance_to_tracks(qlat, qlon, list));
        qlon += 1e-6;
    }
}
BENCHMARK(BM_DistanceToTracks)->Unit(benchmark::kMicrosecond);

}  // namespace
