#pragma once
// Shared pieces of the map tests (and of the application's tests of the maps commands): a
// temporary folder, the fixture archives (made with the archive writer) and the tiles they
// hold.

#include <calvetrum_maps/pmtiles/pmtiles.hpp>

#include <pmtiles_writer.hpp>

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#ifndef _WIN32
#include <unistd.h>
#endif

namespace calvetrum_maps::test {

namespace fs = std::filesystem;

class TempDir {
public:
    TempDir() {
        static std::atomic<int> counter{0};
        path_ = fs::temp_directory_path() /
                ("calvetrum-maps-" + std::to_string(::getpid()) + "-" + std::to_string(counter++));
        fs::remove_all(path_);
        fs::create_directories(path_);
    }
    ~TempDir() {
        std::error_code ec;
        fs::remove_all(path_, ec);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const fs::path& path() const { return path_; }
    fs::path operator/(const std::string& name) const { return path_ / name; }

private:
    fs::path path_;
};

inline void write_file(const fs::path& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    ASSERT_TRUE(out.good()) << path;
}

// Distinct bytes per tile, of lengths that vary with the tile.
inline std::string tile_bytes(std::uint8_t z, std::uint32_t x, std::uint32_t y) {
    std::string s = "tile " + std::to_string(z) + "/" + std::to_string(x) + "/" + std::to_string(y) + ";";
    const std::size_t repeat = 1 + (x * 7 + y * 3 + z) % 9;
    std::string out;
    for (std::size_t i = 0; i < repeat; ++i) out += s;
    return out;
}

// Every tile of zooms min..max, stored as `tile_bytes` (gzipped when asked).
inline std::vector<writer::Tile> pyramid(std::uint8_t min_zoom, std::uint8_t max_zoom, bool gzip) {
    std::vector<writer::Tile> tiles;
    for (std::uint8_t z = min_zoom; z <= max_zoom; ++z)
        for (std::uint32_t x = 0; x < (1u << z); ++x)
            for (std::uint32_t y = 0; y < (1u << z); ++y) {
                const std::string bytes = tile_bytes(z, x, y);
                tiles.push_back({z, x, y, gzip ? writer::gzip(bytes) : bytes});
            }
    return tiles;
}

inline writer::Options options(std::uint8_t internal, std::uint8_t tile_compression, std::size_t leaf_size = 0,
                               int levels = 1) {
    writer::Options o;
    o.internal_compression = internal;
    o.tile_compression = tile_compression;
    o.leaf_size = leaf_size;
    o.leaf_levels = levels;
    return o;
}

// A lookup's answer as an optional, an error shown as its text inside it.
inline std::optional<std::string> found(const TileResult& r) {
    if (!r) return "<error: " + r.error().message() + ">";
    return *r;
}

// An archive as bytes, on disk.
inline fs::path archive_file(const TempDir& dir, const std::string& name, const std::string& bytes) {
    const fs::path p = dir / name;
    write_file(p, bytes);
    return p;
}

// An archive whose tiles carry their own address as text ("{tag} {z}/{x}/{y}", gzipped),
// with the given zooms and bounds.
inline std::string tagged_archive(std::uint8_t min_zoom, std::uint8_t max_zoom, std::array<double, 4> bounds,
                                  const std::string& tag, std::vector<std::array<std::uint32_t, 3>> tiles) {
    std::vector<writer::Tile> list;
    for (const auto& t : tiles)
        list.push_back(
            {static_cast<std::uint8_t>(t[0]), t[1], t[2],
             writer::gzip(tag + " " + std::to_string(t[0]) + "/" + std::to_string(t[1]) + "/" + std::to_string(t[2]))});
    writer::Options o;
    o.min_zoom = min_zoom;
    o.max_zoom = max_zoom;
    o.bounds = bounds;
    return writer::write_archive(list, o);
}

inline constexpr std::array<double, 4> world{-180, -85.05, 180, 85.05};
// Moscow's tile at zoom 8 is (154, 79); its bounds lie well inside the region's.
inline constexpr std::array<double, 4> moscow{35.1248, 54.1951, 40.2559, 57.0015};

// A maps folder beside an overview map of the world that holds tiles 0/0/0 and 7/79/40.
struct MapsFolder {
    TempDir dir;
    fs::path overview = dir / "resources" / "maps" / "overview.pmtiles";
    fs::path folder = dir / "data" / "maps";
    MapsFolder() {
        fs::create_directories(overview.parent_path());
        fs::create_directories(folder);
        write_file(overview, tagged_archive(0, 7, world, "overview", {{0, 0, 0}, {7, 79, 40}}));
    }
    void put(const std::string& name, const std::string& bytes) const { write_file(folder / name, bytes); }
};

}  // namespace calvetrum_maps::test
