#pragma once
// Shared pieces of the map tests: a temporary folder, the fixture archives (made with the
// archive writer) and the tiles they hold.

#include <calvetrum_maps/pmtiles.hpp>

#include <pmtiles_writer.hpp>

#include <gtest/gtest.h>

#include <atomic>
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

}  // namespace calvetrum_maps::test
