// Tile requests against a 1 GB regional map with leaf directories: random tiles of one zoom,
// read from the page cache on one thread, as a map pan asks for dozens at once. The archive is
// made in the temporary folder for the run and deleted after it. The npm PMTiles reader reads
// the same tiles from the same file in Node in the same run, for the ratio.

#include <calvetrum_maps/pmtiles/pmtiles.hpp>
#include <calvetrum_maps/store/store.hpp>
#include <gas_app/maps_state.hpp>
#include <gas_app/schemes/pmt.hpp>

#include <pmtiles_writer.hpp>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include <unistd.h>

namespace fs = std::filesystem;
namespace writer = calvetrum_maps::writer;

namespace {

constexpr std::uint8_t kZoom = 14;
constexpr std::uint32_t kX0 = 9800, kY0 = 5000, kSide = 512;  // 262,144 tiles around Moscow

std::uint32_t tile_length(std::size_t i) { return 1000 + static_cast<std::uint32_t>((i * 2654435761u) % 6001); }

// The archive, its store and the tiles to ask for, made once per run and removed at exit.
struct Region {
    fs::path dir = fs::temp_directory_path() / ("gas-bench-maps-" + std::to_string(::getpid()));
    fs::path archive = dir / "maps" / "moscow.pmtiles";
    std::unique_ptr<gas_app::commands::maps::Maps> maps;
    std::vector<std::array<std::uint32_t, 2>> order;
    std::vector<std::string> paths;
    std::uint64_t size = 0;

    Region() {
        fs::create_directories(dir / "maps");
        std::vector<writer::TileRef> tiles;
        for (std::uint32_t x = 0; x < kSide; ++x)
            for (std::uint32_t y = 0; y < kSide; ++y)
                tiles.push_back({kZoom, kX0 + x, kY0 + y, tile_length(tiles.size())});
        writer::Options o;
        o.tile_compression = 1;
        const double n = std::ldexp(1.0, kZoom);
        auto lat = [&](double y) { return std::atan(std::sinh(M_PI * (1 - 2 * y / n))) * 180 / M_PI; };
        o.bounds =
            std::array<double, 4>{kX0 / n * 360 - 180, lat(kY0 + kSide), (kX0 + kSide) / n * 360 - 180, lat(kY0)};
        o.min_zoom = 8;
        std::mt19937_64 random(1);
        const bool ok = writer::write_archive_file(
            archive, tiles,
            [&](std::size_t i, std::string& out) {
                out.resize(tiles[i].length);
                for (std::size_t k = 0; k + 8 <= out.size(); k += 8) {
                    const std::uint64_t v = random();
                    std::memcpy(out.data() + k, &v, 8);
                }
            },
            o);
        if (!ok) std::abort();
        size = fs::file_size(archive);
        maps = std::make_unique<gas_app::commands::maps::Maps>(
            gas_app::commands::maps::Maps::Paths{std::nullopt, dir / "maps"});
        std::mt19937 pick(7);
        for (int i = 0; i < 400'000; ++i) {
            const auto x = static_cast<std::uint32_t>(kX0 + pick() % kSide);
            const auto y = static_cast<std::uint32_t>(kY0 + pick() % kSide);
            order.push_back({x, y});
            paths.push_back("/detail/14/" + std::to_string(order.back()[0]) + "/" + std::to_string(order.back()[1]));
        }
    }
    ~Region() {
        maps.reset();
        std::error_code ec;
        fs::remove_all(dir, ec);
    }
};

Region& region() {
    static Region r;
    return r;
}

void warm(Region& r) {
    // Into the page cache and the leaf cache, as a map that has been panned a while.
    for (std::size_t i = 0; i < 20'000; ++i)
        benchmark::DoNotOptimize(gas_app::schemes::tile_response(*r.maps, r.paths[i]));
}

// A whole `pmt` answer: path, map choice, directories, the read and the response.
void BM_TileResponse(benchmark::State& state) {
    Region& r = region();
    warm(r);
    std::size_t i = 0, bytes = 0;
    for (auto _ : state) {
        auto answer = gas_app::schemes::tile_response(*r.maps, r.paths[i++ % r.paths.size()]);
        bytes += answer.body.size();
        benchmark::DoNotOptimize(answer);
    }
    state.SetItemsProcessed(state.iterations());
    state.SetBytesProcessed(static_cast<std::int64_t>(bytes));
    state.counters["archive_MB"] = static_cast<double>(r.size) / 1e6;
}
BENCHMARK(BM_TileResponse)->Unit(benchmark::kMicrosecond);

// The reader alone, and the npm reader on the same tiles of the same file, timed in turn.
void BM_ReaderAgainstNpm(benchmark::State& state) {
    Region& r = region();
    warm(r);
    const std::size_t count = 200'000;
    const fs::path list = r.dir / "tiles.txt";
    {
        std::ofstream out(list);
        for (std::size_t i = 0; i < count; ++i)
            out << int(kZoom) << ' ' << r.order[i][0] << ' ' << r.order[i][1] << '\n';
    }
    auto archive = calvetrum_maps::Pmtiles::open(r.archive).value();
    for (std::size_t i = 0; i < 2000; ++i) benchmark::DoNotOptimize(archive->tile(kZoom, r.order[i][0], r.order[i][1]));
    double ours = 0, theirs = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        std::size_t bytes = 0;
        for (std::size_t i = 0; i < count; ++i)
            bytes += archive->tile(kZoom, r.order[i][0], r.order[i][1]).value()->size();
        benchmark::DoNotOptimize(bytes);
        ours = count / std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();

        const std::string command = std::string("cd '") + GAS_MAPS_JS + "' && node bench_pmtiles.mjs '" +
                                    r.archive.string() + "' '" + list.string() + "'";
        std::FILE* node = ::popen(command.c_str(), "r");
        char line[256] = {};
        if (!node || !std::fgets(line, sizeof line, node)) {
            state.SkipWithError("the npm reader did not run");
            if (node) ::pclose(node);
            return;
        }
        ::pclose(node);
        std::sscanf(line, "tiles_per_second %lf", &theirs);
    }
    state.counters["ours_tiles_per_s"] = ours;
    state.counters["npm_tiles_per_s"] = theirs;
    state.counters["ratio"] = theirs > 0 ? ours / theirs : 0;
}
BENCHMARK(BM_ReaderAgainstNpm)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
