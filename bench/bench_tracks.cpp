// Route import of a 1,000,000-vertex file in Gauss-Kruger coordinates (shapefile, DXF,
// GeoJSON, KML), of a pipeline of 90 lines of 100,000 vertices as KML and KMZ (a 252 MB
// document), and the distance from a point to a route of 100,000 segments.

#include "helpers_routes.hpp"

#include <benchmark/benchmark.h>

#include <gas_core/base/files.hpp>
#include <gas_core/tracks/track.hpp>
#include <gas_core/tracks/tracks.hpp>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace {

namespace tracks = gas_core::tracks;
using gas_bench::dxf;
using gas_bench::geojson;
using gas_bench::kml;
using gas_bench::shapefile;
using gas_bench::zone7_route;

constexpr std::size_t kVertices = 1'000'000;

// Writes the bytes to a file once, then times complete reads of it, file access included. The
// vertex count serves the throughput figure alone and is not compared with what was read.
void import_bytes(benchmark::State& state, const char* name, const std::string& bytes, std::size_t vertices) {
    const auto dir = std::filesystem::temp_directory_path() / "bench_tracks";
    std::filesystem::create_directories(dir);
    const auto path = dir / name;
    if (!gas_core::files::write_in_place(path, bytes)) {
        state.SkipWithError("cannot write the route file");
        return;
    }
    // The same options go with each format, so the numbers in KML and GeoJSON are taken as plane
    // metres here too, matching what the generators write.
    const tracks::TrackOptions options{tracks::CrsGaussKruger{gas_core::crs::DatumName::Sk42, std::nullopt}, false};
    for (auto _ : state) {
        auto track = tracks::read(path, options);
        if (!track) {
            state.SkipWithError(track.error().message().c_str());
            // SkipWithError does not leave the loop by itself. A break rather than a return lets
            // the file below still be removed.
            break;
        }
        // Relies on a successful read giving at least one line with at least one vertex.
        benchmark::DoNotOptimize(track->lines.front().back());
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * vertices));
    std::filesystem::remove(path);
}

void import_file(benchmark::State& state, const char* name,
                 std::string (*make)(const std::vector<std::pair<double, double>>&)) {
    // The route and its text are built before the timed loop starts, so their cost stays out of
    // the result.
    import_bytes(state, name, make(zone7_route(kVertices)), kVertices);
}

void BM_ImportShapefile(benchmark::State& state) { import_file(state, "route.shp", shapefile); }
void BM_ImportDxf(benchmark::State& state) { import_file(state, "route.dxf", dxf); }
void BM_ImportGeoJson(benchmark::State& state) { import_file(state, "route.geojson", geojson); }
void BM_ImportKml(benchmark::State& state) { import_file(state, "route.kml", kml); }
BENCHMARK(BM_ImportShapefile)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ImportDxf)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ImportGeoJson)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ImportKml)->Unit(benchmark::kMillisecond);

// A long pipeline exported from a GIS: many lines, millions of vertices.
constexpr std::size_t kPipelineLines = 90;
// Together 90 × 100,000 = 9,000,000 vertices.
constexpr std::size_t kPipelineVertices = 100'000;

const std::string& pipeline_kml() {
    // Kept for the whole process, because both pipeline benchmarks use it and the library may call
    // each of them several times.
    static const std::string text = gas_bench::kml_lines(gas_bench::pipeline(kPipelineLines, kPipelineVertices));
    return text;
}
void BM_ImportPipelineKml(benchmark::State& state) {
    import_bytes(state, "pipeline.kml", pipeline_kml(), kPipelineLines * kPipelineVertices);
}
void BM_ImportPipelineKmz(benchmark::State& state) {
    // Compression runs on each call of this function, but before the timing.
    import_bytes(state, "pipeline.kmz", gas_bench::kmz(pipeline_kml()), kPipelineLines * kPipelineVertices);
}
BENCHMARK(BM_ImportPipelineKml)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ImportPipelineKmz)->Unit(benchmark::kMillisecond);

// A route of 100,000 segments in WGS 84 (about 55.7 N, 38.9 E), one query point per run.
void BM_DistanceToTracks(benchmark::State& state) {
    tracks::Track track;
    tracks::Polyline line;
    std::uint64_t s = 99;
    double lon = 38.9, lat = 55.7;
    // The inclusive bound gives 100,001 vertices and so 100,000 segments.
    for (int i = 0; i <= 100'000; ++i) {
        s = s * 6364136223846793005ULL + 1442695040888963407ULL;
        // The top 24 bits become a fraction in [0, 1). Less 0.45, a step averages 0.000005 degrees
        // east, about half a degree over the route, while the latitude has no drift.
        lon += (static_cast<double>(s >> 40) / (1 << 24) - 0.45) * 1e-4;
        lat += (static_cast<double>((s >> 16) & 0xffffff) / (1 << 24) - 0.5) * 1e-4;
        line.push_back({lon, lat});
    }
    track.lines.push_back(std::move(line));
    const std::vector<tracks::Track> list{track};
    double qlat = 55.71, qlon = 39.0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(tracks::distance_to_tracks(qlat, qlon, list));
        // Moves the query point about 6 cm east, so successive calls get different input.
        qlon += 1e-6;
    }
}
BENCHMARK(BM_DistanceToTracks)->Unit(benchmark::kMicrosecond);

}  // namespace
